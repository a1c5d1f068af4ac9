/*
 * Renders a stored bitmap as a recipe leaf. create turns a null bitmap into a null node, the
 * node's extent is the bitmap's width and height, and makeEvaluator gives BitmapEvaluator the
 * bitmap and the plan's transfer. The evaluator serves float rows through
 * CIColorTransfer::decodeRow and encoded rows as a straight copy of the stored words.
 */
#include "coreimage/CIBitmapNode.h"

#include "coreimage/CIColorTransfer.h"
#include "coreimage/CIRenderer.h"

#include <cstring>

namespace {

class BitmapEvaluator final : public CIEvaluator {
public:
    BitmapEvaluator(const CIPixelRect& extent, const CGImage& bitmap, bool linear)
        : CIEvaluator(extent, true), m_bitmap(bitmap), m_linear(linear)
    {
    }

    bool encodedRow(int64_t x, int64_t y, size_t count, uint32_t* out, CIRenderThread&) const override
    {
        // Decoding and encoding are exact inverses.
        std::memcpy(out, CIBitmapWords(m_bitmap, x, y), count * 4);
        return true;
    }
    const CGImage* bitmap() const override { return &m_bitmap; }

protected:
    bool row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread&) const override
    {
        CIColorTransfer::decodeRow(CIBitmapWords(m_bitmap, x, y), count, out, m_linear);
        return true;
    }

private:
    // Borrowed from the node's m_bitmap, not owned.
    const CGImage& m_bitmap;
    bool m_linear;
};

} // namespace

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

std::unique_ptr<CIEvaluator> CIBitmapNode::makeEvaluator(CIRenderPlan& plan, const CIPixelRect&,
                                                         std::span<const CIEvaluator* const>) const
{
    return std::make_unique<BitmapEvaluator>(pixelExtent(), *m_bitmap, plan.linear());
}
