#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPDrawViewController.h"
#include "QPPhotoEditorImageUtils.h"

// Drawing is a screen of its own over the editor; the tool type and the bottom bar stay as they are.
void QPPhotoEditorViewController::presentDrawViewController()
{
    auto drawScreen = QPDrawViewController::initWithImage(hdBitmap);
    if (!drawScreen)
        return;
    drawScreen->setDelegate(std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this()));
    presentViewController(drawScreen, true);
}

void QPPhotoEditorViewController::qpDrawViewControllerFinishedWithImage(const std::shared_ptr<QPDrawViewController>&,
                                                                        const UIImagePtr& image)
{
    dismissViewControllerAnimated(true);
    // A result that could not be made (memory ran out) must not cost the user the picture.
    if (!image)
        return;
    hdBitmap = image;
    preview = QPPhotoEditorImageUtils::downscaleHdImage(hdBitmap);
    setImageViewWithImage(preview);
}

void QPPhotoEditorViewController::qpDrawViewControllerCanceled(const std::shared_ptr<QPDrawViewController>&)
{
    dismissViewControllerAnimated(true);
}
