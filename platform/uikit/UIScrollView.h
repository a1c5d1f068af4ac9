#pragma once
// A view that shows a part of a larger content: the content offset is the bounds' origin, so
// subviews scroll under it; a zooming view (given by the delegate) is scaled by the zoom scale.
//
// The offset set from code is kept within the scrollable range: from -inset.left to
// contentSize.width + inset.right - bounds width (at least -inset.left), and the same vertically.
// The zoom scale is kept within its limits (the minimum wins when they cross) and changes only when
// the delegate gives a zooming view; the zooming view's transform is then that scale, its frame
// starts at the content's origin, the content size becomes its frame's size and the point at the
// middle of the visible area stays where it was on the content. A scroll view clips its content.
//
// Touch. Its pan recogniser scrolls the content with the fingers, kept within the scrollable
// range (it stops at the content's edges; there is no bounce or momentum), and begins only when
// there is somewhere to scroll. Its pinch recogniser zooms the zooming view between the limits about
// the point between the fingers, telling the delegate as setZoomScale does; it begins only when the
// delegate gives a zooming view and the limits differ. The two work together. Both are public so
// that a screen can reconfigure them (how many fingers pan, whether they delay touches).

#include "uikit/UIGeometry.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIView.h"

#include <memory>

class UIScrollView;

// What a scroll view tells its delegate, and what it asks. Every method is optional: one a delegate
// does not override does what the scroll view does for a delegate that does not respond (nothing;
// no zooming view), so the scroll view sends them all.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(const std::shared_ptr<UIScrollView>& scrollView) {}
    virtual void scrollViewDidZoom(const std::shared_ptr<UIScrollView>& scrollView) {}
    virtual UIViewPtr viewForZoomingInScrollView(const std::shared_ptr<UIScrollView>& scrollView) { return nullptr; }
};

class UIScrollView : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize size); // negative or not finite sides count as zero
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated, the offset moves there as a view animation does.
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(UIEdgeInsets inset);

    CGFloat zoomScale() const { return m_zoomScale; }
    void setZoomScale(CGFloat scale);
    CGFloat minimumZoomScale() const { return m_minimumZoomScale; } // 1 by default
    void setMinimumZoomScale(CGFloat scale);
    CGFloat maximumZoomScale() const { return m_maximumZoomScale; } // 1 by default
    void setMaximumZoomScale(CGFloat scale);

    // Weak, as delegates are.
    std::shared_ptr<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& delegate) { m_delegate = delegate; }

    // The offset `offset` becomes once kept within the scrollable range.
    CGPoint clampedContentOffset(CGPoint offset) const;
    // The zoom scale `scale` becomes once kept within the limits.
    CGFloat clampedZoomScale(CGFloat scale) const;

    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }
    const std::shared_ptr<UIPinchGestureRecognizer>& pinchGestureRecognizer() const { return m_pinch; }
    bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer>& recognizer) override;

private:
    void handlePan(const std::shared_ptr<UIPanGestureRecognizer>& pan);
    void handlePinch(const std::shared_ptr<UIPinchGestureRecognizer>& pinch);
    UIViewPtr zoomingView();
    void tellDidScroll();

    CGSize m_contentSize;
    UIEdgeInsets m_contentInset;
    CGFloat m_zoomScale = 1;
    CGFloat m_minimumZoomScale = 1;
    CGFloat m_maximumZoomScale = 1;
    std::weak_ptr<UIScrollViewDelegate> m_delegate;

    std::shared_ptr<UIPanGestureRecognizer> m_pan;
    std::shared_ptr<UIPinchGestureRecognizer> m_pinch;
    std::shared_ptr<UIGestureRecognizerDelegate> m_gestureDelegate; // lets the two work together
    CGPoint m_panStartOffset;
    CGFloat m_pinchStartScale = 1;
    CGPoint m_pinchAnchor; // the zooming view's point under the fingers when the pinch began
};
