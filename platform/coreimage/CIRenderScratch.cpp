#include "coreimage/CIRenderScratch.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {
// Blocks up to this size (a 512 x 512 float tile) stay between tiles and renders.
constexpr size_t kKeptFloats = size_t(512) * 512 * 4;
// From this size memory comes straight from mmap, asking for huge pages: first-touch page faults
// on fresh memory cost more than most pixel operations on it.
constexpr size_t kMapBytes = size_t(2) << 20;

float* allocateFloats(size_t floats, size_t& bytes)
{
    if (floats > (size_t(1) << 40))
        return nullptr;
    bytes = (floats * sizeof(float) + 63) & ~size_t(63);
    if (bytes >= kMapBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<float*>(p);
    }
    return static_cast<float*>(std::aligned_alloc(64, bytes));
}

void freeFloats(float* data, size_t bytes)
{
    if (!data)
        return;
    if (bytes >= kMapBytes)
        munmap(data, bytes);
    else
        std::free(data);
}

size_t bytesFor(size_t floats) { return (floats * sizeof(float) + 63) & ~size_t(63); }
} // namespace

CIRenderScratch& CIRenderScratch::forThisThread()
{
    thread_local CIRenderScratch scratch;
    return scratch;
}

CIRenderScratch::~CIRenderScratch()
{
    for (Block& b : m_blocks)
        freeFloats(b.data, bytesFor(b.capacity));
}

CIRenderScratch::Buffer::Buffer(CIRenderScratch& scratch, size_t floats)
    : m_scratch(scratch)
    , m_data(nullptr)
{
    if (scratch.m_depth == scratch.m_blocks.size())
        scratch.m_blocks.emplace_back();
    Block& block = scratch.m_blocks[scratch.m_depth];
    if (block.capacity < floats || !block.data) {
        freeFloats(block.data, bytesFor(block.capacity));
        block.data = nullptr;
        block.capacity = 0;
        size_t bytes = 0;
        // A little room to grow, so rows of slightly different lengths reuse one block.
        size_t want = floats + floats / 8 + 64;
        block.data = allocateFloats(want, bytes);
        if (block.data)
            block.capacity = want;
    }
    ++scratch.m_depth;
    m_data = block.data;
}

CIRenderScratch::Buffer::~Buffer() { --m_scratch.m_depth; }

void CIRenderScratch::trim()
{
    for (size_t i = m_depth; i < m_blocks.size(); ++i) {
        if (m_blocks[i].capacity > kKeptFloats) {
            freeFloats(m_blocks[i].data, bytesFor(m_blocks[i].capacity));
            m_blocks[i].data = nullptr;
            m_blocks[i].capacity = 0;
        }
    }
}

CIFloatMemory::CIFloatMemory(size_t floats) { m_data = allocateFloats(floats, m_bytes); }

CIFloatMemory::~CIFloatMemory() { freeFloats(m_data, m_bytes); }
