#pragma once
// A movable picture or text on top of the editor's picture: one content view inside a 10-point
// margin, a grey frame around it while its handles show, and three 36-point handles: delete
// (top left), resize-and-rotate (bottom right) and a custom one (top right, off by default).
//
// One finger on the body moves it; a drag on the resize handle resizes it (in its own
// proportions, never below its minimum for long) and turns it so that its centre-to-corner
// direction points at the finger; two fingers pinch it larger or smaller; a tap on the delete
// handle removes it. A touch that ends on a sticker marks it as the current one among the stickers
// of its parent. Geometry is in the parent's coordinates, angles in radians; y grows downwards.
//
//     auto sticker = UIView::make<StickerView>(CGRectMake(0, 0, 140, 70));
//     sticker->setContentView(content);
//     sticker->showEditingHandles();
//     pictureView->addSubview(sticker);
//
// Main thread only.

#include "QPPhotoEditorSDK/StickerViewDelegate.h"

#include "coregraphics/CGGeometry.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIView.h"

#include <cstdint>
#include <memory>

class StickerBorderView;

class StickerView : public UIView {
public:
    // Handle codes of setButton.
    enum : int32_t { kDeleteHandle = 1, kResizeHandle = 2, kCustomHandle = 3 };

    // Builds the sticker for the frame's size: the handles, the recognisers and the minimum size.
    void initWithFrame(CGRect frame) override;
    void setupDefaultAttributes();

    const UIViewPtr& contentView() const { return m_contentView; }
    // Replaces the content: it fills the bounds less 10 points a side and follows later resizes,
    // and so do its direct subviews; the frame and the handles stay above it.
    void setContentView(const UIViewPtr& contentView);
    // Lays the content, the frame and the handles out for the new size.
    void setFrame(CGRect frame) override;

    // A one-finger move keeps the untransformed box inside the parent (on by default).
    bool preventsPositionOutsideSuperview() const { return m_preventsPositionOutsideSuperview; }
    void setPreventsPositionOutsideSuperview(bool prevents) { m_preventsPositionOutsideSuperview = prevents; }
    // No resize handle, and a resize drag does not turn the sticker (off by default).
    bool preventsResizing() const { return m_preventsResizing; }
    void setPreventsResizing(bool prevents) { m_preventsResizing = prevents; }
    // No delete handle, and its tap keeps the sticker (off by default).
    bool preventsDeleting() const { return m_preventsDeleting; }
    void setPreventsDeleting(bool prevents) { m_preventsDeleting = prevents; }
    // No custom handle, and its tap is ignored (on by default).
    bool preventsCustomButton() const { return m_preventsCustomButton; }
    void setPreventsCustomButton(bool prevents) { m_preventsCustomButton = prevents; }
    // Alpha 0.65 while touched or dragged (on by default).
    bool translucencySticker() const { return m_translucencySticker; }
    void setTranslucencySticker(bool translucent) { m_translucencySticker = translucent; }
    // The smallest size a resize drag leaves the sticker at for more than one event.
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width) { m_minWidth = width; }
    double minHeight() const { return m_minHeight; }
    void setMinHeight(double height) { m_minHeight = height; }
    // The current-sticker mark.
    bool isCurrentStickerView() const { return m_isCurrentStickerView; }
    void setIsCurrentStickerView(bool current) { m_isCurrentStickerView = current; }

    // Weak, as delegates are.
    std::shared_ptr<StickerViewDelegate> stickerViewDelegate() const { return m_delegate.lock(); }
    void setStickerViewDelegate(const std::shared_ptr<StickerViewDelegate>& delegate) { m_delegate = delegate; }

    // Frame shown; each handle shown unless its prevents flag is set.
    void showEditingHandles();
    // Frame and every handle hidden; the body then ignores moves (a pinch still scales it).
    void hideEditingHandles();
    bool isEditingHandlesHidden() const;
    void showDelHandle();
    void hideDelHandle();
    void showCustomHandle();
    void hideCustomHandle();
    // The picture of handle 1 (delete), 2 (resize) or 3 (custom); other codes change nothing.
    void setButton(int32_t button, const UIImagePtr& image);
    // Alpha 0.65 (on) or 1 (off), only when translucencySticker is set.
    void enableTransluceny(bool enable);
    // Marks this sticker and clears the mark on every other sticker of the same parent.
    void setCurrentStickerView();
    // Moves the centre by the finger's travel since touchStart (in the parent's coordinates).
    void translateUsingTouchLocation(CGPoint touchPoint);

    // Recogniser actions.
    void singleTap(const std::shared_ptr<UITapGestureRecognizer>& recognizer);
    void customTap(const std::shared_ptr<UITapGestureRecognizer>& recognizer);
    void resizeTranslate(const std::shared_ptr<UIPanGestureRecognizer>& recognizer);
    void pinchTranslate(const std::shared_ptr<UIPinchGestureRecognizer>& recognizer);

    // Parts and gesture state.
    std::shared_ptr<StickerBorderView> borderView;
    std::shared_ptr<UIImageView> resizingControl;
    std::shared_ptr<UIImageView> deleteControl;
    std::shared_ptr<UIImageView> customControl;
    // Direction from the centre to the bottom-right corner, taken once at initialisation.
    double deltaAngle = 0;
    // The resize drag's last finger position, in own coordinates.
    CGPoint prevPoint = CGPointZero;
    // The one-finger move's last finger position, in the parent's coordinates.
    CGPoint touchStart = CGPointZero;

    // The four touch handlers keep their touches (nothing goes on to the parent).
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;

    // Layout constants.
    static constexpr CGFloat kBorderInset = 5;
    static constexpr CGFloat kContentInset = 10;
    static constexpr CGFloat kHandleSize = 36;
    static constexpr CGFloat kMinimumWidthFloor = 48;
    static constexpr CGFloat kLargestResizeStep = 50;
    static constexpr CGFloat kTranslucentAlpha = 0.65;

private:
    std::shared_ptr<StickerView> self();
    // The three handles at their corners for the present bounds size.
    void layoutHandles();
    // The content at the bounds less the margin, and its direct subviews filling it.
    void layoutContent();

    // Sends a delegate callback when the delegate answers its selector.
    template <class Method>
    void notify(const char* selector, Method method);

    UIViewPtr m_contentView;
    std::weak_ptr<StickerViewDelegate> m_delegate;
    bool m_preventsPositionOutsideSuperview = true;
    bool m_preventsResizing = false;
    bool m_preventsDeleting = false;
    bool m_preventsCustomButton = true;
    bool m_translucencySticker = true;
    double m_minWidth = 0;
    double m_minHeight = 0;
    bool m_isCurrentStickerView = false;
};
