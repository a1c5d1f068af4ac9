/*
 * Puts a CropGeometry on screen and lets the user edit it. A canvas subview draws the picture from
 * the shared pyramid, and plain subviews dim the outside of the box, rim it, and show the thirds
 * grid and corner handles; updateViews lays them all out from the one geometry value. Pan and
 * pinch handlers derive a new geometry and pass it to setGeometry, which stores it and refreshes
 * the views. After a box drag, a display link animates to the fitted geometry by interpolating
 * between two stored states.
 */
#include <cstdio>
#include <cstdlib>
#include <cairo.h>
#include "kits/CropView.h"

#include "foundation/MediaClock.h"
#include "uikit/CALayer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kDimAlpha = 0.6;
constexpr CGFloat kHandleLength = 20;
constexpr CGFloat kHandleThickness = 3;
constexpr double kFitDuration = 0.3;
constexpr double kGridFadeDuration = 0.25;

// The picture's pixels upright, whatever its orientation flag says.
CGImageRef uprightPixels(const UIImagePtr& image)
{
    if (!image || !image->CGImage())
        return nullptr;
    // Any other orientation is redrawn into a new bitmap, since drawInRect applies the
    // orientation, so the pyramid holds pixels the right way up.
    if (image->imageOrientation() == UIImageOrientationUp)
        return image->CGImage();
    const CGSize size = image->size();
    UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
    image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    UIImagePtr upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return upright ? upright->CGImage() : nullptr;
}

UIViewPtr makePlainView(const UIColorPtr& colour)
{
    auto view = UIView::make(CGRectZero);
    view->setBackgroundColor(colour);
    view->setUserInteractionEnabled(false);
    return view;
}

// Cubic ease-out, fast at first and settling at the end: t = 0.5 gives 1 - 0.125 = 0.875.
double easeOut(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }

} // namespace

// Draws the picture at the geometry's frame, from the smallest copy that still has a pixel for
// every device pixel. It fills the crop view, so its backing store keeps its size while the
// picture moves and zooms.
class CropCanvasView : public UIView {
public:
    std::shared_ptr<CropImagePyramid> pyramid;

    void show(int quarterTurns, CGRect frame)
    {
        // Repaints only when the turn or the frame changed, so a box drag that leaves the picture
        // where it is costs no redraw.
        if (quarterTurns == m_turns && frame == m_frame)
            return;
        m_turns = quarterTurns;
        m_frame = frame;
        setNeedsDisplay();
    }

protected:
    void drawRect(CGRect) override
    {
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        if (!ctx || !pyramid || CGRectIsEmpty(m_frame))
            return;
        const CGAffineTransform ctm = CGContextGetCTM(ctx);
        // Device pixels per point, taken from the context's transform as the longer axis scale; a
        // 3x screen gives 3.
        const CGFloat scale = std::max(std::hypot(ctm.a, ctm.b), std::hypot(ctm.c, ctm.d));
        if (!(scale > 0))
            return;
        // On whole device pixels (a shift of under a pixel nobody sees), a downscale is written
        // straight into the store.
        auto snap = [scale](CGFloat v) { return std::round(v * scale) / scale; };
        const CGFloat x0 = snap(CGRectGetMinX(m_frame)), x1 = snap(CGRectGetMaxX(m_frame));
        const CGFloat y0 = snap(CGRectGetMinY(m_frame)), y1 = snap(CGRectGetMaxY(m_frame));
        if (!(x1 > x0) || !(y1 > y0))
            return;
        const CGRect frame = CGRectMake(x0, y0, x1 - x0, y1 - y0);
        // The copy is chosen in device pixels of the snapped frame: a 200-point-wide frame at
        // scale 3 wants at least 600 pixels across.
        CGImageRef level = pyramid->levelFor(m_turns, frame.size.width * scale, frame.size.height * scale);
        if (!level)
            return;
        // Area averaging where the copy has more pixels than the screen; past the picture's own
        // pixels, plain bilinear.
        const bool enlarged = CGFloat(level->width()) < frame.size.width * scale;
        CGContextSetInterpolationQuality(ctx, enlarged ? kCGInterpolationLow : kCGInterpolationHigh);
        if (getenv("DBG_PTR")) { cairo_surface_t* t = cairo_get_target(CGContextGetCairo(ctx)); fprintf(stderr, "PTR level %p..%p backing %p..%p\n", (void*)level->data(), (void*)(level->data() + level->bytesPerRow()*level->height()), (void*)cairo_image_surface_get_data(t), (void*)(cairo_image_surface_get_data(t) + cairo_image_surface_get_stride(t)*cairo_image_surface_get_height(t))); }
        UIImage::imageWithCGImage(level)->drawInRect(frame);
    }

private:
    int m_turns = 0;
    CGRect m_frame = CGRectZero;
};

// Dims the box's corners outside the circle inscribed in it and rims the circle.
class CropCircleOverlayView : public UIView {
protected:
    void drawRect(CGRect rect) override
    {
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        if (!ctx)
            return;
        // Dims the whole box, then clears the inscribed ellipse with the clear blend mode, so only
        // the corners stay dark.
        CGContextSetRGBFillColor(ctx, 0, 0, 0, kDimAlpha);
        CGContextFillRect(ctx, rect);
        CGContextSetBlendMode(ctx, kCGBlendModeClear);
        CGContextFillEllipseInRect(ctx, rect);
        CGContextSetBlendMode(ctx, kCGBlendModeNormal);
        CGContextSetRGBStrokeColor(ctx, 1, 1, 1, 0.9);
        CGContextSetLineWidth(ctx, 1);
        // Inset by half a point so the 1-point stroke lies inside the view and is not clipped.
        CGContextAddEllipseInRect(ctx, CGRectInset(rect, 0.5, 0.5));
        CGContextStrokePath(ctx);
    }
};

// Any style other than circular becomes the default one. The pyramid gets upright pixels, so
// m_quarterTurns is the only turn applied to them.
CropView::CropView(CropViewCroppingStyle style, const UIImagePtr& image)
    : m_style(style == CropViewCroppingStyleCircular ? CropViewCroppingStyleCircular : CropViewCroppingStyleDefault),
      m_pyramid(std::make_shared<CropImagePyramid>(uprightPixels(image)))
{
}

CropView::~CropView()
{
    // The link's block holds only a weak pointer; invalidating here stops it firing for a view
    // that is gone.
    if (m_link)
        m_link->invalidate();
}

void CropView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    // Transparent: the screen under it is black already, and every frame of a zoom repaints the
    // whole canvas, so one full-screen fill less is a fair part of a frame.
    setOpaque(false);
    setClipsToBounds(true);

    // Subviews go bottom to top: canvas, four dims, circle or border, grid, handles. The overlay
    // therefore always draws over the picture.
    m_canvas = UIView::make<CropCanvasView>(bounds());
    m_canvas->pyramid = m_pyramid;
    m_canvas->setOpaque(false);
    m_canvas->setUserInteractionEnabled(false);
    addSubview(m_canvas);

    const UIColorPtr dim = UIColor::colorWithWhite(0, kDimAlpha);
    for (auto& view : m_dimViews) {
        view = makePlainView(dim);
        addSubview(view);
    }
    // Exactly one of m_circle and m_border is set, by style; updateViews checks both.
    if (m_style == CropViewCroppingStyleCircular) {
        m_circle = UIView::make<CropCircleOverlayView>(CGRectZero);
        m_circle->setOpaque(false);
        m_circle->setUserInteractionEnabled(false);
        addSubview(m_circle);
    } else {
        m_border = makePlainView(nullptr);
        m_border->layer()->setBorderWidth(1);
        m_border->layer()->setBorderColor(UIColor::colorWithWhite(1, 0.9));
        addSubview(m_border);
    }
    m_grid = makePlainView(nullptr);
    m_grid->setAlpha(0);
    const UIColorPtr line = UIColor::colorWithWhite(1, 0.5);
    // updateViews treats subviews 0 and 1 as the vertical lines and 2 and 3 as the horizontal
    // ones.
    for (int i = 0; i < 4; ++i)
        m_grid->addSubview(makePlainView(line));
    addSubview(m_grid);
    for (auto& handle : m_handles) {
        handle = makePlainView(UIColor::whiteColor());
        addSubview(handle);
    }

    // shared_from_this needs the view already owned by a shared pointer, which the gesture wiring
    // relies on.
    auto self = std::static_pointer_cast<CropView>(shared_from_this());
    m_pan = UIGestureRecognizer::make<UIPanGestureRecognizer>(self, &CropView::handlePan);
    m_pan->setMaximumNumberOfTouches(1);
    m_pan->setDelegate(self);
    addGestureRecognizer(m_pan);
    m_pinch = UIGestureRecognizer::make<UIPinchGestureRecognizer>(self, &CropView::handlePinch);
    m_pinch->setDelegate(self);
    addGestureRecognizer(m_pinch);

}

void CropView::setContentInsets(UIEdgeInsets insets)
{
    if (insets == m_contentInsets)
        return;
    m_contentInsets = insets;
    setNeedsLayout();
}

CGRect CropView::imageCropFrame() const { return m_geometry.pixelCropRect(m_style == CropViewCroppingStyleCircular); }

void CropView::rotateImageNinetyDegrees()
{
    if (!m_pyramid->image())
        return;
    // A running animation is finished first, so the turn starts from its target and not from a
    // state in between.
    stopAnimation();
    CropGeometry turned = m_geometry;
    turned.rotateCounterclockwise();
    // Kept in step with the geometry's counter-clockwise turn: the canvas picks the pyramid copy
    // turned this many quarters.
    m_quarterTurns = (m_quarterTurns + 1) % 4;
    setGeometry(turned);
}

void CropView::setAspectRatio(CGFloat ratio)
{
    if (m_style == CropViewCroppingStyleCircular)
        return;
    stopAnimation();
    CropGeometry target = m_geometry;
    target.setAspectRatio(ratio);
    animateToGeometry(target);
}

bool CropView::isGridVisible() const { return m_grid->alpha() > 0; }

void CropView::layoutSubviews()
{
    UIView::layoutSubviews();
    m_canvas->setFrame(bounds());
    const CGRect area = UIEdgeInsetsInsetRect(bounds(), m_contentInsets);
    if (!m_pyramid->image() || !(area.size.width > 0) || !(area.size.height > 0))
        return;
    // A zero picture size means no geometry yet. The first layout with a picture and a non-empty
    // area creates one: the whole picture fitted and centred, square for the circular style.
    if (m_geometry.imageSize() == CGSizeZero) {
        const CGImageRef image = m_pyramid->image();
        CropGeometry initial(CGSizeMake(CGFloat(image->width()), CGFloat(image->height())), area);
        if (m_style == CropViewCroppingStyleCircular)
            initial.setAspectRatio(1);
        setGeometry(initial);
        return;
    }
    // A changed area, such as a new screen size, refits the same crop. A running animation is
    // finished first, so its target is what gets refitted.
    if (m_geometry.area() != area) {
        stopAnimation();
        CropGeometry moved = m_geometry;
        moved.setArea(area);
        setGeometry(moved);
    }
}

bool CropView::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr& a,
                                                                                   const UIGestureRecognizerPtr& b)
{
    // A zoom may join a finger that moves the picture, never one that moves the box.
    const bool panAndPinch = (a == m_pan && b == m_pinch) || (a == m_pinch && b == m_pan);
    // The mode is read when asked, so a pinch cannot join while the box is being dragged.
    return panAndPinch && m_panMode != PanMode::Edges;
}

void CropView::handlePan(const std::shared_ptr<UIPanGestureRecognizer>& pan)
{
    const UIViewPtr self = shared_from_this();
    const CGPoint translation = pan->translationInView(self);
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan: {
        interactionBegan();
        const CGPoint location = pan->locationInView(self);
        // The translation counts from the first touch, so the touch point is the location minus
        // it; edges are taken where the finger landed.
        const CGPoint start = CGPointMake(location.x - translation.x, location.y - translation.y);
        // A pan starting during a pinch takes no edge, and Picture mode moves nothing while
        // m_pinching holds, so the pinch keeps the picture.
        m_dragEdges = m_pinching ? CropEdgeNone : m_geometry.edgesAtPoint(start);
        m_dragStartBox = m_geometry.box();
        m_panMode = m_dragEdges != CropEdgeNone ? PanMode::Edges : PanMode::Picture;
        m_lastTranslation = CGPointZero;
        // Falls through so the movement that started the recogniser is applied at once.
        [[fallthrough]];
    }
    case UIGestureRecognizerStateChanged: {
        CropGeometry next = m_geometry;
        if (m_panMode == PanMode::Edges) {
            // Edges move from the starting box by the total translation, so clamping on one step
            // does not pile up; the picture pans by the step's change instead.
            next.dragEdges(m_dragEdges, m_dragStartBox, translation);
            m_boxMoved = m_boxMoved || next.box() != m_geometry.box();
        } else if (m_panMode == PanMode::Picture && !m_pinching) {
            next.pan(CGPointMake(translation.x - m_lastTranslation.x, translation.y - m_lastTranslation.y));
        }
        m_lastTranslation = translation;
        setGeometry(next);
        break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        m_panMode = PanMode::None;
        m_dragEdges = CropEdgeNone;
        interactionEnded();
        break;
    default:
        break;
    }
}

void CropView::handlePinch(const std::shared_ptr<UIPinchGestureRecognizer>& pinch)
{
    const UIViewPtr self = shared_from_this();
    const CGPoint centre = pinch->locationInView(self);
    switch (pinch->state()) {
    case UIGestureRecognizerStateBegan:
        interactionBegan();
        m_pinching = true;
        m_lastScale = 1;
        m_lastPinchCentre = centre;
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        if (!m_pinching)
            break;
        // The picture point under the fingers stays under them as they move and spread.
        CropGeometry next = m_geometry;
        next.pan(CGPointMake(centre.x - m_lastPinchCentre.x, centre.y - m_lastPinchCentre.y));
        // pinch->scale() is cumulative, so the step's factor is its ratio to the last one: 1.2 to
        // 1.5 zooms by 1.25.
        next.zoomBy(pinch->scale() / m_lastScale, centre);
        m_lastScale = pinch->scale();
        m_lastPinchCentre = centre;
        setGeometry(next);
        break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        m_pinching = false;
        interactionEnded();
        break;
    default:
        break;
    }
}

void CropView::interactionBegan()
{
    // The link is dropped directly rather than through stopAnimation, which would jump to the
    // target; the geometry stays where it was last shown.
    if (isAnimating()) {
        // Take the box where it is on its way.
        CropGeometry now = m_geometry;
        m_link->invalidate();
        m_link.reset();
        m_geometry = now;
    }
    m_grid->setAlpha(1);
}

void CropView::interactionEnded()
{
    if (m_panMode != PanMode::None || m_pinching)
        return; // another finger still works
    UIView::animateWithDuration(kGridFadeDuration, [grid = m_grid] { grid->setAlpha(0); });
    if (m_boxMoved) {
        m_boxMoved = false;
        // After a box drag the box is grown back to the largest the area allows, animated.
        animateToGeometry(m_geometry.fitted());
    }
}

void CropView::setGeometry(const CropGeometry& geometry)
{
    m_geometry = geometry;
    updateViews();
}

void CropView::animateToGeometry(const CropGeometry& target)
{
    stopAnimation();
    if (target == m_geometry)
        return;
    m_animationFrom = m_geometry;
    m_animationTo = target;
    m_animationStart = MediaClock::now();
    std::weak_ptr<UIView> weakSelf = shared_from_this();
    m_link = DisplayLink::displayLinkWithBlock([weakSelf](const DisplayLinkPtr& link) {
        auto self = std::static_pointer_cast<CropView>(weakSelf.lock());
        if (!self) {
            link->invalidate();
            return;
        }
        // Progress comes from elapsed time, not counted frames, so dropped frames do not stretch
        // the 0.3-second animation.
        const double t = (MediaClock::now() - self->m_animationStart) / kFitDuration;
        if (t >= 1) {
            // The last step lands exactly on the target through stopAnimation, not on an
            // interpolated value near it.
            self->stopAnimation();
            return;
        }
        self->setGeometry(CropGeometry::interpolate(self->m_animationFrom, self->m_animationTo, easeOut(t)));
    });
}

void CropView::stopAnimation()
{
    if (!m_link)
        return;
    m_link->invalidate();
    m_link.reset();
    // Stopping early jumps to the target, so callers see the state the animation was heading for.
    setGeometry(m_animationTo);
}

void CropView::updateViews()
{
    const CGRect b = bounds();
    m_canvas->show(m_quarterTurns, m_geometry.imageFrame());
    if (CGRectIsEmpty(m_geometry.box())) {
        for (const auto& view : m_dimViews)
            view->setFrame(b);
        return;
    }
    // The overlay's edges on whole device pixels, so that neighbouring dimmed parts meet without
    // a seam.
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    auto snap = [scale](CGFloat v) { return std::round(v * scale) / scale; };
    const CGFloat minX = snap(CGRectGetMinX(m_geometry.box())), maxX = snap(CGRectGetMaxX(m_geometry.box()));
    const CGFloat minY = snap(CGRectGetMinY(m_geometry.box())), maxY = snap(CGRectGetMaxY(m_geometry.box()));
    const CGRect box = CGRectMake(minX, minY, maxX - minX, maxY - minY);
    // Above, below, left and right of the box.
    m_dimViews[0]->setFrame(CGRectMake(b.origin.x, b.origin.y, b.size.width, std::max<CGFloat>(0, minY - b.origin.y)));
    m_dimViews[1]->setFrame(CGRectMake(b.origin.x, maxY, b.size.width, std::max<CGFloat>(0, CGRectGetMaxY(b) - maxY)));
    m_dimViews[2]->setFrame(CGRectMake(b.origin.x, minY, std::max<CGFloat>(0, minX - b.origin.x), box.size.height));
    m_dimViews[3]->setFrame(CGRectMake(maxX, minY, std::max<CGFloat>(0, CGRectGetMaxX(b) - maxX), box.size.height));
    if (m_circle)
        m_circle->setFrame(box);
    if (m_border)
        m_border->setFrame(CGRectInset(box, -1, -1));

    m_grid->setFrame(box);
    const auto lines = m_grid->subviews();
    for (int i = 0; i < 2; ++i) {
        // Thirds of the box, snapped: a 300-point box puts lines at 100 and 200.
        const CGFloat x = snap(box.size.width * (i + 1) / 3), y = snap(box.size.height * (i + 1) / 3);
        lines[size_t(i)]->setFrame(CGRectMake(x, 0, 1, box.size.height));
        lines[size_t(i) + 2]->setFrame(CGRectMake(0, y, box.size.width, 1));
    }

    // An L at each corner, just outside the box.
    const CGFloat l = kHandleLength, t = kHandleThickness;
    // Each corner gets a horizontal and a vertical bar, each l + t long, sharing the t-by-t square
    // at the outer corner.
    m_handles[0]->setFrame(CGRectMake(minX - t, minY - t, l + t, t));
    m_handles[1]->setFrame(CGRectMake(minX - t, minY - t, t, l + t));
    m_handles[2]->setFrame(CGRectMake(maxX - l, minY - t, l + t, t));
    m_handles[3]->setFrame(CGRectMake(maxX, minY - t, t, l + t));
    m_handles[4]->setFrame(CGRectMake(minX - t, maxY, l + t, t));
    m_handles[5]->setFrame(CGRectMake(minX - t, maxY - l, t, l + t));
    m_handles[6]->setFrame(CGRectMake(maxX - l, maxY, l + t, t));
    m_handles[7]->setFrame(CGRectMake(maxX, maxY - l, t, l + t));
}
