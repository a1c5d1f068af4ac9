#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorHdOperation.h"
#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"

#include "uikit/UIImageView.h"

namespace {

// The width of the picture's bitmap, whatever its scale; 0 for none.
size_t pixelWidth(const UIImagePtr& image)
{
    const CGImageRef bitmap = image ? image->CGImage() : nullptr;
    return bitmap ? bitmap->width() : 0;
}

} // namespace

// Apply inside a tool: the tool's effect, previewed on the screen-sized picture, is carried out
// once on the full-resolution picture. A tool without its row leaves hdBitmap as it is.
void QPPhotoEditorViewController::applyHdOperation()
{
    // The renderers of the tool, on the full-resolution picture; a render that yields nothing
    // leaves it as it was.
    auto hdOperation = [this] {
        if (UIImagePtr result = QPPhotoEditorHdOperation::applyHdOperationOnImage(hdBitmap, toolType, filterIdValue,
                                                                                 frameIdValue, sliderValue))
            hdBitmap = result;
    };

    if (toolType == TOOL_FILTER) {
        // No thumbnail tapped since the tool opened: nothing to carry out.
        if (filterIdValue >= 0)
            hdOperation();
        return;
    }
    if (toolType == TOOL_FRAME) {
        // No frame tapped since the tool opened: nothing to lay over it.
        if (frameIdValue >= 0)
            hdOperation();
        return;
    }
    if (toolType == TOOL_ORIENTATION) {
        // The taps have already turned and mirrored the full-resolution copy.
        if (orientationHdBitmap)
            hdBitmap = orientationHdBitmap;
        return;
    }

    // The adjustments; a slider not moved since the tool opened changes nothing.
    const bool sliderMoved = sliderValue != static_cast<float>(SLIDER_INITIAL_VALUE);
    if (toolType == TOOL_ROUND || toolType == TOOL_PIXELATE) {
        if (!sliderMoved)
            return;
        // A length in preview pixels: the corner or cell keeps its proportion to the picture.
        const size_t previewWidth = pixelWidth(preview);
        if (previewWidth == 0)
            return;
        sliderValue = static_cast<float>(double(pixelWidth(hdBitmap)) * sliderValue / double(previewWidth));
        hdOperation();
        return;
    }
    if (toolType == TOOL_EXPOSURE || toolType == TOOL_CONTRAST || toolType == TOOL_VIGNETTE ||
        toolType == TOOL_SATURATION || toolType == TOOL_WARMTH) {
        if (sliderMoved)
            hdOperation();
        return;
    }
    if (toolType == TOOL_SHARPNESS) {
        // Not rendered again: the shown result, stretched to the full-resolution size.
        if (!sliderMoved || !hdBitmap)
            return;
        auto imageView = qpPhotoEditorImageView.lock();
        const UIImagePtr shown = imageView ? imageView->image() : nullptr;
        const CGImageRef full = hdBitmap->CGImage();
        if (!shown || !full)
            return;
        if (UIImagePtr stretched = QPPhotoEditorImageUtils::scaleImage(
                shown, CGRectMake(0, 0, CGFloat(full->width()), CGFloat(full->height()))))
            hdBitmap = stretched;
        return;
    }
}
