#include "AppDelegate.h"

#include "UpdateCheckLog.h"

#include "kits/AdvertisingSDK.h"
#include "kits/AppUpdatePrompt.h"
#include "uikit/UISceneConfiguration.h"
#include "uikit/UISceneSession.h"

namespace {

// Takes the current version as due at once and asks for it (the prompt's second mode).
constexpr int kUpdateDelayDays = 0;
constexpr AppUpdateCheckMode kUpdateCheckMode = AppUpdateCheckMode::prompt;

} // namespace

void AppDelegate::startUpdateCheck()
{
    auto prompt = AppUpdatePrompt::shared();
    if (!prompt)
        return;
    prompt->setRules(AppUpdateRules(AppUpdatePreset::critical, kUpdateDelayDays));
    prompt->check(kUpdateCheckMode, logUpdateCheck);
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                           const std::optional<UIApplicationLaunchOptions>&)
{
    // Started with nobody waiting for the outcome: the app shows no ads of its own accord.
    if (const auto& ads = AdvertisingSDK::sharedInstance())
        ads->start();
    startUpdateCheck();
    return true;
}

std::shared_ptr<UISceneConfiguration> AppDelegate::applicationConfigurationForConnectingSceneSession(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<UISceneSession>& connectingSceneSession,
    const std::shared_ptr<UISceneConnectionOptions>&)
{
    const UISceneSessionRole role = connectingSceneSession ? connectingSceneSession->role() : UISceneSessionRole(UIWindowSceneSessionRoleApplication);
    return UISceneConfiguration::initWithName("Default Configuration", role);
}

void AppDelegate::applicationDidDiscardSceneSessions(const std::shared_ptr<UIApplication>&,
                                                     const std::vector<std::shared_ptr<UISceneSession>>&)
{
}
