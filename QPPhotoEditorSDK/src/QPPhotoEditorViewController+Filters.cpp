#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorUIUtils.h"

#include "uikit/UIButton.h"

// The filter tool: 40 thumbnails of the picture, each through its colour lookup; a tap shows the
// tool's base picture through the tapped one. Apply renders it again at full resolution.

void QPPhotoEditorViewController::launchFilters()
{
    prepareUserInterfaceForTool(toolType);
    filterIdValue = -1;
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    const auto buttons = QPPhotoEditorUIUtils::createFilterButtons(self, preview);
    auto content = qpBottomContentView.lock();
    for (const auto& button : buttons) {
        if (content)
            content->addSubview(button);
        button->addTarget(self, &QPPhotoEditorViewController::filterImage, UIControlEventTouchUpInside);
    }
}

void QPPhotoEditorViewController::filterImage(const std::shared_ptr<UIButton>& sender)
{
    if (!sender)
        return;
    filterIdValue = static_cast<int32_t>(sender->tag());
    // Always from the tool's base picture, so filters never stack within the tool.
    setImageViewWithImage(QPPhotoEditorFilterUtils::outputImageWithFilterName(filterIdValue, preview));
}
