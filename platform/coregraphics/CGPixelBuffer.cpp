#include "coregraphics/CGPixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <sys/mman.h>

namespace {
// Above this, memory comes straight from mmap so it can be backed by huge pages and is
// returned to the system as soon as the image goes.
constexpr size_t kMapThreshold = 1u << 20;
}

std::shared_ptr<CGPixelBuffer> CGPixelBuffer::allocate(size_t width, size_t height, bool zero)
{
    if (width == 0 || height == 0)
        return nullptr;
    if (width > std::numeric_limits<size_t>::max() / 4 / height)
        return nullptr;
    size_t size = width * height * 4;
    uint8_t* data = nullptr;
    bool mapped = size >= kMapThreshold;
    if (mapped) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        madvise(p, size, MADV_HUGEPAGE);
        data = static_cast<uint8_t*>(p); // anonymous mappings are already zero
    } else {
        data = static_cast<uint8_t*>(zero ? std::calloc(size, 1) : std::malloc(size));
        if (!data)
            return nullptr;
    }
    return std::shared_ptr<CGPixelBuffer>(new (std::nothrow) CGPixelBuffer(data, size, width, height, mapped));
}

std::shared_ptr<CGPixelBuffer> CGPixelBuffer::create(size_t width, size_t height) { return allocate(width, height, true); }
std::shared_ptr<CGPixelBuffer> CGPixelBuffer::createUninitialized(size_t width, size_t height)
{
    return allocate(width, height, false);
}

CGPixelBuffer::~CGPixelBuffer()
{
    if (m_mapped)
        munmap(m_data, m_size);
    else
        std::free(m_data);
}
