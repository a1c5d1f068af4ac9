/*
 * Tests NSBundle against a bundle built in a fresh temporary folder for each test. It covers
 * string look-up with fallback to the value, the key, English and Base tables, and language choice
 * from LANGUAGE, LC_ALL, LC_MESSAGES and LANG. It also covers bundle and table reuse, resources
 * kept inside the bundle, and finding the bundle that holds a code address. The fixture unsets all
 * four locale variables through ScopedEnv members, so the host's settings can't change the
 * expected language.
 */
#include "foundation/NSBundle.h"

#include "FoundationTestSupport.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// A bundle with an English table, a partial German one and a Base default table.
class BundleFixture : public testing::Test {
protected:
    // secret.txt sits beside the bundle so the resource tests can try to reach it with .. and
    // absolute paths; Inner.bundle gives a nested bundle and a resource path with a slash.
    void SetUp() override
    {
        // blank maps to an empty string, which must come back as found rather than be replaced by
        // the default value.
        writeFile(m_temp / "Res.bundle/en.lproj/Tbl.strings", "\"hello\" = \"Hello\";\n\"bye\" = \"Bye\";\n\"blank\" = \"\";\n");
        // German has only hello and opens with a comment, so comments must be skipped and bye must
        // fall back to English.
        writeFile(m_temp / "Res.bundle/de.lproj/Tbl.strings", "/* partial */\n\"hello\" = \"Hallo\";\n");
        writeFile(m_temp / "Res.bundle/fr.lproj/Tbl.strings", "\"hello\" = \"Bonjour\";\n");
        writeFile(m_temp / "Res.bundle/Base.lproj/Localizable.strings", "\"title\" = \"Base title\";\n");
        writeFile(m_temp / "Res.bundle/qp_icon.png", "png");
        writeFile(m_temp / "Res.bundle/Inner.bundle/x", "x");
        writeFile(m_temp / "secret.txt", "outside");
        m_bundle = NSBundle::bundleWithPath(m_temp / "Res.bundle");
        ASSERT_TRUE(m_bundle);
    }

    TempFolder m_temp;
    NSBundlePtr m_bundle;
    // Each member unsets its variable for the test and restores it when the fixture is destroyed.
    ScopedEnv m_language{"LANGUAGE", std::nullopt};
    ScopedEnv m_all{"LC_ALL", std::nullopt};
    ScopedEnv m_messages{"LC_MESSAGES", std::nullopt};
    ScopedEnv m_lang{"LANG", std::nullopt};
};

// Resolves /proc/self/exe to the running test binary and cuts at the last slash, giving the folder
// expected as the main bundle.
std::string folderOfProgram()
{
    char buffer[PATH_MAX];
    EXPECT_TRUE(::realpath("/proc/self/exe", buffer));
    std::string program = buffer;
    return program.substr(0, program.rfind('/'));
}

} // namespace

TEST_F(BundleFixture, LocalizedStringGivesFoundStringOrValueOrKey)
{
    EXPECT_EQ(m_bundle->localizedStringForKey("hello", "", "Tbl"), "Hello");
    EXPECT_EQ(m_bundle->localizedStringForKey("missing", "Default", "Tbl"), "Default");
    // With an empty value, the key itself is the answer.
    EXPECT_EQ(m_bundle->localizedStringForKey("missing", "", "Tbl"), "missing");
    EXPECT_EQ(m_bundle->localizedStringForKey("blank", "Default", "Tbl"), "");
    // An empty table name means "Localizable"; Base answers what no language does.
    EXPECT_EQ(m_bundle->localizedStringForKey("title", "", ""), "Base title");

    testing::internal::CaptureStderr();
    EXPECT_EQ(m_bundle->localizedStringForKey("k", "", "NoSuchTable"), "k");
    EXPECT_EQ(m_bundle->localizedStringForKey("k", "v", "NoSuchTable"), "v");
    EXPECT_EQ(m_bundle->localizedStringForKey("k", "", "../Tbl"), "k");
    // Two lines are expected: one for NoSuchTable across both of its look-ups, and one for the
    // ../Tbl name, which is treated as not found.
    std::string log = testing::internal::GetCapturedStderr();
    // The missing table is reported once, not on every look-up.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(BundleFixture, LanguageFollowsTheEnvironmentWithEnglishAsFallback)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* hello;
    };
    // LANG with region and encoding picks de, and LC_ALL with a modifier picks fr. LANGUAGE skips
    // it, which has no table, and takes fr before de. C and the untranslated ja fall back to
    // English, and a value containing .. is not used as a folder.
    for (const Case& c : {Case{"LANG", "de_DE.UTF-8", "Hallo"}, Case{"LC_MESSAGES", "de", "Hallo"},
             Case{"LC_ALL", "fr_FR@euro", "Bonjour"}, Case{"LANGUAGE", "it:fr:de", "Bonjour"},
             Case{"LANG", "C", "Hello"}, Case{"LANG", "ja_JP.UTF-8", "Hello"}, Case{"LANG", "../../de", "Hello"}}) {
        // Restored at the end of each iteration, so one case's variable doesn't leak into the
        // next.
        ScopedEnv env(c.variable, c.value);
        EXPECT_EQ(m_bundle->localizedStringForKey("hello", "", "Tbl"), c.hello) << c.variable << "=" << c.value;
        // A key that the German table lacks comes from English, not as the bare key.
        EXPECT_EQ(m_bundle->localizedStringForKey("bye", "", "Tbl"), "Bye") << c.variable << "=" << c.value;
    }
    // LC_ALL outranks LANG when both are set, so de wins over fr.
    ScopedEnv lang("LANG", "fr_FR.UTF-8");
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(m_bundle->localizedStringForKey("hello", "", "Tbl"), "Hallo");
}

TEST_F(BundleFixture, TablesAreReadOnce)
{
    // The first look-up reads the table. After the file is rewritten, even a freshly fetched
    // bundle for the same folder still answers with the old text.
    EXPECT_EQ(m_bundle->localizedStringForKey("hello", "", "Tbl"), "Hello");
    writeFile(m_temp / "Res.bundle/en.lproj/Tbl.strings", "\"hello\" = \"Changed\";\n");
    EXPECT_EQ(NSBundle::bundleWithPath(m_temp / "Res.bundle")->localizedStringForKey("hello", "", "Tbl"), "Hello");
}

TEST_F(BundleFixture, SameFolderGivesSameBundle)
{
    // A trailing slash, a .. through a sub-bundle and a file URL all resolve to the same folder
    // and return the identical pointer.
    EXPECT_EQ(NSBundle::bundleWithPath(m_temp / "Res.bundle/"), m_bundle);
    EXPECT_EQ(NSBundle::bundleWithPath(m_temp / "Res.bundle/Inner.bundle/.."), m_bundle);
    EXPECT_EQ(NSBundle::bundleWithURL(NSURL::fileURLWithPath(m_temp / "Res.bundle")), m_bundle);
    // The bundle URL is the file URL of the path, ending in a slash as a folder URL does.
    EXPECT_EQ(m_bundle->bundleURL()->absoluteString(), "file://" + m_bundle->bundlePath() + "/");

    // A missing folder, a plain file, an empty path, a non-file URL and null each give no bundle;
    // their log output is captured and dropped.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NSBundle::bundleWithPath(m_temp / "Missing.bundle"));
    EXPECT_FALSE(NSBundle::bundleWithPath(m_temp / "secret.txt"));
    EXPECT_FALSE(NSBundle::bundleWithPath(""));
    EXPECT_FALSE(NSBundle::bundleWithURL(NSURL::URLWithString("https://example.com/Res.bundle")));
    EXPECT_FALSE(NSBundle::bundleWithURL(nullptr));
    testing::internal::GetCapturedStderr();
}

TEST_F(BundleFixture, ResourcesAreFoundInsideTheBundleOnly)
{
    // Name plus type finds the nested folder as a folder URL, and that URL opens as a bundle of
    // its own.
    NSURLPtr inner = m_bundle->URLForResource("Inner", "bundle");
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->hasDirectoryPath());
    EXPECT_EQ(NSBundle::bundleWithURL(inner)->bundlePath(), m_bundle->bundlePath() + "/Inner.bundle");
    EXPECT_EQ(m_bundle->pathForResource("qp_icon", "png"), m_bundle->bundlePath() + "/qp_icon.png");
    // The type may be empty when the name already carries the extension or a sub-path.
    EXPECT_EQ(m_bundle->pathForResource("qp_icon.png", ""), m_bundle->bundlePath() + "/qp_icon.png");
    EXPECT_EQ(m_bundle->pathForResource("Inner.bundle/x", ""), m_bundle->bundlePath() + "/Inner.bundle/x");
    EXPECT_FALSE(m_bundle->URLForResource("qp_icon", "jpg"));
    EXPECT_FALSE(m_bundle->URLForResource("", ""));
    testing::internal::CaptureStderr();
    // Climbing out with .., directly or through a sub-folder, is refused even though secret.txt
    // exists, and so is an absolute path.
    EXPECT_FALSE(m_bundle->URLForResource("../secret", "txt"));
    EXPECT_FALSE(m_bundle->URLForResource("Inner.bundle/../../secret", "txt"));
    EXPECT_FALSE(m_bundle->URLForResource(m_temp / "secret", "txt"));
    testing::internal::GetCapturedStderr();
}

TEST(NSBundle, BundleForAddressFindsTheFileHoldingIt)
{
    // A static variable lives in the test program's own image, so its bundle is the executable's
    // folder, which is also the main bundle.
    static int marker;
    NSBundlePtr own = NSBundle::bundleForAddress(&marker);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->bundlePath(), folderOfProgram());
    EXPECT_EQ(NSBundle::mainBundle(), own);

    // A function of the C library lies in that library's folder, not in ours.
    NSBundlePtr libc = NSBundle::bundleForAddress(reinterpret_cast<const void*>(&gnu_get_libc_version));
    ASSERT_TRUE(libc);
    EXPECT_NE(libc, own);
    EXPECT_FALSE(libc->pathForResource("libc.so", "6").empty());

    testing::internal::CaptureStderr();
    // A null address lies in no loaded file, so there is no bundle.
    EXPECT_FALSE(NSBundle::bundleForAddress(nullptr));
    testing::internal::GetCapturedStderr();
}
