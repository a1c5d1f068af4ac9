#include "QPDrawViewController.h"

#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSDKClasses.h"
#include "QPPhotoEditorUIUtils.h"

#include "coregraphics/CGPixelBuffer.h"
#include "foundation/NSLog.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIScreen.h"
#include "uikit/UISlider.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char* const kStoryboardName = "QPPhotoEditorSDK";
const char* const kDrawSceneIdentifier = "QPDrawViewController";
const char* const kTitleKey = "qp_photo_editor_main_bottom_bar_draw";

// What the bars take off the screen's height: top bar, bottom bar, width slider and a margin.
constexpr CGFloat kTopBarHeight = 56;
constexpr CGFloat kBottomBarHeight = 72;
constexpr CGFloat kSliderHeight = 40;
constexpr CGFloat kMargin = 15;

// The integer part of a layout value, toward zero; not-a-number gives 0 and values beyond the
// 32-bit range stop at its ends.
int32_t integerPart(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A context drawing straight into overlay pixels, in overlay points with y down, as an image
// context of the overlay's size at `scale` has them.
CGContextRef overlayContext(CGPixelBuffer& pixels, CGFloat scale)
{
    CGContextRef context = CGBitmapContextCreate(pixels.data(), pixels.width(), pixels.height(), 8, pixels.bytesPerRow(),
                                                 CGColorSpaceCreateDeviceRGB(),
                                                 uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    CGContextTranslateCTM(context, 0, CGFloat(pixels.height()));
    CGContextScaleCTM(context, scale, -scale);
    return context;
}

} // namespace

// --- Making it ---

std::shared_ptr<QPDrawViewController> QPDrawViewController::initWithImage(const UIImagePtr& image)
{
    QPPhotoEditorSDKRegisterClasses();
    NSBundlePtr resourceBundle = QPPhotoEditorSDKResourceBundle();
    if (!resourceBundle)
        return nullptr;
    UIStoryboardPtr storyboard = UIStoryboard::storyboardWithName(kStoryboardName, resourceBundle);
    if (!storyboard)
        return nullptr;
    auto controller = std::dynamic_pointer_cast<QPDrawViewController>(
        storyboard->instantiateViewControllerWithIdentifier(kDrawSceneIdentifier));
    if (!controller) {
        NSLog("QPPhotoEditorSDK: the storyboard gave no drawing screen");
        return nullptr;
    }
    controller->_originalImage = image;
    return controller;
}

QPDrawViewController::QPDrawViewController() = default;
QPDrawViewController::~QPDrawViewController() = default;

// --- Lifecycle ---

void QPDrawViewController::loadView()
{
    UIViewController::loadView();
    // The scene is drawn for one phone; the screen is shown full screen on this one, and the
    // photo is fitted to the root view while it loads, so the root view takes the screen's size
    // (its subviews follow by their autoresizing).
    if (UIViewPtr root = viewIfLoaded())
        root->setFrame(UIScreen::mainScreen()->bounds());
}

void QPDrawViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto self = std::static_pointer_cast<QPDrawViewController>(shared_from_this());

    if (auto title = drawTitleView.lock())
        title->setText(QPPhotoEditorUIUtils::getLocalizedTitle(kTitleKey, QPPhotoEditorSDKResourceBundle()));
    setImageViewWithImage(_originalImage);
    setup();

    auto bar = drawBottomScrollView.lock();
    auto content = drawColorContentView.lock();
    if (bar && content)
        bar->setContentSize(CGSizeMake(content->frame().size.width, bar->contentSize().height));
    if (content) {
        const auto buttons = content->subviews();
        for (size_t position = 0; position < buttons.size(); ++position) {
            auto control = std::dynamic_pointer_cast<UIControl>(buttons[position]);
            if (!control) {
                NSLog("QPDrawViewController: subview %zu of the colour bar is no control", position);
                continue;
            }
            if (position == 0)
                control->addTarget(self, &QPDrawViewController::toggleEraserMode, UIControlEventTouchUpInside);
            else
                control->addTarget(self, &QPDrawViewController::changeDrawColor, UIControlEventTouchUpInside);
        }
        // The first colour starts chosen, the eraser off.
        if (buttons.size() >= 2)
            changeDrawColor(std::dynamic_pointer_cast<UIButton>(buttons[1]));
    }

    QPPhotoEditorUIUtils::updateDrawUserInterface(self);
    // The strips under the status bar and the home indicator belong to the bars.
    if (bar)
        view()->setBackgroundColor(bar->backgroundColor());
}

void QPDrawViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    layoutInSafeArea();
    if (auto canvas = drawScrollView.lock())
        scrollViewDidZoom(canvas);
}

void QPDrawViewController::didReceiveMemoryWarning() { UIViewController::didReceiveMemoryWarning(); }

bool QPDrawViewController::prefersStatusBarHidden() const { return false; }

UIStatusBarStyle QPDrawViewController::preferredStatusBarStyle() const { return UIStatusBarStyleLightContent; }

UIInterfaceOrientationMask QPDrawViewController::supportedInterfaceOrientations() const
{
    return UIInterfaceOrientationMaskPortrait;
}

UIInterfaceOrientation QPDrawViewController::preferredInterfaceOrientationForPresentation() const
{
    return UIInterfaceOrientationPortrait;
}

// --- Fitting and the canvas ---

void QPDrawViewController::setImageViewWithImage(const UIImagePtr& image)
{
    auto photo = imageView.lock();
    UIViewPtr root = viewIfLoaded();
    if (!photo || !root)
        return;
    photo->setImage(image);

    const CGSize rootSize = root->bounds().size;
    const int32_t widthLimit = integerPart(rootSize.width - 10);
    const int32_t heightLimit = integerPart(rootSize.height - kTopBarHeight - kBottomBarHeight - kSliderHeight - kMargin);
    const CGSize I = image ? image->size() : CGSizeZero;
    // A picture without pixels, or a screen without room, gets no size.
    int32_t width = 0, height = 0;
    if (I.width > 0 && I.height > 0 && widthLimit > 0 && heightLimit > 0) {
        const float widthRatio = static_cast<float>(I.width / widthLimit);
        const float heightRatio = static_cast<float>(I.height / heightLimit);
        if (widthRatio > heightRatio) {
            width = widthLimit;
            height = integerPart(I.height * widthLimit / I.width);
        } else {
            height = heightLimit;
            width = integerPart(I.width * heightLimit / I.height);
        }
    }
    const CGRect frame = photo->frame();
    photo->setFrame(CGRectMake(frame.origin.x, frame.origin.y, width, height));
}

void QPDrawViewController::scrollViewDidZoom(const std::shared_ptr<UIScrollView>& scrollView)
{
    auto photo = imageView.lock();
    if (!scrollView || !photo)
        return;
    // Centred while smaller than the canvas, from the corner once larger.
    const CGRect canvas = scrollView->frame();
    const UIEdgeInsets inset = scrollView->contentInset();
    const CGFloat freeWidth = canvas.size.width - inset.left - inset.right;
    const CGFloat freeHeight = canvas.size.height - inset.top - inset.bottom;
    CGRect frame = photo->frame();
    frame.origin.x = std::max<CGFloat>((freeWidth - frame.size.width) * 0.5, 0);
    frame.origin.y = std::max<CGFloat>((freeHeight - frame.size.height) * 0.5, 0);
    photo->setFrame(frame);
}

UIViewPtr QPDrawViewController::viewForZoomingInScrollView(const std::shared_ptr<UIScrollView>&)
{
    return imageView.lock();
}

void QPDrawViewController::setup()
{
    auto photo = imageView.lock();
    if (!photo)
        return;
    auto self = std::static_pointer_cast<QPDrawViewController>(shared_from_this());
    _originalImageSize = photo->image() ? photo->image()->size() : CGSizeZero;

    // The overlay lies on the photo in the photo's own coordinates, so it zooms and scrolls with it.
    _drawingView = UIView::make<UIImageView>(photo->bounds());
    _drawingView->setUserInteractionEnabled(true);
    auto pan = UIGestureRecognizer::make<UIPanGestureRecognizer>(self, &QPDrawViewController::drawingViewDidPan);
    pan->setMaximumNumberOfTouches(1);
    _drawingView->addGestureRecognizer(pan);
    photo->addSubview(_drawingView);
    photo->setUserInteractionEnabled(true);

    // One finger draws; two pan and pinch the canvas.
    if (auto canvas = drawScrollView.lock()) {
        canvas->setDelegate(self);
        canvas->panGestureRecognizer()->setMinimumNumberOfTouches(2);
        canvas->panGestureRecognizer()->setDelaysTouchesBegan(false);
        canvas->pinchGestureRecognizer()->setDelaysTouchesBegan(false);
    }
}

// --- Drawing ---

void QPDrawViewController::drawingViewDidPan(const std::shared_ptr<UIPanGestureRecognizer>& recognizer)
{
    if (!recognizer || !_drawingView)
        return;
    const CGPoint p = recognizer->locationInView(_drawingView);
    const UIGestureRecognizerState state = recognizer->state();
    if (state == UIGestureRecognizerStateBegan)
        _prevDraggingPosition = p;
    // The first event puts down a round dot; every later one adds a segment. Lifting adds nothing.
    if (state != UIGestureRecognizerStateEnded)
        drawLine(_prevDraggingPosition, p);
    _prevDraggingPosition = p;
}

void QPDrawViewController::drawLine(CGPoint from, CGPoint to)
{
    if (!_drawingView)
        return;
    // A bitmap of the overlay's size at the screen's scale, holding the strokes so far.
    const CGSize size = _drawingView->frame().size;
    const CGFloat scale = UIScreen::mainScreen()->scale();
    if (!(size.width > 0) || !(size.height > 0) || !(scale > 0) || !std::isfinite(size.width * scale)
        || !std::isfinite(size.height * scale))
        return;
    const size_t width = size_t(std::max(1.0, std::round(size.width * scale)));
    const size_t height = size_t(std::max(1.0, std::round(size.height * scale)));
    std::shared_ptr<CGPixelBuffer> pixels = overlayPixelsForNextSegment(width, height, scale);
    if (!pixels)
        return;
    CGContextRef context = overlayContext(*pixels, scale);
    if (!context)
        return;

    auto slider = lineWidthSlider.lock();
    const CGFloat lineWidth = slider ? slider->value() : 1;
    CGContextSetLineWidth(context, lineWidth);
    if (_drawColor)
        CGContextSetStrokeColorWithColor(context, _drawColor->CGColor());
    CGContextSetLineCap(context, kCGLineCapRound);
    // The eraser clears the overlay's pixels; the photo underneath is another view.
    if (_isEraserMode)
        CGContextSetBlendMode(context, kCGBlendModeClear);
    CGContextMoveToPoint(context, from.x, from.y);
    CGContextAddLineToPoint(context, to.x, to.y);
    CGContextStrokePath(context);
    CGContextRelease(context);

    // What this segment may have touched: its box, widened by half the line and the edge's blur.
    const CGFloat reach = (std::isfinite(lineWidth) && lineWidth > 0 ? lineWidth / 2 : 0) * scale + 2;
    CGRect touched = CGRectMake(std::min(from.x, to.x) * scale - reach, std::min(from.y, to.y) * scale - reach,
                                std::fabs(to.x - from.x) * scale + 2 * reach, std::fabs(to.y - from.y) * scale + 2 * reach);
    touched = CGRectIntegral(CGRectIntersection(touched, CGRectMake(0, 0, CGFloat(width), CGFloat(height))));
    // A segment off the numbers (not finite) may have touched anything.
    m_lastSegmentPixels = std::isfinite(from.x + from.y + to.x + to.y) ? touched : CGRectMake(0, 0, CGFloat(width), CGFloat(height));

    m_sparePixels = m_shownPixels;
    m_shownPixels = pixels;
    _drawingView->setImage(UIImage::imageWithCGImage(CGImage::createWithPixels(pixels), scale, UIImageOrientationUp));
}

std::shared_ptr<CGPixelBuffer> QPDrawViewController::overlayPixelsForNextSegment(size_t width, size_t height, CGFloat scale)
{
    const UIImagePtr shown = _drawingView->image();
    const CGImageRef shownBitmap = shown ? shown->CGImage() : nullptr;
    const bool shownIsOurs = shownBitmap && m_shownPixels && shownBitmap->pixels() == m_shownPixels
        && shown->scale() == scale && m_shownPixels->width() == width && m_shownPixels->height() == height;

    // The spare buffer is free once nothing but this screen holds it (its image is gone); it is
    // one segment behind the shown one.
    if (shownIsOurs && m_sparePixels && m_sparePixels.use_count() == 1 && m_sparePixels->width() == width
        && m_sparePixels->height() == height) {
        std::shared_ptr<CGPixelBuffer> target = std::move(m_sparePixels);
        const CGRect r = m_lastSegmentPixels;
        if (!CGRectIsNull(r) && !CGRectIsEmpty(r)) {
            const size_t x0 = size_t(r.origin.x), y0 = size_t(r.origin.y);
            const size_t rowBytes = size_t(r.size.width) * 4;
            for (size_t y = y0; y < y0 + size_t(r.size.height); ++y)
                std::memcpy(target->row(y) + x0 * 4, m_shownPixels->row(y) + x0 * 4, rowBytes);
        }
        return target;
    }

    // Otherwise new pixels with what the overlay shows now.
    m_sparePixels.reset();
    std::shared_ptr<CGPixelBuffer> target =
        shownIsOurs ? CGPixelBuffer::createUninitialized(width, height) : CGPixelBuffer::create(width, height);
    if (!target) {
        NSLog("QPDrawViewController: no memory for a %zu x %zu overlay", width, height);
        return nullptr;
    }
    if (shownIsOurs) {
        std::memcpy(target->data(), m_shownPixels->data(), m_shownPixels->byteCount());
    } else if (shown) {
        // A picture put on the overlay from elsewhere: drawn in, as the strokes so far.
        if (CGContextRef context = overlayContext(*target, scale)) {
            UIGraphicsPushContext(context);
            shown->drawAtPoint(CGPointZero);
            UIGraphicsPopContext();
            CGContextRelease(context);
        }
        m_shownPixels.reset();
    }
    return target;
}

// --- Colours and the eraser ---

void QPDrawViewController::changeDrawColor(const std::shared_ptr<UIButton>& button)
{
    if (!button)
        return;
    const NSInteger tag = button->tag();
    if (tag < 1 || tag > NSInteger(kDrawColors.size())) {
        NSLog("QPDrawViewController: a colour button tagged %ld has no colour", long(tag));
        return;
    }
    _isEraserMode = false;
    _drawColor = QPPhotoEditorImageUtils::UIColorFromRGB(kDrawColors[size_t(tag - 1)]);
    updateButtonFocus(button);
}

void QPDrawViewController::toggleEraserMode(const std::shared_ptr<UIButton>& button)
{
    // It turns the eraser on; the colour stays for when a colour is chosen again.
    _isEraserMode = true;
    updateButtonFocus(button);
}

void QPDrawViewController::updateButtonFocus(const std::shared_ptr<UIButton>& button)
{
    if (!button)
        return;
    button->setBackgroundColor(UIColor::lightGrayColor());
    auto content = drawColorContentView.lock();
    if (!content)
        return;
    const auto buttons = content->subviews();
    for (size_t position = 0; position < buttons.size(); ++position) {
        if (NSInteger(position) != button->tag())
            buttons[position]->setBackgroundColor(UIColor::clearColor());
    }
}

// --- Ending ---

void QPDrawViewController::qpDrawApply(const std::shared_ptr<UIButton>&)
{
    auto receiver = delegate();
    if (!receiver || !receiver->respondsToSelector("qpDrawViewController:finishedWithImage:"))
        return;
    auto self = std::static_pointer_cast<QPDrawViewController>(shared_from_this());
    receiver->qpDrawViewControllerFinishedWithImage(self, buildResultImage());
}

void QPDrawViewController::qpDrawCancel(const std::shared_ptr<UIButton>&)
{
    auto receiver = delegate();
    if (!receiver || !receiver->respondsToSelector("qpDrawViewControllerCanceled:"))
        return;
    receiver->qpDrawViewControllerCanceled(std::static_pointer_cast<QPDrawViewController>(shared_from_this()));
}

UIImagePtr QPDrawViewController::buildResultImage()
{
    auto photoView = imageView.lock();
    const UIImagePtr photo = photoView ? photoView->image() : nullptr;
    if (!photo)
        return nullptr;
    const UIImagePtr strokes = _drawingView ? _drawingView->image() : nullptr;
    // At the photo's own scale, so the result has the photo's pixels; the overlay, made at the
    // fitted size and the screen's scale, is stretched over all of it.
    UIGraphicsBeginImageContextWithOptions(_originalImageSize, false, photo->scale());
    photo->drawAtPoint(CGPointZero);
    if (strokes)
        strokes->drawInRect(CGRectMake(0, 0, _originalImageSize.width, _originalImageSize.height));
    UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

// --- Layout ---

void QPDrawViewController::layoutInSafeArea()
{
    // The scene keeps everything inside one full-size view under the root; it takes the root's
    // bounds less the edges the status bar and the home indicator cover, and the bars and the
    // canvas follow by their autoresizing.
    UIViewPtr root = viewIfLoaded();
    UIViewPtr safeArea = drawScrollView.lock();
    while (safeArea && safeArea->superview() != root)
        safeArea = safeArea->superview();
    if (!root || !safeArea)
        return;
    auto window = root->window();
    const UIEdgeInsets insets = window ? window->safeAreaInsets() : UIStatusBar::safeAreaInsetsForScreenSize(root->bounds().size);
    const CGRect bounds = root->bounds();
    safeArea->setFrame(CGRectMake(insets.left, insets.top, std::max<CGFloat>(0, bounds.size.width - insets.left - insets.right),
                                  std::max<CGFloat>(0, bounds.size.height - insets.top - insets.bottom)));
}
