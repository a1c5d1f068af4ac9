// The clean-ups of the app's Documents and temporary folders at every launch: what they remove,
// what they print, and where they stop.

#include "AppTestEnvironment.h"
#include "MainViewController.h"

#include "foundation/NSFileManager.h"
#include "foundation/NSPathUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// The real file manager, except that removing one named entry fails, or listing fails.
class FailingFileManager : public NSFileManager {
public:
    std::string failingName;
    bool failListing = false;
    std::vector<std::string> removed;

    std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path, NSErrorPtr* error) override
    {
        if (failListing) {
            NSSetError(error, NSError::errorWithDomain("Test", 13, "The folder \"" + path + "\" could not be read."));
            return {};
        }
        return NSFileManager::contentsOfDirectoryAtPath(path, error);
    }
    bool removeItemAtURL(const NSURLPtr& url, NSErrorPtr* error) override { return remove(url->path(), error); }
    bool removeItemAtPath(const std::string& path, NSErrorPtr* error) override { return remove(path, error); }

private:
    bool remove(const std::string& path, NSErrorPtr* error)
    {
        if (fs::path(path).filename() == failingName) {
            NSSetError(error, NSError::errorWithDomain("Test", 1, "\"" + failingName + "\" could not be removed\nbecause it is in use."));
            return false;
        }
        removed.push_back(fs::path(path).filename().string());
        return NSFileManager::removeItemAtPath(path, error);
    }
};

std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Three entries of each kind a clean-up meets: a file, a folder with contents, an empty folder.
void fillWithThreeEntries(const std::string& folder)
{
    fs::create_directories(folder + "/b/output");
    std::ofstream(folder + "/a.jpg") << "photo";
    std::ofstream(folder + "/b/output/part.mp4") << "video";
    fs::create_directories(folder + "/c");
}

class FolderCleanupTest : public testing::Test {
protected:
    void SetUp() override
    {
        AppTestEnvironment::useDataHome();
        documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0);
        temporary = NSFileManager::defaultManager()->temporaryDirectory()->path();
        fs::remove_all(documents);
        fs::create_directories(documents);
        for (const auto& entry : fs::directory_iterator(temporary))
            fs::remove_all(entry.path());
    }
    void TearDown() override
    {
        NSFileManager::setDefaultManager(nullptr);
        AppTestEnvironment::useDataHome();
    }

    std::string documents;
    std::string temporary;
};

} // namespace

TEST_F(FolderCleanupTest, EveryEntryOfBothFoldersGoesWithoutAWord)
{
    fillWithThreeEntries(documents);
    fillWithThreeEntries(temporary);
    testing::internal::CaptureStderr();
    const std::string out = AppTestEnvironment::captureStdout([] {
        clearDocumentsDirectory(NSFileManager::defaultManager());
        clearTmpDirectory(NSFileManager::defaultManager());
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, "");
    EXPECT_TRUE(entries(documents).empty());
    EXPECT_TRUE(entries(temporary).empty());
    EXPECT_TRUE(fs::is_directory(documents)) << "the folder itself stays";

    // Empty folders: still nothing to say.
    EXPECT_EQ(AppTestEnvironment::captureStdout([] {
        clearDocumentsDirectory(NSFileManager::defaultManager());
        clearTmpDirectory(NSFileManager::defaultManager());
    }), "");
}

TEST_F(FolderCleanupTest, TheFirstDocumentsFailureIsOneLineAndTheRestStays)
{
    fillWithThreeEntries(documents);
    auto manager = std::make_shared<FailingFileManager>();
    manager->failingName = "b";
    NSFileManager::setDefaultManager(manager);

    const std::string out = AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); });
    EXPECT_EQ(out, "\"b\" could not be removed because it is in use.\n");
    EXPECT_EQ(manager->removed, std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(entries(documents), (std::set<std::string>{"b", "c"}));

    // A folder that cannot be listed: one line, nothing removed.
    manager->failListing = true;
    const std::string listing = AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); });
    EXPECT_EQ(listing, "The folder \"" + documents + "\" could not be read.\n");
    EXPECT_EQ(entries(documents), (std::set<std::string>{"b", "c"}));
}

TEST_F(FolderCleanupTest, ATemporaryFolderFailureStopsSilently)
{
    fillWithThreeEntries(temporary);
    auto manager = std::make_shared<FailingFileManager>();
    manager->failingName = "b";
    NSFileManager::setDefaultManager(manager);

    testing::internal::CaptureStderr();
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearTmpDirectory(NSFileManager::defaultManager()); }), "");
    manager->failListing = true;
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearTmpDirectory(NSFileManager::defaultManager()); }), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(entries(temporary), (std::set<std::string>{"b", "c"}));
}

TEST_F(FolderCleanupTest, ALinkToSomethingOutsideGoesAndWhatItPointsToStays)
{
    const std::string outside = AppTestEnvironment::root() + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.jpg") << "mine";
    fs::create_directory_symlink(outside, documents + "/folder-link");
    fs::create_symlink(outside + "/keep.jpg", documents + "/file-link");
    fs::create_symlink(outside + "/keep.jpg", temporary + "/file-link");

    EXPECT_EQ(AppTestEnvironment::captureStdout([] {
        clearDocumentsDirectory(NSFileManager::defaultManager());
        clearTmpDirectory(NSFileManager::defaultManager());
    }), "");
    EXPECT_TRUE(entries(documents).empty());
    EXPECT_TRUE(entries(temporary).empty());
    EXPECT_EQ(entries(outside), std::set<std::string>{"keep.jpg"});
}

TEST_F(FolderCleanupTest, AMissingContainerIsMadeAndAnUnusableOneIsReportedOnce)
{
    // A data folder that holds no app folder yet: Documents is made, there is nothing to clear.
    const std::string fresh = AppTestEnvironment::root() + "/fresh-data";
    AppTestEnvironment::useDataHome(fresh);
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); }), "");
    EXPECT_TRUE(fs::is_directory(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0)));

    // The app's folder is a file: no Documents can be had; one line in the log, nothing printed.
    const std::string blocked = AppTestEnvironment::root() + "/blocked-data";
    AppTestEnvironment::useDataHome(blocked);
    std::ofstream(blocked + "/" + NSApplicationName()) << "not a folder";
    testing::internal::CaptureStderr();
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); }), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}
