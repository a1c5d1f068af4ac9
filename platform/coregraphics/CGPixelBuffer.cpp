#include "coregraphics/CGPixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Above this, memory comes straight from mmap so it can be backed by huge pages.
constexpr size_t kMapThreshold = 1u << 20;
// Mappings are whole huge pages and start on a huge-page boundary. Transparent huge pages cover
// whole aligned 2 MB ranges: an aligned buffer gets them throughout, and when a context hands its
// pages to an image (mremap), they move whole instead of being split into small ones, which would
// make every later read of the moved picture (a preview, a quarter turn's column walk) miss the
// TLB.
constexpr size_t kHugePage = size_t(2) << 20;

size_t mappedSize(size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

// The last few large buffers given back, kept mapped for the next image of the same size: a
// render or a redraw that repeats (a slider's preview, every frame of a drag) then writes into
// memory whose pages are already there instead of faulting in fresh ones.
class FreedMappings {
public:
    static FreedMappings& shared()
    {
        static FreedMappings* freed = new FreedMappings(); // outlives every image
        return *freed;
    }

    void* take(size_t mapped)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
            if (it->second == mapped) {
                void* p = it->first;
                m_bytes -= mapped;
                m_blocks.erase(std::next(it).base());
                return p;
            }
        }
        return nullptr;
    }

    void give(void* p, size_t mapped)
    {
        std::vector<std::pair<void*, size_t>> evicted;
        {
            std::lock_guard lock(m_mutex);
            if (mapped > kKeptBytes) {
                evicted.push_back({p, mapped});
            } else {
                m_blocks.push_back({p, mapped});
                m_bytes += mapped;
                while (m_blocks.size() > kKeptBlocks || m_bytes > kKeptBytes) {
                    evicted.push_back(m_blocks.front());
                    m_bytes -= m_blocks.front().second;
                    m_blocks.erase(m_blocks.begin());
                }
            }
        }
        for (auto [block, size] : evicted)
            munmap(block, size);
    }

private:
    static constexpr size_t kKeptBlocks = 4;
    static constexpr size_t kKeptBytes = size_t(192) << 20;
    std::mutex m_mutex;
    std::vector<std::pair<void*, size_t>> m_blocks; // oldest first
    size_t m_bytes = 0;
};

// `total` (a multiple of kHugePage) bytes of zeroed memory starting on a huge-page boundary, or
// null. Over-allocates by one huge page and gives back what lies outside the aligned range.
void* mapAligned(size_t total)
{
    if (total > std::numeric_limits<size_t>::max() - kHugePage)
        return nullptr;
    const size_t reserved = total + kHugePage;
    void* p = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (start + reserved > aligned + total)
        munmap(reinterpret_cast<void*>(aligned + total), start + reserved - (aligned + total));
    madvise(reinterpret_cast<void*>(aligned), total, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned); // anonymous mappings are already zero
}
} // namespace

std::shared_ptr<CGPixelBuffer> CGPixelBuffer::allocate(size_t width, size_t height, bool zero)
{
    if (width == 0 || height == 0)
        return nullptr;
    if (width > std::numeric_limits<size_t>::max() / 4 / height)
        return nullptr;
    size_t size = width * height * 4;
    if (size > std::numeric_limits<size_t>::max() / 2) // so that rounding up to whole huge pages cannot wrap
        return nullptr;
    uint8_t* data = nullptr;
    bool mapped = size >= kMapThreshold;
    if (mapped) {
        const size_t total = mappedSize(size);
        if (void* reused = FreedMappings::shared().take(total)) {
            data = static_cast<uint8_t*>(reused);
            if (zero)
                std::memset(data, 0, size);
        } else {
            data = static_cast<uint8_t*>(mapAligned(total));
            if (!data)
                return nullptr;
        }
    } else {
        data = static_cast<uint8_t*>(zero ? std::calloc(size, 1) : std::malloc(size));
        if (!data)
            return nullptr;
    }
    CGPixelBuffer* buffer = new (std::nothrow) CGPixelBuffer(data, size, width, height, mapped);
    if (!buffer) {
        if (mapped)
            FreedMappings::shared().give(data, mappedSize(size));
        else
            std::free(data);
        return nullptr;
    }
    return std::shared_ptr<CGPixelBuffer>(buffer);
}

std::shared_ptr<CGPixelBuffer> CGPixelBuffer::create(size_t width, size_t height) { return allocate(width, height, true); }
std::shared_ptr<CGPixelBuffer> CGPixelBuffer::createUninitialized(size_t width, size_t height)
{
    return allocate(width, height, false);
}

CGPixelBuffer::~CGPixelBuffer()
{
    if (m_mapped)
        FreedMappings::shared().give(m_data, mappedSize(m_size));
    else
        std::free(m_data);
}
