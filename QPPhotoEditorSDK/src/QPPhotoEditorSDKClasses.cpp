/*
 * Registers the two view controllers that the storyboard names, the editor and the drawing screen,
 * with the class registry, and finds the library's resource bundle. Registration binds each
 * storyboard outlet name to a member pointer and each action selector to a member function. It
 * runs once per process through std::call_once. The bundle lookup starts from the bundle that
 * holds this library's code, then opens the nested resource bundle inside it.
 */
#include "QPPhotoEditorSDKClasses.h"

#include "QPDrawViewController.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "foundation/NSLog.h"

#include "uikit/ClassRegistry.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"

#include <mutex>

void QPPhotoEditorSDKRegisterClasses()
{
    static std::once_flag once;
    // call_once runs the lambda a single time even when several callers arrive together; every
    // later call returns without touching the registry.
    std::call_once(once, [] {
        using Editor = QPPhotoEditorViewController;
        // The strings are the names the storyboard uses for the class, its outlets and its
        // actions; each action name ends in a colon, as a one-argument selector does. A changed
        // string must be changed in the storyboard too, while a renamed member only needs its
        // pointer here updated.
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
        using Draw = QPDrawViewController;
        // The drawing controller is registered in the same one-time pass, also as a
        // UIViewController subclass, with its own outlets and its cancel and apply actions.
        ClassRegistry::shared()
            .registerClass<Draw, UIViewController>("QPDrawViewController")
            .outlet("drawTitleView", &Draw::drawTitleView)
            .outlet("drawCancelBtn", &Draw::drawCancelBtn)
            .outlet("drawApplyBtn", &Draw::drawApplyBtn)
            .outlet("drawScrollView", &Draw::drawScrollView)
            .outlet("imageView", &Draw::imageView)
            .outlet("lineWidthSlider", &Draw::lineWidthSlider)
            .outlet("drawBottomScrollView", &Draw::drawBottomScrollView)
            .outlet("drawColorContentView", &Draw::drawColorContentView)
            .action("qpDrawCancel:", &Draw::qpDrawCancel)
            .action("qpDrawApply:", &Draw::qpDrawApply);
    });
}

NSBundlePtr QPPhotoEditorSDKResourceBundle()
{
    static const char* const kResourceBundleName = "QPPhotoEditorSDKResourceBundle";
    // The shared library's folder, or the program's main bundle when the library is linked in.
    NSBundlePtr library = NSBundle::bundleForAddress(reinterpret_cast<const void*>(&QPPhotoEditorSDKRegisterClasses));
    // Null when no loaded bundle contains the address of the registration function.
    if (!library)
        return nullptr;
    // Looks for a resource named "QPPhotoEditorSDKResourceBundle" with the extension "bundle"
    // directly inside the code's bundle.
    NSURLPtr url = library->URLForResource(kResourceBundleName, "bundle");
    if (!url) {
        // The log names the bundle that was searched, so a missing resource can be traced to the
        // wrong place.
        NSLog("QPPhotoEditorSDK: no %s.bundle in %s", kResourceBundleName, library->bundlePath().c_str());
        return nullptr;
    }
    // Whatever opening the found URL gives is returned without further checks.
    return NSBundle::bundleWithURL(url);
}
