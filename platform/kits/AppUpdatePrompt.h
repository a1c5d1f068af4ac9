#pragma once
// The app-update prompt: finds out in the background whether a newer release of the app is out
// and reports it through a completion. It shows nothing itself.
//
// It reads a release manifest over http, https or file: a JSON object such as
//     {"version": "1.4.0", "releaseDate": "2024-05-01", "notes": "Faster export."}
// ("notes" may be left out; other keys are ignored; at most 64 KiB is read). The version has one
// to eight dot-separated numbers; the date is a calendar date written YYYY-MM-DD. The app's
// prompt reads the address set at build time (the CMake setting ZYM_UPDATE_MANIFEST_URL) and
// compares with the app's version from the build.

#include "kits/AppUpdateCheckResult.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

extern const char* const AppUpdatePromptErrorDomain;
enum : long {
    AppUpdatePromptErrorUnknown = 0,
    AppUpdatePromptErrorUnreachable = 1,       // the manifest could not be fetched (no network, no file)
    AppUpdatePromptErrorHTTPStatus = 2,        // the server answered with an error status
    AppUpdatePromptErrorManifestTooLarge = 3,
    AppUpdatePromptErrorMalformedManifest = 4,
    AppUpdatePromptErrorInvalidSetting = 5,    // a check mode or the app's own version is unusable
};

enum class AppUpdatePreset {
    // A newer release is to be installed as soon as it is due.
    critical,
};

class AppUpdateRules {
public:
    // A release becomes due `daysAfterRelease` days after its release date (UTC); a negative
    // delay counts as 0 and the delay is capped at 36500 days.
    AppUpdateRules(AppUpdatePreset preset, int daysAfterRelease);

    AppUpdatePreset preset() const { return m_preset; }
    int daysAfterRelease() const { return m_daysAfterRelease; }

private:
    AppUpdatePreset m_preset;
    int m_daysAfterRelease;
};

enum class AppUpdateCheckMode : int {
    // Report the latest release only: the alert action is always none.
    report = 0,
    // Also apply the rules: ask for the update (alert action update) when a newer release is due.
    prompt = 1,
};

class AppUpdatePrompt {
public:
    // The app's prompt, built from the build's settings on first use.
    static std::shared_ptr<AppUpdatePrompt> shared();
    // Replaces what shared() returns (a test's prompt that reads a local manifest, say); null puts
    // the app's own back.
    static void setShared(std::shared_ptr<AppUpdatePrompt> prompt);

    // A prompt that reads `manifestAddress` and compares with `currentVersion`; its rules are the
    // critical preset with no delay until others are set.
    AppUpdatePrompt(std::string manifestAddress, std::string currentVersion);
    AppUpdatePrompt(const AppUpdatePrompt&) = delete;
    AppUpdatePrompt& operator=(const AppUpdatePrompt&) = delete;

    const std::string& manifestAddress() const { return m_manifestAddress; }
    const std::string& currentVersion() const { return m_currentVersion; }

    // Replaces the earlier rule set; checks started from then on use it. Any thread.
    AppUpdateRules rules() const;
    void setRules(const AppUpdateRules& rules);

    // Returns at once. The manifest is fetched on a background queue, and the completion is called
    // there, once, with the result. Failures (no network, an error status, a manifest that is too
    // large or malformed, an unknown mode) are failure results with a readable text. Without a
    // completion nothing is fetched: there is nobody to tell. A check still running when the
    // process exits is stopped and reports nothing.
    void check(AppUpdateCheckMode mode, std::function<void(const AppUpdateCheckResult& result)> completion = {});

private:
    const std::string m_manifestAddress;
    const std::string m_currentVersion;
    mutable std::mutex m_mutex;
    AppUpdateRules m_rules{AppUpdatePreset::critical, 0};
};
