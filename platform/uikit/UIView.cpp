/*
 * Keeps each view's geometry as a centre, bounds and transform, with the frame derived from them
 * through toSuperview. Tree edits keep the parent's subviews list and the child's weak superview
 * in step, and each edit asks the window for a frame. Setters that can animate call
 * UIViewAnimation::willChange before they store the new value. There are three levels of
 * invalidation: changed only requests a frame, lookChanged also forces a repaint, and
 * contentChanged also forces drawRect to run again into the backing store. drawTree paints on
 * screen from presentation values, using each view's cached backing store. hasCustomContent runs
 * drawRect once to skip views that draw nothing of their own.
 */
#include "uikit/UIView.h"

#include "foundation/NSLog.h"
#include "uikit/CALayer.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIScreen.h"
#include "uikit/UIViewAnimation.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The view whose drawRect is being probed for content of its own, and whether it reached the base.
thread_local const UIView* t_probedView = nullptr;
// These are thread-local and are saved and restored around each probe, so a probe started inside
// another drawRect does not disturb the outer one.
thread_local bool t_probeReachedBase = false;

// Largest backing store: beyond it the content is drawn at a lower resolution.
constexpr double kMaxBackingPixels = 4096.0 * 4096.0;
// The backing store is capped at 4096 x 4096 pixels in area and 16384 pixels on either side.
constexpr double kMaxBackingSide = 16384.0;

bool isFinite(CGFloat v) { return std::isfinite(v); }
bool isFinite(CGPoint p) { return isFinite(p.x) && isFinite(p.y); }
bool isFinite(CGRect r) { return isFinite(r.origin) && isFinite(r.size.width) && isFinite(r.size.height); }
bool isFinite(const CGAffineTransform& t)
{
    return isFinite(t.a) && isFinite(t.b) && isFinite(t.c) && isFinite(t.d) && isFinite(t.tx) && isFinite(t.ty);
}

bool isInvertible(const CGAffineTransform& t)
{
    const double det = t.a * t.d - t.b * t.c;
    // A near-zero determinant counts as not invertible, so a flattened view is never inverted.
    return isFinite(t) && std::fabs(det) > 1e-12;
}

void setMatrix(cairo_t* cr, const CGAffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_set_matrix(cr, &m);
}

CGFloat clampedRadius(CGFloat radius, CGRect r)
{
    // Keeps the radius between 0 and half the shorter side.
    return std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
}

void addRoundedRect(cairo_t* cr, CGRect r, CGFloat radius)
{
    radius = clampedRadius(radius, r);
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool touchesRegion(const cairo_region_t* region, CGRect box)
{
    if (!region)
        return true;
    // The box is truncated to whole pixels before the test. A null region means the whole screen,
    // so everything counts as touched.
    const cairo_rectangle_int_t r{int(box.origin.x), int(box.origin.y), int(box.size.width), int(box.size.height)};
    return cairo_region_contains_rectangle(region, &r) != CAIRO_REGION_OVERLAP_OUT;
}

// Spreads `delta` over the flexible parts of one axis in proportion to their present lengths.
void autoresizeAxis(CGFloat& pos, CGFloat& len, CGFloat oldTotal, CGFloat newTotal, bool flexLow, bool flexLen,
                    bool flexHigh)
{
    // The delta is shared among the flexible parts in proportion to their lengths. For a total
    // going from 100 to 140 with pos 10 and len 50 (so high is 40), and flexible width and right
    // margin, the sum is 90 and len grows by 40*50/90 ≈ 22.2. The right margin's share is only
    // implied by the new total.
    const CGFloat delta = newTotal - oldTotal;
    const int count = int(flexLow) + int(flexLen) + int(flexHigh);
    if (count == 0 || delta == 0)
        return;
    const CGFloat low = std::max<CGFloat>(pos, 0);
    const CGFloat mid = std::max<CGFloat>(len, 0);
    const CGFloat high = std::max<CGFloat>(oldTotal - pos - len, 0);
    const CGFloat sum = (flexLow ? low : 0) + (flexLen ? mid : 0) + (flexHigh ? high : 0);
    auto share = [&](bool flex, CGFloat part) -> CGFloat {
        if (!flex)
            return 0;
        // If all the flexible parts have zero length, the delta is split evenly among them.
        return sum > 0 ? delta * part / sum : delta / count;
    };
    pos += share(flexLow, low);
    // The length never goes below zero.
    len = std::max<CGFloat>(0, len + share(flexLen, mid));
}

} // namespace

UIView::UIView() : m_layer(std::make_shared<CALayer>(this)) {}

UIView::~UIView()
{
    // The layer keeps a raw pointer back to this view and can outlive it through its shared_ptr,
    // so the pointer is cleared here.
    m_layer->m_view = nullptr;
    UIViewAnimation::forget(*this);
}

void UIView::initWithFrame(CGRect frame)
{
    if (!isFinite(frame)) {
        NSLog("UIView: ignoring a frame that is not finite");
        return;
    }
    // Standardising turns negative sizes positive. Only the size is stored in the bounds; the
    // bounds origin is left as it is.
    frame = CGRectStandardize(frame);
    m_center = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    m_bounds.size = frame.size;
    m_render.contentDirty = true;
    changed();
}

// --- Geometry ---

CGAffineTransform UIView::toSuperview(bool presentation) const
{
    const CGRect b = presentation ? presentationBounds() : m_bounds;
    const CGPoint c = presentation ? presentationCenter() : m_center;
    const CGAffineTransform t = presentation ? presentationTransform() : m_transform;
    // The anchor is the centre of the bounds, which is placed at center plus the translation. For
    // bounds 0,0,100,50 with center 200,100 and identity, the result is a translation by 150,75,
    // so the bounds origin lands at 150,75.
    const CGFloat ax = b.origin.x + b.size.width / 2, ay = b.origin.y + b.size.height / 2;
    return CGAffineTransformMake(t.a, t.b, t.c, t.d, c.x + t.tx - (t.a * ax + t.c * ay),
                                 c.y + t.ty - (t.b * ax + t.d * ay));
}

CGAffineTransform UIView::toRoot() const
{
    CGAffineTransform m = CGAffineTransformIdentity;
    const UIView* v = this;
    // hold keeps each ancestor alive while the loop walks it through a raw pointer.
    std::shared_ptr<UIView> hold;
    while (auto parent = v->m_superview.lock()) {
        // Concatenating each step after the product so far applies the innermost view's transform
        // first.
        m = CGAffineTransformConcat(m, v->toSuperview(false));
        hold = parent;
        v = parent.get();
    }
    return m;
}

CGRect UIView::frame() const
{
    // The frame is the bounding box of the transformed bounds, so under rotation it is larger than
    // the bounds.
    return CGRectApplyAffineTransform(m_bounds, toSuperview(false));
}

void UIView::setFrame(CGRect frame)
{
    if (!isFinite(frame)) {
        NSLog("UIView: ignoring a frame that is not finite");
        return;
    }
    frame = CGRectStandardize(frame);
    const CGAffineTransform& t = m_transform;
    CGSize size = frame.size;
    if (!CGAffineTransformIsIdentity(t)) {
        // The box of a w x h rectangle under t is (|a|w + |c|h) x (|b|w + |d|h); solve for w, h.
        const double a = std::fabs(t.a), b = std::fabs(t.b), c = std::fabs(t.c), d = std::fabs(t.d);
        // For a 90° rotation (a=d=0, b=c=1), det is -1 and a 50 x 100 frame gives w=100, h=50. At
        // 45° det is 0, so the bounds size is kept.
        const double det = a * d - c * b;
        size = m_bounds.size;
        if (std::fabs(det) > 1e-12) {
            const double w = (frame.size.width * d - frame.size.height * c) / det;
            const double h = (frame.size.height * a - frame.size.width * b) / det;
            // A negative solution cannot be met by any size, so the old size is kept.
            if (w >= 0 && h >= 0)
                size = CGSizeMake(w, h);
        }
    }
    // Because toSuperview places the bounds centre at center plus the translation, the translation
    // is subtracted here.
    const CGPoint center = CGPointMake(CGRectGetMidX(frame) - t.tx, CGRectGetMidY(frame) - t.ty);
    if (!(center == m_center)) {
        UIViewAnimation::willChange(*this, UIViewAnimation::Center);
        m_center = center;
        changed();
    }
    if (!(size == m_bounds.size)) {
        UIViewAnimation::willChange(*this, UIViewAnimation::Bounds);
        const CGSize old = m_bounds.size;
        m_bounds.size = size;
        // Subviews are resized against the old size before layout is marked, so the autoresizing
        // margins are measured from the old box.
        resizeSubviews(old);
        setNeedsLayout();
        contentChanged();
    }
}

void UIView::setBounds(CGRect bounds)
{
    if (!isFinite(bounds)) {
        NSLog("UIView: ignoring bounds that are not finite");
        return;
    }
    bounds.size.width = std::max<CGFloat>(0, bounds.size.width);
    bounds.size.height = std::max<CGFloat>(0, bounds.size.height);
    // The comparison is made after clamping, so a negative size that clamps to the current bounds
    // is a no-op.
    if (bounds == m_bounds)
        return;
    UIViewAnimation::willChange(*this, UIViewAnimation::Bounds);
    const CGSize old = m_bounds.size;
    m_bounds = bounds;
    // When only the origin changes, the content shifts under the subviews; no resize and no new
    // drawRect are needed.
    if (old == bounds.size) {
        changed();
        return;
    }
    resizeSubviews(old);
    setNeedsLayout();
    contentChanged();
}

void UIView::setCenter(CGPoint center)
{
    if (!isFinite(center)) {
        NSLog("UIView: ignoring a centre that is not finite");
        return;
    }
    if (center == m_center)
        return;
    UIViewAnimation::willChange(*this, UIViewAnimation::Center);
    m_center = center;
    changed();
}

void UIView::setTransform(const CGAffineTransform& transform)
{
    if (!isFinite(transform)) {
        NSLog("UIView: ignoring a transform that is not finite");
        return;
    }
    if (transform == m_transform)
        return;
    UIViewAnimation::willChange(*this, UIViewAnimation::Transform);
    m_transform = transform;
    changed();
}

void UIView::resizeSubviews(CGSize oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    const CGSize newSize = m_bounds.size;
    for (const auto& sub : subviews()) {
        const unsigned mask = sub->m_autoresizingMask;
        if (mask == UIViewAutoresizingNone)
            continue;
        // On the untransformed box, as the centre and bounds say: a view moved or turned by a
        // transform (an intro's offset, say) keeps that transform on top of its new place.
        const CGSize size = sub->m_bounds.size;
        const CGPoint center = sub->center();
        CGRect f = CGRectMake(center.x - size.width / 2, center.y - size.height / 2, size.width, size.height);
        autoresizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width,
                       mask & UIViewAutoresizingFlexibleLeftMargin, mask & UIViewAutoresizingFlexibleWidth,
                       mask & UIViewAutoresizingFlexibleRightMargin);
        autoresizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height,
                       mask & UIViewAutoresizingFlexibleTopMargin, mask & UIViewAutoresizingFlexibleHeight,
                       mask & UIViewAutoresizingFlexibleBottomMargin);
        CGRect bounds = sub->m_bounds;
        bounds.size = f.size;
        // Each setter runs its own animation hook and its own change check.
        sub->setBounds(bounds);
        sub->setCenter(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
    }
}

CGPoint UIView::convertPointToView(CGPoint point, const UIViewPtr& toView) const
{
    CGAffineTransform from = toRoot();
    if (!toView)
        return CGPointApplyAffineTransform(point, from);
    CGAffineTransform to = toView->toRoot();
    // Different trees: go on into the space the roots are placed in.
    const UIView* rootA = this;
    while (auto s = rootA->m_superview.lock())
        rootA = s.get();
    const UIView* rootB = toView.get();
    while (auto s = rootB->m_superview.lock())
        rootB = s.get();
    // Views in different trees meet in the space their roots are placed in, found through each
    // root's own toSuperview.
    if (rootA != rootB) {
        from = CGAffineTransformConcat(from, rootA->toSuperview(false));
        to = CGAffineTransformConcat(to, rootB->toSuperview(false));
    }
    const CGPoint common = CGPointApplyAffineTransform(point, from);
    if (!isInvertible(to))
        return point;
    return CGPointApplyAffineTransform(common, CGAffineTransformInvert(to));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIViewPtr& fromView) const
{
    auto self = std::const_pointer_cast<UIView>(weak_from_this().lock());
    // Converting from another view reuses that view's convertPointToView. A null fromView means
    // the root space, so toRoot is inverted.
    if (fromView)
        return fromView->convertPointToView(point, self);
    const CGAffineTransform to = toRoot();
    if (!isInvertible(to))
        return point;
    return CGPointApplyAffineTransform(point, CGAffineTransformInvert(to));
}

// --- Events ---

UIViewPtr UIView::hitTest(CGPoint point, const UIEventPtr& event)
{
    // Hidden views, views with interaction off, views with alpha below 0.01, and points outside
    // the bounds all return no hit.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point, event))
        return nullptr;
    // A copy: a subclass's hitTest may change the tree.
    const std::vector<UIViewPtr> subviews = m_subviews;
    // Subviews are walked from last to first, which is front to back, and the point is mapped into
    // each subview's bounds space.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const CGAffineTransform toSub = (*it)->toSuperview(false);
        if (!isInvertible(toSub))
            continue; // flattened: covers no area
        const CGPoint p = CGPointApplyAffineTransform(point, CGAffineTransformInvert(toSub));
        if (UIViewPtr hit = (*it)->hitTest(p, event))
            return hit;
    }
    // If no subview claims the point, the view itself is the hit.
    return weak_from_this().lock();
}

bool UIView::pointInside(CGPoint point, const UIEventPtr&) const
{
    // Half-open, as CGRectContainsPoint is, so neighbouring views never both claim a point.
    return CGRectContainsPoint(m_bounds, point);
}

std::shared_ptr<UIResponder> UIView::nextResponder() const
{
    // The view controller comes before the superview in the responder chain.
    if (auto controller = m_viewController.lock())
        return controller;
    return m_superview.lock();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    auto self = weak_from_this().lock();
    // The recogniser stores a pointer to the view, so the view must be owned by a shared_ptr.
    if (!self) {
        NSLog("UIView: a gesture recogniser can only be added to a view held by a shared_ptr");
        return;
    }
    if (auto previous = recognizer->view()) {
        // Adding a recogniser to the view it is already on does nothing; adding it to another view
        // moves it there.
        if (previous == self)
            return;
        previous->removeGestureRecognizer(recognizer);
    }
    m_gestureRecognizers.push_back(recognizer);
    recognizer->m_view = self;
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (it == m_gestureRecognizers.end())
        return;
    // A local copy keeps the recogniser alive after the erase, which may drop the vector's last
    // reference.
    auto keep = *it;
    m_gestureRecognizers.erase(it);
    keep->m_view.reset();
}

bool UIView::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer>&)
{
    return true;
}

bool UIView::allowsAncestorGestureRecognizer(const UIGestureRecognizer&) const
{
    return true;
}

// --- Look ---

void UIView::setAlpha(CGFloat alpha)
{
    if (std::isnan(alpha)) {
        NSLog("UIView: ignoring an alpha that is not a number");
        return;
    }
    // NaN is rejected above because it would pass through clamp unchanged. Other values are held
    // to 0...1.
    alpha = std::clamp<CGFloat>(alpha, 0, 1);
    if (alpha == m_alpha)
        return;
    UIViewAnimation::willChange(*this, UIViewAnimation::Alpha);
    m_alpha = alpha;
    changed();
}

void UIView::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    // Hidden is not animated, so there is no willChange call here.
    m_hidden = hidden;
    changed();
}

void UIView::setOpaque(bool opaque)
{
    // Only the flag is stored; nothing is redrawn.
    m_opaque = opaque;
}

void UIView::setBackgroundColor(const UIColorPtr& color)
{
    // Equal pointers or equal colours are a no-op. The background is painted outside the backing
    // store, so lookChanged is enough.
    if (color == m_backgroundColor || (color && m_backgroundColor && color->isEqual(*m_backgroundColor)))
        return;
    UIViewAnimation::willChange(*this, UIViewAnimation::BackgroundColor);
    m_backgroundColor = color;
    lookChanged();
}

bool UIView::clipsToBounds() const
{
    return m_layer->masksToBounds();
}

void UIView::setClipsToBounds(bool clips)
{
    m_layer->setMasksToBounds(clips);
}

// --- Tree ---

std::shared_ptr<UIWindow> UIView::window() const
{
    std::shared_ptr<UIView> root = std::const_pointer_cast<UIView>(weak_from_this().lock());
    if (!root)
        return nullptr;
    // The walk goes to the root, and there is a window only if the root is a UIWindow.
    while (auto parent = root->m_superview.lock())
        root = parent;
    return std::dynamic_pointer_cast<UIWindow>(root);
}

bool UIView::isDescendantOfView(const UIViewPtr& view) const
{
    if (!view)
        return false;
    const UIView* v = this;
    std::shared_ptr<UIView> hold;
    while (v) {
        if (v == view.get())
            return true;
        hold = v->m_superview.lock();
        v = hold.get();
    }
    return false;
}

void UIView::addSubview(const UIViewPtr& view)
{
    insertSubviewAt(view, m_subviews.size());
}

void UIView::insertSubview(const UIViewPtr& view, NSInteger atIndex)
{
    // A negative index becomes 0; an index past the end is clamped in insertSubviewAt.
    insertSubviewAt(view, size_t(std::max<NSInteger>(0, atIndex)));
}

void UIView::insertSubviewBelowSubview(const UIViewPtr& view, const UIViewPtr& siblingSubview)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), siblingSubview);
    // If the sibling is not a subview, the view is appended instead.
    if (it == m_subviews.end()) {
        addSubview(view);
        return;
    }
    insertSubviewAt(view, size_t(it - m_subviews.begin()));
}

void UIView::insertSubviewAboveSubview(const UIViewPtr& view, const UIViewPtr& siblingSubview)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), siblingSubview);
    if (it == m_subviews.end()) {
        addSubview(view);
        return;
    }
    insertSubviewAt(view, size_t(it - m_subviews.begin()) + 1);
}

void UIView::insertSubviewAt(const UIViewPtr& view, size_t index)
{
    if (!view) {
        NSLog("UIView: cannot add a null subview");
        return;
    }
    auto self = weak_from_this().lock();
    if (!self) {
        NSLog("UIView: a view not held by a shared pointer cannot take subviews");
        return;
    }
    // This check also catches view == this, since the walk starts at this view.
    if (isDescendantOfView(view)) {
        NSLog("UIView: cannot add a view to itself or to one of its descendants");
        return;
    }
    if (view->m_superview.lock() == self) {
        // Moving within this view: find the index the view will have once taken out.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        const size_t from = size_t(it - m_subviews.begin());
        // For [A,B,C] with A moved to index 2: from is 0, so index becomes 1, the erase leaves
        // [B,C], and the result is [B,A,C], which puts A before the element that was at index 2.
        if (index > from)
            --index;
        m_subviews.erase(it);
        index = std::min(index, m_subviews.size());
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(index), view);
        changed();
        return;
    }
    UIViewPtr keep = view; // the old superview may hold the only other reference
    view->detachFromSuperview();
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(index), view);
    view->m_superview = self;
    setNeedsLayout();
    // changed() on the child requests a frame from the window it now belongs to.
    view->changed();
}

void UIView::bringSubviewToFront(const UIViewPtr& view)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end() || it + 1 == m_subviews.end())
        return;
    // The view moves to the end of the list, which is drawn last and hit-tested first.
    std::rotate(it, it + 1, m_subviews.end());
    changed();
}

void UIView::sendSubviewToBack(const UIViewPtr& view)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end() || it == m_subviews.begin())
        return;
    std::rotate(m_subviews.begin(), it, it + 1);
    changed();
}

void UIView::removeFromSuperview()
{
    detachFromSuperview();
}

void UIView::detachFromSuperview()
{
    auto parent = m_superview.lock();
    if (!parent)
        return;
    // This must run before the view is unlinked, because window() is found through the superview
    // chain.
    if (auto w = window())
        forgetPaintedArea(w->renderer());
    auto self = weak_from_this().lock(); // keeps this view alive until the end of the call
    auto& subs = parent->m_subviews;
    // Entries are matched by raw pointer, so the view needs no shared_ptr of its own here.
    subs.erase(std::remove_if(subs.begin(), subs.end(), [this](const UIViewPtr& v) { return v.get() == this; }),
               subs.end());
    m_superview.reset();
    parent->setNeedsLayout();
}

// The pixels this subtree had on screen must be painted again without it.
void UIView::forgetPaintedArea(ScreenRenderer& renderer)
{
    // Marks the subtree's last painted screen box as invalid and clears the painted flag, so the
    // next frame paints that area again without this subtree.
    if (m_render.painted) {
        renderer.invalidateDeviceRect(m_render.box);
        m_render.painted = false;
    }
    m_render.needsRepaint = true;
    for (const auto& sub : m_subviews)
        sub->forgetPaintedArea(renderer);
}

UIViewPtr UIView::viewWithTag(NSInteger tag) const
{
    // Searches depth-first, parent before children, excluding this view. viewWithTagIncludingSelf
    // tests the view itself first.
    for (const auto& sub : m_subviews) {
        if (auto found = sub->viewWithTagIncludingSelf(tag))
            return found;
    }
    return nullptr;
}

UIViewPtr UIView::viewWithTagIncludingSelf(NSInteger tag)
{
    if (m_tag == tag)
        return weak_from_this().lock();
    return viewWithTag(tag);
}

// --- Layout ---

void UIView::setNeedsLayout()
{
    m_needsLayout = true;
    changed();
}

void UIView::layoutIfNeeded()
{
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a setNeedsLayout made during layout marks
        // the view again for the next pass.
        m_needsLayout = false;
        auto controller = m_viewController.lock();
        if (controller)
            controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller)
            controller->viewDidLayoutSubviews();
    }
    // Subviews are visited whether or not this view needed layout.
    for (const auto& sub : subviews())
        sub->layoutIfNeeded();
}

void UIView::layoutSubviews() {}

CGSize UIView::sizeThatFits(CGSize) const
{
    return m_bounds.size;
}

void UIView::sizeToFit()
{
    const CGSize size = sizeThatFits(m_bounds.size);
    const CGRect f = frame();
    // sizeToFit keeps the frame's origin and replaces only its size.
    setFrame(CGRectMake(f.origin.x, f.origin.y, size.width, size.height));
}

CGSize UIView::intrinsicContentSize() const
{
    return CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric);
}

// --- Display ---

void UIView::setNeedsDisplay()
{
    contentChanged();
}

void UIView::drawRect(CGRect)
{
    // A drawRect that reaches this base implementation is recorded by the probe as drawing
    // nothing.
    if (t_probedView == this)
        t_probeReachedBase = true;
}

// Infinity means the content sets no cap; updateBackingStore then uses the screen scale as the
// limit.
CGFloat UIView::contentPixelsPerPoint() const { return std::numeric_limits<CGFloat>::infinity(); }

void UIView::changed()
{
    if (auto w = window())
        w->requestFrame();
}

void UIView::lookChanged()
{
    // A repaint from the existing backing store is forced without running drawRect again.
    m_render.needsRepaint = true;
    changed();
}

void UIView::contentChanged()
{
    // A view found to draw nothing is asked again: its drawRect may depend on its state.
    if (m_render.customContent == 0)
        m_render.customContent = -1;
    m_render.contentDirty = true;
    m_render.needsRepaint = true;
    changed();
}

bool UIView::hasCustomContent()
{
    if (m_render.customContent < 0) {
        // Run drawRect once into a scratch pixel: if it reaches the base class, nothing is drawn.
        CGContextRef scratch = CGContextCreateImageContext(CGSizeMake(1, 1), 1, false);
        // If there is no scratch context, the state stays unknown and the probe is tried again
        // next time.
        if (!scratch)
            return false;
        const UIView* savedView = t_probedView;
        const bool savedReached = t_probeReachedBase;
        t_probedView = this;
        t_probeReachedBase = false;
        UIGraphicsPushContext(scratch);
        drawRect(m_bounds);
        UIGraphicsPopContext();
        // The result is 1 only if drawRect returned without reaching the base implementation.
        m_render.customContent = t_probeReachedBase ? 0 : 1;
        t_probedView = savedView;
        t_probeReachedBase = savedReached;
    }
    return m_render.customContent == 1;
}

bool UIView::updateBackingStore(CGFloat scale)
{
    RenderState& rs = m_render;
    const CGSize size = m_bounds.size;
    if (!(size.width > 0 && size.height > 0) || !(scale > 0)) {
        rs.backing.reset();
        return false;
    }
    // Magnified past the screen, more pixels than the drawing holds add nothing but cost.
    scale = std::min(scale, std::max(UIScreen::mainScreen()->scale(), contentPixelsPerPoint()));
    // Bounds of 1000 x 1000 at scale 8 are held to sqrt(16.78) ≈ 4.1 by the area cap; the side cap
    // would allow 16.4.
    scale = std::min({scale, std::sqrt(kMaxBackingPixels / (size.width * size.height)), kMaxBackingSide / size.width,
                      kMaxBackingSide / size.height});
    // The scales are compared with a relative tolerance so tiny floating-point drift does not
    // force a new store.
    const bool sameShape = rs.backing && rs.backingSize == size && std::fabs(rs.backingScale - scale) <= 1e-9 * scale;
    if (sameShape && !rs.contentDirty)
        return true;
    if (!sameShape) {
        rs.backing = CGContextCreateImageContext(size, scale, false);
        rs.backingSize = size;
        rs.backingScale = scale;
        if (!rs.backing)
            return false;
    } else {
        // Through Core Graphics, so the store counts as blank again: a picture that drawRect then
        // draws over whole pixels is written straight in.
        CGContextClearRect(rs.backing, CGRectMake(-1, -1, size.width + 2, size.height + 2));
    }
    rs.contentDirty = false;
    UIGraphicsPushContext(rs.backing);
    CGContextSaveGState(rs.backing);
    // The translation puts the bounds origin at the backing store's top-left corner.
    CGContextTranslateCTM(rs.backing, -m_bounds.origin.x, -m_bounds.origin.y);
    drawRect(m_bounds);
    CGContextRestoreGState(rs.backing);
    UIGraphicsPopContext();
    return true;
}

void UIView::drawOwnLayer(cairo_t* cr, const CGAffineTransform& ctm, const DrawPass& pass, bool border)
{
    // The screen pass uses presentation values; other passes use the model values.
    const CGRect bounds = pass.screen ? presentationBounds() : m_bounds;
    const CGFloat radius = clampedRadius(m_layer->cornerRadius(), bounds);
    setMatrix(cr, ctm);
    if (border) {
        const CGFloat width = std::min(m_layer->borderWidth(), std::min(bounds.size.width, bounds.size.height) / 2);
        const CGColorRef& color = m_layer->borderColor();
        // A zero width or a fully transparent colour draws nothing. A null colour draws black.
        if (!(width > 0) || (color && !(color->alpha > 0)))
            return;
        cairo_new_path(cr);
        addRoundedRect(cr, bounds, radius);
        addRoundedRect(cr, CGRectInset(bounds, width, width), std::max<CGFloat>(0, radius - width));
        // Filling the outer and inner rounded rectangles under the even-odd rule paints only the
        // ring between them. The winding rule is restored afterwards.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        if (color)
            cairo_set_source_rgba(cr, color->red, color->green, color->blue, color->alpha);
        else
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        return;
    }

    const UIColorPtr bg = pass.screen ? presentationBackgroundColor() : m_backgroundColor;
    if (bg && bg->alpha() > 0) {
        cairo_new_path(cr);
        addRoundedRect(cr, bounds, radius);
        cairo_set_source_rgba(cr, bg->red(), bg->green(), bg->blue(), bg->alpha());
        cairo_fill(cr);
    }
    // The background is painted first, beneath the content. Views that draw nothing stop here.
    if (!(bounds.size.width > 0 && bounds.size.height > 0) || !hasCustomContent())
        return;

    cairo_save(cr);
    cairo_new_path(cr);
    // Content is always clipped to the bounds, but the corners are rounded only when the layer
    // masks to bounds.
    addRoundedRect(cr, bounds, m_layer->masksToBounds() ? radius : 0);
    cairo_clip(cr);
    if (pass.screen) {
        // The pixels per point are the longer column length of the matrix, so a rotated matrix
        // that scales by 2 still gives 2.
        const CGFloat scale = std::max(std::hypot(ctm.a, ctm.b), std::hypot(ctm.c, ctm.d));
        if (updateBackingStore(scale)) {
            cairo_surface_t* surface = cairo_get_target(CGContextGetCairo(m_render.backing));
            const int pw = cairo_image_surface_get_width(surface), ph = cairo_image_surface_get_height(surface);
            // The content was drawn for the model bounds; an animation of the bounds stretches it.
            cairo_translate(cr, bounds.origin.x, bounds.origin.y);
            // The backing store's pixels are scaled onto the current bounds.
            cairo_scale(cr, bounds.size.width / pw, bounds.size.height / ph);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_paint(cr);
        }
    } else if (pass.context) {
        UIGraphicsPushContext(pass.context);
        CGContextSaveGState(pass.context);
        // Other passes with a context run drawRect straight into that context, with no backing
        // store.
        drawRect(m_bounds);
        CGContextRestoreGState(pass.context);
        UIGraphicsPopContext();
    }
    cairo_restore(cr);
}

void UIView::drawTree(cairo_t* cr, const CGAffineTransform& ctm, const DrawPass& pass)
{
    const CGFloat alpha = pass.screen ? presentationAlpha() : m_alpha;
    // Hidden views, transparent views and views with a singular matrix draw nothing, subviews
    // included.
    if (m_hidden || !(alpha > 0) || !isInvertible(ctm))
        return;
    const bool clips = m_layer->masksToBounds();
    // On screen, a view paints itself only if it has been painted before and its last box meets
    // the region being redrawn.
    const bool drawOwn = !pass.screen || (m_render.painted && touchesRegion(pass.region, m_render.box));
    if (pass.screen && clips && !drawOwn)
        return; // everything it shows lies inside its own box
    // Partial alpha is applied to a group, so overlapping children are composited first and faded
    // once.
    const bool group = alpha < 1;
    cairo_save(cr);
    if (group)
        cairo_push_group(cr);
    if (drawOwn)
        drawOwnLayer(cr, ctm, pass, false);
    if (!m_subviews.empty()) {
        cairo_save(cr);
        if (clips) {
            const CGRect bounds = pass.screen ? presentationBounds() : m_bounds;
            setMatrix(cr, ctm);
            cairo_new_path(cr);
            // The raw corner radius is passed here; addRoundedRect clamps it.
            addRoundedRect(cr, bounds, m_layer->cornerRadius());
            cairo_clip(cr);
        }
        for (const auto& sub : subviews())
            sub->drawTree(cr, CGAffineTransformConcat(sub->toSuperview(pass.screen), ctm), pass);
        cairo_restore(cr);
    }
    // The border is painted after the subviews, so it lies on top of them.
    if (drawOwn)
        drawOwnLayer(cr, ctm, pass, true);
    if (group) {
        cairo_pop_group_to_source(cr); // restores the matrix the group was pushed with
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// --- Animation ---

void UIView::animateWithDuration(NSTimeInterval duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion)
{
    UIViewAnimation::Timing timing;
    timing.duration = duration;
    UIViewAnimation::animate(timing, animations, std::move(completion));
}

void UIView::animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, CGFloat usingSpringWithDamping,
                                 CGFloat initialSpringVelocity, UIViewAnimationOptions options,
                                 const std::function<void()>& animations, std::function<void(bool)> completion)
{
    UIViewAnimation::Timing timing;
    timing.duration = duration;
    timing.delay = delay;
    // The remaining Timing fields keep their defaults. This overload turns on the spring with the
    // given damping and initial velocity.
    timing.spring = true;
    timing.damping = usingSpringWithDamping;
    timing.initialVelocity = initialSpringVelocity;
    timing.options = options;
    UIViewAnimation::animate(timing, animations, std::move(completion));
}

CGPoint UIView::presentationCenter() const
{
    // Each presentation getter returns the animated value while its property's bit is set in the
    // animating mask, and the model value otherwise.
    return (m_presentation.animating & UIViewAnimation::Center) ? m_presentation.center : m_center;
}

CGRect UIView::presentationBounds() const
{
    return (m_presentation.animating & UIViewAnimation::Bounds) ? m_presentation.bounds : m_bounds;
}

CGAffineTransform UIView::presentationTransform() const
{
    return (m_presentation.animating & UIViewAnimation::Transform) ? m_presentation.transform : m_transform;
}

CGFloat UIView::presentationAlpha() const
{
    return (m_presentation.animating & UIViewAnimation::Alpha) ? m_presentation.alpha : m_alpha;
}

UIColorPtr UIView::presentationBackgroundColor() const
{
    return (m_presentation.animating & UIViewAnimation::BackgroundColor) ? m_presentation.backgroundColor
                                                                         : m_backgroundColor;
}
