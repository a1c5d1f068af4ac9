/*
 * Tests NSURL's file URLs built from paths: percent-encoding, normalising, asking the disk whether
 * a path is a folder, and resolving relative paths against the working directory. It also covers
 * the path-component helpers, general URLs parsed from text, and malformed text, which yields null
 * and logs. The disk cases use TempFolder and writeFile from the test support header.
 */
#include "foundation/NSURL.h"

#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(NSURL, FilePathsArePercentEncodedAndNormalised)
{
    // absolute is the expected text form; normalisedPath is what path() returns, decoded and
    // without a trailing slash except for the root.
    struct Case {
        const char* path;
        bool isDirectory;
        const char* absolute;
        const char* normalisedPath;
    };
    for (const Case& c : {
             // A space becomes %20, doubled slashes and "." segments are dropped but ".." is kept,
             // and non-ASCII bytes plus # ? % [ ] are encoded. Unreserved characters,
             // sub-delimiters, ':' and '@' stay as they are. The directory flag adds a trailing
             // slash to the text form only.
             Case{"/tmp/a b/c.jpg", false, "file:///tmp/a%20b/c.jpg", "/tmp/a b/c.jpg"},
             Case{"/a//b/./c/", true, "file:///a/b/c/", "/a/b/c"},
             Case{"/", true, "file:///", "/"},
             Case{"/x/\xC3\xBC#?%[]", false, "file:///x/%C3%BC%23%3F%25%5B%5D", "/x/\xC3\xBC#?%[]"},
             Case{"/keep/../dots", false, "file:///keep/../dots", "/keep/../dots"},
             Case{"/ok/-._~!$&'()*+,;=:@", false, "file:///ok/-._~!$&'()*+,;=:@", "/ok/-._~!$&'()*+,;=:@"},
         }) {
        NSURLPtr url = NSURL::fileURLWithPath(c.path, c.isDirectory);
        ASSERT_TRUE(url) << c.path;
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->absoluteString(), c.absolute);
        EXPECT_EQ(url->path(), c.normalisedPath);
        // The text form reads back to the same URL.
        NSURLPtr again = NSURL::URLWithString(url->absoluteString());
        ASSERT_TRUE(again) << c.absolute;
        EXPECT_EQ(again->path(), url->path());
        EXPECT_EQ(*again, *url);
    }
}

TEST(NSURL, FileURLWithPathFindsFoldersAndMakesRelativePathsAbsolute)
{
    TempFolder temp;
    writeFile(temp / "file.txt", "x");
    // Without the flag, the existing folder counts as a directory and the existing file does not.
    // A missing path that ends in a slash still counts as a directory.
    EXPECT_TRUE(NSURL::fileURLWithPath(temp.path())->hasDirectoryPath());
    EXPECT_FALSE(NSURL::fileURLWithPath(temp / "file.txt")->hasDirectoryPath());
    EXPECT_TRUE(NSURL::fileURLWithPath(temp / "missing/")->hasDirectoryPath());

    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // The process moves into temp so that the relative path resolves there, and moves back before
    // the next assertion so that a failure cannot leave it in the temporary folder.
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);
    NSURLPtr relative = NSURL::fileURLWithPath("./sub/x.png");
    EXPECT_EQ(::chdir(cwd), 0);
    ASSERT_TRUE(relative);
    // "./sub/x.png" resolves to temp/sub/x.png, with the "." segment dropped.
    EXPECT_EQ(relative->path(), temp / "sub/x.png");

    // An empty path and a path with an embedded NUL both give null.
    EXPECT_FALSE(NSURL::fileURLWithPath(""));
    EXPECT_FALSE(NSURL::fileURLWithPath(std::string("/a\0b", 4)));
}

TEST(NSURL, PathComponents)
{
    NSURLPtr url = NSURL::fileURLWithPath("/videos/clip.MOV", false);
    // The components begin with "/" for the root.
    EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"/", "videos", "clip.MOV"}));
    EXPECT_EQ(url->lastPathComponent(), "clip.MOV");
    EXPECT_EQ(url->pathExtension(), "MOV");
    // The extension is added to the whole last component rather than replacing "MOV".
    EXPECT_EQ(url->URLByAppendingPathExtension("mp4")->lastPathComponent(), "clip.MOV.mp4");
    EXPECT_EQ(url->URLByDeletingPathExtension()->path(), "/videos/clip");
    // Deleting the last component leaves a folder URL, whose text form keeps the trailing slash.
    EXPECT_EQ(url->URLByDeletingLastPathComponent()->absoluteString(), "file:///videos/");

    struct Case {
        const char* path;
        const char* last;
        const char* extension;
    };
    // "/" has no extension, and neither does the leading-dot name ".profile". "b." has an empty
    // one, and a dot in the folder name "a.d" is not counted. In "b.tar.gz" only the last dot
    // counts, giving "gz".
    for (const Case& c : {Case{"/", "/", ""}, Case{"/a/.profile", ".profile", ""}, Case{"/a/b.", "b.", ""},
             Case{"/a.d/b", "b", ""}, Case{"/a/b.tar.gz", "b.tar.gz", "gz"}}) {
        NSURLPtr u = NSURL::fileURLWithPath(c.path, false);
        EXPECT_EQ(u->lastPathComponent(), c.last) << c.path;
        EXPECT_EQ(u->pathExtension(), c.extension) << c.path;
    }
    NSURLPtr root = NSURL::fileURLWithPath("/", true);
    EXPECT_EQ(root->pathComponents(), std::vector<std::string>{"/"});
    EXPECT_EQ(root->URLByDeletingLastPathComponent()->path(), "/");
    // The root cannot take an extension, and an extension containing a slash is refused; both give
    // null.
    EXPECT_FALSE(root->URLByAppendingPathExtension("x"));
    EXPECT_FALSE(url->URLByAppendingPathExtension("a/b"));
}

TEST(NSURL, AppendingComponents)
{
    NSURLPtr documents = NSURL::fileURLWithPath("/home/u/Documents", true);
    NSURLPtr output = documents->URLByAppendingPathComponent("output", true);
    EXPECT_EQ(output->absoluteString(), "file:///home/u/Documents/output/");
    NSURLPtr file = output->URLByAppendingPathComponent("my clip.MOV.mp4", false);
    EXPECT_EQ(file->absoluteString(), "file:///home/u/Documents/output/my%20clip.MOV.mp4");
    EXPECT_EQ(file->path(), "/home/u/Documents/output/my clip.MOV.mp4");
    // A component containing slashes is split and normalised, and path() drops the trailing slash.
    EXPECT_EQ(documents->URLByAppendingPathComponent("a//b/", false)->path(), "/home/u/Documents/a/b");
    // An empty component leaves the URL unchanged.
    EXPECT_EQ(documents->URLByAppendingPathComponent("")->absoluteString(), documents->absoluteString());
    EXPECT_FALSE(documents->URLByAppendingPathComponent(std::string("a\0b", 3)));

    // Without the flag a file URL asks the disk whether it names a folder.
    TempFolder temp;
    std::filesystem::create_directory(temp / "sub");
    NSURLPtr base = NSURL::fileURLWithPath(temp.path());
    // "sub" exists on disk as a folder; "none" does not exist, so it is not a directory.
    EXPECT_TRUE(base->URLByAppendingPathComponent("sub")->hasDirectoryPath());
    EXPECT_FALSE(base->URLByAppendingPathComponent("none")->hasDirectoryPath());
}

TEST(NSURL, GeneralURLs)
{
    // scheme() lowercases the scheme while absoluteString keeps the text as given, and path()
    // decodes %20.
    NSURLPtr web = NSURL::URLWithString("HTTPS://www.example.com/add/some%20one?x=1#top");
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->isFileURL());
    EXPECT_EQ(web->scheme(), "https");
    EXPECT_EQ(web->path(), "/add/some one");
    EXPECT_EQ(web->absoluteString(), "HTTPS://www.example.com/add/some%20one?x=1#top");
    EXPECT_EQ(web->lastPathComponent(), "some one");
    // The new component goes into the path, before the query and the fragment.
    EXPECT_EQ(web->URLByAppendingPathComponent("a b")->absoluteString(), "HTTPS://www.example.com/add/some%20one/a%20b?x=1#top");
    EXPECT_EQ(web->URLByDeletingLastPathComponent()->absoluteString(), "HTTPS://www.example.com/add/?x=1#top");

    NSURLPtr mail = NSURL::URLWithString("mailto:someone@example.com");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme(), "mailto");
    // A scheme followed by nothing is still accepted.
    EXPECT_TRUE(NSURL::URLWithString("app-settings:"));

    // A file URL with the host localhost is accepted; the trailing slash marks a directory, and
    // path() decodes the text and drops the slash.
    NSURLPtr file = NSURL::URLWithString("file://localhost/tmp/a%20b/");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_TRUE(file->hasDirectoryPath());
    EXPECT_EQ(file->path(), "/tmp/a b");
}

TEST(NSURL, MalformedTextIsRefused)
{
    testing::internal::CaptureStderr();
    // Refused are: no scheme, a scheme starting with a digit or containing a space, an empty
    // scheme, and space, control, DEL, quote or raw non-ASCII bytes. So are bad percent escapes
    // (%zz, the truncated %4), file URLs with a host other than localhost, a query or a relative
    // path, and %00.
    for (const char* text : {"", "no scheme here", "www.example.com/path", "1http://x", "ht tp://x", ":x",
             "http://a b", "http://x/\n", "http://x/\x7f", "http://x/%zz", "http://x/%4", "http://x/\"q\"",
             "http://x/\xC3\xBC", "file://otherhost/tmp/x", "file:///tmp/x?y", "file:relative", "file:///a%00b"}) {
        EXPECT_FALSE(NSURL::URLWithString(text)) << text;
    }
    // An explicit length of 11 keeps the NUL inside the text.
    EXPECT_FALSE(NSURL::URLWithString(std::string("http://x/\0y", 11)));
    std::string log = testing::internal::GetCapturedStderr();
    // The refusals write "not a valid URL" to stderr; capturing it keeps that out of the test
    // output.
    EXPECT_NE(log.find("not a valid URL"), std::string::npos);
}
