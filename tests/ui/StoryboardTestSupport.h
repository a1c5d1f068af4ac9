#pragma once
// Shared pieces of the storyboard and application tests: the scratch folder and the system log
// captured around a call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include "ScopedEnvironment.h"
#include "TempFolder.h"

// What the system log (standard error) received while `run` ran.
inline std::string capturedLog(const std::function<void()>& run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

