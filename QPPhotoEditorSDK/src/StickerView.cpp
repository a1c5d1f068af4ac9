/*
 * A sticker that wraps one content view and lays a border and three handles over it: a delete tap
 * handle top-left, a resize-and-rotate drag handle bottom-right and a custom tap handle top-right.
 * While the handles show, one-finger touches drag the sticker and keep it inside its parent; the
 * corner drag changes its bounds and sets an absolute rotation; a pinch scales its transform.
 * Events reach a weakly held delegate through notify, which calls only the methods the delegate
 * answers. setFrame and the resize path lay out content, border and handles again so they follow
 * the bounds.
 */
#include "StickerView.h"

#include "StickerBorderView.h"

#include "coregraphics/CGAffineTransform.h"
#include "foundation/NSBundle.h"

#include <cmath>

namespace {

// Children stretch with their parent in both directions.
constexpr unsigned kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight; // 18

// The library's resource bundle, found beside the code that holds this class.
NSBundlePtr stickerResourceBundle()
{
    // Finds the binary that holds this function, then the named bundle inside it; if either is
    // missing the result is null and handleIcon then gives no image.
    NSBundlePtr library = NSBundle::bundleForAddress(reinterpret_cast<const void*>(&stickerResourceBundle));
    if (!library)
        return nullptr;
    NSURLPtr url = library->URLForResource("QPPhotoEditorSDKResourceBundle", "bundle");
    return url ? NSBundle::bundleWithURL(url) : nullptr;
}

UIImagePtr handleIcon(const NSBundlePtr& bundle, const char* name)
{
    return bundle ? UIImage::imageNamed(name, bundle, nullptr) : nullptr;
}

std::shared_ptr<UIImageView> makeHandle(CGRect frame)
{
    auto handle = UIView::make<UIImageView>(frame);
    handle->setBackgroundColor(UIColor::clearColor());
    // The handles take touches themselves because their recognizers are attached to them.
    handle->setUserInteractionEnabled(true);
    return handle;
}

} // namespace

std::shared_ptr<StickerView> StickerView::self()
{
    // The sticker must already be owned by a shared_ptr, since shared_from_this needs that.
    return std::static_pointer_cast<StickerView>(shared_from_this());
}

template <class Method>
void StickerView::notify(const char* selector, Method method)
{
    auto delegate = m_delegate.lock();
    // A released delegate, or one that does not answer the selector, is skipped, so every callback
    // is optional.
    if (delegate && delegate->respondsToSelector(selector))
        ((*delegate).*method)(self());
}

// --- Building ---

void StickerView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setupDefaultAttributes();
}

void StickerView::setupDefaultAttributes()
{
    const CGFloat w = bounds().size.width, h = bounds().size.height;

    // The border sits kBorderInset inside on every side and stays hidden until showEditingHandles.
    borderView = UIView::make<StickerBorderView>(CGRectMake(kBorderInset, kBorderInset, w - 2 * kBorderInset, h - 2 * kBorderInset));
    borderView->setHidden(true);
    addSubview(borderView);

    // The minimum keeps the starting proportions: half the size, or 48 wide when that is smaller.
    if (w / 2 < kMinimumWidthFloor) {
        // For 60x40, half the width (30) is below the floor, so the minimum is 48x32; for 200x100
        // the minimum is 100x50.
        m_minWidth = kMinimumWidthFloor;
        m_minHeight = h * (kMinimumWidthFloor / w);
    } else {
        m_minWidth = w / 2;
        m_minHeight = h / 2;
    }

    // Defaults: kept inside the parent, resizable, deletable, no custom handle, translucent while
    // touched.
    m_preventsPositionOutsideSuperview = true;
    m_preventsResizing = false;
    m_preventsDeleting = false;
    m_preventsCustomButton = true;
    m_translucencySticker = true;

    const NSBundlePtr bundle = stickerResourceBundle();
    auto me = self();

    deleteControl = makeHandle(CGRectMake(0, 0, kHandleSize, kHandleSize));
    deleteControl->setImage(handleIcon(bundle, "qp_sticker_close"));
    deleteControl->addGestureRecognizer(UIGestureRecognizer::make<UITapGestureRecognizer>(me, &StickerView::singleTap));
    addSubview(deleteControl);

    resizingControl = makeHandle(CGRectMake(w - kHandleSize, h - kHandleSize, kHandleSize, kHandleSize));
    resizingControl->setImage(handleIcon(bundle, "qp_sticker_rotate"));
    resizingControl->addGestureRecognizer(UIGestureRecognizer::make<UIPanGestureRecognizer>(me, &StickerView::resizeTranslate));
    addSubview(resizingControl);

    customControl = makeHandle(CGRectMake(w - kHandleSize, 0, kHandleSize, kHandleSize));
    // The pinch goes on the sticker itself, not on a handle; the custom handle only gets a tap.
    addGestureRecognizer(UIGestureRecognizer::make<UIPinchGestureRecognizer>(me, &StickerView::pinchTranslate));
    customControl->addGestureRecognizer(UIGestureRecognizer::make<UITapGestureRecognizer>(me, &StickerView::customTap));
    addSubview(customControl);

    const CGRect box = frame();
    // The starting angle from the centre to the bottom-right corner, π/4 for a square;
    // resizeTranslate rotates by the finger's angle minus this.
    deltaAngle = std::atan2(CGRectGetMaxY(box) - center().y, CGRectGetMaxX(box) - center().x);
}

// --- Content and layout ---

void StickerView::setContentView(const UIViewPtr& contentView)
{
    // The old content is removed only while it is still this sticker's child.
    if (m_contentView && m_contentView->superview().get() == this)
        m_contentView->removeFromSuperview();
    m_contentView = contentView;
    if (m_contentView) {
        addSubview(m_contentView);
        layoutContent();
    }
    // Raised in this order, so customControl ends on top and every handle sits above the new
    // content.
    for (const UIViewPtr& part : {UIViewPtr(borderView), UIViewPtr(resizingControl), UIViewPtr(deleteControl), UIViewPtr(customControl)})
        if (part)
            bringSubviewToFront(part);
}

void StickerView::layoutContent()
{
    if (!m_contentView)
        return;
    // Content sits kContentInset inside the bounds, and each of its direct children is resized to
    // fill it.
    m_contentView->setFrame(CGRectInset(bounds(), kContentInset, kContentInset));
    m_contentView->setAutoresizingMask(kFlexibleSize);
    const CGSize size = m_contentView->frame().size;
    for (const UIViewPtr& child : m_contentView->subviews()) {
        child->setFrame(CGRectMake(0, 0, size.width, size.height));
        child->setAutoresizingMask(kFlexibleSize);
    }
}

void StickerView::layoutHandles()
{
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    if (deleteControl)
        deleteControl->setFrame(CGRectMake(0, 0, kHandleSize, kHandleSize));
    if (resizingControl)
        resizingControl->setFrame(CGRectMake(w - kHandleSize, h - kHandleSize, kHandleSize, kHandleSize));
    if (customControl)
        customControl->setFrame(CGRectMake(w - kHandleSize, 0, kHandleSize, kHandleSize));
}

void StickerView::setFrame(CGRect frame)
{
    // The base frame is set first so the bounds read below are the new ones.
    UIView::setFrame(frame);
    layoutContent();
    if (borderView)
        borderView->setFrame(CGRectInset(bounds(), kBorderInset, kBorderInset));
    layoutHandles();
    if (borderView)
        borderView->setNeedsDisplay();
}

// --- Handles ---

void StickerView::showEditingHandles()
{
    // Each handle shows unless its prevents flag is set; the custom handle stays hidden by default
    // because m_preventsCustomButton starts true.
    if (customControl)
        customControl->setHidden(m_preventsCustomButton);
    if (deleteControl)
        deleteControl->setHidden(m_preventsDeleting);
    if (resizingControl)
        resizingControl->setHidden(m_preventsResizing);
    if (borderView)
        borderView->setHidden(false);
}

void StickerView::hideEditingHandles()
{
    for (const UIViewPtr& part : {UIViewPtr(resizingControl), UIViewPtr(deleteControl), UIViewPtr(customControl), UIViewPtr(borderView)})
        if (part)
            part->setHidden(true);
}

// The border's visibility stands for all handles; a sticker with no border counts as hidden, so
// touches do nothing on it.
bool StickerView::isEditingHandlesHidden() const { return !borderView || borderView->isHidden(); }

void StickerView::showDelHandle() { deleteControl->setHidden(false); }
void StickerView::hideDelHandle() { deleteControl->setHidden(true); }
void StickerView::showCustomHandle() { customControl->setHidden(false); }
void StickerView::hideCustomHandle() { customControl->setHidden(true); }

void StickerView::setButton(int32_t button, const UIImagePtr& image)
{
    // Unknown button values change nothing.
    switch (button) {
    case kDeleteHandle:
        deleteControl->setImage(image);
        break;
    case kResizeHandle:
        resizingControl->setImage(image);
        break;
    case kCustomHandle:
        customControl->setImage(image);
        break;
    default:
        break;
    }
}

void StickerView::enableTransluceny(bool enable)
{
    // A sticker with m_translucencySticker off keeps its alpha even when asked for full opacity.
    if (m_translucencySticker)
        setAlpha(enable ? kTranslucentAlpha : 1.0);
}

void StickerView::setCurrentStickerView()
{
    // Marks this sticker current and clears the flag on every sibling sticker; without a parent
    // only this one is set.
    m_isCurrentStickerView = true;
    auto parent = superview();
    if (!parent)
        return;
    for (const UIViewPtr& sibling : parent->subviews())
        if (auto sticker = dynamic_cast<StickerView*>(sibling.get()); sticker && sticker != this)
            sticker->m_isCurrentStickerView = false;
}

// --- Moving with one finger ---

void StickerView::touchesBegan(const UITouchSet& touches, const UIEventPtr&)
{
    if (isEditingHandlesHidden())
        return;
    enableTransluceny(true);
    // touchStart is in the parent's coordinates, the same space touchesMoved uses.
    if (UITouchPtr touch = touches.anyObject())
        touchStart = touch->locationInView(superview());
    notify("stickerViewDidBeginEditing:", &StickerViewDelegate::stickerViewDidBeginEditing);
}

void StickerView::touchesMoved(const UITouchSet& touches, const UIEventPtr&)
{
    if (isEditingHandlesHidden())
        return;
    enableTransluceny(true);
    UITouchPtr touch = touches.anyObject();
    if (!touch)
        return;
    // That finger belongs to the resize drag.
    if (resizingControl && CGRectContainsPoint(resizingControl->frame(), touch->locationInView(self())))
        return;
    const CGPoint p = touch->locationInView(superview());
    translateUsingTouchLocation(p);
    // Each move is measured from the previous event, not from where the touch began.
    touchStart = p;
}

void StickerView::translateUsingTouchLocation(CGPoint touchPoint)
{
    CGPoint c = CGPointMake(center().x + touchPoint.x - touchStart.x, center().y + touchPoint.y - touchStart.y);
    // With a parent 300 wide and a sticker 100 wide (hw 50), a centre of 280 becomes 250 and one
    // of 20 becomes 50.
    if (m_preventsPositionOutsideSuperview) {
        auto parent = superview();
        const CGSize outer = parent ? parent->bounds().size : CGSizeZero;
        const CGFloat hw = CGRectGetMidX(bounds()), hh = CGRectGetMidY(bounds());
        // The lower limit comes last: a sticker larger than its parent keeps its left (top) edge on it.
        if (c.x > outer.width - hw)
            c.x = outer.width - hw;
        if (c.x < hw)
            c.x = hw;
        if (c.y > outer.height - hh)
            c.y = outer.height - hh;
        if (c.y < hh)
            c.y = hh;
    }
    setCenter(c);
}

void StickerView::touchesEnded(const UITouchSet&, const UIEventPtr&)
{
    // Ending a touch makes this the current sticker; a cancel does not.
    enableTransluceny(false);
    notify("stickerViewDidEndEditing:", &StickerViewDelegate::stickerViewDidEndEditing);
    setCurrentStickerView();
}

void StickerView::touchesCancelled(const UITouchSet&, const UIEventPtr&)
{
    enableTransluceny(false);
    notify("stickerViewDidCancelEditing:", &StickerViewDelegate::stickerViewDidCancelEditing);
}

// --- Gestures ---

void StickerView::singleTap(const std::shared_ptr<UITapGestureRecognizer>& recognizer)
{
    // The delegate hears of the close even when deleting is prevented.
    notify("stickerViewDidClose:", &StickerViewDelegate::stickerViewDidClose);
    if (m_preventsDeleting)
        return;
    // The handle's superview is the sticker, so this removes the sticker itself from its parent.
    if (auto handle = recognizer->view())
        if (auto sticker = handle->superview())
            sticker->removeFromSuperview();
}

void StickerView::customTap(const std::shared_ptr<UITapGestureRecognizer>&)
{
    if (m_preventsCustomButton)
        return;
    notify("stickerViewDidCustomButtonTap:", &StickerViewDelegate::stickerViewDidCustomButtonTap);
}

void StickerView::resizeTranslate(const std::shared_ptr<UIPanGestureRecognizer>& recognizer)
{
    auto me = self();
    switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
        enableTransluceny(true);
        // prevPoint is in the sticker's own coordinates, the same space the Changed step measures
        // dx in.
        prevPoint = recognizer->locationInView(me);
        setNeedsDisplay();
        break;
    case UIGestureRecognizerStateChanged: {
        enableTransluceny(true);
        const CGFloat w = bounds().size.width, h = bounds().size.height;
        // With a 48x32 minimum, a smaller sticker snaps to 49x33.
        if (w < m_minWidth || h < m_minHeight) {
            // Back to just above the minimum; this event's motion is not used.
            setBounds(CGRectMake(0, 0, m_minWidth + 1, m_minHeight + 1));
            layoutHandles();
            prevPoint = recognizer->locationInView(me);
        } else {
            const float dx = static_cast<float>(recognizer->locationInView(me).x - prevPoint.x);
            // The height follows the width's proportion, in single precision.
            const float dy = static_cast<float>(h * (dx / static_cast<float>(w)));
            // A step over kLargestResizeStep on either axis is dropped and only the reference
            // point moves, so the next event measures from the finger's new place.
            if (std::fabs(dx) > kLargestResizeStep || std::fabs(dy) > kLargestResizeStep) {
                prevPoint = recognizer->locationOfTouch(0, me);
                return;
            }
            setBounds(CGRectMake(0, 0, w + dx, h + dy));
            layoutHandles();
            prevPoint = recognizer->locationOfTouch(0, me);
        }
        // Absolute: the centre-to-corner direction points at the finger, whatever came before.
        const CGPoint p = recognizer->locationInView(superview());
        const CGPoint c = center();
        const float angle = static_cast<float>(std::atan2(p.y - c.y, p.x - c.x));
        // For a square (deltaAngle π/4) with the finger straight to the right of the centre, angle
        // is 0 and diff is π/4, so rotating by -π/4 turns the corner onto the finger.
        const float diff = static_cast<float>(deltaAngle - angle);
        if (!m_preventsResizing)
            setTransform(CGAffineTransformMakeRotation(-diff));
        if (borderView) {
            borderView->setFrame(CGRectInset(bounds(), kBorderInset, kBorderInset));
            borderView->setNeedsDisplay();
        }
        setNeedsDisplay();
        break;
    }
    case UIGestureRecognizerStateEnded:
        enableTransluceny(false);
        prevPoint = recognizer->locationInView(me);
        setNeedsDisplay();
        break;
    case UIGestureRecognizerStateCancelled:
        // A drag the platform cancels does not leave the sticker translucent.
        enableTransluceny(false);
        break;
    default:
        break;
    }
}

void StickerView::pinchTranslate(const std::shared_ptr<UIPinchGestureRecognizer>& recognizer)
{
    // The recognizer's view is the sticker the pinch was added to.
    auto view = recognizer->view();
    if (!view)
        return;
    const CGFloat scale = recognizer->scale();
    view->setTransform(CGAffineTransformScale(view->transform(), scale, scale));
    // Resetting to 1 makes each event apply only its own step; without it the scales would
    // compound on every event.
    recognizer->setScale(1);
}
