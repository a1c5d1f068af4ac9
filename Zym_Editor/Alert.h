#pragma once
// The app's two alerts and the two outside pages their buttons open. Main thread only.

// Fixed when the app is built (the ZYM_PROFILE_URL and ZYM_SUPPORT_EMAIL CMake settings).
extern const char* const profileURL;   // the maker's profile page on the messaging service
extern const char* const supportEmail; // shown in the settings alert

class Alert {
public:
    Alert() = delete;

    // "Error" / "Internet Connection not Available!" with one button, "Settings ⚙", that opens
    // the app's settings page and closes the alert; neither a close button nor a tap beside the
    // alert closes it.
    static void showNoInternet();
    // "Settings" / "📪 " + supportEmail, in the kit's default appearance, with "Add me on 👻",
    // which opens the profile page.
    static void showSettings();
    // Open the page outside the app; an address that does not form a URL does nothing.
    static void openAppSettings();
    static void openProfile();
};
