/*
 * Tests AppUpdatePrompt, which reads a JSON release manifest from a file URL or an HTTP address,
 * compares its version with the app's, applies the release-delay rules and reports an
 * AppUpdateCheckResult through a callback. The helpers write each manifest into a temporary folder
 * under a fresh name and block until the callback fires, so every test reads as straight-line
 * code. Successful results are checked for update type, alert action and the parsed model;
 * failures for the error domain, code and exact or leading text.
 */
#include "kits/AppUpdatePrompt.h"

#include "../foundation/FoundationTestSupport.h"
#include "LoopbackHTTPServer.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSURL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

namespace {

using namespace std::chrono;

// Today (UTC) moved by `offset` days, as YYYY-MM-DD.
std::string dateFromToday(int offset)
{
    // floor<days> cuts the system clock to midnight UTC and the offset is added in whole days
    // before conversion, so month and year ends roll over: from the 3rd of a month, an offset of
    // -10 lands in the previous month.
    year_month_day date{floor<days>(system_clock::now()) + days{offset}};
    char text[16];
    // Zero-padded to the YYYY-MM-DD form the manifest expects; ten characters and the terminator
    // fit in 16.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return text;
}

std::string manifest(const std::string& version, const std::string& releaseDate, const std::string& notes = "")
{
    // Values are pasted in without escaping, so they must not contain quotes or backslashes; the
    // channel is always stable.
    return R"({"version": ")" + version + R"(", "releaseDate": ")" + releaseDate + R"(", "notes": ")" + notes
        + R"(", "channel": "stable"})";
}

// Writes `body` as a manifest file and answers its file URL.
std::string manifestFile(const TempFolder& folder, const std::string& body)
{
    // The counter numbers files across every call in the process, so each call writes a new path
    // and no case reads an earlier case's manifest.
    static int count = 0;
    std::string path = folder / ("manifest-" + std::to_string(++count) + ".json");
    writeFile(path, body);
    return NSURL::fileURLWithPath(path)->absoluteString();
}

// Runs one check and waits for its report, which must come once and off the main thread.
AppUpdateCheckResult checkOnce(AppUpdatePrompt& prompt, AppUpdateCheckMode mode = AppUpdateCheckMode::prompt)
{
    // The promise sits in a shared pointer copied into the callback, so a report arriving after
    // the wait has given up still finds it alive; a second report would make set_value throw.
    auto answer = std::make_shared<std::promise<AppUpdateCheckResult>>();
    auto future = answer->get_future();
    prompt.check(mode, [answer](const AppUpdateCheckResult& result) {
        EXPECT_FALSE(NSRunLoop::isMainThread());
        answer->set_value(result);
    });
    // After 90 seconds the test records a failure and returns an errorless failure result so the
    // calling loop keeps going.
    if (future.wait_for(90s) != std::future_status::ready) {
        ADD_FAILURE() << "the check never reported";
        return AppUpdateCheckResult::failure(nullptr);
    }
    return future.get();
}

} // namespace

TEST(AppUpdatePrompt, ComparesTheLatestReleaseWithTheRunningApp)
{
    TempFolder folder;
    struct Case {
        const char* latest;
        const char* current;
        AppUpdateCheckMode mode;
        int releasedDaysAgo;
        int delayDays;
        AppUpdateAlertAction action;
        AppUpdateType type;
    } cases[] = {
        {"2.0.0", "1.9.9", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::update, AppUpdateType::major},
        {"1.5", "1.4.9", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::update, AppUpdateType::minor},
        {"1.10.0", "1.9.0", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::update, AppUpdateType::minor},
        {"1.4.1", "1.4", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::update, AppUpdateType::patch},
        {"1.4.0.7", "1.4", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::update, AppUpdateType::revision},
        {"1.4.0", "1.4", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::none, AppUpdateType::none},
        {"1.3.9", "1.4.0", AppUpdateCheckMode::prompt, 10, 0, AppUpdateAlertAction::none, AppUpdateType::none},
        // Reporting only never asks anything.
        {"2.0.0", "1.0.0", AppUpdateCheckMode::report, 10, 0, AppUpdateAlertAction::none, AppUpdateType::major},
        // Due on the day the delay ends, not before; a release dated in the future is not due.
        {"2.0.0", "1.0.0", AppUpdateCheckMode::prompt, 0, 0, AppUpdateAlertAction::update, AppUpdateType::major},
        {"2.0.0", "1.0.0", AppUpdateCheckMode::prompt, 10, 10, AppUpdateAlertAction::update, AppUpdateType::major},
        {"2.0.0", "1.0.0", AppUpdateCheckMode::prompt, 10, 11, AppUpdateAlertAction::none, AppUpdateType::major},
        {"2.0.0", "1.0.0", AppUpdateCheckMode::prompt, -1, 0, AppUpdateAlertAction::none, AppUpdateType::major},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " over " + c.current + ", released " + std::to_string(c.releasedDaysAgo)
            + " days ago, delay " + std::to_string(c.delayDays));
        // A negative releasedDaysAgo dates the release in the future: -1 gives tomorrow.
        std::string released = dateFromToday(-c.releasedDaysAgo);
        AppUpdatePrompt prompt(manifestFile(folder, manifest(c.latest, released, "Faster export.")), c.current);
        // With a release 10 days old, a delay of 10 days is due and one of 11 is not.
        prompt.setRules(AppUpdateRules(AppUpdatePreset::critical, c.delayDays));
        AppUpdateCheckResult result = checkOnce(prompt, c.mode);
        ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
        EXPECT_EQ(result.alertAction(), c.action);
        EXPECT_EQ(result.updateType(), c.type);
        // Even when no alert is due, as in report mode, the parsed model comes back in full.
        EXPECT_EQ(result.model().version, c.latest);
        EXPECT_EQ(result.model().releaseDate, released);
        EXPECT_EQ(result.model().notes, "Faster export.");
        EXPECT_EQ(description(result.localization()), "en");
    }
}

// Released 5 days ago: a 30-day delay holds the alert back, then the second rule set alone
// decides, and its negative delay is clamped to zero, so the alert becomes due.
TEST(AppUpdatePrompt, ANewRuleSetReplacesTheEarlierOne)
{
    TempFolder folder;
    AppUpdatePrompt prompt(manifestFile(folder, manifest("3.0", dateFromToday(-5))), "2.0");
    prompt.setRules(AppUpdateRules(AppUpdatePreset::critical, 30));
    EXPECT_EQ(checkOnce(prompt).alertAction(), AppUpdateAlertAction::none);

    prompt.setRules(AppUpdateRules(AppUpdatePreset::critical, -4)); // no delay
    EXPECT_EQ(prompt.rules().daysAfterRelease(), 0);
    EXPECT_EQ(checkOnce(prompt).alertAction(), AppUpdateAlertAction::update);
}

TEST(AppUpdatePrompt, MalformedManifestsAreFailures)
{
    TempFolder folder;
    // 20000 opening brackets are rejected for depth both alone and when balanced by as many
    // closing ones, so the nesting limit is enforced apart from syntax.
    std::string deep(20000, '[');
    struct Case {
        std::string body;
        const char* problem;
    } cases[] = {
        {"", "it is not JSON"},
        {"{\"version\": \"1.0\",", "it is not JSON"},
        {"{\"version\": \"1.0\", \"releaseDate\": \"2024-01-01\", \"notes\": \"\xff\"}", "it is not JSON"},
        {deep, "its values nest deeper than 256 levels"},
        {deep + std::string(20000, ']'), "its values nest deeper than 256 levels"},
        {"\"1.0\"", "it is not a JSON object"},
        {R"({"releaseDate": "2024-01-01"})", "\"version\" is missing"},
        {R"({"version": 2, "releaseDate": "2024-01-01"})", "\"version\" is missing"},
        {manifest("v1.2", "2024-01-01"), "\"version\" is missing"},
        {manifest("1..2", "2024-01-01"), "\"version\" is missing"},
        {manifest("1.2.", "2024-01-01"), "\"version\" is missing"},
        {manifest("1234567890", "2024-01-01"), "\"version\" is missing"},
        {manifest("1.2.3.4.5.6.7.8.9", "2024-01-01"), "\"version\" is missing"},
        {R"({"version": "1.2"})", "\"releaseDate\" is missing"},
        {manifest("1.2", "2024-02-30"), "\"releaseDate\" is missing"},
        {manifest("1.2", "2024-1-01"), "\"releaseDate\" is missing"},
        {manifest("1.2", "2024-01-01T10:00:00Z"), "\"releaseDate\" is missing"},
        {R"({"version": "1.2", "releaseDate": "2024-01-01", "notes": ["a"]})", "\"notes\" is not text"},
    };
    // A version must be dotted numeric parts: a letter, an empty or trailing part, a ten-digit
    // part and nine parts are all reported as missing, as are an impossible day, an unpadded month
    // and a date carrying a time.
    for (const Case& c : cases) {
        std::string address = manifestFile(folder, c.body);
        // The temporary prompt lives until the end of the full expression, which includes
        // checkOnce's wait.
        AppUpdateCheckResult result = checkOnce(*std::make_shared<AppUpdatePrompt>(address, "1.0"));
        ASSERT_FALSE(result.isSuccess()) << c.body.substr(0, 80);
        EXPECT_EQ(result.error()->domain(), AppUpdatePromptErrorDomain);
        EXPECT_EQ(result.error()->code(), AppUpdatePromptErrorMalformedManifest);
        // rfind from position 0 is a prefix test: the description may go on after the named
        // problem.
        EXPECT_EQ(result.error()->localizedDescription().rfind("The release manifest at " + address + " is malformed: " + c.problem, 0), 0u)
            << result.error()->localizedDescription();
    }

    // Nothing past the size limit is read.
    AppUpdatePrompt huge(manifestFile(folder, std::string(70 * 1024, ' ') + manifest("9.0", "2024-01-01")), "1.0");
    // 70 KiB of leading spaces push a valid manifest past the size limit; a reader that took the
    // whole file would have succeeded, so the ManifestTooLarge code shows reading stopped at the
    // limit.
    AppUpdateCheckResult result = checkOnce(huge);
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.error()->code(), AppUpdatePromptErrorManifestTooLarge);
}

TEST(AppUpdatePrompt, FetchesOverHTTPAndExplainsWhatKeptItAway)
{
    ScopedEnv noProxy("no_proxy", "*"); // a proxy of the environment must not see the loopback

    LoopbackHTTPServer server(200, manifest("7.1", "2020-06-01", "Fixes."));
    AppUpdateCheckResult fetched = checkOnce(*std::make_shared<AppUpdatePrompt>(server.url("/latest.json"), "7.0.3"));
    ASSERT_TRUE(fetched.isSuccess()) << fetched.error()->localizedDescription();
    // 7.1 over 7.0.3 differs first in the second part, which makes it minor.
    EXPECT_EQ(fetched.updateType(), AppUpdateType::minor);
    EXPECT_EQ(description(fetched.model()), "version 7.1, released 2020-06-01: Fixes.");

    // The body "{}" would be a malformed manifest, so the HTTPStatus code shows the status alone
    // decides the failure.
    LoopbackHTTPServer missing(404, "{}");
    AppUpdateCheckResult notFound = checkOnce(*std::make_shared<AppUpdatePrompt>(missing.url("/latest.json"), "7.0"));
    ASSERT_FALSE(notFound.isSuccess());
    EXPECT_EQ(notFound.error()->code(), AppUpdatePromptErrorHTTPStatus);
    EXPECT_EQ(notFound.error()->localizedDescription(), "The update check got HTTP status 404 from " + missing.url("/latest.json"));

    TempFolder folder;
    // A closed port and a missing file both count as unreachable; the text must carry the address
    // and then some reason after the colon.
    for (const std::string& address : {LoopbackHTTPServer::closedPortURL("/latest.json"),
             NSURL::fileURLWithPath(folder / "absent.json")->absoluteString()}) {
        AppUpdateCheckResult unreachable = checkOnce(*std::make_shared<AppUpdatePrompt>(address, "7.0"));
        ASSERT_FALSE(unreachable.isSuccess());
        EXPECT_EQ(unreachable.error()->code(), AppUpdatePromptErrorUnreachable);
        std::string lead = "The update check could not get the release manifest from " + address + ": ";
        const std::string& text = unreachable.error()->localizedDescription();
        EXPECT_EQ(text.rfind(lead, 0), 0u) << text;
        EXPECT_GT(text.size(), lead.size()) << "the reason is missing";
    }
}

TEST(AppUpdatePrompt, UnusableSettingsAreFailures)
{
    TempFolder folder;
    std::string address = manifestFile(folder, manifest("2.0", "2024-01-01"));
    // 7 names no check mode, as the expected error text confirms; the cast forces it in to reach
    // the mode validation.
    AppUpdateCheckResult badMode = checkOnce(*std::make_shared<AppUpdatePrompt>(address, "1.0"), static_cast<AppUpdateCheckMode>(7));
    // dev-build has no numeric parts to compare, which makes it an invalid setting rather than a
    // failed fetch.
    AppUpdateCheckResult badVersion = checkOnce(*std::make_shared<AppUpdatePrompt>(address, "dev-build"));
    for (const AppUpdateCheckResult& result : {badMode, badVersion}) {
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.error()->code(), AppUpdatePromptErrorInvalidSetting);
    }
    EXPECT_EQ(badMode.error()->localizedDescription(), "The update check has no check mode 7");
    EXPECT_EQ(badVersion.error()->localizedDescription(), "The update check cannot compare with the app's version \"dev-build\"");
    // A failure made without an error still has a text to show.
    EXPECT_FALSE(AppUpdateCheckResult::failure(nullptr).error()->localizedDescription().empty());
}

// shared() hands out one instance and rules set on it are seen by later shared() calls; setShared
// installs a replacement and setShared(nullptr) goes back to a prompt with the default address.
TEST(AppUpdatePrompt, TheAppHasOneSharedPromptUntilATestReplacesIt)
{
    // Only looked at, never checked: its address is outside this machine.
    auto shared = AppUpdatePrompt::shared();
    EXPECT_EQ(AppUpdatePrompt::shared(), shared);
    EXPECT_FALSE(shared->manifestAddress().empty());
    shared->setRules(AppUpdateRules(AppUpdatePreset::critical, 3));
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().daysAfterRelease(), 3);

    auto local = std::make_shared<AppUpdatePrompt>("file:///nowhere.json", "1.0");
    AppUpdatePrompt::setShared(local);
    EXPECT_EQ(AppUpdatePrompt::shared(), local);
    AppUpdatePrompt::setShared(nullptr);
    EXPECT_NE(AppUpdatePrompt::shared(), local);
    // Only the address is compared, so this holds whether or not the restored default is the same
    // object as the one held in shared.
    EXPECT_EQ(AppUpdatePrompt::shared()->manifestAddress(), shared->manifestAddress());
}
