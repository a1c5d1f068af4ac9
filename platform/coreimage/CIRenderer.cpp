/*
 * Renders a recipe into an 8-bit bitmap whose rows are stored top first, while working space is y
 * up. A recipe that is only a stored bitmap is copied band by band. Otherwise a plan walks the
 * nodes parents-first to find the pixels each one needs, then builds evaluators children-first.
 * The output is then cut into jobs run in parallel: bands of whole rows when the root streams,
 * square tiles otherwise. The plan also computes any input read whole, once, in parallel tiles,
 * and keeps it for the rest of the render.
 */
#include "coreimage/CIRenderer.h"

#include "coreimage/CIColorTransfer.h"
#include "foundation/DispatchApply.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace {

// Rows per job when copying a bitmap straight through.
constexpr int64_t kCopyBandRows = 64;
// Side of the tiles an input read whole is computed in.
constexpr int64_t kMaterializeTile = 256;

// Copies a stored bitmap at the origin into the output bytes: rows [r0, r1) of the result.
void copyBand(const CGImage& source, const CIPixelRect& rect, CGPixelBuffer& out, int64_t r0, int64_t r1)
{
    // The requested columns are clipped to the source width; x1 is clamped to at least x0, so the
    // copied span is never negative.
    const int64_t srcW = int64_t(source.width()), srcH = int64_t(source.height());
    const int64_t x0 = std::clamp<int64_t>(rect.x, 0, srcW), x1 = std::clamp<int64_t>(rect.maxX(), x0, srcW);
    for (int64_t r = r0; r < r1; ++r) {
        uint8_t* dst = out.row(size_t(r));
        // Example: with rect.y = 0 and height 100, output row 0 is working row 99.
        int64_t y = rect.maxY() - 1 - r; // working row of this output row
        if (y < 0 || y >= srcH || x1 <= x0) {
            std::memset(dst, 0, size_t(rect.width) * 4);
            continue;
        }
        // Source rows are also stored top first, so working row y is source row srcH - 1 - y; with
        // srcH = 100, working row 99 is source row 0.
        const uint8_t* src = source.row(size_t(srcH - 1 - y));
        std::memset(dst, 0, size_t(x0 - rect.x) * 4);
        std::memcpy(dst + (x0 - rect.x) * 4, src + x0 * 4, size_t(x1 - x0) * 4);
        std::memset(dst + (x1 - rect.x) * 4, 0, size_t(rect.maxX() - x1) * 4);
    }
}

// Nodes reachable from the root, every node after all the nodes that read it.
std::vector<const CIRecipeNode*> parentsFirst(const CIRecipeNode& root)
{
    std::vector<const CIRecipeNode*> postorder;
    // A node read by several others is visited once, so shared nodes of a graph appear once in the
    // order.
    std::unordered_map<const CIRecipeNode*, bool> seen;
    // Iterative depth-first walk, so a very long chain of filters cannot overflow the stack.
    std::vector<std::pair<const CIRecipeNode*, size_t>> stack{{&root, 0}};
    seen[&root] = true;
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < node->inputCount()) {
            // The input index advances before descending, so when the child is finished the walk
            // resumes at this node's next input.
            const CIRecipeNode* child = node->input(next++).get();
            if (child && !seen[child]) {
                seen[child] = true;
                stack.push_back({child, 0});
            }
            continue;
        }
        // A node is emitted only after all its inputs; reversing this order puts every reader
        // before the nodes it reads.
        postorder.push_back(node);
        stack.pop_back();
    }
    std::reverse(postorder.begin(), postorder.end());
    return postorder;
}

} // namespace

const CIEvaluator* CIRenderPlan::build(const CIRecipeNode& root, const CIPixelRect& rect)
{
    std::vector<const CIRecipeNode*> order = parentsFirst(root);
    auto& regions = m_regions;
    // Only the root is seeded; every other region is built from the regions of the nodes that read
    // it.
    regions[&root] = rect.intersection(root.pixelExtent());
    for (const CIRecipeNode* node : order) {
        // In parents-first order, every reader has already added its needs to this node's region
        // before the region is passed on.
        const CIPixelRect region = regions[node];
        for (size_t i = 0; i < node->inputCount(); ++i) {
            const CIRecipeNode* child = node->input(i).get();
            if (!child) {
                NSLog("CIContext: a recipe step lacks its input %zu", i);
                return nullptr;
            }
            // The null-input check above still runs for every input, even when this node needs no
            // pixels.
            if (region.isEmpty())
                continue;
            CIPixelRect need = node->inputRegion(i, region).intersection(child->pixelExtent());
            // A child read by several nodes gets the bounding rectangle of all their needs,
            // clipped to its pixel extent.
            regions[child] = regions[child].unionWith(need);
        }
    }

    std::unordered_map<const CIRecipeNode*, const CIEvaluator*> evaluators;
    // Walking the order backwards builds children first, so evaluators.at finds every input's
    // evaluator.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const CIRecipeNode* node = *it;
        std::vector<const CIEvaluator*> inputs(node->inputCount());
        for (size_t i = 0; i < inputs.size(); ++i)
            inputs[i] = evaluators.at(node->input(i).get());
        std::unique_ptr<CIEvaluator> e = node->makeEvaluator(*this, regions[node], inputs);
        if (!e)
            return nullptr;
        evaluators[node] = e.get();
        // The plan owns every evaluator; the map only keeps raw pointers for wiring inputs.
        m_evaluators.push_back(std::move(e));
    }
    return evaluators.at(&root);
}

CIPixelRect CIRenderPlan::plannedRegion(const CIRecipeNode& node) const
{
    auto it = m_regions.find(&node);
    return it == m_regions.end() ? CIPixelRect{} : it->second;
}

const CITile* CIRenderPlan::materialize(const CIEvaluator& input, const CIPixelRect& wanted)
{
    // Each evaluator is computed at most once per plan; later calls return the stored tile
    // whatever `wanted` is.
    auto found = m_materialized.find(&input);
    if (found != m_materialized.end())
        return &found->second.tile;
    CIPixelRect region = wanted.intersection(input.extent());
    Materialized m;
    if (!region.isEmpty()) {
        if (region.area() > kMaxBufferPixels) {
            NSLog("CIContext: an input read whole would take %lld x %lld pixels (at most %lld)",
                  (long long)region.width, (long long)region.height, (long long)kMaxBufferPixels);
            return nullptr;
        }
        m.memory = std::make_unique<CIFloatMemory>(size_t(region.area()) * 4);
        if (!m.memory->data()) {
            NSLog("CIContext: cannot allocate %lld x %lld float pixels for an input read whole",
                  (long long)region.width, (long long)region.height);
            return nullptr;
        }
        m.tile = CITile{region, m.memory->data(), size_t(region.width) * 4};
        // Ceiling division: a width of 600 gives 3 columns of 256, and the last column is 600 -
        // 512 = 88 wide.
        const int64_t columns = (region.width + kMaterializeTile - 1) / kMaterializeTile;
        const int64_t rows = (region.height + kMaterializeTile - 1) / kMaterializeTile;
        const CITile whole = m.tile;
        bool done = parallel(size_t(columns * rows), [&](size_t index, CIRenderThread& thread) {
            // Jobs are numbered row-major, so index 4 with 3 columns is tile column 1, tile row 1.
            int64_t tx = int64_t(index) % columns, ty = int64_t(index) / columns;
            CIPixelRect r{region.x + tx * kMaterializeTile, region.y + ty * kMaterializeTile, 0, 0};
            r.width = std::min(kMaterializeTile, region.maxX() - r.x);
            r.height = std::min(kMaterializeTile, region.maxY() - r.y);
            // Each job writes its own disjoint part of the shared memory through a subTile, so
            // jobs never touch the same pixels.
            return input.tileClipped(whole.subTile(r), thread);
        });
        if (!done) {
            NSLog("CIContext: an input read whole could not be computed");
            return nullptr;
        }
    }
    // An empty region stores a tile with an empty rectangle and no memory, and that tile is still
    // returned, not null.
    auto [it, inserted] = m_materialized.emplace(&input, std::move(m));
    return &it->second.tile;
}

bool CIRenderPlan::parallel(size_t count, const std::function<bool(size_t, CIRenderThread&)>& work) const
{
    // Once a job fails, the jobs that have not started return at once; the flag is read for the
    // result only after dispatch returns.
    std::atomic<bool> failed{false};
    dispatch_apply_slots(count, m_settings.maxThreads, [&](size_t index, size_t) {
        if (failed.load(std::memory_order_relaxed))
            return;
        // Each job uses the scratch memory of the thread that runs it.
        CIRenderScratch& scratch = CIRenderScratch::forThisThread();
        CIRenderThread thread{scratch};
        if (!work(index, thread))
            failed.store(true, std::memory_order_relaxed);
        // Trimming after every job gives back large idle blocks, so one big tile does not hold its
        // memory until the thread ends.
        scratch.trim();
    });
    return !failed.load();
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

    // A bitmap alone needs no float pass: every 8-bit value survives the round trip exactly, so
    // copying the bytes gives the same result at memory speed.
    if (const CGImage* source = recipe.sourceBitmap()) {
        // Ceiling division into bands of 64 output rows; the last band may be shorter.
        size_t bands = size_t((rect.height + kCopyBandRows - 1) / kCopyBandRows);
        dispatch_apply_slots(bands, settings.maxThreads, [&](size_t band, size_t) {
            int64_t r0 = int64_t(band) * kCopyBandRows;
            copyBand(*source, rect, *out, r0, std::min(r0 + kCopyBandRows, rect.height));
        });
        // This path builds no plan and no evaluators.
        return CGImage::createWithPixels(std::move(out));
    }

    CIRenderPlan plan(settings);
    const CIEvaluator* root = plan.build(recipe, rect);
    if (!root)
        return nullptr;

    // Output pixels outside the root's extent are written as zeros and never computed.
    const CIPixelRect inside = rect.intersection(root->extent());
    const int64_t tileSize = std::max(settings.tileSize, 1);
    // A recipe that streams computes each row alone, so its pieces of work are bands of whole
    // rows holding about a tile's pixels: memory is then read and written in long runs.
    const int64_t tileWidth = root->streams() ? rect.width : tileSize;
    // Example: with tileSize 256 and a width of 1000, a band is 65536 / 1000 = 65 rows. A width
    // above 65536 gives 0, which is clamped up to 1 row.
    const int64_t tileHeight =
        root->streams() ? std::clamp<int64_t>(tileSize * tileSize / rect.width, 1, rect.height) : tileSize;
    const int64_t columns = (rect.width + tileWidth - 1) / tileWidth;
    const int64_t rows = (rect.height + tileHeight - 1) / tileHeight;
    bool done = plan.parallel(size_t(columns * rows), [&](size_t index, CIRenderThread& thread) {
        int64_t tx = int64_t(index) % columns, ty = int64_t(index) / columns;
        CIPixelRect r{rect.x + tx * tileWidth, rect.y + ty * tileHeight, 0, 0};
        r.width = std::min(tileWidth, rect.maxX() - r.x);
        r.height = std::min(tileHeight, rect.maxY() - r.y);
        auto outputRow = [&](int64_t y) {
            // Flips working y to the top-first output row and offsets by the job's first column;
            // each output pixel is one 32-bit word.
            return reinterpret_cast<uint32_t*>(out->row(size_t(rect.maxY() - 1 - y))) + (r.x - rect.x);
        };
        const CIPixelRect in = r.intersection(inside);
        // Transparent around the extent.
        for (int64_t y = r.y; y < r.maxY(); ++y) {
            uint32_t* o = outputRow(y);
            if (in.isEmpty() || y < in.y || y >= in.maxY()) {
                std::memset(o, 0, size_t(r.width) * 4);
                continue;
            }
            std::memset(o, 0, size_t(in.x - r.x) * 4);
            std::memset(o + (in.maxX() - r.x), 0, size_t(r.maxX() - in.maxX()) * 4);
        }
        if (in.isEmpty())
            return true;
        const size_t width = size_t(in.width);
        if (root->streams()) {
            CIRenderScratch::Buffer buffer(thread.scratch, width * 4);
            if (!buffer)
                return false;
            for (int64_t y = in.y; y < in.maxY(); ++y) {
                uint32_t* o = outputRow(y) + (in.x - r.x);
                // The exact 8-bit path is tried first; when it declines, the row is computed in
                // float and encoded.
                if (root->encodedRow(in.x, y, width, o, thread))
                    continue;
                if (!root->rowClipped(in.x, y, width, buffer.data(), thread))
                    return false;
                CIColorTransfer::encodeRow(buffer.data(), width, o, settings.linearWorkingSpace);
            }
            return true;
        }
        // The tile path needs the whole tile in float before encoding, so the buffer holds
        // in.area() pixels.
        CIRenderScratch::Buffer buffer(thread.scratch, size_t(in.area()) * 4);
        if (!buffer)
            return false;
        CITile tile{in, buffer.data(), width * 4};
        // `in` lies inside the root's extent, so tileClipped clears nothing and computes the whole
        // tile.
        if (!root->tileClipped(tile, thread))
            return false;
        for (int64_t y = in.y; y < in.maxY(); ++y)
            CIColorTransfer::encodeRow(tile.row(y), width, outputRow(y) + (in.x - r.x), settings.linearWorkingSpace);
        return true;
    });
    // A single failed job fails the whole render, and the partly written bitmap is dropped.
    if (!done) {
        NSLog("CIContext: the %lld x %lld render could not be computed (out of memory or too large)",
              (long long)rect.width, (long long)rect.height);
        return nullptr;
    }
    return CGImage::createWithPixels(std::move(out));
}
