#pragma once
// An error handed back through an optional out-parameter: a domain, a code and a readable reason.

#include <memory>
#include <string>

class NSError;
using NSErrorPtr = std::shared_ptr<const NSError>;

// Domains and the file-operation codes that the file manager reports.
extern const char* const NSCocoaErrorDomain;
extern const char* const NSPOSIXErrorDomain;

enum : long {
    NSFileNoSuchFileError = 4,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteFileExistsError = 516,
    NSFileWriteUnsupportedSchemeError = 518,
    NSFileWriteOutOfSpaceError = 640,
    NSFileWriteVolumeReadOnlyError = 642,
};

class NSError {
public:
    static NSErrorPtr errorWithDomain(const std::string& domain, long code, const std::string& localizedDescription);

    const std::string& domain() const { return m_domain; }
    long code() const { return m_code; }
    // One short sentence, e.g. The file “a.jpg” couldn’t be removed: Permission denied
    const std::string& localizedDescription() const { return m_description; }
    // Domain, code and reason on one line, for logs and console prints.
    std::string description() const;

    NSError(std::string domain, long code, std::string localizedDescription)
        : m_domain(std::move(domain)), m_code(code), m_description(std::move(localizedDescription)) {}

private:
    std::string m_domain;
    long m_code;
    std::string m_description;
};

// Sets *error when the caller asked for it; returns false so failures read `return NSSetError(...)`.
bool NSSetError(NSErrorPtr* error, NSErrorPtr value);
