#pragma once
// What an update check reports (see AppUpdatePrompt): a success with four values, or a failure
// with an error. Each value has a textual form, description(value).

#include "foundation/NSError.h"

#include <string>

// What the prompt asks of the user about the latest release.
enum class AppUpdateAlertAction {
    none,   // nothing: the app is up to date, the release is not due yet, or the check only reports
    update, // update now: a newer release is due under the rules
};

// The language of the prompt's texts. They are written in English only.
struct AppUpdateLocalization {
    std::string language = "en";
};

// The latest release, as its manifest describes it.
struct AppUpdateModel {
    std::string version;     // "1.4.0"
    std::string releaseDate; // "2024-05-01"
    std::string notes;       // may be empty
};

// How far the latest release is ahead of the running app, by the first version component that
// differs; none when it is not ahead.
enum class AppUpdateType {
    none,
    major,
    minor,
    patch,
    revision,
};

// "none", "update".
std::string description(AppUpdateAlertAction action);
// The language code, "en".
std::string description(const AppUpdateLocalization& localization);
// "version 1.4.0, released 2024-05-01: <notes>"; without notes it ends after the date.
std::string description(const AppUpdateModel& model);
// "none", "major", "minor", "patch", "revision".
std::string description(AppUpdateType type);

class AppUpdateCheckResult {
public:
    static AppUpdateCheckResult success(AppUpdateAlertAction alertAction, AppUpdateLocalization localization,
        AppUpdateModel model, AppUpdateType updateType);
    // A null error becomes a general one, so that a failure always has a text to show.
    static AppUpdateCheckResult failure(NSErrorPtr error);

    bool isSuccess() const { return !m_error; }
    // The four values of a success; defaults on a failure.
    AppUpdateAlertAction alertAction() const { return m_alertAction; }
    const AppUpdateLocalization& localization() const { return m_localization; }
    const AppUpdateModel& model() const { return m_model; }
    AppUpdateType updateType() const { return m_updateType; }
    // Null on success.
    const NSErrorPtr& error() const { return m_error; }

private:
    AppUpdateCheckResult() = default;

    AppUpdateAlertAction m_alertAction = AppUpdateAlertAction::none;
    AppUpdateLocalization m_localization;
    AppUpdateModel m_model;
    AppUpdateType m_updateType = AppUpdateType::none;
    NSErrorPtr m_error;
};
