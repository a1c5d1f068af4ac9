/*
 * Tests VideoCrop::cropVideo end to end against real files in temporary folders, with standard
 * output captured so each printed line can be checked. A global environment first drops the root
 * permission bypass, so the read-only folder test can fail as intended. Each test points
 * XDG_DATA_HOME at a fresh temporary home and expects the Documents folder under it. The `crop`
 * helper records only the first completion call in a shared Outcome. Tests then wait on that
 * Outcome's promise or on a number of captured lines, and inspect the output with ffprobe and
 * frame decoding.
 */
#include "VideoCrop.h"

#include "MediaTestSupport.h"
#include "TestMovie.h"

#include "foundation/NSPathUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Root passes every permission check, which would make a read-only folder writable. The
// capability is dropped before any thread starts, so the export's threads lack it too.
class WithoutPermissionOverride : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Version 3 of the capability interface describes 64 capability bits in two 32-bit
        // structs, hence the array of two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        // If the capabilities cannot be read, nothing is changed; the read-only folder test then
        // detects write access and skips.
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        // From the permitted set too: access() would otherwise still answer for root as before.
        const uint32_t override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        // Both capability numbers are below 32, so their bits live in the first struct.
        data[0].effective &= ~override;
        data[0].permitted &= ~override;
        // The result is not checked: if the change is refused, access() still reports write access
        // and the affected test skips itself.
        syscall(SYS_capset, &header, data);
    }
};
// Registering during static initialization makes the environment's SetUp run before the first test
// and before any export thread exists.
const auto* const withoutPermissionOverride = ::testing::AddGlobalTestEnvironment(new WithoutPermissionOverride);

// Standard output goes to a file while a test runs; at the end it is echoed to the real one, so
// nothing that the test framework printed is lost.
class ConsoleCapture {
public:
    // The capture file is created with owner-only access and truncated, so each test starts with
    // an empty console.
    explicit ConsoleCapture(std::string path) : m_path(std::move(path))
    {
        // Flushing first sends anything already buffered to the real output rather than into the
        // capture file.
        std::fflush(stdout);
        // The duplicate of descriptor 1 is the only handle kept on the real standard output, for
        // the destructor to restore.
        m_saved = dup(1);
        int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~ConsoleCapture()
    {
        // Flushing before restoring keeps the last buffered writes in the file, so they are part
        // of the echo.
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        // The file is read only after descriptor 1 is restored, so the echo reaches the real
        // standard output.
        std::string text = read();
        std::fwrite(text.data(), 1, text.size(), stdout);
    }

    // Only text followed by a newline counts as a line: a partly written last line is dropped
    // until its newline arrives.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::string text = read(), line;
        for (char c : text) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return out;
    }

    // Lines printed from the export's queue arrive later: waits until there are `count`.
    std::vector<std::string> waitForLines(size_t count) const
    {
        // After five minutes it gives up and returns whatever lines there are, leaving the
        // caller's size check to report the shortfall.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (lines().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return lines();
    }

private:
    // The whole file is read again on every call; a file that cannot be opened reads as empty.
    std::string read() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string m_path;
    int m_saved = -1;
};

// An empty prefix always matches; a text shorter than the prefix never does.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The error_code overload makes a missing or unreadable folder yield an empty list instead of
// throwing. Sorting makes the list comparable as a whole.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What one call of cropVideo handed to its completion.
struct Outcome {
    // The completion runs on the export's thread, so every field is written under this mutex.
    std::mutex mutex;
    // Counts every call, so a second call would be visible, while only the first fills the
    // remaining fields.
    int calls = 0;
    NSURLPtr url;
    std::thread::id thread;
    // Set once, on the first call; setting it again would throw, hence the guard in `crop`.
    std::promise<void> called;
};

class VideoCropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is set before the console capture and before any crop, so the code under
        // test resolves Documents inside this test's temporary home.
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        m_documents = m_home.path() + "/" + NSApplicationName() + "/Documents";
        // The capture lives in the scratch folder, which is separate from the home the code under
        // test writes into.
        m_console = std::make_unique<ConsoleCapture>(m_scratch / "console.txt");
    }
    // Resetting here echoes the captured text to the real output before the temporary folders go.
    void TearDown() override { m_console.reset(); }

    std::string source(const std::string& name, const TestMovieSpec& spec)
    {
        std::string path = m_scratch / name;
        // EXPECT rather than ASSERT, so the path is returned even when writing the movie fails.
        EXPECT_EQ(writeTestMovie(path, spec), "");
        return path;
    }

    std::shared_ptr<Outcome> crop(const std::string& path, double start, double end)
    {
        auto outcome = std::make_shared<Outcome>();
        // The lambda holds the Outcome by shared pointer, so a completion that arrives after the
        // test has moved on still has somewhere to write.
        VideoCrop::cropVideo(NSURL::fileURLWithPath(path), start, end, [outcome](const NSURLPtr& url) {
            std::lock_guard lock(outcome->mutex);
            if (++outcome->calls == 1) {
                outcome->url = url;
                outcome->thread = std::this_thread::get_id();
                outcome->called.set_value();
            }
        });
        return outcome;
    }

    static bool completed(Outcome& outcome)
    {
        // A promise hands out only one future, so this may be called just once per Outcome.
        return outcome.called.get_future().wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    }

    TempFolder m_home;
    TempFolder m_scratch;
    std::string m_documents;
    std::unique_ptr<ConsoleCapture> m_console;
};

TestMovieSpec longVideo()
{
    TestMovieSpec spec;
    spec.frameRateNum = 5;
    // 750 frames at 5 frames per second are 150 s, so one frame spans 0.2 s.
    spec.frames = 750; // 150 s
    spec.container = "mov";
    return spec;
}

} // namespace

TEST_F(VideoCropTest, CutsEveryPartOfALongVideoIntoOneReplacedFile)
{
    std::string clip = source("clip.MOV", longVideo());
    // The folder does not exist yet, so the first crop must create Documents and its output
    // folder.
    ASSERT_FALSE(std::filesystem::exists(m_documents));
    const std::string expected = NSURL::fileURLWithPath(m_documents + "/output/clip.MOV.mp4")->absoluteString();

    struct Part {
        double start, end;
        int firstFrame, lastFrame;
        double duration;
    };
    // Frame n starts at n / 5 s, so 60 to 120 s covers frames 300 to 599; frame 600 starts exactly
    // at the end and is left out.
    const Part parts[] = {
        {0, 60, 0, 299, 60},
        {60, 120, 300, 599, 60},
        {120, 150, 600, 749, 30},
        // Handed over as 75432 thousandths: the last frame (75.4 s) is cut short at 75.432 s.
        {60, 75.4321, 300, 377, 15.432},
    };
    // Counts the lines already checked, so each crop's two new lines are found after the earlier
    // ones.
    size_t printed = 0;
    for (const Part& p : parts) {
        SCOPED_TRACE(p.end);
        auto outcome = crop(clip, p.start, p.end);
        ASSERT_TRUE(completed(*outcome));
        // Each crop prints exactly two lines, its length and then its result.
        auto lines = m_console->waitForLines(printed + 2);
        ASSERT_EQ(lines.size(), printed + 2);
        EXPECT_EQ(lines[printed], "video length: 150.0 seconds");
        EXPECT_EQ(lines[printed + 1], "exported at " + expected);
        printed += 2;

        // The same URL every time, handed over on the export's queue.
        EXPECT_EQ(outcome->url->absoluteString(), expected);
        EXPECT_NE(outcome->thread, std::this_thread::get_id());
        // After every part only one file is left, so each cut replaces the previous one under the
        // same name.
        EXPECT_EQ(namesIn(m_documents + "/output"), std::vector<std::string>{"clip.MOV.mp4"});
        Probe probe = ffprobe(outcome->url->path());
        ASSERT_TRUE(probe.ok) << probe.error;
        // The last part runs from 60 to 75.432 s, hence 15.432 s.
        EXPECT_NEAR(probe.duration, p.duration, 0.01);
        auto frames = decodeFrames(outcome->url->path());
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().index, p.firstFrame);
        EXPECT_EQ(frames.back().index, p.lastFrame);
        EXPECT_EQ(frames.size(), static_cast<size_t>(p.lastFrame - p.firstFrame + 1));
    }
    // A short pause lets any late extra line appear before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_console->lines().size(), printed);
}

TEST_F(VideoCropTest, WithoutACompletionOnlyPrints)
{
    TestMovieSpec spec;
    // The length line below expects 2.5 s for these 25 frames.
    spec.frames = 25; // 2.5 s
    std::string clip = source("short.mp4", spec);
    // A null completion still runs the export; only the handing over of a URL is skipped.
    VideoCrop::cropVideo(NSURL::fileURLWithPath(clip), 0.5, 2.0, nullptr);
    auto lines = m_console->waitForLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "video length: 2.5 seconds");
    // Only the end of the line is checked here, so it does not depend on the temporary home's full
    // path.
    EXPECT_TRUE(endsWith(lines[1], "/output/short.mp4.mp4")) << lines[1];
    Probe probe = ffprobe(m_documents + "/output/short.mp4.mp4");
    ASSERT_TRUE(probe.ok) << probe.error;
    // 2.0 minus 0.5 leaves 1.5 s.
    EXPECT_NEAR(probe.duration, 1.5, 0.1);
}

TEST_F(VideoCropTest, BadInputEndsWithAFailedLineOrSilence)
{
    TestMovieSpec small;
    small.frames = 30;
    std::string movie = source("movie.mp4", small);
    TestMovieSpec fastStart = small;
    fastStart.fastStart = true;
    std::string front = source("front.mp4", fastStart);
    // Keeps the first half of the bytes. From the movie written without fast start this loses the
    // tables, and from the fast-start one it loses media data.
    auto truncate = [&](const std::string& from, const std::string& name) {
        std::ifstream in(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(m_scratch / name, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        return m_scratch / name;
    };
    TestMovieSpec soundOnly;
    soundOnly.video = false;

    struct Case {
        const char* name;
        std::string path;
        double start, end;
        std::vector<std::string> linePrefixes;
    };
    // Each case lists the prefixes of the lines it should print; no case may call the completion
    // or leave a file in the output folder.
    const Case cases[] = {
        {"not a video", [&] { std::ofstream(m_scratch / "notes.MOV") << "plain text\n"; return m_scratch / "notes.MOV"; }(), 0, 60,
         {"video length: nan seconds"}},
        {"empty file", [&] { std::ofstream(m_scratch / "empty.mp4"); return m_scratch / "empty.mp4"; }(), 0, 60, {"video length: nan seconds"}},
        {"truncated, tables lost", truncate(movie, "cut-tables.mp4"), 0, 60, {"video length: nan seconds"}},
        {"truncated, data lost", truncate(front, "cut-data.mp4"), 0, 3, {"video length: 3.0 seconds", "failed Error Domain=AVFoundationErrorDomain"}},
        {"sound only", source("sound.m4a", soundOnly), 0, 3, {"video length: 3.0 seconds"}},
        {"range past the end", movie, 60, 120, {"video length: 3.0 seconds", "failed Error Domain=AVFoundationErrorDomain"}},
    };
    size_t printed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = crop(c.path, c.start, c.end);
        auto lines = m_console->waitForLines(printed + c.linePrefixes.size());
        ASSERT_EQ(lines.size(), printed + c.linePrefixes.size());
        for (size_t i = 0; i < c.linePrefixes.size(); ++i)
            EXPECT_TRUE(startsWith(lines[printed + i], c.linePrefixes[i])) << lines[printed + i];
        // The next case's lines are looked for after everything printed so far.
        printed = lines.size();
        EXPECT_EQ(outcome->calls, 0);
        EXPECT_TRUE(namesIn(m_documents + "/output").empty());
    }
    // A late line or completion would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_console->lines().size(), printed);
}

TEST_F(VideoCropTest, UnwritableDocumentsFolderPrintsTheErrorAndFails)
{
    TestMovieSpec spec;
    spec.frames = 20;
    std::string clip = source("clip.mp4", spec);
    std::filesystem::create_directories(m_documents);
    // Read and search only, so nothing can be created inside Documents.
    std::filesystem::permissions(m_documents, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Write permission is restored on every exit from the test, including a skip or a failed
    // assertion, so the temporary folder can be removed.
    struct Restore {
        std::string path;
        ~Restore() { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }
    } restore{m_documents};
    // A process that can still write here cannot show the failure, so the test skips.
    if (access(m_documents.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this process may write into read-only folders";

    auto outcome = crop(clip, 0, 2);
    // Three lines are expected: the length, the error from making the output folder, and the
    // failed export.
    auto lines = m_console->waitForLines(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "video length: 2.0 seconds");
    EXPECT_TRUE(startsWith(lines[1], "Error Domain=NSCocoaErrorDomain")) << lines[1];
    EXPECT_TRUE(startsWith(lines[2], "failed Error Domain=AVFoundationErrorDomain")) << lines[2];
    EXPECT_NE(lines[2].find("cannot create a file"), std::string::npos) << lines[2];
    EXPECT_EQ(outcome->calls, 0);
    // Neither an output folder nor a file may appear in Documents.
    EXPECT_TRUE(namesIn(m_documents).empty());
}

TEST_F(VideoCropTest, AFileNamedOutputIsReplacedByTheCut)
{
    // The folder cannot be made, so the cut is written where the folder should have been.
    TestMovieSpec spec;
    spec.frames = 20;
    std::string clip = source("clip.mp4", spec);
    std::filesystem::create_directories(m_documents);
    // A plain file with the output folder's name blocks creating that folder.
    std::ofstream(m_documents + "/output") << "in the way";

    auto outcome = crop(clip, 0, 1);
    ASSERT_TRUE(completed(*outcome));
    auto lines = m_console->waitForLines(3);
    ASSERT_EQ(lines.size(), 3u);
    // The first error line comes from failing to make the folder; the export itself still
    // succeeds.
    EXPECT_TRUE(startsWith(lines[1], "Error Domain=NSCocoaErrorDomain")) << lines[1];
    EXPECT_EQ(lines[2], "exported at " + outcome->url->absoluteString());
    // The cut takes the path of the blocking file itself, not a path inside a folder.
    EXPECT_EQ(outcome->url->path(), m_documents + "/output");
    Probe probe = ffprobe(m_documents + "/output");
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.duration, 1.0, 0.1);
}

TEST_F(VideoCropTest, NoDocumentsFolderEndsAtOnceWithoutAWord)
{
    std::string clip = source("clip.mp4", TestMovieSpec());
    std::string blocker = m_scratch / "not-a-folder";
    std::ofstream(blocker) << "x";
    // A regular file as the data home means no Documents folder can exist under it; the next
    // test's SetUp sets the variable again.
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    auto outcome = crop(clip, 0, 1);
    // Nothing is awaited, so the test only checks that within 100 ms no line was printed and no
    // completion came.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_console->lines().empty());
    EXPECT_EQ(outcome->calls, 0);
}
