#pragma once
// The thin grey rectangle a sticker shows around its content while its handles show: one point
// wide, 5 points inside the border view's own bounds. Clear everywhere else.

#include "uikit/UIView.h"

class StickerBorderView : public UIView {
public:
    void initWithFrame(CGRect frame) override;

protected:
    void drawRect(CGRect rect) override;
};
