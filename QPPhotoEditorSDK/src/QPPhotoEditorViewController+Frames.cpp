#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorFrameUtils.h"
#include "QPPhotoEditorUIUtils.h"

#include "uikit/UIButton.h"

// The frame tool: 19 frame icons; a tap lays the tapped frame over the tool's base picture.
// Apply lays it again over the full-resolution picture.

void QPPhotoEditorViewController::launchFrames()
{
    prepareUserInterfaceForTool(toolType);
    frameIdValue = -1;
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    const auto buttons = QPPhotoEditorUIUtils::createFrameButtons(self);
    auto content = qpBottomContentView.lock();
    for (const auto& button : buttons) {
        if (content)
            content->addSubview(button);
        button->addTarget(self, &QPPhotoEditorViewController::frameImage, UIControlEventTouchUpInside);
    }
}

void QPPhotoEditorViewController::frameImage(const std::shared_ptr<UIButton>& sender)
{
    if (!sender)
        return;
    frameIdValue = static_cast<int32_t>(sender->tag());
    // Always over the tool's base picture, so only the last choice shows.
    if (UIImagePtr framed = QPPhotoEditorFrameUtils::outputImageWithFrameId(frameIdValue, preview))
        setImageViewWithImage(framed);
}
