#include "coreimage/CIRenderer.h"

#include "coreimage/CIColorTransfer.h"
#include "coreimage/CIRenderScratch.h"
#include "coreimage/CIWorkerPool.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Rows per job when copying a bitmap straight through.
constexpr int64_t kCopyBandRows = 64;

void clearOutside(const CITile& tile, const CIPixelRect& inside)
{
    if (inside.isEmpty()) {
        tile.clear();
        return;
    }
    tile.subTile({tile.rect.x, tile.rect.y, tile.rect.width, inside.y - tile.rect.y}).clear();
    tile.subTile({tile.rect.x, inside.maxY(), tile.rect.width, tile.rect.maxY() - inside.maxY()}).clear();
    tile.subTile({tile.rect.x, inside.y, inside.x - tile.rect.x, inside.height}).clear();
    tile.subTile({inside.maxX(), inside.y, tile.rect.maxX() - inside.maxX(), inside.height}).clear();
}

// Copies a stored bitmap at the origin into the output bytes: rows [r0, r1) of the result.
void copyBand(const CGImage& source, const CIPixelRect& rect, CGPixelBuffer& out, int64_t r0, int64_t r1)
{
    const int64_t srcW = int64_t(source.width()), srcH = int64_t(source.height());
    const int64_t x0 = std::max<int64_t>(rect.x, 0), x1 = std::min(rect.maxX(), srcW);
    for (int64_t r = r0; r < r1; ++r) {
        uint8_t* dst = out.row(size_t(r));
        int64_t y = rect.maxY() - 1 - r; // working row of this output row
        if (y < 0 || y >= srcH || x1 <= x0) {
            std::memset(dst, 0, size_t(rect.width) * 4);
            continue;
        }
        const uint8_t* src = source.row(size_t(srcH - 1 - y));
        std::memset(dst, 0, size_t(x0 - rect.x) * 4);
        std::memcpy(dst + (x0 - rect.x) * 4, src + x0 * 4, size_t(x1 - x0) * 4);
        std::memset(dst + (x1 - rect.x) * 4, 0, size_t(rect.maxX() - x1) * 4);
    }
}

} // namespace

bool CIRenderer::evaluate(const CIRecipeNode& node, const CITile& tile, CIRenderState& state)
{
    CIPixelRect inside = tile.rect.intersection(node.pixelExtent());
    clearOutside(tile, inside);
    if (inside.isEmpty())
        return true;

    const size_t n = node.inputCount();
    std::vector<CITile> inputs(n);
    // One scratch buffer per input, released in reverse order when this call returns.
    std::vector<std::unique_ptr<CIRenderScratch::Buffer>> buffers;
    buffers.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const CIRecipeNodePtr& in = node.input(i);
        if (!in)
            return false;
        CGRect roi = node.regionOfInterest(i, inside.toCGRect());
        CIPixelRect r = CIPixelRect::covering(roi, in->pixelExtent());
        if (r.width * r.height > kMaxTilePixels)
            return false;
        if (r.isEmpty()) {
            inputs[i] = CITile{};
            continue;
        }
        buffers.push_back(std::make_unique<CIRenderScratch::Buffer>(state.scratch, size_t(r.width * r.height) * 4));
        if (!*buffers.back())
            return false;
        inputs[i] = CITile{r, buffers.back()->data(), size_t(r.width) * 4};
        if (!evaluate(*in, inputs[i], state))
            return false;
    }
    node.render(inputs, tile.subTile(inside), state);
    return true;
}

CGImageRef CIRenderer::render(const CIRecipeNode& recipe, const CIPixelRect& rect, const CIRenderSettings& settings)
{
    if (rect.isEmpty())
        return nullptr;
    auto out = CGPixelBuffer::createUninitialized(size_t(rect.width), size_t(rect.height));
    if (!out) {
        NSLog("CIContext: cannot allocate a %lld x %lld bitmap", (long long)rect.width, (long long)rect.height);
        return nullptr;
    }
    CIWorkerPool& pool = CIWorkerPool::shared();

    // A bitmap alone needs no float pass: every 8-bit value survives the round trip exactly, so
    // copying the bytes gives the same result at memory speed.
    if (const CGImage* source = recipe.sourceBitmap()) {
        size_t bands = size_t((rect.height + kCopyBandRows - 1) / kCopyBandRows);
        pool.run(bands, settings.maxThreads, [&](size_t band, CIRenderScratch&) {
            int64_t r0 = int64_t(band) * kCopyBandRows;
            copyBand(*source, rect, *out, r0, std::min(r0 + kCopyBandRows, rect.height));
        });
        return CGImage::createWithPixels(std::move(out));
    }

    const int64_t tileSize = std::max(settings.tileSize, 1);
    const int64_t columns = (rect.width + tileSize - 1) / tileSize;
    const int64_t rows = (rect.height + tileSize - 1) / tileSize;
    std::atomic<bool> failed{false};
    pool.run(size_t(columns * rows), settings.maxThreads, [&](size_t index, CIRenderScratch& scratch) {
        if (failed.load(std::memory_order_relaxed))
            return;
        int64_t tx = int64_t(index) % columns, ty = int64_t(index) / columns;
        CIPixelRect r{rect.x + tx * tileSize, rect.y + ty * tileSize, 0, 0};
        r.width = std::min(tileSize, rect.maxX() - r.x);
        r.height = std::min(tileSize, rect.maxY() - r.y);
        CIRenderScratch::Buffer buffer(scratch, size_t(r.width * r.height) * 4);
        CIRenderState state{settings.linearWorkingSpace, scratch};
        CITile tile{r, buffer.data(), size_t(r.width) * 4};
        if (!buffer || !evaluate(recipe, tile, state)) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        for (int64_t y = r.y; y < r.maxY(); ++y) {
            uint8_t* dst = out->row(size_t(rect.maxY() - 1 - y)) + (r.x - rect.x) * 4;
            // Output rows are 4-byte aligned: the buffer is, and its stride is width * 4.
            CIColorTransfer::encodeRow(tile.row(y), size_t(r.width), reinterpret_cast<uint32_t*>(dst),
                                       settings.linearWorkingSpace);
        }
    });
    if (failed.load()) {
        NSLog("CIContext: a tile of the %lld x %lld render could not be computed (out of memory or too large)",
              (long long)rect.width, (long long)rect.height);
        return nullptr;
    }
    return CGImage::createWithPixels(std::move(out));
}
