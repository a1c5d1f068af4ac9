/*
 * Tests the tracking permission request where no one can be asked, and that the advertising SDK's
 * shared instance is one object that may be started twice. Each tracking test points XDG_DATA_HOME
 * at a scratch folder through ScratchDataHome, so the preferences file the request reads and
 * writes lives there; requestOnce then asks and waits up to 30 seconds for the answer. The cases
 * check that a stored authorized, restricted or denied answer is given again and kept, that
 * anything else becomes denied and is written beside the other keys, and that a file that is not a
 * JSON object stays byte for byte as it was.
 */
#include "kits/ATTrackingManager.h"
#include "kits/AdvertisingSDK.h"
#include "kits/AppPreferences.h"

#include "../foundation/FoundationTestSupport.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks once and waits for the answer, which must come off the main thread.
ATTrackingManagerAuthorizationStatus requestOnce()
{
    // The promise is shared with the handler, so a handler that answers after the wait has timed
    // out still has a live promise to set.
    auto answer = std::make_shared<std::promise<ATTrackingManagerAuthorizationStatus>>();
    auto future = answer->get_future();
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([answer](ATTrackingManagerAuthorizationStatus status) {
        // The handler must run off the main thread, so waiting here on the test thread cannot
        // block it.
        EXPECT_FALSE(NSRunLoop::isMainThread());
        answer->set_value(status);
    });
    if (future.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "the request never answered";
        // NotDetermined on a timeout also makes the caller's expected status fail.
        return ATTrackingManagerAuthorizationStatusNotDetermined;
    }
    return future.get();
}

// The app's data folder inside a scratch folder, for the life of the object.
class ScratchDataHome {
public:
    // m_folder is declared first, so it exists before the variable points at it, and the variable
    // is restored before the folder goes.
    ScratchDataHome() : m_env("XDG_DATA_HOME", m_folder.path()) {}
    std::string preferencesPath() const { return m_folder / (NSApplicationName() + "/Preferences.json"); }

private:
    TempFolder m_folder;
    ScopedEnv m_env;
};

} // namespace

TEST(ATTrackingManager, WithNobodyToAskTheAnswerIsDeniedAndKept)
{
    ScratchDataHome home;
    EXPECT_EQ(AppPreferences::path(), home.preferencesPath());
    EXPECT_EQ(requestOnce(), ATTrackingManagerAuthorizationStatusDenied);
    // Parsing without exceptions yields a discarded value for bad text, so a broken file fails the
    // comparison instead of throwing.
    auto kept = nlohmann::json::parse(readFile(home.preferencesPath()), nullptr, false);
    EXPECT_EQ(kept, nlohmann::json({{"TrackingAuthorizationStatus", "denied"}}));
}

TEST(ATTrackingManager, AKeptAnswerIsGivenAgainAndOtherPreferencesStay)
{
    ScratchDataHome home;
    struct Case {
        const char* kept;
        ATTrackingManagerAuthorizationStatus answer;
        const char* keptAfter;
    } cases[] = {
        {"authorized", ATTrackingManagerAuthorizationStatusAuthorized, "authorized"},
        {"restricted", ATTrackingManagerAuthorizationStatusRestricted, "restricted"},
        {"denied", ATTrackingManagerAuthorizationStatusDenied, "denied"},
        {"notDetermined", ATTrackingManagerAuthorizationStatusDenied, "denied"},
        {"maybe", ATTrackingManagerAuthorizationStatusDenied, "denied"},
    };
    for (const Case& c : cases) {
        writeFile(home.preferencesPath(), nlohmann::json({{"TrackingAuthorizationStatus", c.kept}, {"Theme", "dark"}}).dump());
        EXPECT_EQ(requestOnce(), c.answer) << c.kept;
        auto after = nlohmann::json::parse(readFile(home.preferencesPath()), nullptr, false);
        EXPECT_EQ(after, nlohmann::json({{"TrackingAuthorizationStatus", c.keptAfter}, {"Theme", "dark"}})) << c.kept;
    }
}

TEST(ATTrackingManager, APreferencesFileThatIsNotAnObjectIsLeftAlone)
{
    ScratchDataHome home;
    // Truncated JSON and a JSON array: neither is an object, so nothing is written and the answer
    // is denied.
    for (const std::string& contents : {std::string("{\"Theme\": \"da"), std::string("[\"denied\"]")}) {
        writeFile(home.preferencesPath(), contents);
        EXPECT_EQ(requestOnce(), ATTrackingManagerAuthorizationStatusDenied);
        EXPECT_EQ(readFile(home.preferencesPath()), contents);
    }
}

TEST(AdvertisingSDK, TheSharedInstanceStartsOnce)
{
    auto sdk = AdvertisingSDK::sharedInstance();
    EXPECT_EQ(AdvertisingSDK::sharedInstance(), sdk);
    sdk->start();
    // A second start must leave the instance started.
    sdk->start();
    EXPECT_TRUE(sdk->isStarted());
}
