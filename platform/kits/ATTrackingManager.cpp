/*
 * Requests hand their completion to a global background queue, where decide reads the status kept
 * in the app preferences under kStatusKey. A known name maps to its status. Any other value, or
 * none at all, becomes "denied", which is written back so that later requests read it. The
 * completion, when not empty, receives the result on that queue.
 */
#include "kits/ATTrackingManager.h"

#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "kits/AppPreferences.h"

#include <string>

namespace {

const char* const kStatusKey = "TrackingAuthorizationStatus";

struct StatusName {
    ATTrackingManagerAuthorizationStatus status;
    const char* name;
};
// "notDetermined" has no entry here, so a kept "notDetermined" falls through and is decided again
// as denied.
constexpr StatusName kStatusNames[] = {
    {ATTrackingManagerAuthorizationStatusAuthorized, "authorized"},
    {ATTrackingManagerAuthorizationStatusDenied, "denied"},
    {ATTrackingManagerAuthorizationStatusRestricted, "restricted"},
};

ATTrackingManagerAuthorizationStatus decide()
{
    std::optional<std::string> kept = AppPreferences::stringForKey(kStatusKey);
    if (kept) {
        for (const StatusName& entry : kStatusNames) {
            if (*kept == entry.name)
                return entry.status;
        }
        // Only unrecognised strings are logged; a kept "notDetermined" is replaced without a log
        // line.
        if (*kept != "notDetermined")
            NSLog("tracking authorisation: unknown status \"%s\" in the preferences is decided again", kept->c_str());
    }
    // Nothing can be asked here, so there is no consent.
    AppPreferences::setStringForKey("denied", kStatusKey);
    return ATTrackingManagerAuthorizationStatusDenied;
}

} // namespace

void ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
    std::function<void(ATTrackingManagerAuthorizationStatus status)> completion)
{
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_DEFAULT, 0), [completion = std::move(completion)] {
        ATTrackingManagerAuthorizationStatus status = decide();
        if (completion)
            completion(status);
    });
}
