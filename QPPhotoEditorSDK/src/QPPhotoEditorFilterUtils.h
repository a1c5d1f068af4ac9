#pragma once
// The filter tool's renders: a picture through one of the 40 colour lookup images of the
// resource bundle ("qp_lut_1" to "qp_lut_40", cube dimension 64), and the thumbnails of the
// filter bar. Every render builds its lookup's cube and filter anew; one render context serves
// them all. Class operations only; main thread.

#include "coreimage/CIContext.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <memory>

class UIButton;

class QPPhotoEditorFilterUtils {
public:
    QPPhotoEditorFilterUtils() = delete;

    // `inputImage` seen through lookup image `filterName` (1 to 40): a new picture of the input's
    // pixel size at scale 1, orientation up. The input itself, unchanged, when the lookup image
    // is missing or invalid ("Invalid colorLUT" in the system log) or nothing can be rendered.
    static UIImagePtr outputImageWithFilterName(int32_t filterName, const UIImagePtr& inputImage);
    // A custom button without a title showing `image` through filter `filter`.
    static std::shared_ptr<UIButton> createFilterButtoWithImage(const UIImagePtr& image, int32_t filter);
    // The centred square of the picture's bitmap (the longer side's excess halved, truncated),
    // made into a thumbnail by downscaleImage. Null for no picture.
    static UIImagePtr centerCropImage(const UIImagePtr& image);
    // The picture redrawn with its shorter side 64 points (larger or smaller), at its own scale.
    // Null for no picture or one without size.
    static UIImagePtr downscaleImage(const UIImagePtr& image);
    // The render context of every filter render, device RGB as its working space; made on first
    // use and kept for the process.
    static CIContextPtr getContext();
};
