/*
 * Gives each update-check value a text form and builds the two kinds of result: a success carrying
 * the alert action, localization, release model and update type, or a failure whose error is never
 * null, so isSuccess can rely on the error alone.
 */
#include "kits/AppUpdateCheckResult.h"

#include "kits/AppUpdatePrompt.h"

std::string description(AppUpdateAlertAction action)
{
    switch (action) {
    case AppUpdateAlertAction::none:
        return "none";
    case AppUpdateAlertAction::update:
        return "update";
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer;
    // the switch covers every named one.
    return "unknown";
}

std::string description(const AppUpdateLocalization& localization)
{
    return localization.language;
}

std::string description(const AppUpdateModel& model)
{
    std::string text = "version " + model.version + ", released " + model.releaseDate;
    // Empty notes leave the text ending at the date, e.g. "version 1.4.0, released 2024-05-01".
    if (!model.notes.empty())
        text += ": " + model.notes;
    return text;
}

std::string description(AppUpdateType type)
{
    switch (type) {
    case AppUpdateType::none:
        return "none";
    case AppUpdateType::major:
        return "major";
    case AppUpdateType::minor:
        return "minor";
    case AppUpdateType::patch:
        return "patch";
    case AppUpdateType::revision:
        return "revision";
    }
    return "unknown";
}

AppUpdateCheckResult AppUpdateCheckResult::success(AppUpdateAlertAction alertAction, AppUpdateLocalization localization,
    AppUpdateModel model, AppUpdateType updateType)
{
    AppUpdateCheckResult result;
    result.m_alertAction = alertAction;
    result.m_localization = std::move(localization);
    result.m_model = std::move(model);
    result.m_updateType = updateType;
    return result;
}

AppUpdateCheckResult AppUpdateCheckResult::failure(NSErrorPtr error)
{
    AppUpdateCheckResult result;
    // A null error here would make isSuccess report true for a failure, so it is replaced by a
    // general error in the prompt's domain with the unknown code.
    result.m_error = error ? std::move(error)
                           : NSError::errorWithDomain(AppUpdatePromptErrorDomain, AppUpdatePromptErrorUnknown,
                                 "The update check failed for an unknown reason");
    return result;
}
