#pragma once
// A view that shows one picture, placed in its bounds by the content mode (stretched to fill by
// default). The picture is cut at the bounds. An image view takes no touches unless told to.

#include "uikit/UIImage.h"
#include "uikit/UIView.h"

// How a view's content is placed in its bounds (the platform's values).
enum UIViewContentMode : NSInteger {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
    UIViewContentModeTop = 5,
    UIViewContentModeBottom = 6,
    UIViewContentModeLeft = 7,
    UIViewContentModeRight = 8,
    UIViewContentModeTopLeft = 9,
    UIViewContentModeTopRight = 10,
    UIViewContentModeBottomLeft = 11,
    UIViewContentModeBottomRight = 12,
};

class UIImageView : public UIView {
public:
    // The platform's initWithImage: a view whose frame is (0, 0, the image's size).
    static std::shared_ptr<UIImageView> initWithImage(const UIImagePtr& image);

    void initWithFrame(CGRect frame) override;

    const UIImagePtr& image() const { return m_image; }
    void setImage(const UIImagePtr& image);
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode mode);

    // Where the picture lands in `bounds` for the content mode (empty without a picture).
    CGRect imageRectForBounds(CGRect bounds) const;

    // The picture's size in points; no intrinsic size without a picture.
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;

protected:
    void drawRect(CGRect rect) override;
    CGFloat contentPixelsPerPoint() const override;

private:
    UIImagePtr m_image;
    UIViewContentMode m_contentMode = UIViewContentModeScaleToFill;
};
