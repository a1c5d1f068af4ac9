/*
 * Defines the two domain names and builds shared, immutable errors; description() formats one as
 * Error Domain=NSCocoaErrorDomain Code=4 "…".
 */
#include "foundation/NSError.h"

const char* const NSCocoaErrorDomain = "NSCocoaErrorDomain";
const char* const NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

NSErrorPtr NSError::errorWithDomain(const std::string& domain, long code, const std::string& localizedDescription)
{
    return std::make_shared<const NSError>(domain, code, localizedDescription);
}

std::string NSError::description() const
{
    return "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" + m_description + "\"";
}

// A null out-parameter just drops the error; the result is always false.
bool NSSetError(NSErrorPtr* error, NSErrorPtr value)
{
    if (error)
        *error = std::move(value);
    return false;
}
