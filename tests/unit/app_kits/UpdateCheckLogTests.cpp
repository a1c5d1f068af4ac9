#include "UpdateCheckLog.h"

#include "kits/AppUpdatePrompt.h"

#include <gtest/gtest.h>

#include <chrono>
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
