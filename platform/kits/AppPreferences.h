#pragma once
// The app's own preferences: one small JSON object in Preferences.json beside the app's
// Documents folder ($XDG_DATA_HOME/<app name>/Preferences.json). It is read on every access and
// written atomically, so a crash never leaves half a file and a hand edit is seen at once. Values
// are text. Safe to use from any thread.

#include <optional>
#include <string>

class AppPreferences {
public:
    AppPreferences() = delete;

    // Nullopt when the key is absent or not text, or when the file cannot be read or is not a
    // JSON object (logged; a missing file is simply empty).
    static std::optional<std::string> stringForKey(const std::string& key);
    // Keeps every other entry. False (logged) when the file cannot be written, or when it holds
    // something other than a JSON object: that is left alone rather than lost.
    static bool setStringForKey(const std::string& value, const std::string& key);

    // Empty when the app has no data folder (logged).
    static std::string path();
};
