#pragma once
// A rectangle on the screen: geometry, look, a place in the view tree, layout and drawing.
//
// Geometry. A view has a centre (in its superview's coordinates), bounds (its own coordinates:
// origin and size) and a transform applied about the centre. The frame is the box the view covers
// in its superview's coordinates: with a transform it is the bounding box of the transformed
// bounds. A point p of the view maps into its superview as
//     centre + T(p - (bounds.origin + bounds.size / 2)).
//
// Ownership. A view owns its subviews (back to front); its superview is weak. Views are always
// held by std::shared_ptr: make one with UIView::make<T>(frame), which constructs T and runs its
// initWithFrame; subclasses override initWithFrame (calling the base first) to build their parts.
//
// Drawing. A subclass draws its content by overriding drawRect, which draws into
// UIGraphicsGetCurrentContext() in the view's own coordinates (y down, origin at the bounds
// origin). It never needs to call UIView::drawRect, which draws nothing: a view whose drawRect
// reaches the base one counts as having no content of its own and gets no backing store (until
// it asks to be displayed again). Background,
// rounded corners, border, transform, alpha and clipping are applied around it by the view; no
// subclass can forget them. setNeedsDisplay asks for drawRect again before the next frame.
//
// Redraws. Any visible change marks the view's window (window(): the UIWindow at the root of its
// tree, or null while it is off screen) as needing a frame; the window's ScreenRenderer repaints
// only the area that changed, and nothing at all while nothing changes.
//
// Animation. Changes made inside UIView::animateWithDuration's block to frame, bounds, centre,
// transform, alpha or background colour take effect at once in the model (the getters return the
// new value) while the screen shows the value moving there over the duration.
//
// Events. A view is a responder: a finger belongs to the view hitTest finds where it lands (see
// UIEventDispatcher), and touches a view does not handle go on to its superview. Gesture
// recognisers attached to a view see the touches of the view and of its subviews.
//
// Main thread only, like the rest of the view layer.

#include "coregraphics/CGAffineTransform.h"
#include "coregraphics/CGContext.h"
#include "coregraphics/CGGeometry.h"
#include "uikit/UIColor.h"
#include "uikit/UIResponder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo_region cairo_region_t;

using NSTimeInterval = double;
using NSInteger = long;

class CALayer;
class ScreenRenderer;
class UIGestureRecognizer;
class UIView;
class UIViewController;
class UIWindow;
using UIViewPtr = std::shared_ptr<UIView>;

// How a view's frame follows a change of its superview's bounds size.
enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// Timing curves of an animation (the platform's values).
using UIViewAnimationOptions = unsigned long;
enum : UIViewAnimationOptions {
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
};

// What intrinsicContentSize answers for a side that has no natural length.
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
public:
    // Constructs T (with ctorArgs) and runs its initWithFrame(frame).
    template <class T = UIView, class... Args>
    static std::shared_ptr<T> make(CGRect frame, Args&&... ctorArgs)
    {
        auto view = std::make_shared<T>(std::forward<Args>(ctorArgs)...);
        view->initWithFrame(frame);
        return view;
    }

    // A bare view: frame zero, alpha 1, opaque, no background, interaction on, tag 0.
    UIView();
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Sets the geometry directly (it does not go through a subclass's setFrame).
    virtual void initWithFrame(CGRect frame);

    // --- Geometry ---
    CGRect frame() const;
    // With a non-identity transform the centre moves to the rectangle's middle and the bounds size
    // is chosen so that the transformed box matches it (kept when no such size exists).
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return m_bounds; }
    // A negative width or height counts as zero. A size change resizes autoresizing subviews.
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return m_center; }
    virtual void setCenter(CGPoint center);
    CGAffineTransform transform() const { return m_transform; }
    virtual void setTransform(const CGAffineTransform& transform);

    // A point of this view in `toView`'s coordinates, and back. A null view means the root of this
    // view's tree (the window's coordinates when on screen). Views in different trees meet in the
    // space their roots are placed in (the screen, for windows). Model values are used, not the
    // values an animation shows; a transform that flattens the view (scale 0) cannot be inverted,
    // and a point converted into such a view comes back unchanged.
    CGPoint convertPointToView(CGPoint point, const UIViewPtr& toView) const;
    CGPoint convertPointFromView(CGPoint point, const UIViewPtr& fromView) const;

    // --- Look ---
    CGFloat alpha() const { return m_alpha; }
    void setAlpha(CGFloat alpha); // clamped to 0...1
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque);
    const UIColorPtr& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const UIColorPtr& color);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    // Corner radius, border and clipping live on the layer, as on the platform.
    const std::shared_ptr<CALayer>& layer() const { return m_layer; }

    NSInteger tag() const { return m_tag; }
    void setTag(NSInteger tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // --- Tree ---
    UIViewPtr superview() const { return m_superview.lock(); }
    // Back to front. A copy, so callers may change the tree while walking it.
    std::vector<UIViewPtr> subviews() const { return m_subviews; }
    // The UIWindow at the root of this view's tree, or null while the view is off screen.
    std::shared_ptr<UIWindow> window() const;

    // Adding a view moves it from its present superview. A view cannot be added to itself or to
    // one of its own descendants (refused with a log line).
    void addSubview(const UIViewPtr& view);
    void insertSubview(const UIViewPtr& view, NSInteger atIndex); // index clamped to 0...count
    void insertSubviewBelowSubview(const UIViewPtr& view, const UIViewPtr& siblingSubview);
    void insertSubviewAboveSubview(const UIViewPtr& view, const UIViewPtr& siblingSubview);
    void bringSubviewToFront(const UIViewPtr& view);
    void sendSubviewToBack(const UIViewPtr& view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIViewPtr& view) const; // true for the view itself

    // Lookup by tag, depth first, back to front. viewWithTag searches the descendants only, so a
    // container never answers for itself (tag 0 is every view's default);
    // viewWithTagIncludingSelf answers the view itself first when its tag matches.
    UIViewPtr viewWithTag(NSInteger tag) const;
    UIViewPtr viewWithTagIncludingSelf(NSInteger tag);

    // --- Layout ---
    void setNeedsLayout();
    // Runs layoutSubviews now on this view and on its subtree where a layout is pending.
    void layoutIfNeeded();
    // Lays out the subviews; the base does nothing (autoresizing has already run).
    virtual void layoutSubviews();
    // The size that suits the view within `size`; the base answers the present bounds size.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes the bounds to sizeThatFits(bounds size), keeping the frame's top-left corner.
    void sizeToFit();
    virtual CGSize intrinsicContentSize() const;

    // --- Display ---
    void setNeedsDisplay();

    // --- Events ---
    // The deepest visible view under `point` (in this view's coordinates) that takes touches:
    // null when this view is hidden, has interaction off or alpha below 0.01, or when the point is
    // not inside it; otherwise the hit subview, front-most first (points mapped through each
    // subview's transform), or this view. Subviews outside the bounds are not hit there.
    virtual UIViewPtr hitTest(CGPoint point, const UIEventPtr& event);
    // Whether `point` (own coordinates) lies within the bounds.
    virtual bool pointInside(CGPoint point, const UIEventPtr& event) const;
    // The superview: touches a view does not handle go there.
    std::shared_ptr<UIResponder> nextResponder() const override;

    // The view holds its recognisers; adding one moves it from the view it was on.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const { return m_gestureRecognizers; }
    // Asked before one of this view's recognisers begins; the base says yes.
    virtual bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    // Whether a recogniser attached to an ancestor may take a touch that began on this view; the
    // base says yes (a control keeps its own gesture from them).
    virtual bool allowsAncestorGestureRecognizer(const UIGestureRecognizer& recognizer) const;

    // --- Animation ---
    // Animatable changes made in `animations` move on screen over `duration` seconds along the
    // ease-in-out curve; `completion` runs on the main thread with true when the animation ran to
    // its end, false when a later change to the same property cut it short. A zero or negative
    // duration applies the changes at once and calls the completion on the next turn of the loop.
    static void animateWithDuration(NSTimeInterval duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});
    // A spring: damping 1 settles without overshoot, smaller values oscillate; the initial velocity
    // is in units of the whole change per second. The spring decides the motion, so a curve option
    // in `options` changes nothing. The animation starts after `delay` seconds.
    static void animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, CGFloat usingSpringWithDamping,
                                    CGFloat initialSpringVelocity, UIViewAnimationOptions options,
                                    const std::function<void()>& animations, std::function<void(bool)> completion);

    // The values on screen at this moment: the model values unless an animation is moving them.
    CGPoint presentationCenter() const;
    CGRect presentationBounds() const;
    CGAffineTransform presentationTransform() const;
    CGFloat presentationAlpha() const;
    UIColorPtr presentationBackgroundColor() const;

protected:
    // Draws the view's own content in `rect` (the bounds) into UIGraphicsGetCurrentContext().
    virtual void drawRect(CGRect rect);
    // The most pixels per point that the view's drawing holds (a picture's own resolution), or
    // infinity. Shown magnified past the screen's scale, the view keeps its drawing at no more than
    // this and the screen magnifies it while painting, so a change redraws no more than it holds.
    virtual CGFloat contentPixelsPerPoint() const;

private:
    friend class CALayer;
    friend class ScreenRenderer;
    friend class UIViewAnimation;
    friend class UIWindow;
    friend class UIViewController;

    // Values an animation shows in place of the model values (for the properties in `animating`).
    struct Presentation {
        unsigned animating = 0;
        CGPoint center;
        CGRect bounds;
        CGAffineTransform transform;
        CGFloat alpha = 1;
        UIColorPtr backgroundColor;
    };
    // What the screen renderer last painted of this view, and its backing store.
    struct RenderState {
        bool painted = false;      // had pixels on screen in the last frame
        CGRect box;                // those pixels' bounding box, in screen pixels
        CGAffineTransform ctm;     // own coordinates to screen pixels
        CGFloat alpha = 1;         // the product of the alphas down to this view
        bool needsRepaint = true;  // look changed since the last frame
        bool contentDirty = true;  // drawRect must run again
        int customContent = -1;    // does drawRect draw anything: unknown, no, yes
        CGContextRef backing;      // drawRect's output at backingScale
        CGSize backingSize;
        CGFloat backingScale = 0;
    };
    struct DrawPass {
        // On screen: presentation values, backing stores, and only what touches `region`.
        bool screen = false;
        const cairo_region_t* region = nullptr;
        // Off screen: the context drawRect draws into directly.
        CGContextRef context;
    };

    CGAffineTransform toSuperview(bool presentation) const;
    CGAffineTransform toRoot() const;
    void detachFromSuperview();
    void insertSubviewAt(const UIViewPtr& view, size_t index);
    void resizeSubviews(CGSize oldSize);
    void changed();        // something on screen may differ: ask the window for a frame
    void lookChanged();    // background, corners or border changed
    void contentChanged(); // the view's own drawing must be redone
    void forgetPaintedArea(ScreenRenderer& renderer);
    bool hasCustomContent();
    bool updateBackingStore(CGFloat scale);
    void drawTree(cairo_t* cr, const CGAffineTransform& ctm, const DrawPass& pass);
    void drawOwnLayer(cairo_t* cr, const CGAffineTransform& ctm, const DrawPass& pass, bool border);

    CGPoint m_center;
    CGRect m_bounds;
    CGAffineTransform m_transform;
    CGFloat m_alpha = 1;
    bool m_hidden = false;
    bool m_opaque = true;
    bool m_userInteractionEnabled = true;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    unsigned m_autoresizingMask = UIViewAutoresizingNone;
    NSInteger m_tag = 0;
    UIColorPtr m_backgroundColor;
    std::shared_ptr<CALayer> m_layer;
    std::weak_ptr<UIView> m_superview;
    // The controller whose root view this is: told around layoutSubviews, next in the responder chain.
    std::weak_ptr<UIViewController> m_viewController;
    std::vector<UIViewPtr> m_subviews;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_gestureRecognizers;
    Presentation m_presentation;
    RenderState m_render;
};
