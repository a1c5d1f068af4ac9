#pragma once
// The adjustment tools' helpers: the slider of each adjustment (its range and start value), the
// render of one adjustment (for the live preview and for the full-resolution pass) and the render
// context that every adjustment render goes through. Class operations only; main thread.

#include "coregraphics/CGGeometry.h"
#include "coreimage/CIContext.h"
#include "coreimage/CIImage.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <memory>

class UISlider;

class QPPhotoEditorSliderUtils {
public:
    QPPhotoEditorSliderUtils() = delete;

    // The adjustments' render context, device RGB as its working space (the stored values are
    // adjusted as they are, not in linear light); made on first use and kept for the process.
    static CIContextPtr getContext();

    // A continuous slider with a clear background, tagged `sliderType`, with the adjustment's
    // range and start value:
    //   round corners  0 ... a third of the shorter side of `preview` (points), at most 800;  0
    //   exposure      -0.4 ... 0.4;  0            contrast   -180 ... 180;  0
    //   vignette      -100 ... 100;  0            saturation    0 ... 2;    1
    //   sharpness       -1 ... 1;    0            warmth     -0.5 ... 0.5;  0
    //   pixelate         0 ... 40;   0
    // Any other type keeps the slider's own range (0 ... 1) and value.
    static std::shared_ptr<UISlider> createSliderWithSliderType(int32_t sliderType, CGRect frame,
                                                                const UIImagePtr& preview);

    // `inputImage` with adjustment `sliderType` applied with `sliderValue` as its parameter, as it
    // stands (the caller maps the slider's value), rendered over the output's extent: a picture at
    // scale 1, orientation up, of the input's pixel size (for saturation and sharpness, of the
    // extent the built-in gives, so a blur comes back grown by its radius on each side). Null for
    // an unknown type, no input, or a render that fails.
    static UIImagePtr outputImageWithSliderType(int32_t sliderType, float sliderValue, const CIImagePtr& inputImage);
};
