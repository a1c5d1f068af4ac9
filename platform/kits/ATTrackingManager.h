#pragma once
// Whether the app may track the user across other companies' apps and websites.
//
// This system has no consent dialog to show. A request therefore answers the status kept in the
// app's preferences (AppPreferences, key "TrackingAuthorizationStatus", one of "authorized",
// "denied", "restricted"). While nothing is kept, nobody has agreed: the answer is denied, and it
// is kept so that every later request gives the same answer. Writing another value there changes
// the answer of later requests.

#include <functional>

enum ATTrackingManagerAuthorizationStatus : unsigned long {
    ATTrackingManagerAuthorizationStatusNotDetermined = 0,
    ATTrackingManagerAuthorizationStatusRestricted = 1,
    ATTrackingManagerAuthorizationStatusDenied = 2,
    ATTrackingManagerAuthorizationStatusAuthorized = 3,
};

class ATTrackingManager {
public:
    ATTrackingManager() = delete;

    // Returns at once. The preferences are read (and written) on a background queue, and the
    // completion is called there, once, with a status that is never NotDetermined. An empty
    // completion is allowed: the answer is still decided and kept.
    static void requestTrackingAuthorizationWithCompletionHandler(
        std::function<void(ATTrackingManagerAuthorizationStatus status)> completion);
};
