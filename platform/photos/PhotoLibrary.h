#pragma once
// The photo library the image picker shows: the photos and videos found in one folder, newest
// first (modification time, then name).
//
// Which folder, in this order:
//   1. the folder set with setLibraryPath (the program's --photo-library option);
//   2. $ZYM_PHOTO_LIBRARY;
//   3. the user's pictures folder: XDG_PICTURES_DIR as $XDG_CONFIG_HOME/user-dirs.dirs
//      (~/.config/user-dirs.dirs) sets it, else ~/Pictures;
//   4. when that folder holds no photo or video, or is missing (or user-dirs.dirs points it at
//      the home folder itself, which means "none"), the demo library: the folder
//      "DemoPhotoLibrary" of the main bundle.
// A folder named by 1 or 2 is used as it is, even when it is empty or missing (logged): it is
// what the user asked for.
//
// What is in it. Files are told apart by their first bytes, never by their names: JPEG, PNG,
// WebP and HEIF/AVIF pictures are photos; MPEG-4/QuickTime, Matroska/WebM, AVI and MPEG streams
// are videos. A file whose contents are some other picture format (GIF, TIFF, BMP) or cannot be
// read at all, but whose name says photo or video (".jpg", ".mp4", a zero-byte "clip.mp4"), is
// listed as unreadable, so the user sees it is there but cannot pick it. Anything else is left
// out. Sub-folders are searched too, down to maximumFolderDepth levels; hidden files and folders
// (a name starting with ".") are skipped; a symbolic link is followed only to a file inside the
// library's folder (once, however many links lead to it), never to a folder. At most
// maximumItems files are looked at (logged when there are more).
//
// Scanning reads a few hundred bytes per file; it may run on any thread. A library is immutable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PhotoLibrary;
using PhotoLibraryPtr = std::shared_ptr<const PhotoLibrary>;

class PhotoLibrary {
public:
    enum class MediaKind { Image, Movie };

    struct Item {
        std::string path; // absolute; a link's own path when the file was reached through one
        std::string name; // relative to the library's folder
        // The library's folder, links resolved: what is opened for the item must lie in it (an
        // item made by hand, with none, is opened wherever its path leads).
        std::string libraryFolder;
        MediaKind kind = MediaKind::Image;
        bool decodable = false; // in a format we read; false: listed as unreadable
        int64_t modificationTime = 0; // nanoseconds since 1970
        uint64_t fileSize = 0;
    };

    static constexpr size_t maximumItems = 20000;
    static constexpr int maximumFolderDepth = 4;
    // Bytes read from each file to tell what it is.
    static constexpr size_t sniffLength = 512;

    // --- The setting ---
    // Empty puts the choice back to the environment and the defaults. Any thread.
    static void setLibraryPath(const std::string& path);
    // Reads --photo-library <folder> (or --photo-library=<folder>) from the program's arguments
    // and sets it; other arguments are left alone. False (logged) when the option has no folder.
    static bool readProgramOptions(int argc, char* argv[]);
    // The user's pictures folder by the rules of 3 above; empty when there is none.
    static std::string picturesFolder();
    // The main bundle's "DemoPhotoLibrary" folder; empty when it has none.
    static std::string demoLibraryFolder();

    // --- Scanning ---
    // Where the default library is: the folder chosen by the order above, and the demo library
    // to show when that folder holds nothing (empty for a folder asked for by name). Reads the
    // setting and the environment, so the main thread asks, and a scan elsewhere need not.
    struct Location {
        std::string folder;
        std::string fallback;
    };
    static Location defaultLocation();
    // Reads no environment; any thread. Never null.
    static PhotoLibraryPtr libraryAtLocation(const Location& location);
    // libraryAtLocation(defaultLocation()).
    static PhotoLibraryPtr defaultLibrary();
    // The library of one folder. Never null: a folder that cannot be read gives an empty library
    // (logged).
    static PhotoLibraryPtr libraryAtPath(const std::string& path);

    // The folder as given (absolute).
    const std::string& path() const { return m_path; }
    // True when the demo library stands in for an empty pictures folder.
    bool isDemoLibrary() const { return m_demo; }
    // Newest first.
    const std::vector<Item>& items() const { return m_items; }

    // Opens an item for reading, never anything outside its library: a link may have been
    // pointed elsewhere since the folder was read, so what was opened (the descriptor, not the
    // path) must be a regular file inside the library's folder. The open descriptor (the caller
    // closes it), or -1 with `error` set. `resolvedPath`, when given, gets the path of the file
    // that was opened, links resolved. Any thread.
    static int openItem(const Item& item, std::string& error, std::string* resolvedPath = nullptr);

    // What a file's first bytes (and, when they tell nothing, its name) make of it: no kind for a
    // file that is no photo or video.
    struct Sniffed {
        std::optional<MediaKind> kind;
        bool decodable = false;
    };
    static Sniffed sniffContents(const uint8_t* bytes, size_t length, const std::string& fileName);

    PhotoLibrary(std::string path, std::vector<Item> items, bool demo)
        : m_path(std::move(path)), m_items(std::move(items)), m_demo(demo) {}

private:
    std::string m_path;
    std::vector<Item> m_items;
    bool m_demo = false;
};
