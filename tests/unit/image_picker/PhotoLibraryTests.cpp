// The photo library: which folder, what in it is a photo or a video, and in which order.

#include "PickerTestSupport.h"

#include "foundation/NSBundle.h"
#include "photos/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include "ScopedEnvironment.h"

namespace {

using Kind = PhotoLibrary::MediaKind;

// Collects item names in the library's own order, so comparing the result with a vector checks the
// order as well as which files are present.
std::vector<std::string> namesOf(const PhotoLibraryPtr& library)
{
    std::vector<std::string> names;
    for (const auto& item : library->items())
        names.push_back(item.name);
    return names;
}

// Returns the first item whose name matches exactly, or nullptr when none does. Callers ASSERT on
// the result before using it.
const PhotoLibrary::Item* itemNamed(const PhotoLibraryPtr& library, const std::string& name)
{
    for (const auto& item : library->items())
        if (item.name == name)
            return &item;
    return nullptr;
}

// Copies every char of the string as one byte. The RIFF and TIFF cases build their strings with an
// explicit length, so their embedded zero bytes are kept.
std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// An ISO media file's first box.
std::vector<uint8_t> ftyp(const std::string& major, const std::vector<std::string>& compatible)
{
    // The size covers the 4-byte size, the type, the major brand, a 4-byte minor version and 4
    // bytes per compatible brand. Two brands, for example, give 16 + 8 = 24.
    const uint32_t size = uint32_t(16 + 4 * compatible.size());
    // The box size is written big-endian, followed by the box type.
    std::vector<uint8_t> box = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 'f', 't', 'y', 'p'};
    box.insert(box.end(), major.begin(), major.end());
    // The minor version is left at zero.
    box.insert(box.end(), {0, 0, 0, 0});
    for (const auto& brand : compatible)
        box.insert(box.end(), brand.begin(), brand.end());
    // Adds 32 zero bytes after the box. They are not counted in its size field, so the contents
    // run past the box.
    box.resize(box.size() + 32, 0);
    return box;
}

} // namespace

TEST(PhotoLibrary, KindComesFromTheContentsAndTheNameOnlyWhenTheyTellNothing)
{
    // Starts with the JPEG start-of-image marker, followed by an APP0 segment tagged JFIF.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    // The PNG signature, followed by the 13-byte length of the first chunk.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // The explicit length of 16 keeps the zero bytes of the RIFF size field ahead of the WEBP form
    // type.
    const std::vector<uint8_t> webp = bytesOf(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));
    const std::vector<uint8_t> avi = bytesOf(std::string("RIFF\x10\0\0\0AVI LIST", 16));
    // The EBML header magic that Matroska files begin with.
    const std::vector<uint8_t> mkv = {0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81};
    // Two bare 8-byte atoms, wide and mdat, with no ftyp box.
    std::vector<uint8_t> qtAtoms = {0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 8, 'm', 'd', 'a', 't'};
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        // nullopt means the file is not taken as a photo or a video at all.
        std::optional<Kind> kind;
        bool decodable;
    };
    const Case cases[] = {
        {"photo.jpg", jpeg, Kind::Image, true},
        {"photo.MOV", png, Kind::Image, true}, // a picture whatever its name says
        {"photo", webp, Kind::Image, true},
        {"IMG_1.HEIC", ftyp("heic", {"mif1", "heic"}), Kind::Image, true},
        {"still.avif", ftyp("avif", {"mif1", "avif", "miaf"}), Kind::Image, true},
        {"burst", ftyp("mif1", {"mif1", "heic"}), Kind::Image, true},
        {"clip.mp4", ftyp("isom", {"isom", "iso2", "avc1", "mp41"}), Kind::Movie, true},
        {"clip.jpg", ftyp("qt  ", {"qt  "}), Kind::Movie, true},
        {"song.mp4", ftyp("M4A ", {"M4A ", "isom"}), std::nullopt, false}, // sound only
        {"old.mov", qtAtoms, Kind::Movie, true},
        {"old.bin", qtAtoms, std::nullopt, false}, // such generic atoms say too little without the name
        {"film", mkv, Kind::Movie, true},
        {"film.txt", avi, Kind::Movie, true},
        {"anim.gif", bytesOf("GIF89a\x01\0\x01\0"), Kind::Image, false},
        {"scan.tiff", bytesOf(std::string("II*\0\x08\0\0\0", 8)), Kind::Image, false},
        {"notes.jpg", bytesOf("These are not pixels."), Kind::Image, false},
        {"empty.mp4", {}, Kind::Movie, false},
        {"empty.MKV", {}, Kind::Movie, false},
        {"notes.txt", bytesOf("These are not pixels."), std::nullopt, false},
        {"archive.tar.gz", {0x1F, 0x8B, 8, 0}, std::nullopt, false},
        {".jpg", {}, std::nullopt, false}, // no extension: a hidden file's name
    };
    for (const Case& c : cases) {
        const PhotoLibrary::Sniffed sniffed = PhotoLibrary::sniffContents(c.bytes.data(), c.bytes.size(), c.name);
        EXPECT_EQ(sniffed.kind, c.kind) << c.name;
        // decodable is compared only when a kind is expected. For rejected files its value is not
        // checked.
        if (c.kind) {
            EXPECT_EQ(sniffed.decodable, c.decodable) << c.name;
        }
    }
}

TEST(PhotoLibrary, NewestFirstWithTheNameBreakingTies)
{
    TempFolder folder;
    writeQuadrantPNG(folder / "b.png", 8, 8);
    writeQuadrantPNG(folder / "a.png", 8, 8);
    writeQuadrantPNG(folder / "old.png", 8, 8);
    writeQuadrantPNG(folder / "new.png", 8, 8);
    // a.png and b.png share a time, so the name decides between them: a.png comes first even
    // though b.png was written first.
    setModificationTime(folder / "a.png", 1700000000);
    setModificationTime(folder / "b.png", 1700000000);
    setModificationTime(folder / "old.png", 1600000000);
    setModificationTime(folder / "new.png", 1750000000);

    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder.path());
    EXPECT_EQ(namesOf(library), std::vector<std::string>({"new.png", "a.png", "b.png", "old.png"}));
    // The library keeps the exact path it was opened at.
    EXPECT_EQ(library->path(), folder.path());
    EXPECT_FALSE(library->isDemoLibrary());
    const PhotoLibrary::Item* item = itemNamed(library, "new.png");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path, folder / "new.png");
    // The modification time is in nanoseconds: 1750000000 s × 1000000000.
    EXPECT_EQ(item->modificationTime, int64_t(1750000000) * 1000000000);
    EXPECT_GT(item->fileSize, 0u);
}

// What lies in the folder besides plain photos: sub-folders, hidden files, links, odd names.
TEST(PhotoLibrary, FolderContentsAreSearchedSafely)
{
    // A folder outside the library, holding a file that can only be reached through links.
    TempFolder outside;
    writeQuadrantPNG(outside / "private.png", 8, 8);
    TempFolder folder;
    namespace fs = std::filesystem;
    // Camera/2024/06/deep.png is three folders down and is expected. a/b/c/d/e/too-deep.png is
    // five folders down and is not.
    fs::create_directories(folder / "Camera/2024/06");
    // Neither the hidden folder's contents nor the hidden file is expected.
    fs::create_directories(folder / ".thumbnails");
    fs::create_directories(folder / "a/b/c/d/e");
    writeQuadrantPNG(folder / "Camera/2024/06/deep.png", 8, 8);
    writeQuadrantPNG(folder / ".thumbnails/cached.png", 8, 8);
    writeQuadrantPNG(folder / ".hidden.png", 8, 8);
    writeQuadrantPNG(folder / "a/b/c/d/e/too-deep.png", 8, 8);
    writeQuadrantPNG(folder / "top.png", 8, 8);
    const std::string odd = "holiday \"best\" 'one' – Ærøskøbing ☀.png";
    writeQuadrantPNG(folder / odd, 8, 8);
    // Neither escape.png, which points outside the folder, nor the links to directories (loop back
    // to the folder, elsewhere to the outside one) give any item. The named pipe below gives none
    // either.
    fs::create_symlink(outside / "private.png", folder / "escape.png");
    // again.png and top.png are the same file. It appears only as again.png, which sorts before
    // top.png.
    fs::create_symlink("top.png", folder / "again.png");
    fs::create_symlink(folder.path(), folder / "loop");
    fs::create_symlink(outside.path(), folder / "elsewhere");
    ::mkfifo((folder / "pipe.jpg").c_str(), 0600);

    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder.path());
    std::vector<std::string> names = namesOf(library);
    // Both sides are sorted, so the check is about membership, not the date order.
    std::sort(names.begin(), names.end());
    // A file reached by a link too is listed once, under the name that sorts first.
    std::vector<std::string> expected = {"Camera/2024/06/deep.png", "again.png", odd};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Items are read straight off the returned pointer. Both a missing path and a path to a regular
// file must still give a library object, just an empty one.
TEST(PhotoLibrary, MissingOrUnreadableFolderGivesAnEmptyLibrary)
{
    TempFolder folder;
    EXPECT_TRUE(PhotoLibrary::libraryAtPath(folder / "missing")->items().empty());
    writeQuadrantPNG(folder / "file.png", 8, 8);
    EXPECT_TRUE(PhotoLibrary::libraryAtPath(folder / "file.png")->items().empty());
}

TEST(PhotoLibrary, PicturesFolderFollowsUserDirs)
{
    TempFolder home;
    // HOME points at a fresh folder and XDG_CONFIG_HOME is unset, so the settings file is looked
    // for under $HOME/.config.
    ScopedEnvironment homeVariable("HOME", home.path());
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    // With no settings file at all, the result is $HOME/Pictures.
    EXPECT_EQ(PhotoLibrary::picturesFolder(), home / "Pictures") << "no user-dirs.dirs";

    std::filesystem::create_directories(home / ".config");
    // The cases cover $HOME expansion, comment lines and other keys being skipped, leading spaces,
    // a trailing slash dropped, an escaped quote kept, an empty result for the home folder itself
    // or a relative path, and the default when the file has no pictures entry.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", home / "Bilder"},
        {"# a comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/photos/\"", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/My\\\"Pics\"", home / "My\"Pics"},
        {"XDG_PICTURES_DIR=\"$HOME/\"", ""}, // the home folder itself switches it off
        {"XDG_PICTURES_DIR=\"relative\"", ""},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", home / "Pictures"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the whole file, so only its own lines are read.
        writeBytes(home / ".config/user-dirs.dirs", bytesOf(c.line + "\n"));
        EXPECT_EQ(PhotoLibrary::picturesFolder(), c.expected) << c.line;
    }
    TempFolder config2;
    // Once XDG_CONFIG_HOME is set, the file is read from that folder rather than $HOME/.config,
    // while $HOME in its value still expands from HOME.
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config2.path());
    writeBytes(config2 / "user-dirs.dirs", bytesOf("XDG_PICTURES_DIR=\"$HOME/Fotos\"\n"));
    EXPECT_EQ(PhotoLibrary::picturesFolder(), home / "Fotos");
}

// The option, then the environment, then the pictures folder, then the demo library in the main
// bundle when the pictures folder holds nothing.
TEST(PhotoLibrary, DefaultLibraryOrder)
{
    TempFolder home, option, environment;
    ScopedEnvironment homeVariable("HOME", home.path());
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    // Clearing both variables leaves the pictures folder and the demo as the only sources at
    // first.
    ScopedEnvironment library("ZYM_PHOTO_LIBRARY", std::nullopt);
    writeQuadrantPNG(option / "option.png", 8, 8);
    writeQuadrantPNG(environment / "environment.png", 8, 8);
    std::filesystem::create_directories(home / "Pictures");
    // Pictures holds only a text file, so it counts as empty and the demo library is chosen.
    writeBytes(home / "Pictures/readme.txt", bytesOf("no pictures here"));

    // A demo library of one photo beside the test program, the main bundle here.
    NSBundlePtr bundle = NSBundle::mainBundle();
    ASSERT_TRUE(bundle);
    const std::string demo = bundle->bundlePath() + "/DemoPhotoLibrary";
    std::filesystem::create_directories(demo);
    writeQuadrantPNG(demo + "/demo.png", 8, 8);
    // The destructor runs even when an ASSERT leaves the test early. It removes the demo folder
    // and clears the option so that later tests do not inherit them.
    struct Cleanup {
        std::string demo;
        ~Cleanup()
        {
            std::filesystem::remove_all(demo);
            PhotoLibrary::setLibraryPath("");
        }
    } cleanup{demo};

    PhotoLibraryPtr chosen = PhotoLibrary::defaultLibrary();
    EXPECT_EQ(namesOf(chosen), std::vector<std::string>({"demo.png"}));
    EXPECT_TRUE(chosen->isDemoLibrary());

    // One photo in Pictures is enough to take precedence over the demo.
    writeQuadrantPNG(home / "Pictures/mine.png", 8, 8);
    EXPECT_EQ(namesOf(PhotoLibrary::defaultLibrary()), std::vector<std::string>({"mine.png"}));

    ::setenv("ZYM_PHOTO_LIBRARY", environment.path().c_str(), 1);
    // The environment variable takes precedence over the pictures folder.
    EXPECT_EQ(namesOf(PhotoLibrary::defaultLibrary()), std::vector<std::string>({"environment.png"}));

    // --screen and its value are other options. readProgramOptions still succeeds with them
    // present.
    std::string arg0 = "Zym-Editor", arg1 = "--photo-library=" + option.path(), arg2 = "--screen", arg3 = "390x844@3";
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), nullptr};
    ASSERT_TRUE(PhotoLibrary::readProgramOptions(4, argv));
    EXPECT_EQ(namesOf(PhotoLibrary::defaultLibrary()), std::vector<std::string>({"option.png"}));

    // A folder asked for by name is shown as it is, even empty: no fall back to the demo.
    TempFolder empty;
    // The option's second form takes the path as the next argument.
    std::string arg4 = "--photo-library", arg5 = empty.path();
    char* argv2[] = {arg0.data(), arg4.data(), arg5.data(), nullptr};
    ASSERT_TRUE(PhotoLibrary::readProgramOptions(3, argv2));
    PhotoLibraryPtr asked = PhotoLibrary::defaultLibrary();
    EXPECT_TRUE(asked->items().empty());
    EXPECT_EQ(asked->path(), empty.path());

    char* missing[] = {arg0.data(), arg4.data(), nullptr};
    // The option with no value after it makes readProgramOptions fail.
    EXPECT_FALSE(PhotoLibrary::readProgramOptions(2, missing));
    // Clearing the option path falls back to the environment variable, which is still set.
    PhotoLibrary::setLibraryPath("");
    EXPECT_EQ(namesOf(PhotoLibrary::defaultLibrary()), std::vector<std::string>({"environment.png"}));
}
