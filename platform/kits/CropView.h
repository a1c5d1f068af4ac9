#pragma once
// The crop screen's canvas: the picture under a crop box. One finger on an edge or a corner of the
// box moves it; one finger elsewhere moves the picture; two fingers (or Ctrl + wheel on the
// desktop) zoom it about their middle. Outside the box the picture is dimmed; while a finger is
// down a rule-of-thirds grid shows in the box; when an edge is let go the box grows back to fill
// the area, the picture zooming with it. The circular style keeps the box square and shows the
// circle the result will be cut to.
//
// The picture is drawn from the smallest of its halvings that still has a pixel for every screen
// pixel, so moving and zooming stay cheap whatever its size. Main thread only.

#include "kits/CropGeometry.h"
#include "kits/CropImage.h"
#include "foundation/DisplayLink.h"
#include "uikit/UIGeometry.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIImage.h"
#include "uikit/UIView.h"

#include <array>
#include <memory>

class UIPanGestureRecognizer;
class UIPinchGestureRecognizer;
class CropCanvasView;
class CropCircleOverlayView;

// The crop screen's styles (0 is the default).
enum CropViewCroppingStyle : NSInteger {
    CropViewCroppingStyleDefault = 0,
    CropViewCroppingStyleCircular = 1,
};

class CropView : public UIView, public UIGestureRecognizerDelegate {
public:
    // Made with UIView::make<CropView>(frame, style, image). The picture is taken as displayed
    // (its orientation flag applied); none leaves the canvas empty.
    CropView(CropViewCroppingStyle style, const UIImagePtr& image);
    ~CropView() override;
    void initWithFrame(CGRect frame) override;

    CropViewCroppingStyle croppingStyle() const { return m_style; }
    // The picture upright, as its pixels will be cut (null without one).
    CGImageRef uprightImage() const { return m_pyramid->image(); }

    // The margins between the view's edges and the area the box may take.
    UIEdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(UIEdgeInsets insets);

    const CropGeometry& geometry() const { return m_geometry; }
    // The box's crop in whole pixels of the picture as turned (square for the circular style).
    CGRect imageCropFrame() const;
    // Quarter turns counter-clockwise so far (0 to 3), and the same as a clockwise angle in
    // degrees (0, 90, 180 or 270).
    int quarterTurns() const { return m_quarterTurns; }
    NSInteger angle() const { return (4 - m_quarterTurns) % 4 * 90; }

    // Turns the picture, with the box on it, a quarter counter-clockwise.
    void rotateImageNinetyDegrees();
    // Locks the box to width/height `ratio` (0 frees it); the circular style stays square.
    void setAspectRatio(CGFloat ratio);
    CGFloat aspectRatio() const { return m_geometry.aspectRatio(); }

    bool isGridVisible() const;
    // True while the box is growing back after a drag (or taking a new ratio).
    bool isAnimating() const { return m_link != nullptr; }
    // Puts the box where a running animation is taking it.
    void finishAnimation() { stopAnimation(); }

    void layoutSubviews() override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const UIGestureRecognizerPtr& gestureRecognizer, const UIGestureRecognizerPtr& otherGestureRecognizer) override;

private:
    enum class PanMode { None, Edges, Picture };

    void handlePan(const std::shared_ptr<UIPanGestureRecognizer>& pan);
    void handlePinch(const std::shared_ptr<UIPinchGestureRecognizer>& pinch);
    void interactionBegan();
    void interactionEnded();
    void setGeometry(const CropGeometry& geometry);
    void animateToGeometry(const CropGeometry& target);
    void stopAnimation();
    void updateViews();

    CropViewCroppingStyle m_style;
    std::shared_ptr<CropImagePyramid> m_pyramid;
    CropGeometry m_geometry;
    int m_quarterTurns = 0;
    UIEdgeInsets m_contentInsets;

    std::shared_ptr<CropCanvasView> m_canvas;
    std::array<UIViewPtr, 4> m_dimViews;
    std::shared_ptr<CropCircleOverlayView> m_circle;
    UIViewPtr m_border;
    UIViewPtr m_grid;
    std::array<UIViewPtr, 8> m_handles;

    std::shared_ptr<UIPanGestureRecognizer> m_pan;
    std::shared_ptr<UIPinchGestureRecognizer> m_pinch;
    PanMode m_panMode = PanMode::None;
    unsigned m_dragEdges = 0;
    CGRect m_dragStartBox;
    CGPoint m_lastTranslation;
    CGFloat m_lastScale = 1;
    CGPoint m_lastPinchCentre;
    bool m_pinching = false;
    bool m_boxMoved = false;

    DisplayLinkPtr m_link;
    CropGeometry m_animationFrom;
    CropGeometry m_animationTo;
    double m_animationStart = 0;
};
