#include "UpdateCheckLog.h"

#include "kits/AppUpdatePrompt.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

namespace {

std::string printed(const AppUpdateCheckResult& result)
{
    testing::internal::CaptureStdout();
    logUpdateCheck(result);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(logUpdateCheck, ASuccessIsFourLabelledLinesInOrder)
{
    auto result = AppUpdateCheckResult::success(AppUpdateAlertAction::update, AppUpdateLocalization{},
        AppUpdateModel{"2.1.0", "2024-03-01", "Faster export.\nFixes a crash."}, AppUpdateType::minor);
    EXPECT_EQ(printed(result),
        "Action  update\n"
        "Localization  en\n"
        "Model  version 2.1.0, released 2024-03-01: Faster export. Fixes a crash.\n"
        "Type  minor\n");
}

TEST(logUpdateCheck, AFailureIsOneLineTheErrorText)
{
    auto error = NSError::errorWithDomain(AppUpdatePromptErrorDomain, AppUpdatePromptErrorUnreachable,
        "The update check could not get the release manifest from https://zym-editor.example/latest.json:\r\nCould not resolve host");
    EXPECT_EQ(printed(AppUpdateCheckResult::failure(error)),
        "The update check could not get the release manifest from https://zym-editor.example/latest.json:  Could not resolve host\n");

    // A real check that cannot reach its manifest prints its one line too.
    auto prompt = std::make_shared<AppUpdatePrompt>("file:///nonexistent-folder/latest.json", "1.0");
    auto done = std::make_shared<std::promise<AppUpdateCheckResult>>();
    prompt->check(AppUpdateCheckMode::prompt, [done](const AppUpdateCheckResult& result) { done->set_value(result); });
    auto future = done->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    AppUpdateCheckResult result = future.get();
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(printed(result), result.error()->localizedDescription() + "\n");
}

// A hostile server's notes: a title-setting and a screen-clearing escape sequence, a bell, a NUL,
// a carriage return that would overwrite the line, a right-to-left override and a byte that is
// not UTF-8. None of them reaches the terminal; the text around them does, on its one line.
TEST(logUpdateCheck, ControlCharactersFromTheServerNeverReachTheTerminal)
{
    TempFolder folder;
    const std::string manifest = folder / "latest.json";
    std::ofstream(manifest, std::ios::binary)
        << R"({"version": "9.0.0", "releaseDate": "2024-03-01", "notes": )"
        << R"("New\u001b]0;pwned\u0007 look\u001b[2J\u0000!\rfake\u202eTXT.exe\tdone é\ud83d\ude00"})";
    auto prompt = std::make_shared<AppUpdatePrompt>("file://" + manifest, "1.0");
    auto done = std::make_shared<std::promise<AppUpdateCheckResult>>();
    prompt->check(AppUpdateCheckMode::prompt, [done](const AppUpdateCheckResult& result) { done->set_value(result); });
    auto future = done->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const AppUpdateCheckResult result = future.get();
    ASSERT_TRUE(result.isSuccess());

    const std::string out = printed(result);
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    EXPECT_NE(out.find("Model  version 9.0.0, released 2024-03-01: New" + r + "]0;pwned" + r + " look" + r + "[2J" + r
                       + "! fake" + r + "TXT.exe done \xC3\xA9\xF0\x9F\x98\x80\n"),
              std::string::npos)
        << out;
    for (unsigned char c : out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "byte " << int(c) << " reached standard output";
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);

    // Bytes that are not UTF-8 in an error's text are marked, never passed on.
    auto error = NSError::errorWithDomain(AppUpdatePromptErrorDomain, AppUpdatePromptErrorMalformedManifest,
                                          std::string("bad \xC0\xAF \xE2\x80\xAE \xC2\x9B" "2J \xF4\x90\x80\x80 end"));
    EXPECT_EQ(printed(AppUpdateCheckResult::failure(error)), "bad " + r + r + " " + r + " " + r + "2J " + r + r + r + r + " end\n");
}
