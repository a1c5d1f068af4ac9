#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"
#include "QPPhotoEditorUIUtils.h"

#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"

// The orientation tool: four buttons that turn and mirror the shown picture and, at once, a
// full-resolution copy that apply makes the new hdBitmap.

namespace {

// The operation of an orientation button's tag; null for any other tag.
UIImagePtr (*operationForTag(long tag))(const UIImagePtr&)
{
    switch (tag) {
    case 0: return [](const UIImagePtr& image) { return imageRotatedByDegrees(image, -90); };
    case 1: return [](const UIImagePtr& image) { return imageRotatedByDegrees(image, 90); };
    case 2: return [](const UIImagePtr& image) { return flipImageHorizontally(image); };
    case 3: return [](const UIImagePtr& image) { return flipImageVertically(image); };
    default: return nullptr;
    }
}

} // namespace

void QPPhotoEditorViewController::launchOrientation()
{
    prepareUserInterfaceForTool(toolType);
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    const auto buttons = QPPhotoEditorUIUtils::createOrientationButtons(self, resourceBundle);
    orientationHdBitmap = hdBitmap;
    auto content = qpBottomContentView.lock();
    for (const auto& button : buttons) {
        if (content)
            content->addSubview(button);
        button->addTarget(self, &QPPhotoEditorViewController::rotateFlipImage, UIControlEventTouchUpInside);
    }
}

void QPPhotoEditorViewController::rotateFlipImage(const std::shared_ptr<UIButton>& sender)
{
    const auto operation = sender ? operationForTag(sender->tag()) : nullptr;
    if (!operation)
        return;
    auto imageView = qpPhotoEditorImageView.lock();
    const UIImagePtr hd = operation(orientationHdBitmap);
    const UIImagePtr shown = imageView ? operation(imageView->image()) : nullptr;
    // Both pictures change together or neither does, so apply never takes a copy that lost step
    // with the screen (or no copy at all).
    if (!hd || !shown)
        return;
    orientationHdBitmap = hd;
    setImageViewWithImage(shown);
}
