#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorImageUtils.h"

#include "kits/CropViewController.h"

// Crop and circle crop run on a screen of their own over the full-resolution picture; its result
// replaces hdBitmap at once, with no apply, and the preview is made again from it.

namespace {
constexpr const char* kStringTable = "QPPhotoEditorSDKLocalizable";
} // namespace

void QPPhotoEditorViewController::presentCropViewController()
{
    auto cropViewController = CropViewController::initWithCroppingStyle(CropViewCroppingStyle(croppingStyle), hdBitmap);
    cropViewController->setDelegate(std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this()));
    cropViewController->setStringsTable(resourceBundle, kStringTable);
    presentViewController(cropViewController, true);
}

void QPPhotoEditorViewController::handleCropResult(const UIImagePtr& image,
                                                   const std::shared_ptr<CropViewController>& cropViewController)
{
    hdBitmap = image;
    preview = QPPhotoEditorImageUtils::downscaleHdImage(hdBitmap);
    setImageViewWithImage(preview);
    if (cropViewController)
        cropViewController->dismissViewControllerAnimated(true);
}

void QPPhotoEditorViewController::cropViewControllerDidCropToImage(const std::shared_ptr<CropViewController>& cropViewController,
                                                                   const UIImagePtr& image, CGRect, NSInteger)
{
    handleCropResult(image, cropViewController);
}

void QPPhotoEditorViewController::cropViewControllerDidCropToCircularImage(
    const std::shared_ptr<CropViewController>& cropViewController, const UIImagePtr& image, CGRect, NSInteger)
{
    handleCropResult(image, cropViewController);
}
