// The crop screen's model: fitting, the box's drags and their limits, moving and zooming the
// picture under it, locked ratios, quarter turns and the pixel rectangle handed to the cut.

#include "kits/CropGeometry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr CGFloat kEps = 1e-6;

// The crop screen's area on a 390 x 844 phone: 16-point margins below a 47-point notch, above
// the toolbar.
const CGRect kArea = CGRectMake(16, 63, 358, 687);

std::string describe(CGRect r)
{
    char text[128];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f, %.3f)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

void expectRectNear(CGRect actual, CGRect expected, CGFloat tolerance = kEps)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance) << describe(actual) << " vs " << describe(expected);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance) << describe(actual) << " vs " << describe(expected);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance) << describe(actual) << " vs " << describe(expected);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance) << describe(actual) << " vs " << describe(expected);
}

bool contains(CGRect outer, CGRect inner)
{
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) - kEps && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) + kEps
        && CGRectGetMinY(inner) >= CGRectGetMinY(outer) - kEps && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer) + kEps;
}

// The smallest box a user can make of `g`'s picture: the minimum side, or the side of the whole
// picture fitted into the area where that is less (a thin strip).
CGSize smallestBox(const CropGeometry& g)
{
    const CGSize fit = CropGeometry(g.imageSize(), g.area()).imageFrame().size;
    return CGSizeMake(std::min(CropGeometry::kMinimumBoxSide, fit.width), std::min(CropGeometry::kMinimumBoxSide, fit.height));
}

// What must hold after every operation.
void expectInvariants(const CropGeometry& g, CGFloat ratio)
{
    const CGRect box = g.box();
    EXPECT_TRUE(contains(g.area(), box)) << "box " << describe(box) << " leaves the area";
    EXPECT_TRUE(contains(g.imageFrame(), box)) << "box " << describe(box) << " leaves the picture " << describe(g.imageFrame());
    const CGSize smallest = smallestBox(g);
    EXPECT_GE(box.size.width, smallest.width - kEps);
    EXPECT_GE(box.size.height, smallest.height - kEps);
    if (ratio > 0) {
        EXPECT_NEAR(box.size.width / box.size.height, ratio, 1e-6);
    }
}

TEST(CropGeometry, StartsWithTheWholePictureFittedAndCentred)
{
    struct Case {
        const char* name;
        CGSize picture;
        CGRect box;
    };
    const Case cases[] = {
        {"landscape fills the width", CGSizeMake(4000, 3000), CGRectMake(16, 272.25, 358, 268.5)},
        {"portrait fills the height", CGSizeMake(3000, 6000), CGRectMake(23.25, 63, 343.5, 687)},
        {"a small picture is enlarged", CGSizeMake(40, 30), CGRectMake(16, 272.25, 358, 268.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropGeometry g(c.picture, kArea);
        expectRectNear(g.box(), c.box);
        expectRectNear(g.imageFrame(), c.box);
        expectRectNear(g.cropRect(), CGRectMake(0, 0, c.picture.width, c.picture.height));
        EXPECT_EQ(g.pixelCropRect(false), CGRectMake(0, 0, c.picture.width, c.picture.height));
    }
}

TEST(CropGeometry, DraggingAnEdgeOrCornerMovesOnlyItWithinThePictureAndTheMinimum)
{
    CropGeometry start(CGSizeMake(4000, 3000), kArea); // box (16, 272.25, 358, 268.5), 0.0895 points a pixel
    const CGRect b = start.box();
    struct Case {
        const char* name;
        unsigned edges;
        CGPoint translation;
        CGRect box;
    };
    const Case cases[] = {
        {"right edge to the middle", CropEdgeRight, {-179, 0}, CGRectMake(16, 272.25, 179, 268.5)},
        {"right edge out past the picture stops on its edge", CropEdgeRight, {50, 0}, b},
        {"left edge past the right edge stops at the minimum", CropEdgeLeft, {500, 0},
         CGRectMake(374 - CropGeometry::kMinimumBoxSide, 272.25, CropGeometry::kMinimumBoxSide, 268.5)},
        {"top edge down", CropEdgeTop, {0, 100}, CGRectMake(16, 372.25, 358, 168.5)},
        {"bottom edge up past the top", CropEdgeBottom, {0, -1000},
         CGRectMake(16, 272.25, 358, CropGeometry::kMinimumBoxSide)},
        {"top-left corner in", CropEdgeLeft | CropEdgeTop, {30, 40}, CGRectMake(46, 312.25, 328, 228.5)},
        {"bottom-right corner out stays on the picture", CropEdgeRight | CropEdgeBottom, {90, 90}, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropGeometry g = start;
        g.dragEdges(c.edges, b, c.translation);
        expectRectNear(g.box(), c.box);
        expectInvariants(g, 0);
        // The picture itself does not move while the box does.
        EXPECT_EQ(g.imageFrame(), start.imageFrame());
    }
}

TEST(CropGeometry, ALockedRatioHoldsThroughEdgeAndCornerDrags)
{
    CropGeometry start(CGSizeMake(4000, 3000), kArea);
    start.setAspectRatio(1);
    // The largest square on the picture, about its centre, fitted: 3000 pixels fill the height.
    expectRectNear(start.cropRect(), CGRectMake(500, 0, 3000, 3000));
    expectRectNear(start.box(), CGRectMake(16, 63 + (687 - 358) / 2.0, 358, 358));
    const CGRect b = start.box();

    struct Case {
        const char* name;
        unsigned edges;
        CGPoint translation;
        CGRect box;
    };
    const Case cases[] = {
        // The opposite corner stays; the mean of the two pulls decides the size.
        {"bottom-right corner in", CropEdgeRight | CropEdgeBottom, {-100, -60}, CGRectMake(16, 227.5, 278, 278)},
        // The height follows the width about the box's middle.
        {"right edge in", CropEdgeRight, {-100, 0}, CGRectMake(16, 277.5, 258, 258)},
        {"top edge down", CropEdgeTop, {0, 58}, CGRectMake(45, 285.5, 300, 300)},
        {"corner in past the minimum", CropEdgeLeft | CropEdgeTop, {900, 900},
         CGRectMake(374 - CropGeometry::kMinimumBoxSide, 585.5 - CropGeometry::kMinimumBoxSide,
                    CropGeometry::kMinimumBoxSide, CropGeometry::kMinimumBoxSide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropGeometry g = start;
        g.dragEdges(c.edges, b, c.translation);
        expectRectNear(g.box(), c.box);
        expectInvariants(g, 1);
    }
}

TEST(CropGeometry, ThePictureNeverLeavesTheBoxWhenMovedOrZoomed)
{
    CropGeometry g(CGSizeMake(4000, 3000), kArea);
    g.dragEdges(CropEdgeRight, g.box(), CGPointMake(-179, 0)); // the left half
    const CGRect box = g.box();

    // Zooming out stops where the picture just covers the box: here its height.
    g.zoomBy(0.1, CGPointMake(100, 400));
    EXPECT_NEAR(g.zoom(), box.size.height / 3000, 1e-12);
    expectInvariants(g, 0);

    // Zooming in stops at fifteen times the whole picture's fit, about the anchor.
    const CGPoint anchor = CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box));
    g.zoomBy(1000, anchor);
    EXPECT_NEAR(g.zoom(), 358.0 / 4000 * CropGeometry::kMaximumZoomFactor, 1e-12);
    expectInvariants(g, 0);

    // Moved far right, the picture's left edge stops on the box's; far up, its bottom on the box's.
    g.pan(CGPointMake(1e6, -1e6));
    EXPECT_NEAR(g.imageFrame().origin.x, box.origin.x, kEps);
    EXPECT_NEAR(CGRectGetMaxY(g.imageFrame()), CGRectGetMaxY(box), kEps);
    EXPECT_EQ(g.box(), box);
    // Non-finite input changes nothing.
    const CropGeometry before = g;
    g.pan(CGPointMake(NAN, 0));
    g.zoomBy(INFINITY, anchor);
    g.zoomBy(0, anchor);
    EXPECT_EQ(g, before);
}

TEST(CropGeometry, RandomGesturesKeepEveryRule)
{
    struct Case {
        CGSize picture;
        CGFloat ratio;
    };
    const Case cases[] = {
        {CGSizeMake(4032, 3024), 0},  {CGSizeMake(3024, 4032), 16.0 / 9}, {CGSizeMake(9, 7), 0},
        {CGSizeMake(5000, 40), 0},    {CGSizeMake(2000, 2000), 1},
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<CGFloat> unit(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(CGRectMake(0, 0, c.picture.width, c.picture.height)) + " ratio " + std::to_string(c.ratio));
        CropGeometry g(c.picture, kArea);
        if (c.ratio > 0)
            g.setAspectRatio(c.ratio);
        for (int step = 0; step < 400; ++step) {
            const CGPoint p = CGPointMake(kArea.origin.x - 40 + unit(random) * (kArea.size.width + 80),
                                          kArea.origin.y - 40 + unit(random) * (kArea.size.height + 80));
            const CGPoint move = CGPointMake((unit(random) - 0.5) * 600, (unit(random) - 0.5) * 600);
            switch (step % 5) {
            case 0:
            case 1: {
                const unsigned edges = g.edgesAtPoint(p);
                g.dragEdges(edges ? edges : CropEdgeRight | CropEdgeTop, g.box(), move);
                break;
            }
            case 2: g.pan(move); break;
            case 3: g.zoomBy(0.2 + unit(random) * 3, p); break;
            default: g = g.fitted(); break;
            }
            expectInvariants(g, c.ratio);
            if (HasFailure())
                return;
        }
    }
}

TEST(CropGeometry, FittingKeepsTheCropAndFillsTheArea)
{
    CropGeometry g(CGSizeMake(4000, 3000), kArea);
    g.dragEdges(CropEdgeRight, g.box(), CGPointMake(-179, 0));
    const CGRect crop = g.cropRect();
    expectRectNear(crop, CGRectMake(0, 0, 2000, 3000), 1e-6);

    const CropGeometry fit = g.fitted();
    expectRectNear(fit.cropRect(), crop, 1e-6);
    // 2000 x 3000 pixels in 358 x 687 points: the width fills.
    expectRectNear(fit.box(), CGRectMake(16, 63 + (687 - 537) / 2.0, 358, 537));

    // Each step on the way keeps the same crop under a box that moves evenly.
    for (CGFloat t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(t);
        const CropGeometry step = CropGeometry::interpolate(g, fit, t);
        expectRectNear(step.cropRect(), crop, 1e-6);
        expectInvariants(step, 0);
    }

    // A crop too small to fill the area at the deepest zoom stays that size, centred.
    CropGeometry tiny(CGSizeMake(4000, 3000), kArea);
    tiny.zoomBy(100, CGPointMake(195, 406));
    tiny.dragEdges(CropEdgeRight | CropEdgeBottom, tiny.box(), CGPointMake(-1000, -1000));
    const CropGeometry tinyFit = tiny.fitted();
    EXPECT_NEAR(tinyFit.zoom(), 358.0 / 4000 * CropGeometry::kMaximumZoomFactor, 1e-9);
    EXPECT_NEAR(CGRectGetMidX(tinyFit.box()), CGRectGetMidX(kArea), kEps);
}

TEST(CropGeometry, AQuarterTurnCarriesTheCropAndTheRatio)
{
    CropGeometry g(CGSizeMake(400, 300), kArea);
    g.setAspectRatio(4.0 / 3);
    g.dragEdges(CropEdgeRight, g.box(), CGPointMake(-179, 0)); // half the width, ratio kept
    const CGRect crop = g.cropRect();                          // (0, 75, 200, 150)
    expectRectNear(crop, CGRectMake(0, 75, 200, 150), 1e-6);

    g.rotateCounterclockwise();
    EXPECT_EQ(g.imageSize(), CGSizeMake(300, 400));
    // Turned counter-clockwise, the left edge of the picture becomes its bottom edge.
    expectRectNear(g.cropRect(), CGRectMake(75, 200, 150, 200), 1e-6);
    EXPECT_NEAR(g.aspectRatio(), 3.0 / 4, 1e-12);
    expectInvariants(g, 3.0 / 4);

    for (int i = 0; i < 3; ++i)
        g.rotateCounterclockwise();
    expectRectNear(g.cropRect(), crop, 1e-6);
}

TEST(CropGeometry, EdgesAreTakenNearTheBoxAndTheRestMovesThePicture)
{
    const CropGeometry g(CGSizeMake(4000, 3000), kArea); // box (16, 272.25) to (374, 540.75)
    struct Case {
        CGPoint point;
        unsigned edges;
    };
    const Case cases[] = {
        {{20, 280}, CropEdgeLeft | CropEdgeTop},      {{370, 538}, CropEdgeRight | CropEdgeBottom},
        {{380, 400}, CropEdgeRight},                   {{200, 260}, CropEdgeTop},
        {{200, 400}, CropEdgeNone},                    {{200, 200}, CropEdgeNone},
        {{5, 560}, CropEdgeLeft | CropEdgeBottom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.edgesAtPoint(c.point), c.edges) << c.point.x << "," << c.point.y;
}

TEST(CropGeometry, ThePixelRectangleRoundsEachEdgeAndKeepsASquareSquare)
{
    CropGeometry g(CGSizeMake(4000, 3000), kArea);
    g.dragEdges(CropEdgeLeft | CropEdgeTop, g.box(), CGPointMake(10.01, 20.02));
    const CGRect crop = g.cropRect();
    const CGRect pixels = g.pixelCropRect(false);
    EXPECT_EQ(pixels.origin.x, std::round(crop.origin.x));
    EXPECT_EQ(pixels.origin.y, std::round(crop.origin.y));
    EXPECT_EQ(CGRectGetMaxX(pixels), 4000);
    EXPECT_EQ(CGRectGetMaxY(pixels), 3000);

    g.setAspectRatio(1);
    const CGRect square = g.pixelCropRect(true);
    EXPECT_EQ(square.size.width, square.size.height);
    EXPECT_TRUE(contains(CGRectMake(0, 0, 4000, 3000), square));

    // A box narrower than one pixel still cuts one.
    CropGeometry thin(CGSizeMake(3, 2), kArea);
    thin.dragEdges(CropEdgeRight, thin.box(), CGPointMake(-1000, 0));
    EXPECT_GE(thin.pixelCropRect(false).size.width, 1);
}

} // namespace
