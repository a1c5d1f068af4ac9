#include "coreimage/CIRenderScratch.h"

#include <new>

namespace {
// Blocks up to this size (a 512 x 512 float tile) stay between renders.
constexpr size_t kKeptFloats = size_t(512) * 512 * 4;
}

CIRenderScratch::Buffer::Buffer(CIRenderScratch& scratch, size_t floats)
    : m_scratch(scratch)
    , m_data(nullptr)
{
    if (scratch.m_depth == scratch.m_blocks.size())
        scratch.m_blocks.emplace_back();
    Block& block = scratch.m_blocks[scratch.m_depth];
    if (block.capacity < floats) {
        block.data.reset();
        block.capacity = 0;
        block.data.reset(new (std::nothrow) float[floats]);
        if (block.data)
            block.capacity = floats;
    }
    ++scratch.m_depth;
    m_data = block.data.get();
}

CIRenderScratch::Buffer::~Buffer() { --m_scratch.m_depth; }

void CIRenderScratch::trim()
{
    for (size_t i = m_depth; i < m_blocks.size(); ++i) {
        if (m_blocks[i].capacity > kKeptFloats) {
            m_blocks[i].data.reset();
            m_blocks[i].capacity = 0;
        }
    }
}
