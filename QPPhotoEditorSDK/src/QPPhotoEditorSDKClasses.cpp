#include "QPPhotoEditorSDKClasses.h"

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "uikit/ClassRegistry.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"

#include <mutex>

void QPPhotoEditorSDKRegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Editor = QPPhotoEditorViewController;
        ClassRegistry::shared()
            .registerClass<Editor, UIViewController>("QPPhotoEditorViewController")
            .outlet("qpTopStackView", &Editor::qpTopStackView)
            .outlet("qpTopTitleView", &Editor::qpTopTitleView)
            .outlet("qpPhotoEditorImageView", &Editor::qpPhotoEditorImageView)
            .outlet("qpBottomScrollView", &Editor::qpBottomScrollView)
            .outlet("qpBottomContentView", &Editor::qpBottomContentView)
            .action("qpPhotoEditorCancel:", &Editor::qpPhotoEditorCancel)
            .action("qpPhotoEditorApply:", &Editor::qpPhotoEditorApply)
            .action("qpPhotoEditorFilter:", &Editor::qpPhotoEditorFilter)
            .action("qpPhotoEditorFrame:", &Editor::qpPhotoEditorFrame)
            .action("qpPhotoEditorRoundCorner:", &Editor::qpPhotoEditorRoundCorner)
            .action("qpPhotoEditorExposure:", &Editor::qpPhotoEditorExposure)
            .action("qpPhotoEditorContrast:", &Editor::qpPhotoEditorContrast)
            .action("qpPhotoEditorVignette:", &Editor::qpPhotoEditorVignette)
            .action("qpPhotoEditorCrop:", &Editor::qpPhotoEditorCrop)
            .action("qpPhotoEditorCircleCrop:", &Editor::qpPhotoEditorCircleCrop)
            .action("qpPhotoEditorOrientation:", &Editor::qpPhotoEditorOrientation)
            .action("qpPhotoEditorSaturation:", &Editor::qpPhotoEditorSaturation)
            .action("qpPhotoEditorSharpness:", &Editor::qpPhotoEditorSharpness)
            .action("qpPhotoEditorWarmth:", &Editor::qpPhotoEditorWarmth)
            .action("qpPhotoEditorPixelate:", &Editor::qpPhotoEditorPixelate)
            .action("qpPhotoEditorDraw:", &Editor::qpPhotoEditorDraw)
            .action("qpPhotoEditorSticker:", &Editor::qpPhotoEditorSticker)
            .action("qpPhotoEditorStickerText:", &Editor::qpPhotoEditorStickerText);
    });
}
