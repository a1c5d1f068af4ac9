#pragma once
// A text sticker's label: on every layout pass it picks the font size, between about 4 and 50
// points, at which one line of its text fills its height best, keeping its face.

#include "uikit/UIFont.h"
#include "uikit/UILabel.h"

class LabelWithAdaptiveTextHeight : public UILabel {
public:
    void layoutSubviews() override;
    // The label's font at the fitted size: a binary search in single precision of at most five
    // measurements; 26 points for no text.
    UIFontPtr fontToFitHeight() const;
};
