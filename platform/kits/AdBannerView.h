#pragma once
// A banner slot of the advertising SDK. There is never an ad to show on this system, so the view
// draws no content of its own: only what every view draws (background colour, border) appears,
// and its owner may collapse the slot.

#include "uikit/UIView.h"

class AdBannerView : public UIView {
public:
    AdBannerView() = default;
    ~AdBannerView() override;
};
