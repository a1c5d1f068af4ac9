/*
 * Creates one fresh temporary root per test program, made by mkdtemp on the first call to root().
 * A global gtest environment points TMPDIR and XDG_DATA_HOME under that root. It also installs a
 * shared update prompt that reads a local manifest and registers the app's classes. On teardown it
 * drops the prompt and deletes the root.
 */
#include "AppTestEnvironment.h"

#include "ZymEditorClasses.h"

#include "kits/AppUpdatePrompt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string makeRoot()
{
    std::string pattern = (fs::temp_directory_path() / "app_main_tests-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the string's buffer, so the returned pattern is the
    // created folder's path. Without that folder no test can run, hence the abort.
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

class Environment : public testing::Environment {
public:
    void SetUp() override
    {
        const std::string& root = AppTestEnvironment::root();
        fs::create_directories(root + "/tmp");
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        AppTestEnvironment::useDataHome();

        // Update checks stay on this machine: a manifest of the version that is running.
        const std::string manifest = root + "/latest.json";
        // The manifest's version matches the running version given to the prompt on the next line.
        std::ofstream(manifest) << R"({"version": "1.0.0", "releaseDate": "2024-05-01"})";
        AppUpdatePrompt::setShared(std::make_shared<AppUpdatePrompt>("file://" + manifest, "1.0.0"));

        ZymEditorRegisterClasses();
    }
    void TearDown() override
    {
        AppUpdatePrompt::setShared(nullptr);
        std::error_code ignored;
        fs::remove_all(AppTestEnvironment::root(), ignored);
    }
};

// Registering from a namespace-scope initializer adds the environment before main runs. gtest then
// owns the pointer.
[[maybe_unused]] testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new Environment);

} // namespace

const std::string& AppTestEnvironment::root()
{
    // The function-local static makes the folder once, on the first call, and every later call
    // returns the same path.
    static const std::string path = makeRoot();
    return path;
}

void AppTestEnvironment::useDataHome(const std::string& folder)
{
    const std::string path = folder.empty() ? root() + "/data" : folder;
    std::error_code ignored;
    fs::create_directories(path, ignored);
    setenv("XDG_DATA_HOME", path.c_str(), 1);
}

std::string AppTestEnvironment::captureStdout(const std::function<void()>& body)
{
    // Flushing before the capture keeps earlier buffered output out of the result. Flushing after
    // it pushes everything body printed into the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
