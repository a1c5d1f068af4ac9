/*
 * Scrolls by moving the view's bounds origin within limits set by the content size and insets, and
 * zooms by scaling one descendant view that the delegate chooses. A pan and a pinch recognizer,
 * attached once at init, drive handlePan and handlePinch. A shared gesture delegate lets the two
 * run together, and gestureRecognizerShouldBegin holds each back when there is nothing to scroll
 * or zoom. setContentOffset clamps every target and reports scrollViewDidScroll only when the
 * offset really moves. Zooming resets the content size and offset, then reports scrollViewDidZoom.
 */
#include "uikit/UIScrollView.h"

#include "foundation/NSLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr NSTimeInterval kScrollAnimation = 0.3;

CGFloat finiteOrZero(CGFloat v) { return std::isfinite(v) ? v : 0; }

} // namespace

namespace {

// The scroll view's own pan and pinch recognise together.
class ScrollGestureDelegate : public UIGestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const UIGestureRecognizerPtr& a, const UIGestureRecognizerPtr& b) override
    {
        // Answers yes only for two recognizers on the same non-null view; set on both the pan and
        // the pinch, it lets them recognise at once.
        return a->view() && a->view() == b->view();
    }
};

bool isActive(const UIGestureRecognizer& r)
{
    // Began or Changed counts as in progress; any other state does not.
    return r.state() == UIGestureRecognizerStateBegan || r.state() == UIGestureRecognizerStateChanged;
}

} // namespace

void UIScrollView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setClipsToBounds(true);
    // A second init leaves the existing recognizers alone, so they are never added twice.
    if (m_pan)
        return;
    // This is null when the object is not owned by a shared_ptr; the recognizers are then made but
    // never attached.
    auto self = std::static_pointer_cast<UIScrollView>(weak_from_this().lock());
    m_pan = std::make_shared<UIPanGestureRecognizer>();
    m_pinch = std::make_shared<UIPinchGestureRecognizer>();
    m_gestureDelegate = std::make_shared<ScrollGestureDelegate>();
    m_pan->setDelegate(m_gestureDelegate);
    m_pinch->setDelegate(m_gestureDelegate);
    if (!self) {
        NSLog("UIScrollView: a scroll view not held by a shared pointer does not scroll by touch");
        return;
    }
    m_pan->addTarget(self, &UIScrollView::handlePan);
    m_pinch->addTarget(self, &UIScrollView::handlePinch);
    addGestureRecognizer(m_pan);
    addGestureRecognizer(m_pinch);
}

void UIScrollView::setContentSize(CGSize size)
{
    // Non-finite or negative sizes become zero, so the clamp range stays sane.
    m_contentSize = {std::max<CGFloat>(0, finiteOrZero(size.width)), std::max<CGFloat>(0, finiteOrZero(size.height))};
}

void UIScrollView::setContentInset(UIEdgeInsets inset)
{
    // Non-finite insets become zero; negative ones are kept.
    m_contentInset = {finiteOrZero(inset.top), finiteOrZero(inset.left), finiteOrZero(inset.bottom),
                      finiteOrZero(inset.right)};
}

// Each axis ranges from minus the leading inset up to the content size plus the trailing inset
// minus the view size, never below that minimum. With no insets, 1000 points of content in a
// 390-wide view allow x from 0 to 610. Content narrower than the view pins x at minus the left
// inset. A non-finite coordinate keeps the current value.
CGPoint UIScrollView::clampedContentOffset(CGPoint offset) const
{
    const CGSize size = bounds().size;
    const CGFloat minX = -m_contentInset.left;
    const CGFloat minY = -m_contentInset.top;
    const CGFloat maxX = std::max(minX, m_contentSize.width + m_contentInset.right - size.width);
    const CGFloat maxY = std::max(minY, m_contentSize.height + m_contentInset.bottom - size.height);
    const CGPoint current = contentOffset();
    return {std::isfinite(offset.x) ? std::clamp(offset.x, minX, maxX) : current.x,
            std::isfinite(offset.y) ? std::clamp(offset.y, minY, maxY) : current.y};
}

void UIScrollView::setContentOffset(CGPoint offset)
{
    const CGPoint target = clampedContentOffset(offset);
    // An unchanged offset sends no scroll notice.
    if (target == contentOffset())
        return;
    CGRect b = bounds();
    b.origin = target;
    setBounds(b);
    tellDidScroll();
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // The same clamped change runs inside a 0.3-second animation block.
    UIView::animateWithDuration(kScrollAnimation, [&] { setContentOffset(offset); });
}

void UIScrollView::tellDidScroll()
{
    if (auto d = delegate())
        d->scrollViewDidScroll(std::static_pointer_cast<UIScrollView>(shared_from_this()));
}

CGFloat UIScrollView::clampedZoomScale(CGFloat scale) const
{
    // If the minimum exceeds the maximum, which the setters do not check, the minimum wins: with 2
    // and 1, a scale of 1.5 becomes 2.
    return std::max(m_minimumZoomScale, std::min(m_maximumZoomScale, scale));
}

void UIScrollView::setMinimumZoomScale(CGFloat scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        NSLog("UIScrollView: minimum zoom scale %g is not a usable scale; ignored", scale);
        return;
    }
    m_minimumZoomScale = scale;
}

void UIScrollView::setMaximumZoomScale(CGFloat scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        NSLog("UIScrollView: maximum zoom scale %g is not a usable scale; ignored", scale);
        return;
    }
    m_maximumZoomScale = scale;
}

UIViewPtr UIScrollView::zoomingView()
{
    // The delegate picks the view each time it is asked; without a delegate nothing zooms.
    auto d = delegate();
    if (!d)
        return nullptr;
    UIViewPtr view = d->viewForZoomingInScrollView(std::static_pointer_cast<UIScrollView>(shared_from_this()));
    // Only a view inside the scroll view can be zoomed by it.
    if (view && (view.get() == this || !view->isDescendantOfView(shared_from_this())))
        return nullptr;
    return view;
}

void UIScrollView::setZoomScale(CGFloat scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        NSLog("UIScrollView: zoom scale %g is not a usable scale; ignored", scale);
        return;
    }
    // With no zooming view the request is dropped and the stored scale stays as it was.
    scale = clampedZoomScale(scale);
    UIViewPtr view = zoomingView();
    if (!view || scale == m_zoomScale)
        return;

    // Keep the content point at the middle of the visible area in place.
    const CGRect b = bounds();
    // The visible middle is taken back to unzoomed content coordinates by dividing by the old
    // scale, then multiplied by the new one. At scale 1 with bounds 0,0 390x844 the middle is
    // 195,422; at scale 2 the target offset becomes 195,422 before clamping.
    const CGPoint middle = {(b.origin.x + b.size.width * 0.5) / m_zoomScale,
                            (b.origin.y + b.size.height * 0.5) / m_zoomScale};
    m_zoomScale = scale;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    // The transformed frame gives the zoomed size. Centring at half that size puts the view's
    // top-left at the content origin, and the content size is set before the offset so clamping
    // uses the new limits.
    const CGSize zoomed = view->frame().size;
    view->setCenter({zoomed.width * 0.5, zoomed.height * 0.5});
    setContentSize(zoomed);
    setContentOffset({middle.x * scale - b.size.width * 0.5, middle.y * scale - b.size.height * 0.5});
    // setContentOffset may already have sent a scroll notice; the zoom notice follows it.
    if (auto d = delegate())
        d->scrollViewDidZoom(std::static_pointer_cast<UIScrollView>(shared_from_this()));
}

// --- Touch ---

bool UIScrollView::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    if (recognizer == m_pan) {
        // Clamping huge offsets yields the lowest and highest reachable ones, and the pan starts
        // only if some axis can move. Content 390x2000 in a 390x844 view gives low 0,0 and high
        // 0,1156, so it pans vertically.
        const CGPoint low = clampedContentOffset({-1e15, -1e15});
        const CGPoint high = clampedContentOffset({1e15, 1e15});
        return high.x > low.x || high.y > low.y;
    }
    if (recognizer == m_pinch)
        return m_maximumZoomScale > m_minimumZoomScale && zoomingView() != nullptr;
    return UIView::gestureRecognizerShouldBegin(recognizer);
}

void UIScrollView::handlePan(const std::shared_ptr<UIPanGestureRecognizer>& pan)
{
    auto self = shared_from_this();
    const CGPoint t = pan->translationInView(self);
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        // The start is stored with the current translation added, so each later offset is start
        // minus translation. At offset 0,100 with translation 0,10 the start is 0,110; a later
        // translation of 0,50 gives offset 0,60.
        m_panStartOffset = {contentOffset().x + t.x, contentOffset().y + t.y};
        break;
    case UIGestureRecognizerStateChanged:
        if (isActive(*m_pinch)) {
            // The pinch moves the content while it lasts; carry on from where it leaves it.
            m_panStartOffset = {contentOffset().x + t.x, contentOffset().y + t.y};
            break;
        }
        setContentOffset({m_panStartOffset.x - t.x, m_panStartOffset.y - t.y});
        break;
    // Ended and cancelled pans stop where they are; there is no deceleration.
    default:
        break;
    }
}

void UIScrollView::handlePinch(const std::shared_ptr<UIPinchGestureRecognizer>& pinch)
{
    UIViewPtr view = zoomingView();
    if (!view)
        return;
    auto self = shared_from_this();
    switch (pinch->state()) {
    case UIGestureRecognizerStateBegan:
        // The start scale and the touched point, in the zoomed view's own coordinates, are kept
        // for the whole pinch. Falling through applies the first frame at once.
        m_pinchStartScale = m_zoomScale;
        m_pinchAnchor = pinch->locationInView(view);
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        // The pinch's scale multiplies the scale at the start, not the current one, so successive
        // frames do not compound.
        setZoomScale(clampedZoomScale(m_pinchStartScale * pinch->scale()));
        // Keep the content point that was under the fingers under them.
        const CGPoint anchorNow = view->convertPointToView(m_pinchAnchor, self);
        const CGPoint fingers = pinch->locationInView(self);
        const CGPoint offset = contentOffset();
        // The offset shifts by how far the anchor now lies from the fingers: an anchor 20 points
        // right of them raises x by 20, sliding the content left until the anchor is back under
        // the fingers.
        setContentOffset({offset.x + anchorNow.x - fingers.x, offset.y + anchorNow.y - fingers.y});
        break;
    }
    default:
        break;
    }
}
