/*
 * Picks a text sticker label's font size after each layout so one line of text fills its height.
 */
#include "LabelWithAdaptiveTextHeight.h"

void LabelWithAdaptiveTextHeight::layoutSubviews()
{
    UILabel::layoutSubviews();
    // Runs after the base layout so the fit measures against the current frame height.
    setFont(fontToFitHeight());
}

UIFontPtr LabelWithAdaptiveTextHeight::fontToFitHeight() const
{
    float lo = 6, hi = 50;
    float mid = 0;
    const UIFontPtr current = font();
    const float height = static_cast<float>(frame().size.height);
    do {
        // The first try is 28 points; if that is too tall, hi becomes 27 and the next try is 16.5.
        mid = lo + (hi - lo) * 0.5f;
        if (!text())
            return current->fontWithSize(mid - 2);
        const UIFontPtr trial = current->fontWithSize(mid);
        const float diff = height - static_cast<float>(sizeWithAttributes(*text(), {trial}).height);
        // The search stops once mid reaches a bound, dropping one point if the text is still too
        // tall.
        if (mid == lo || mid == hi)
            return current->fontWithSize(diff < 0 ? mid - 1 : mid);
        if (diff < 0)
            hi = mid - 1;
        else if (diff > 0)
            lo = mid + 1;
        else
            return current->fontWithSize(mid);
    } while (lo <= hi);
    return current->fontWithSize(mid - 2);
}
