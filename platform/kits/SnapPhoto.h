#pragma once
// A photo to send: the picture as it is displayed (its orientation flag applied when it is written).

#include "uikit/UIImage.h"

class SnapPhoto {
public:
    // A null image makes an item with nothing to send; sending it reports that.
    explicit SnapPhoto(UIImagePtr image);

    const UIImagePtr& image() const { return m_image; }

private:
    UIImagePtr m_image;
};
