/*
 * Keeps made thumbnails in a map keyed by path, size, modification time and pixel side, with a
 * list of keys in order of use so that the least recently used entry is evicted first.
 * requestThumbnail appends to a queue and starts workers on the global dispatch queue. Each worker
 * takes the newest request and looks it up; when it is missing, the worker makes it outside the
 * lock and stores it. The worker posts the completion to the main queue and repeats until the
 * queue is empty. One mutex guards the entries, the list, the byte count, the queue and the worker
 * count, and the Locked methods expect it held.
 */
#include "photos/PhotoLibraryThumbnailCache.h"

#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "photos/PhotoLibraryThumbnailer.h"

#include <algorithm>
#include <exception>

namespace {

// What an unreadable entry costs besides its pixels.
constexpr size_t kEntryOverhead = 256;

// The scale is not part of the key, so one stored image serves every scale it is asked for; the
// returned thumbnail carries the caller's scale.
PhotoLibraryThumbnailCache::Thumbnail makeThumbnail(const CGImageRef& image, double duration, CGFloat scale)
{
    PhotoLibraryThumbnailCache::Thumbnail thumbnail;
    thumbnail.image = image;
    thumbnail.scale = scale;
    thumbnail.duration = duration;
    return thumbnail;
}

} // namespace

PhotoLibraryThumbnailCache& PhotoLibraryThumbnailCache::shared()
{
    // Never destroyed: workers may still be running while the program exits.
    static auto* cache = new PhotoLibraryThumbnailCache;
    return *cache;
}

// At least one worker even when 0 is asked for; with none, no queued request would ever be served.
PhotoLibraryThumbnailCache::PhotoLibraryThumbnailCache(size_t memoryLimit, size_t workers)
    : m_memoryLimit(memoryLimit), m_maximumWorkers(std::max<size_t>(1, workers))
{
}

// Clearing the queue lets each running worker leave after its present thumbnail, and waiting until
// the count is zero keeps any worker from touching the cache after it is gone.
PhotoLibraryThumbnailCache::~PhotoLibraryThumbnailCache()
{
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_queue.clear();
    m_idle.wait(lock, [this] { return m_runningWorkers == 0; });
}

// An edited file changes size or modification time, so its old entry is never found again and only
// ages out of the list.
PhotoLibraryThumbnailCache::Key PhotoLibraryThumbnailCache::keyOf(const PhotoLibrary::Item& item, size_t pixelSide)
{
    return {item.path, item.fileSize, item.modificationTime, pixelSide};
}

std::optional<PhotoLibraryThumbnailCache::Thumbnail> PhotoLibraryThumbnailCache::lookupLocked(const Key& key, CGFloat scale)
{
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    // Moving the key's node to the front marks it as just used; splice moves the node itself, so
    // the iterator kept in the entry stays valid.
    m_recent.splice(m_recent.begin(), m_recent, found->second.recent);
    return makeThumbnail(found->second.image, found->second.duration, scale);
}

std::optional<PhotoLibraryThumbnailCache::Thumbnail>
PhotoLibraryThumbnailCache::cachedThumbnail(const PhotoLibrary::Item& item, size_t pixelSide, CGFloat scale)
{
    std::lock_guard lock(m_mutex);
    return lookupLocked(keyOf(item, pixelSide), scale);
}

uint64_t PhotoLibraryThumbnailCache::requestThumbnail(const PhotoLibrary::Item& item, size_t pixelSide, CGFloat scale,
                                                      Completion completion)
{
    std::lock_guard lock(m_mutex);
    Request request;
    request.number = m_nextNumber++;
    request.key = keyOf(item, pixelSide);
    request.item = item;
    request.pixelSide = pixelSide;
    request.scale = scale;
    request.completion = std::move(completion);
    const uint64_t number = request.number;
    m_queue.push_back(std::move(request));
    startWorkersLocked();
    return number;
}

void PhotoLibraryThumbnailCache::cancelRequest(uint64_t request)
{
    std::lock_guard lock(m_mutex);
    // Only a request still in the queue is found; one a worker has already taken runs to its end
    // and its completion still runs.
    auto it = std::find_if(m_queue.begin(), m_queue.end(), [request](const Request& r) { return r.number == request; });
    if (it != m_queue.end())
        m_queue.erase(it);
}

size_t PhotoLibraryThumbnailCache::memoryUsage() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

size_t PhotoLibraryThumbnailCache::pendingRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void PhotoLibraryThumbnailCache::removeAllThumbnails()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_recent.clear();
    m_bytes = 0;
}

void PhotoLibraryThumbnailCache::startWorkersLocked()
{
    // Never starts more workers than there are queued requests: with 3 allowed, 1 running and 1
    // queued, none is started; with 0 running and 5 queued, three are.
    while (!m_closing && m_runningWorkers < m_maximumWorkers && m_runningWorkers < m_queue.size()) {
        ++m_runningWorkers;
        dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), [this] { work(); });
    }
}

void PhotoLibraryThumbnailCache::storeLocked(const Key& key, const CGImageRef& image, double duration)
{
    // When two requests for one key are made at once, only the first result is stored; the later
    // one reaches only its own completion.
    if (m_entries.count(key))
        return;
    // An image of 256 rows of 1024 bytes costs 262144 + 256 = 262400 bytes; an unreadable entry
    // costs 256.
    const size_t bytes = (image ? image->bytesPerRow() * image->height() : 0) + kEntryOverhead;
    // An entry larger than the whole limit is not stored, so the cache is not emptied for it.
    if (bytes > m_memoryLimit)
        return;
    // Evicts from the back of the list, the least recently used end, until the new entry fits.
    while (m_bytes + bytes > m_memoryLimit && !m_recent.empty()) {
        auto oldest = m_entries.find(m_recent.back());
        m_bytes -= oldest->second.bytes;
        m_entries.erase(oldest);
        m_recent.pop_back();
    }
    m_recent.push_front(key);
    m_entries.emplace(key, Entry{image, duration, bytes, m_recent.begin()});
    m_bytes += bytes;
}

void PhotoLibraryThumbnailCache::work()
{
    std::unique_lock lock(m_mutex);
    while (!m_closing && !m_queue.empty()) {
        // Taking from the back serves the newest request first.
        Request request = std::move(m_queue.back());
        m_queue.pop_back();
        std::optional<Thumbnail> thumbnail = lookupLocked(request.key, request.scale);
        if (!thumbnail) {
            // Unlocked while the thumbnail is made, so that lookups, new requests and cancels are
            // not held up.
            lock.unlock();
            PhotoLibraryThumbnailer::Result made;
            // An exception becomes an unreadable result, so the worker still reaches the decrement
            // below; without it the destructor would wait forever.
            try {
                made = PhotoLibraryThumbnailer::thumbnailForItem(request.item, request.pixelSide);
            } catch (const std::exception& e) {
                made.image = nullptr;
                made.error = e.what();
            }
            if (!made.image)
                NSLog("photo library: cannot make a thumbnail of %s: %s", request.item.path.c_str(), made.error.c_str());
            lock.lock();
            // Failures are stored too, so an unreadable file is not tried again until it changes
            // or is evicted.
            storeLocked(request.key, made.image, made.duration);
            thumbnail = makeThumbnail(made.image, made.duration, request.scale);
        }
        if (request.completion && !m_closing)
            dispatch_async(dispatch_get_main_queue(),
                           [completion = std::move(request.completion), result = *thumbnail] { completion(result); });
    }
    // Still under the lock, so the destructor's wait sees the new count.
    --m_runningWorkers;
    m_idle.notify_all();
}
