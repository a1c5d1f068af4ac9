#pragma once
// Thumbnails of the photo library, made off the main thread and kept in memory.
//
// A request for a thumbnail that is not in memory is queued; a few workers on the global dispatch
// queue make thumbnails one after another, the most recent request first (what the user scrolled
// to is what they look at), and each result is stored and handed to the request's completion on
// the main queue. A request cancelled before its turn (its cell scrolled away) is dropped unmade.
// Results, unreadable files included, are kept up to a memory limit, the least recently used
// going first; an entry is keyed by the file's path, size and modification time and the
// thumbnail's size, so an edited file gets a new thumbnail.
//
// requestThumbnail, cancelRequest and cachedThumbnail are for the main thread.

#include "coregraphics/CGImage.h"
#include "photos/PhotoLibrary.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class PhotoLibraryThumbnailCache {
public:
    struct Thumbnail {
        CGImageRef image; // null when the file cannot be read
        CGFloat scale = 1; // pixels per point it is shown at, as requested
        double duration = std::numeric_limits<double>::quiet_NaN(); // seconds; videos only
        bool unreadable() const { return !image; }
    };
    using Completion = std::function<void(const Thumbnail&)>;

    // The process's cache. Never destroyed.
    static PhotoLibraryThumbnailCache& shared();

    PhotoLibraryThumbnailCache(size_t memoryLimit = defaultMemoryLimit, size_t workers = defaultWorkers);
    PhotoLibraryThumbnailCache(const PhotoLibraryThumbnailCache&) = delete;
    PhotoLibraryThumbnailCache& operator=(const PhotoLibraryThumbnailCache&) = delete;
    // Waits for the workers' present thumbnails; completions not yet run are dropped.
    ~PhotoLibraryThumbnailCache();

    static constexpr size_t defaultMemoryLimit = size_t(96) << 20;
    static constexpr size_t defaultWorkers = 3;

    // The thumbnail, `pixelSide` pixels square and shown at `scale`, if it is in memory.
    std::optional<Thumbnail> cachedThumbnail(const PhotoLibrary::Item& item, size_t pixelSide, CGFloat scale);
    // Queues the thumbnail; `completion` runs later on the main queue, unless the request is
    // cancelled first. Returns the request's number for cancelRequest (never 0).
    uint64_t requestThumbnail(const PhotoLibrary::Item& item, size_t pixelSide, CGFloat scale, Completion completion);
    // Drops a queued request and its completion (nothing happens for one already done).
    void cancelRequest(uint64_t request);

    // Bytes of pixels held, for tests and diagnostics; and requests waiting for a worker.
    size_t memoryUsage() const;
    size_t pendingRequests() const;
    // Forgets every thumbnail held (queued requests stay).
    void removeAllThumbnails();

private:
    using Key = std::tuple<std::string, uint64_t, int64_t, size_t>;
    struct Entry {
        CGImageRef image;
        double duration = 0;
        size_t bytes = 0;
        std::list<Key>::iterator recent;
    };
    struct Request {
        uint64_t number = 0;
        Key key;
        PhotoLibrary::Item item;
        size_t pixelSide = 0;
        CGFloat scale = 1;
        Completion completion;
    };

    static Key keyOf(const PhotoLibrary::Item& item, size_t pixelSide);
    void startWorkersLocked();
    void work();
    void storeLocked(const Key& key, const CGImageRef& image, double duration);
    std::optional<Thumbnail> lookupLocked(const Key& key, CGFloat scale);

    const size_t m_memoryLimit;
    const size_t m_maximumWorkers;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::map<Key, Entry> m_entries;
    std::list<Key> m_recent; // most recently used first
    size_t m_bytes = 0;
    std::vector<Request> m_queue; // the newest at the back
    uint64_t m_nextNumber = 1;
    size_t m_runningWorkers = 0;
    bool m_closing = false;
};
