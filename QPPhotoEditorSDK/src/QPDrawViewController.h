#pragma once
// The drawing screen: freehand strokes over the photo. The photo is fitted into the canvas (a
// zooming scroll view); a transparent stroke overlay of the fitted size lies on it and moves and
// zooms with it. One finger draws on the overlay; two fingers pan and pinch the canvas. The bottom
// bar holds the eraser (tag 0) and fifteen colours (tags 1 to 15), the slider sets the width in
// overlay points. Apply stretches the overlay over the full-resolution photo and hands the result
// to the delegate; cancel tells the delegate. The delegate dismisses the screen.
//
// Made from the scene "QPDrawViewController" of the library's storyboard by initWithImage.
// Main thread only.

#include "QPPhotoEditorSDK/QPDrawViewControllerDelegate.h"

#include "coregraphics/CGGeometry.h"
#include "uikit/UIColor.h"
#include "uikit/UIImage.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIViewController.h"

#include <array>
#include <cstdint>
#include <memory>

class CGPixelBuffer;
class UIButton;
class UIImageView;
class UILabel;
class UIPanGestureRecognizer;
class UISlider;

class QPDrawViewController : public UIViewController, public UIScrollViewDelegate {
public:
    // The colours of buttons 1 to 15, as 0xRRGGBB (button n uses entry n - 1).
    static constexpr std::array<int32_t, 15> kDrawColors = {
        0xFFFFFF, 0x000000, 0x0D00FF, 0x037FFF, 0x02FFFF, 0xA6A6A6, 0x04AA02, 0x80FF01,
        0xFFFF3A, 0xFF800A, 0xFF00FF, 0x8000FF, 0x7494CD, 0xFF0000, 0xFF0080,
    };

    // A drawing screen on `image` (the editor's full-resolution picture), from the library's
    // storyboard; null when the storyboard gives none.
    static std::shared_ptr<QPDrawViewController> initWithImage(const UIImagePtr& image);

    // The storyboard's way in.
    QPDrawViewController();
    ~QPDrawViewController() override;

    // Weak.
    std::shared_ptr<QPDrawViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<QPDrawViewControllerDelegate>& delegate) { m_delegate = delegate; }

    // State.
    UIImagePtr _originalImage;                  // the picture to draw on, as given
    std::shared_ptr<UIImageView> _drawingView;  // the stroke overlay, inside imageView
    CGSize _originalImageSize;                  // the picture's size in points
    CGPoint _prevDraggingPosition;              // last finger position on the overlay
    bool _isEraserMode = false;
    UIColorPtr _drawColor;

    // Outlets (scene "QPDrawViewController").
    std::weak_ptr<UILabel> drawTitleView;
    std::weak_ptr<UIButton> drawCancelBtn;
    std::weak_ptr<UIButton> drawApplyBtn;
    std::weak_ptr<UIScrollView> drawScrollView;   // the canvas; zooms imageView
    std::weak_ptr<UIImageView> imageView;         // the photo
    std::weak_ptr<UISlider> lineWidthSlider;      // stroke width in overlay points
    std::weak_ptr<UIScrollView> drawBottomScrollView;
    std::weak_ptr<UIView> drawColorContentView;   // eraser at position 0, colours at 1 to 15

    // Lifecycle and platform answers.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void didReceiveMemoryWarning() override;
    bool prefersStatusBarHidden() const override;
    UIStatusBarStyle preferredStatusBarStyle() const override;
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // The canvas.
    void scrollViewDidZoom(const std::shared_ptr<UIScrollView>& scrollView) override;
    UIViewPtr viewForZoomingInScrollView(const std::shared_ptr<UIScrollView>& scrollView) override;

    // Actions.
    void qpDrawApply(const std::shared_ptr<UIButton>& sender);
    void qpDrawCancel(const std::shared_ptr<UIButton>& sender);
    void toggleEraserMode(const std::shared_ptr<UIButton>& button);
    void changeDrawColor(const std::shared_ptr<UIButton>& button);
    void drawingViewDidPan(const std::shared_ptr<UIPanGestureRecognizer>& recognizer);

    // Strokes one segment onto the overlay, in overlay points.
    void drawLine(CGPoint from, CGPoint to);
    // The picture with the overlay stretched over it, at the picture's size and scale.
    UIImagePtr buildResultImage();
    // Shows `image` in imageView, fitted to the room the bars leave.
    void setImageViewWithImage(const UIImagePtr& image);
    // Makes the overlay and the gestures.
    void setup();
    // Highlights `button` among the bottom bar's buttons.
    void updateButtonFocus(const std::shared_ptr<UIButton>& button);

private:
    // Keeps the bars clear of the status bar and the home indicator.
    void layoutInSafeArea();
    // The pixels the next overlay image is drawn into, holding what the overlay shows now.
    std::shared_ptr<CGPixelBuffer> overlayPixelsForNextSegment(size_t width, size_t height, CGFloat scale);

    // Every overlay image is a new image, as the strokes so far plus one segment. Its pixels are
    // not drawn afresh each time: the overlay's images take turns between two buffers, and the one
    // whose image is gone is brought up to date by copying only what the last segment changed.
    std::shared_ptr<CGPixelBuffer> m_shownPixels;  // the overlay image's pixels
    std::shared_ptr<CGPixelBuffer> m_sparePixels;  // the image before it: one segment behind
    CGRect m_lastSegmentPixels = CGRectNull;       // what that segment changed, in pixels

    std::weak_ptr<QPDrawViewControllerDelegate> m_delegate;
};
