#include "coreimage/CIBitmapNode.h"

#include "coreimage/CIColorTransfer.h"

#include <algorithm>
#include <cstring>

CIRecipeNodePtr CIBitmapNode::create(CGImageRef bitmap)
{
    if (!bitmap)
        return nullptr;
    return std::make_shared<const CIBitmapNode>(std::move(bitmap));
}

CIBitmapNode::CIBitmapNode(CGImageRef bitmap)
    : CIRecipeNode(CGRectMake(0, 0, double(bitmap->width()), double(bitmap->height())))
    , m_bitmap(std::move(bitmap))
{
}

void CIBitmapNode::render(std::span<const CITile>, const CITile& output, CIRenderState& state) const
{
    const int64_t height = int64_t(m_bitmap->height());
    for (int64_t y = output.rect.y; y < output.rect.maxY(); ++y) {
        const uint8_t* src = m_bitmap->row(size_t(height - 1 - y)) + size_t(output.rect.x) * 4;
        // The bitmap's rows are 32-bit words; copy rather than cast in case a row is unaligned.
        alignas(16) uint32_t words[256];
        float* out = output.row(y);
        for (int64_t done = 0; done < output.rect.width;) {
            size_t n = size_t(std::min<int64_t>(256, output.rect.width - done));
            std::memcpy(words, src + done * 4, n * 4);
            CIColorTransfer::decodeRow(words, n, out + done * 4, state.linearWorkingSpace);
            done += int64_t(n);
        }
    }
}
