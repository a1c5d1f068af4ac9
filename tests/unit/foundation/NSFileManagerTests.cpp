/*
 * Tests NSFileManager on real files in temporary folders. It covers tree removal that deletes
 * links instead of following them, and error objects for failed removals and creations. It also
 * covers sorted listings, folder creation and existence checks through links. It checks the
 * Documents and temporary folders chosen from HOME, XDG_DATA_HOME and TMPDIR. The temporary-folder
 * tests plant a link, an open folder, a plain file or a foreign-owned folder where the folder
 * belongs, and expect a fresh private folder instead, one that goes when the process exits. Tests
 * that install a manager with setDefaultManager set it back to null before ending.
 */
#include "foundation/NSFileManager.h"

#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sorted so comparisons don't depend on directory order; directory_iterator never yields . or ...
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat, not stat, so a link to a folder fails the check. It also demands a folder owned by the
// effective user with mode exactly 0700.
bool isPrivateFolderOfOurs(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

} // namespace

TEST(NSFileManager, RemovalNeverFollowsALinkOutOfTheTree)
{
    TempFolder temp;
    writeFile(temp / "outside/keep.txt", "keep");
    writeFile(temp / "tree/a.txt", "a");
    writeFile(temp / "tree/sub/deeper/b.txt", "b");
    // Links inside the tree point to a folder outside, to a file outside and to nothing. Removing
    // the tree must delete these links and leave outside/keep.txt untouched.
    fs::create_directory_symlink(temp / "outside", temp / "tree/sub/dirlink");
    fs::create_symlink(temp / "outside/keep.txt", temp / "tree/filelink");
    fs::create_symlink(temp / "nowhere", temp / "tree/dangling");
    // toplink sits outside the tree and is removed on its own further down.
    fs::create_directory_symlink(temp / "outside", temp / "toplink");

    auto manager = NSFileManager::defaultManager();
    NSErrorPtr error;
    EXPECT_TRUE(manager->removeItemAtPath(temp / "tree", &error));
    EXPECT_FALSE(error);
    // symlink_status, so even a leftover dangling link would count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "tree")));

    // A link named directly goes, with or without a trailing slash; its target stays.
    EXPECT_TRUE(manager->removeItemAtPath(temp / "toplink/", &error));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "toplink")));
    // outside still holds its one file, so the trailing slash did not carry the removal through
    // the link.
    EXPECT_EQ(namesIn(temp / "outside"), std::vector<std::string>{"keep.txt"});
}

TEST(NSFileManager, RemovesDeepTreesAndSingleFiles)
{
    TempFolder temp;
    std::string deep = temp / "deep";
    // 200 levels of nesting add about 400 characters of path and check that removal copes with
    // depth.
    for (int level = 0; level < 200; ++level)
        deep += "/d";
    writeFile(deep + "/leaf", "x");
    writeFile(temp / "deep/side/file", "y");
    writeFile(temp / "one file.txt", "z");

    auto manager = NSFileManager::defaultManager();
    EXPECT_TRUE(manager->removeItemAtPath(temp / "deep", nullptr));
    // A name containing a space, removed through a file URL, checks that the URL form reaches the
    // same removal.
    EXPECT_TRUE(manager->removeItemAtURL(NSURL::fileURLWithPath(temp / "one file.txt"), nullptr));
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST(NSFileManager, RemovalFailuresAreReported)
{
    TempFolder temp;
    auto manager = NSFileManager::defaultManager();
    NSErrorPtr error;
    EXPECT_FALSE(manager->removeItemAtPath(temp / "missing.mp4", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    // The curly quotes and apostrophe are part of the expected text and must match byte for byte.
    EXPECT_EQ(error->localizedDescription(), "The file “missing.mp4” couldn’t be removed: No such file or directory");

    // Root, ., a path ending in .., a path ending in ., and the empty string must each fail with
    // an error; temp / .. names the temp folder's parent.
    for (std::string refused : {std::string("/"), std::string("."), temp / "..", temp / ".", std::string()}) {
        // Cleared each round so an error from an earlier case can't satisfy the check.
        error.reset();
        EXPECT_FALSE(manager->removeItemAtPath(refused, &error)) << refused;
        EXPECT_TRUE(error) << refused;
    }
    // None of the refused paths may have taken the temporary folder with it.
    EXPECT_TRUE(fs::exists(temp.path()));

    error.reset();
    // Only file URLs can be removed; a non-file URL and a null URL both fail.
    EXPECT_FALSE(manager->removeItemAtURL(NSURL::URLWithString("https://example.com/x"), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(manager->removeItemAtURL(nullptr, &error));

    // Without an error out-parameter the reason goes to the log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager->removeItemAtPath(temp / "missing.mp4", nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.mp4"), std::string::npos);
}

TEST(NSFileManager, ListsFolders)
{
    TempFolder temp;
    writeFile(temp / "dir/b.txt", "b");
    writeFile(temp / "dir/a b.txt", "a");
    fs::create_directory(temp / "dir/sub");

    auto manager = NSFileManager::defaultManager();
    NSErrorPtr error;
    // Bare names, sorted, with the space in a b.txt kept as it is.
    EXPECT_EQ(manager->contentsOfDirectoryAtPath(temp / "dir", &error), (std::vector<std::string>{"a b.txt", "b.txt", "sub"}));
    EXPECT_FALSE(error);

    std::vector<NSURLPtr> urls = manager->contentsOfDirectoryAtURL(NSURL::fileURLWithPath(temp / "dir"), &error);
    ASSERT_EQ(urls.size(), 3u);
    // URLs come in the same sorted order, and only the sub-folder is marked as a directory URL.
    EXPECT_EQ(urls[0]->path(), temp / "dir/a b.txt");
    EXPECT_FALSE(urls[0]->hasDirectoryPath());
    EXPECT_TRUE(urls[2]->hasDirectoryPath());

    EXPECT_TRUE(manager->contentsOfDirectoryAtPath(temp / "missing", &error).empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    error.reset();
    // Listing a plain file fails with an error and no entries.
    EXPECT_TRUE(manager->contentsOfDirectoryAtPath(temp / "dir/b.txt", &error).empty());
    EXPECT_TRUE(error);
}

// Emptying a folder entry by entry, by URL and by path, as the app does at every launch.
TEST(NSFileManager, EmptiesAFolderEntryByEntry)
{
    TempFolder temp;
    writeFile(temp / "docs/output/clip.MOV.mp4", "v");
    writeFile(temp / "docs/photo 1.jpg", "p");
    // The listing sorts link before output, so the link is removed as an entry of its own first,
    // and output still has to be removed after it.
    fs::create_symlink(temp / "docs/output", temp / "docs/link");

    auto manager = NSFileManager::defaultManager();
    NSErrorPtr error;
    NSURLPtr folder = NSURL::fileURLWithPath(temp / "docs");
    // Each name is joined to the folder URL and made absolute before removal, so photo 1.jpg must
    // survive the URL round trip.
    for (const std::string& name : manager->contentsOfDirectoryAtPath(folder->path(), &error))
        ASSERT_TRUE(manager->removeItemAtURL(folder->URLByAppendingPathComponent(name)->absoluteURL(), &error)) << name;
    EXPECT_TRUE(namesIn(temp / "docs").empty());

    writeFile(temp / "docs/again/x", "x");
    // The second pass removes by the path taken from the joined URL instead of the URL itself.
    for (const std::string& name : manager->contentsOfDirectoryAtPath(folder->path(), &error))
        ASSERT_TRUE(manager->removeItemAtPath(folder->URLByAppendingPathComponent(name)->path(), &error)) << name;
    EXPECT_TRUE(namesIn(temp / "docs").empty());
}

TEST(NSFileManager, CreatesFolders)
{
    TempFolder temp;
    auto manager = NSFileManager::defaultManager();
    NSErrorPtr error;
    NSURLPtr output = NSURL::fileURLWithPath(temp / "Documents/output", true);
    EXPECT_TRUE(manager->createDirectoryAtURL(output, true, &error));
    // Both calls succeed and leave no error.
    EXPECT_TRUE(manager->createDirectoryAtURL(output, true, &error)) << "an existing folder is success";
    EXPECT_FALSE(error);
    bool isDirectory = false;
    EXPECT_TRUE(manager->fileExistsAtPath(output->path(), &isDirectory));
    EXPECT_TRUE(isDirectory);

    struct Case {
        std::string path;
        bool intermediates;
        long code;
    };
    writeFile(temp / "file", "x");
    // Without intermediates, a missing parent gives no such file and an existing folder gives
    // already exists. With intermediates, a plain file in the place gives already exists, a file
    // as parent gives no such file, and an empty path gives no such file.
    for (const Case& c : {Case{temp / "a/b", false, NSFileNoSuchFileError}, Case{temp / "Documents", false, NSFileWriteFileExistsError},
             Case{temp / "file", true, NSFileWriteFileExistsError}, Case{temp / "file/sub", true, NSFileNoSuchFileError},
             Case{"", true, NSFileNoSuchFileError}}) {
        error.reset();
        EXPECT_FALSE(manager->createDirectoryAtPath(c.path, c.intermediates, &error)) << c.path;
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->code(), c.code) << c.path << ": " << error->localizedDescription();
    }
    // Only file URLs can be created.
    EXPECT_FALSE(manager->createDirectoryAtURL(NSURL::URLWithString("https://example.com/x"), true, &error));
}

TEST(NSFileManager, FileExistsFollowsLinks)
{
    TempFolder temp;
    writeFile(temp / "f", "x");
    fs::create_symlink(temp / "f", temp / "link");
    fs::create_symlink(temp / "gone", temp / "dangling");
    auto manager = NSFileManager::defaultManager();
    // Starts true so the next check proves the call writes false for a file.
    bool isDirectory = true;
    // Existence follows links: a link to a file exists and is no folder, while a dangling link
    // doesn't exist.
    EXPECT_TRUE(manager->fileExistsAtPath(temp / "link", &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(manager->fileExistsAtPath(temp / "dangling"));
    EXPECT_TRUE(manager->fileExistsAtPath(temp.path(), &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_FALSE(manager->fileExistsAtPath(""));
}

TEST(NSFileManager, DocumentsLiveInTheDataFolder)
{
    TempFolder temp;
    // HOME points into the temp folder, so the fallback data folder lands under it.
    ScopedEnv home("HOME", temp / "home");
    std::string app = NSApplicationName();
    auto manager = std::make_shared<NSFileManager>();
    {
        ScopedEnv xdg("XDG_DATA_HOME", temp / "data");
        std::vector<NSURLPtr> urls = manager->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
        ASSERT_EQ(urls.size(), 1u);
        // An absolute XDG_DATA_HOME gives <data>/<app>/Documents, created private to this user.
        EXPECT_EQ(urls[0]->path(), temp / "data/" + app + "/Documents");
        EXPECT_TRUE(urls[0]->hasDirectoryPath());
        EXPECT_TRUE(isPrivateFolderOfOurs(urls[0]->path()));
    }
    // An unset or relative XDG_DATA_HOME falls back to HOME/.local/share.
    for (std::optional<std::string> xdg : {std::optional<std::string>(), std::optional<std::string>("relative/data")}) {
        ScopedEnv unset("XDG_DATA_HOME", xdg);
        std::vector<NSURLPtr> urls = manager->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0]->path(), temp / "home/.local/share/" + app + "/Documents");
        EXPECT_TRUE(isPrivateFolderOfOurs(urls[0]->path()));
    }
    // NSSearchPathForDirectoriesInDomains goes through the default manager, so this one is
    // installed. With the flag false, the home part is written as ~.
    NSFileManager::setDefaultManager(manager);
    ScopedEnv unset("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true),
        std::vector<std::string>{temp / "home/.local/share/" + app + "/Documents"});
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, false),
        std::vector<std::string>{"~/.local/share/" + app + "/Documents"});
    // Back to the standard manager so later tests don't inherit this one.
    NSFileManager::setDefaultManager(nullptr);

    // A directory kind with no folder gives an empty list.
    EXPECT_TRUE(manager->URLsForDirectory(static_cast<NSSearchPathDirectory>(13), NSUserDomainMask).empty());

    // A file where the Documents folder belongs: no folder, said once in the log.
    ScopedEnv xdg("XDG_DATA_HOME", temp / "blocked");
    // A plain file where the Documents folder belongs.
    writeFile(temp / "blocked/" + app + "/Documents", "in the way");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(manager->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Documents"), std::string::npos);
}

TEST(NSFileManager, TemporaryFolderIsPrivateAndPerUser)
{
    TempFolder temp;
    // TMPDIR ends in a slash, yet the result must be <temp>/<app>-<euid> with no doubled slash.
    ScopedEnv tmpdir("TMPDIR", temp.path() + "/");
    std::string expected = temp / NSApplicationName() + "-" + std::to_string(::geteuid());

    auto manager = std::make_shared<NSFileManager>();
    NSURLPtr url = manager->temporaryDirectory();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), expected);
    EXPECT_TRUE(url->hasDirectoryPath());
    EXPECT_TRUE(isPrivateFolderOfOurs(expected));

    NSFileManager::setDefaultManager(manager);
    // NSTemporaryDirectory gives the same folder with a trailing slash.
    EXPECT_EQ(NSTemporaryDirectory(), expected + "/");
    NSFileManager::setDefaultManager(nullptr);

    // Cleaned away while running: made again on the next use.
    fs::remove_all(expected);
    // The folder was removed behind the manager's back, so it is made again, still private.
    EXPECT_EQ(manager->temporaryDirectory()->path(), expected);
    EXPECT_TRUE(isPrivateFolderOfOurs(expected));
}

TEST(NSFileManager, UnsafeTemporaryFolderIsNotUsed)
{
    // Four things planted where <TMPDIR>/<app>-<euid> belongs; each must be refused.
    enum Plant { SymbolicLink, OpenFolder, RegularFile, ForeignFolder };
    for (Plant plant : {SymbolicLink, OpenFolder, RegularFile, ForeignFolder}) {
        if (plant == ForeignFolder && ::geteuid() != 0)
            continue; // only root can hand a folder to someone else
        SCOPED_TRACE(plant);
        TempFolder temp;
        ScopedEnv tmpdir("TMPDIR", temp.path());
        std::string planted = temp / NSApplicationName() + "-" + std::to_string(::geteuid());
        // decoy is the link's target; it must stay empty, showing nothing was written through the
        // link.
        fs::create_directory(temp / "decoy");
        ::chmod((temp / "decoy").c_str(), 0700); // private: only the link itself is wrong
        switch (plant) {
        case SymbolicLink: fs::create_directory_symlink(temp / "decoy", planted); break;
        case OpenFolder:
            fs::create_directory(planted);
            ::chmod(planted.c_str(), 0777);
            break;
        case RegularFile: writeFile(planted, "x"); break;
        case ForeignFolder:
            fs::create_directory(planted);
            ::chmod(planted.c_str(), 0700);
            // Hands the folder to another uid and gid, which only root may do.
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
            break;
        }

        testing::internal::CaptureStderr();
        // Each round makes a new manager, so its choice comes from that round's planted state.
        NSURLPtr url = std::make_shared<NSFileManager>()->temporaryDirectory();
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(url);
        EXPECT_NE(url->path(), planted);
        // The replacement path is the planted one plus a dash and more. It must be private, and
        // the log must name the refused path.
        EXPECT_EQ(url->path().rfind(planted + "-", 0), 0u) << url->path();
        EXPECT_TRUE(isPrivateFolderOfOurs(url->path()));
        EXPECT_TRUE(namesIn(temp / "decoy").empty());
        EXPECT_NE(log.find(planted), std::string::npos) << log;
    }
}

// The fresh folder made in place of a refused one is this process's alone: it goes, with what it
// holds, when the process exits, so no start leaves one behind.
TEST(NSFileManager, AFreshTemporaryFolderGoesWhenTheProcessExits)
{
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string planted = temp / NSApplicationName() + "-" + std::to_string(::geteuid());
    fs::create_directory(temp / "decoy");
    fs::create_directory_symlink(temp / "decoy", planted);

    // The child sends the path of its fresh folder back through a pipe, because only the parent
    // can look after the child has exited.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child: close the read end and stderr, make the folder, put a file in it, report the
    // path, then exit.
    if (child == 0) {
        ::close(report[0]);
        ::close(STDERR_FILENO);
        NSURLPtr url = std::make_shared<NSFileManager>()->temporaryDirectory();
        const std::string path = url ? url->path() : std::string();
        // A file in a sub-folder, so the cleanup at exit has to remove a non-empty tree.
        writeFile(path + "/export/picked-1.mp4", "video");
        if (::write(report[1], path.data(), path.size()) != ssize_t(path.size()))
            std::_Exit(2);
        ::close(report[1]);
        std::exit(0); // as a program ends: exit handlers run
    }
    ::close(report[1]);
    std::string fresh;
    char buffer[256];
    // Reads until end of file, which arrives when the child's write end closes.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        fresh.append(buffer, size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 2 would mean the pipe write fell short.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(fresh.rfind(planted + "-", 0), 0u) << fresh;
    // Checked with symlink_status, so not even a dangling link may remain.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fresh))) << "the fresh folder outlived its process";
    EXPECT_TRUE(fs::is_symlink(planted)) << "what was refused is left as it was";
    EXPECT_TRUE(namesIn(temp / "decoy").empty());
}

TEST(NSFileManager, DefaultManagerCanBeReplaced)
{
    // A manager whose removals fail, as a test running as root needs.
    struct FailingManager : NSFileManager {
        // Always fails; NSSetError's return value is the result, and the test expects it to be
        // false.
        bool removeItemAtPath(const std::string& path, NSErrorPtr* error) override
        {
            return NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteNoPermissionError, "denied: " + path));
        }
    };
    auto standard = NSFileManager::defaultManager();
    EXPECT_EQ(NSFileManager::defaultManager(), standard);
    auto failing = std::make_shared<FailingManager>();
    NSFileManager::setDefaultManager(failing);
    EXPECT_EQ(NSFileManager::defaultManager(), failing);

    NSErrorPtr error;
    // removeItemAtURL on the base reaches the overridden removeItemAtPath, so the URL's path shows
    // up in the message.
    EXPECT_FALSE(NSFileManager::defaultManager()->removeItemAtURL(NSURL::fileURLWithPath("/x/y", false), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "denied: /x/y");
    // description has the form Error Domain=<domain> Code=<code> "<message>".
    EXPECT_EQ(error->description(), "Error Domain=NSCocoaErrorDomain Code=513 \"denied: /x/y\"");

    NSFileManager::setDefaultManager(nullptr);
    // Setting null brings back a standard manager rather than the failing one.
    EXPECT_NE(NSFileManager::defaultManager(), failing);
}

TEST(NSFileManager, ApplicationNameIsAPlainFolderNameSetOnce)
{
    std::string name = NSApplicationName();
    testing::internal::CaptureStderr();
    // Empty, . and .., a slash and a tab are each refused as folder names.
    for (const char* bad : {"", ".", "..", "a/b", "tab\there"})
        EXPECT_FALSE(NSSetApplicationName(bad)) << bad;
    // Setting the current name again succeeds, but any different name afterwards is refused, so
    // the name stays as first set.
    EXPECT_TRUE(NSSetApplicationName(name));
    EXPECT_FALSE(NSSetApplicationName(name + "-other"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(NSApplicationName(), name);
}
