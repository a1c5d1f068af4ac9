// The clean-ups of the app's Documents and temporary folders at every launch: what they remove,
// what they print, and where they stop.

#include "AppTestEnvironment.h"
#include "MainViewController.h"

#include "foundation/NSFileManager.h"
#include "foundation/NSPathUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The real file manager, except that removing the named entries fails, or listing fails.
class FailingFileManager : public NSFileManager {
public:
    // Final path components whose removal fails. The error text carries an embedded newline, which
    // the tests expect printed as a space.
    std::set<std::string> failingNames;
    // When set, every listing fails with an error that names the folder, and nothing is listed.
    bool failListing = false;
    // Names whose removal was passed on to the real manager, in call order. Failed names never
    // appear here.
    std::vector<std::string> removed;

    std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path, NSErrorPtr* error) override
    {
        if (failListing) {
            NSSetError(error, NSError::errorWithDomain("Test", 13, "The folder \"" + path + "\" could not be read."));
            return {};
        }
        return NSFileManager::contentsOfDirectoryAtPath(path, error);
    }
    // Both removal entry points go through the same check, so the failure applies whichever one
    // the clean-up calls.
    bool removeItemAtURL(const NSURLPtr& url, NSErrorPtr* error) override { return remove(url->path(), error); }
    bool removeItemAtPath(const std::string& path, NSErrorPtr* error) override { return remove(path, error); }

private:
    bool remove(const std::string& path, NSErrorPtr* error)
    {
        const std::string name = fs::path(path).filename().string();
        if (failingNames.count(name)) {
            NSSetError(error, NSError::errorWithDomain("Test", 1, "\"" + name + "\" could not be removed\nbecause it is in use."));
            return false;
        }
        removed.push_back(fs::path(path).filename().string());
        return NSFileManager::removeItemAtPath(path, error);
    }
};

// Lists only the direct entries by name, without recursing. directory_iterator throws if the
// folder is missing.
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
    // Creating b/output also makes b, so b is the folder with contents.
    fs::create_directories(folder + "/b/output");
    std::ofstream(folder + "/a.jpg") << "photo";
    std::ofstream(folder + "/b/output/part.mp4") << "video";
    fs::create_directories(folder + "/c");
}

class FolderCleanupTest : public testing::Test {
protected:
    // Each test starts with an empty Documents under the default test data home and an empty
    // temporary folder. The temporary folder is emptied entry by entry, and the folder itself is
    // kept.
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
        // Undoes any failing manager installed by a test and any data home a test switched to.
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
    // Stderr is captured too, so the test shows that neither stream gets a word.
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

TEST_F(FolderCleanupTest, EachDocumentsFailureIsOneLineAndTheRestStillGoes)
{
    fillWithThreeEntries(documents);
    auto manager = std::make_shared<FailingFileManager>();
    // The file a.jpg and the empty folder c fail. Folder b with contents is between them, so its
    // removal shows that a failure does not stop later entries.
    manager->failingNames = {"a.jpg", "c"};
    NSFileManager::setDefaultManager(manager);

    const std::string out = AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); });
    // One printed line per failure, with the error's embedded newline turned into a space.
    EXPECT_EQ(out, "\"a.jpg\" could not be removed because it is in use.\n"
                   "\"c\" could not be removed because it is in use.\n");
    // Only b reached the real removal, because failed names are not recorded.
    EXPECT_EQ(manager->removed, std::vector<std::string>{"b"});
    EXPECT_EQ(entries(documents), (std::set<std::string>{"a.jpg", "c"}));

    // A folder that cannot be listed: one line, nothing removed.
    manager->failListing = true;
    // With listing failing, the clean-up prints the listing error once and touches nothing. The
    // two entries left over from the first run stay.
    const std::string listing = AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); });
    EXPECT_EQ(listing, "The folder \"" + documents + "\" could not be read.\n");
    EXPECT_EQ(entries(documents), (std::set<std::string>{"a.jpg", "c"}));
}

TEST_F(FolderCleanupTest, ATemporaryFolderFailureIsLoggedNotPrintedAndTheRestStillGoes)
{
    fillWithThreeEntries(temporary);
    auto manager = std::make_shared<FailingFileManager>();
    manager->failingNames = {"b"};
    NSFileManager::setDefaultManager(manager);

    // For the temporary folder both failures go to stderr: one line for b's removal and one for
    // the failed listing. Nothing goes to stdout.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearTmpDirectory(NSFileManager::defaultManager()); }), "");
    manager->failListing = true;
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearTmpDirectory(NSFileManager::defaultManager()); }), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("\"b\" could not be removed because it is in use."), std::string::npos) << log;
    EXPECT_NE(log.find("could not be read."), std::string::npos) << log;
    // The first run removed a.jpg and c, and the second run's failed listing removed nothing more.
    EXPECT_EQ(entries(temporary), (std::set<std::string>{"b"}));
}

// Documents replaced by a link to the user's own folder: the clean-up empties Documents, never the
// folder the link pointed to.
TEST_F(FolderCleanupTest, ADocumentsFolderThatIsALinkIsNotFollowed)
{
    // This folder lies outside the data home, so a clean-up that followed the link would empty it.
    const std::string mine = AppTestEnvironment::root() + "/my-documents";
    fs::create_directories(mine + "/taxes");
    for (const char* name : {"a.txt", "b.jpg", "c.pdf", "taxes/2024.pdf"})
        std::ofstream(mine + "/" + name) << name;
    fs::remove_all(documents);
    // Documents itself becomes a symlink to the user's folder.
    fs::create_directory_symlink(mine, documents);

    testing::internal::CaptureStderr();
    const std::string out = AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(entries(mine), (std::set<std::string>{"a.txt", "b.jpg", "c.pdf", "taxes"}));
    EXPECT_EQ(entries(mine + "/taxes"), std::set<std::string>{"2024.pdf"});
    // symlink_status does not follow links, so a real folder here means the link was replaced. The
    // single log line names the link's target.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(documents))) << "Documents is a folder of the app's own now";
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(mine), std::string::npos) << log;
}

// A failure deep inside one entry does not stop the rest of that entry, nor the entries after it.
// Root may write anywhere, so a read-only folder stops nothing there: a mount point (the test
// below) does that job as root.
TEST_F(FolderCleanupTest, AReadOnlySubfolderKeepsOnlyWhatItHolds)
{
    // Root ignores the missing write permission, so the locked folder would stop nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which a read-only folder does not stop";
    for (const std::string& folder : {documents, temporary}) {
        fs::create_directories(folder + "/a/locked");
        std::ofstream(folder + "/a/locked/kept.txt") << "x";
        std::ofstream(folder + "/a/later.txt") << "x";
        std::ofstream(folder + "/b.txt") << "x";
        // Read and execute only: kept.txt can be listed but not unlinked, so locked stays
        // non-empty, and its parent a cannot go either.
        fs::permissions(folder + "/a/locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    testing::internal::CaptureStderr();
    const std::string out = AppTestEnvironment::captureStdout([] {
        clearDocumentsDirectory(NSFileManager::defaultManager());
        clearTmpDirectory(NSFileManager::defaultManager());
    });
    const std::string log = testing::internal::GetCapturedStderr();
    // Although both a/locked and a remain, each folder reports only one line: printed for
    // Documents, logged for the temporary folder.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Permission denied"), std::string::npos) << out;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    for (const std::string& folder : {documents, temporary}) {
        // b.txt and a/later.txt are gone, so the failure stopped neither the rest of a nor the
        // entry after it.
        EXPECT_EQ(entries(folder), std::set<std::string>{"a"});
        EXPECT_EQ(entries(folder + "/a"), std::set<std::string>{"locked"});
        // Write permission is restored so that the next SetUp's remove_all can delete the folder.
        fs::permissions(folder + "/a/locked", fs::perms::owner_all);
    }
}

// A file system mounted inside Documents (here a bind mount of a folder of the user's) is never
// walked into: its files stay, and everything else goes.
TEST_F(FolderCleanupTest, AMountInsideIsNeverCrossed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const std::string mine = AppTestEnvironment::root() + "/mounted";
    fs::create_directories(mine + "/deep");
    std::ofstream(mine + "/photo.jpg") << "x";
    std::ofstream(mine + "/deep/video.mp4") << "x";
    // a/mnt is an empty folder to mount over. z.txt beside it and b.txt should both go.
    fs::create_directories(documents + "/a/mnt");
    std::ofstream(documents + "/a/z.txt") << "x";
    std::ofstream(documents + "/b.txt") << "x";
    fs::create_directories(documents + "/top");
    // If the first bind mount fails, mounting is unavailable here and the test skips. The second
    // mount is asserted because the first one worked.
    if (::mount(mine.c_str(), (documents + "/a/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    // Detaches every recorded mount point when the scope is left, even after an early return from
    // a failed assertion. MNT_DETACH still detaches a mount point that is busy.
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount()
        {
            for (const auto& point : points)
                ::umount2(point.c_str(), MNT_DETACH);
        }
    } unmount{{documents + "/a/mnt"}};
    ASSERT_EQ(::mount(mine.c_str(), (documents + "/top").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    unmount.points.push_back(documents + "/top");

    const std::string out = AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); });
    // One line per mount point, a/mnt and top, neither of which is walked into.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("a file system is mounted there (a/mnt)"), std::string::npos) << out;
    EXPECT_EQ(entries(mine), (std::set<std::string>{"deep", "photo.jpg"}));
    EXPECT_EQ(entries(mine + "/deep"), std::set<std::string>{"video.mp4"});
    // top and a remain only as mount points or as a mount point's parent. b.txt and z.txt are
    // gone.
    EXPECT_EQ(entries(documents), (std::set<std::string>{"a", "top"}));
    EXPECT_EQ(entries(documents + "/a"), std::set<std::string>{"mnt"});
}

TEST_F(FolderCleanupTest, ALinkToSomethingOutsideGoesAndWhatItPointsToStays)
{
    const std::string outside = AppTestEnvironment::root() + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.jpg") << "mine";
    // The links lead outside both folders: one to a folder and two to a file.
    fs::create_directory_symlink(outside, documents + "/folder-link");
    fs::create_symlink(outside + "/keep.jpg", documents + "/file-link");
    fs::create_symlink(outside + "/keep.jpg", temporary + "/file-link");

    EXPECT_EQ(AppTestEnvironment::captureStdout([] {
        clearDocumentsDirectory(NSFileManager::defaultManager());
        clearTmpDirectory(NSFileManager::defaultManager());
    }), "");
    EXPECT_TRUE(entries(documents).empty());
    EXPECT_TRUE(entries(temporary).empty());
    // Only the links went, and the file they pointed to is untouched.
    EXPECT_EQ(entries(outside), std::set<std::string>{"keep.jpg"});
}

TEST_F(FolderCleanupTest, AMissingContainerIsMadeAndAnUnusableOneIsReportedOnce)
{
    // A data folder that holds no app folder yet: Documents is made, there is nothing to clear.
    const std::string fresh = AppTestEnvironment::root() + "/fresh-data";
    // This data home does not exist yet and holds no app folder, so Documents has to be made.
    AppTestEnvironment::useDataHome(fresh);
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); }), "");
    EXPECT_TRUE(fs::is_directory(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).at(0)));

    // The app's folder is a file: no Documents can be had; one line in the log, nothing printed.
    const std::string blocked = AppTestEnvironment::root() + "/blocked-data";
    AppTestEnvironment::useDataHome(blocked);
    // A file stands where the app's folder would go, so no Documents can be made under it.
    std::ofstream(blocked + "/" + NSApplicationName()) << "not a folder";
    testing::internal::CaptureStderr();
    EXPECT_EQ(AppTestEnvironment::captureStdout([] { clearDocumentsDirectory(NSFileManager::defaultManager()); }), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}
