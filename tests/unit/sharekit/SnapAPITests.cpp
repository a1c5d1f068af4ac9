/*
 * Exercises SnapAPI's sending path on the real file system. Each test sends photo or video
 * content, pumps the main run loop until the completion arrives, then inspects the outbox folder
 * under XDG_DATA_HOME. Where a hand-off command is set through ZYM_SHARE_COMMAND, it also checks
 * what that command received or did. The fixture moves the data folder into a scratch folder and
 * unsets the command, so every test starts with no outbox and no hand-off unless it sets one. The
 * cases cover fresh names, permissions, upright PNG output, video copies, arguments passed without
 * a shell, and refusal of empty content or of an outbox that is not a private folder.
 */
#include "kits/SnapAPI.h"
#include "kits/SnapPhotoContent.h"
#include "kits/SnapVideoContent.h"

#include "../foundation/FoundationTestSupport.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "uikit/UIGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path)
{
    // Binary mode keeps bytes exact for comparison; a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture of `size` pixels whose left half is red and right half blue, shown with `orientation`.
UIImagePtr halvesImage(CGSize size, UIImageOrientation orientation = UIImageOrientationUp)
{
    // Opaque at scale 1, so the bitmap is exactly `size` pixels and the two fills split it at the
    // middle column.
    UIGraphicsBeginImageContextWithOptions(size, true, 1);
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, size.width / 2, size.height));
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, CGRectMake(size.width / 2, 0, size.width / 2, size.height));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Rewrapping the same bitmap changes only the orientation flag; the stored pixels stay red on
    // the left.
    return UIImage::imageWithCGImage(image->CGImage(), 1, orientation);
}

// "20250102-101500.123-4242-7.png": date, time, milliseconds, process, counter, extension.
bool isFreshName(const std::string& name, const std::string& extension)
{
    // Twenty fixed characters: each 'd' position must be a digit, and every other position must
    // match literally.
    const std::string shape = "dddddddd-dddddd.ddd-";
    if (name.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i])
            return false;
    // For the remainder "4242-7.png" the dash is at 4 and the dot at 6, so "4242" and "7" must be
    // non-empty digit runs and "png" must equal the extension. The first dot is used, so a second
    // dot makes the extension check fail.
    const std::string rest = name.substr(shape.size());
    const size_t dash = rest.find('-');
    const size_t dot = rest.find('.');
    auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    return dash != std::string::npos && dot != std::string::npos && dash < dot && digits(rest.substr(0, dash))
        && digits(rest.substr(dash + 1, dot - dash - 1)) && rest.substr(dot + 1) == extension;
}

std::shared_ptr<SnapContent> photoContent(const UIImagePtr& image)
{
    return std::make_shared<SnapPhotoContent>(std::make_shared<SnapPhoto>(image));
}

std::shared_ptr<SnapContent> videoContent(const NSURLPtr& url)
{
    return std::make_shared<SnapVideoContent>(std::make_shared<SnapVideo>(url));
}

// The app's data folder in a scratch folder, no hand-off command, and a way to send and wait.
class SnapAPITest : public testing::Test {
protected:
    TempFolder scratch;
    ScopedEnv home{"XDG_DATA_HOME", scratch / "data"};
    ScopedEnv command{"ZYM_SHARE_COMMAND", std::nullopt};
    // Declared last, so it is constructed after the two environment settings above have taken
    // effect.
    SnapAPI api;

    // The path SnapAPI is expected to use: the data home, then the application name, then Outbox.
    std::string outbox() const { return scratch / ("data/" + NSApplicationName() + "/Outbox"); }

    // Sends and runs the main run loop until the completion comes, which must be on the main thread.
    NSErrorPtr send(const std::shared_ptr<SnapContent>& content)
    {
        bool done = false;
        bool timedOut = false;
        NSErrorPtr result;
        api.startSending(content, [&](const NSErrorPtr& error) {
            EXPECT_TRUE(NSRunLoop::isMainThread());
            result = error;
            done = true;
        });
        // A 30-second timer ends the wait if the completion never comes, so a hang fails the test
        // instead of blocking it.
        auto guard = NSTimer::scheduledTimerWithTimeInterval(30, false, [&](const NSTimerPtr&) { timedOut = true; });
        // Each pass runs the main loop once, delivering whichever of the completion and the timer
        // is due.
        while (!done && !timedOut)
            NSRunLoop::mainRunLoop()->runOnce(true);
        // Invalidated before returning, so the timer cannot fire later into a lambda that refers
        // to this frame's locals.
        guard->invalidate();
        EXPECT_TRUE(done) << "the completion never came";
        return result;
    }

    // The names in the outbox, in byte order; none when there is no outbox.
    std::vector<std::string> outboxNames() const
    {
        std::vector<std::string> names;
        // The error_code overload makes a missing outbox give an empty list instead of throwing.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(outbox(), ignored))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted for stable comparisons.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A script that writes its arguments, one a line, into `record`, and its input after them.
    std::string recordingCommand(const std::string& record)
    {
        const std::string script = scratch / "record.sh";
        // The script takes the record path as $1, shifts it off, then prints the remaining
        // arguments one per line followed by its stdin. It writes to a .part file and renames it,
        // so waitForFile never reads a half-written record.
        writeFile(script, "#!/bin/sh\nout=\"$1\"\nshift\n{ printf '%s\\n' \"$@\"; cat; } > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        ::chmod(script.c_str(), 0755);
        // The record path comes first on the command line, so the arguments SnapAPI adds follow
        // it.
        return script + " " + record;
    }

    static std::optional<std::string> waitForFile(const std::string& path)
    {
        // Polls every 20 ms for up to 500 tries, about ten seconds, because the command may still
        // be running when send returns.
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(path))
                return readFile(path);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(SnapAPITest, APhotoArrivesAsAnUprightPNGUnderAFreshNameInAPrivateOutbox)
{
    // Turned a quarter: the 4 x 2 bitmap shows as 2 x 4, red on top.
    ASSERT_EQ(send(photoContent(halvesImage(CGSizeMake(4, 2), UIImageOrientationRight))), nullptr);
    // The same picture left upright stays 4 x 2, so exactly one of the two saved PNGs should come
    // out 2 wide.
    ASSERT_EQ(send(photoContent(halvesImage(CGSizeMake(4, 2)))), nullptr);
    auto names = outboxNames();
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names)
        EXPECT_TRUE(isFreshName(name, "png")) << name;

    struct stat folder{};
    ASSERT_EQ(::stat(outbox().c_str(), &folder), 0);
    // Only the permission bits are compared: the folder must be 0700, and below each file must
    // have no group or other bits.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    int turned = 0;
    for (const auto& name : names) {
        struct stat file{};
        ASSERT_EQ(::stat((outbox() + "/" + name).c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0077, 0u) << "readable by others";
        auto image = UIImage::imageWithContentsOfFile(outbox() + "/" + name);
        ASSERT_NE(image, nullptr);
        // In the turned image the stored red half becomes the top, so the top-left pixel is red
        // and row 3 is blue. This shows the orientation was applied to the pixels, not only kept
        // as a flag.
        if (image->size().width == 2) {
            ++turned;
            ASSERT_EQ(image->size().height, 4);
            EXPECT_EQ(image->CGImage()->pixelAt(0, 0), (CGImage::RGBA{255, 0, 0, 255}));
            EXPECT_EQ(image->CGImage()->pixelAt(0, 3), (CGImage::RGBA{0, 0, 255, 255}));
        }
    }
    EXPECT_EQ(turned, 1);
}

TEST_F(SnapAPITest, AVideoIsACopyOfItsOwnWithASafeExtension)
{
    struct Case {
        const char* source;
        const char* extension;
    } cases[] = {{"clip.MOV", "mov"}, {"clip.mp4", "mp4"}, {"clip", "mp4"}, {"clip.m4v;rm", "mp4"}, {"clip.averylongone", "mp4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string source = scratch / (std::string("videos/") + c.source);
        writeFile(source, std::string("not really a video: ") + c.source);
        // The outbox keeps earlier cases' files, so the one new name is found by comparing with
        // this snapshot.
        const auto before = outboxNames();
        ASSERT_EQ(send(videoContent(NSURL::fileURLWithPath(source))), nullptr);
        auto after = outboxNames();
        ASSERT_EQ(after.size(), before.size() + 1);
        std::string added;
        for (const auto& name : after)
            if (std::find(before.begin(), before.end(), name) == before.end())
                added = name;
        EXPECT_EQ(fs::path(added).extension().string(), std::string(".") + c.extension);
        const std::string placed = outbox() + "/" + added;
        EXPECT_EQ(readFile(placed), readFile(source));
        struct stat a{}, b{};
        ASSERT_EQ(::stat(source.c_str(), &a), 0);
        ASSERT_EQ(::stat(placed.c_str(), &b), 0);
        // Different inodes and a link count of one on each show the outbox holds a separate copy,
        // not a hard link to the source.
        EXPECT_NE(a.st_ino, b.st_ino) << "the outbox holds a second name for the user's file";
        EXPECT_EQ(a.st_nlink, 1u);
        EXPECT_EQ(b.st_nlink, 1u);
    }
}

// What the hand-off command does to its file stays in the outbox: a command that empties and then
// rewrites "its" video leaves the user's original whole.
TEST_F(SnapAPITest, AHandOffCommandThatTruncatesItsFileLeavesTheOriginalWhole)
{
    const std::string original = scratch / "library/clip.mp4";
    std::string bytes(93277, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    writeFile(original, bytes);
    const std::string done = scratch / "done";
    const std::string script = scratch / "truncate.sh";
    // The command line becomes script, done path, outbox file, so $2 is the file. The script
    // empties it, writes 'mine', then touches $1 to signal that it finished.
    writeFile(script, "#!/bin/sh\n: > \"$2\" && printf 'mine' >> \"$2\" && touch \"$1\"\n");
    ::chmod(script.c_str(), 0755);
    ScopedEnv set("ZYM_SHARE_COMMAND", script + " " + done);

    ASSERT_EQ(send(videoContent(NSURL::fileURLWithPath(original))), nullptr);
    // The command runs after the completion, so the test waits for its marker before reading
    // anything.
    ASSERT_TRUE(waitForFile(done)) << "the command did not run";
    auto names = outboxNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(outbox() + "/" + names[0]), "mine");
    EXPECT_TRUE(readFile(original) == bytes) << "the original was changed through the outbox";
}

TEST_F(SnapAPITest, AVideoOnAnotherFileSystemIsCopied)
{
    // /dev/shm is a file system of its own on most machines; skip where it is not.
    const std::string shm = "/dev/shm";
    struct stat there{}, here{};
    // Skips when either stat fails or both paths report the same device number, since no
    // cross-device copy would take place.
    if (::stat(shm.c_str(), &there) != 0 || ::stat(scratch.path().c_str(), &here) != 0 || there.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system to copy from";
    // mkstemp replaces the XXXXXX in place, so `pattern` becomes the real path of the created
    // file.
    std::string pattern = shm + "/sharekit-test-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    // 3 << 20 is 3 MiB, filled with a byte pattern that keeps changing along the file, so a
    // truncated or misplaced copy shows.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 1000);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);

    EXPECT_EQ(send(videoContent(NSURL::fileURLWithPath(pattern))), nullptr);
    ::unlink(pattern.c_str());
    // The source was unlinked before the outbox is read, so the outbox file must already be a
    // complete copy of its own.
    auto names = outboxNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(readFile(outbox() + "/" + names[0]) == bytes);
}

TEST_F(SnapAPITest, TheHandOffCommandGetsTheFileAsItsLastArgumentWithoutAShell)
{
    const std::string record = scratch / "args";
    // Doubled spaces separate as one; shell syntax reaches the program as it is written.
    ScopedEnv set("ZYM_SHARE_COMMAND", recordingCommand(record) + "  --to  $HOME;`x` *");
    ASSERT_EQ(send(photoContent(halvesImage(CGSizeMake(2, 2)))), nullptr);
    auto names = outboxNames();
    ASSERT_EQ(names.size(), 1u);
    // The record holds --to, the word $HOME;`x` and * exactly as written, then the outbox path. A
    // shell would have expanded $HOME and *.
    auto recorded = waitForFile(record);
    ASSERT_TRUE(recorded) << "the command did not run";
    // Its input is empty: it reads nothing of ours.
    EXPECT_EQ(*recorded, "--to\n$HOME;`x`\n*\n" + outbox() + "/" + names[0] + "\n");
}

TEST_F(SnapAPITest, ACommandThatCannotStartLeavesTheFileInTheOutbox)
{
    ScopedEnv set("ZYM_SHARE_COMMAND", scratch / "no-such-program");
    // A start failure is reported as CommandFailed, yet the PNG already written to the outbox
    // stays.
    NSErrorPtr error = send(photoContent(halvesImage(CGSizeMake(2, 2))));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), SnapAPIErrorDomain);
    EXPECT_EQ(error->code(), SnapAPIErrorCommandFailed);
    EXPECT_EQ(outboxNames().size(), 1u);
}

TEST_F(SnapAPITest, ContentWithNothingToSendIsRefusedAndWritesNothing)
{
    const std::string folder = scratch / "a-folder";
    fs::create_directories(folder);
    const std::string empty = scratch / "empty.mp4";
    writeFile(empty, "");
    struct Case {
        const char* name;
        std::shared_ptr<SnapContent> content;
    } cases[] = {
        {"no content", nullptr},
        {"no photo", std::make_shared<SnapPhotoContent>(nullptr)},
        {"no image", photoContent(nullptr)},
        {"no video", std::make_shared<SnapVideoContent>(nullptr)},
        {"no URL", videoContent(nullptr)},
        {"not a file URL", videoContent(NSURL::URLWithString("https://zym-editor.example/clip.mp4"))},
        {"missing file", videoContent(NSURL::fileURLWithPath(scratch / "missing.mp4"))},
        {"a folder", videoContent(NSURL::fileURLWithPath(folder))},
        {"an empty file", videoContent(NSURL::fileURLWithPath(empty))},
    };
    // Each case, from null content down to a zero-byte file, must fail with NoContent before
    // anything is written, so the outbox stays empty or is never created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSErrorPtr error = send(c.content);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), SnapAPIErrorNoContent);
        EXPECT_TRUE(outboxNames().empty());
    }
}

TEST_F(SnapAPITest, AnOutboxThatIsNotAPrivateFolderOfOursIsNotWrittenThrough)
{
    // Whatever is in the outbox's place: a file, or a link to a folder elsewhere.
    const std::string elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    // Only the parent is created, so the outbox's own path can be taken by a file or a link.
    fs::create_directories(fs::path(outbox()).parent_path());
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a symbolic link" : "a file");
        // fs::remove deletes a symbolic link itself, not the folder it points to.
        fs::remove(outbox());
        if (link)
            fs::create_directory_symlink(elsewhere, outbox());
        else
            writeFile(outbox(), "");
        NSErrorPtr error = send(photoContent(halvesImage(CGSizeMake(2, 2))));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), SnapAPIErrorHandOffFailed);
        // Nothing may reach the linked folder.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    // A folder of ours left open to others is closed again.
    fs::remove(outbox());
    fs::create_directories(outbox());
    // The folder is opened to group and others (0744); a send must still succeed and narrow it
    // back to owner-only.
    fs::permissions(outbox(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(send(photoContent(halvesImage(CGSizeMake(2, 2)))), nullptr);
    EXPECT_EQ(fs::status(outbox()).permissions() & fs::perms::all, fs::perms::owner_all);
}
