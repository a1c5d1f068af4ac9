/*
 * Renders the frame tool. It chooses the landscape or portrait frame picture from the bundle by
 * the photo's point size and shrinks a frame larger than the photo to the photo's size. It then
 * runs the frame filter over the photo and renders the result with a shared default context.
 * Frame-bar buttons only load the matching "qp_frame_icon_<n>" image.
 */
#include "QPPhotoEditorFrameUtils.h"

#include "QPPhotoEditorFrameFilters.h"
#include "QPPhotoEditorSDKClasses.h"

#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"

#include <string>

CIContextPtr QPPhotoEditorFrameUtils::getContext()
{
    // The static initializer runs once even if the first calls come from several threads.
    static const CIContextPtr context = CIContext::contextWithOptions();
    return context;
}

std::shared_ptr<UIButton> QPPhotoEditorFrameUtils::createFrameButtoWithFrameId(int32_t frameId, int32_t)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    NSBundlePtr bundle = QPPhotoEditorSDKResourceBundle();
    // Without the bundle, the button comes back with no image.
    if (bundle)
        button->setImage(UIImage::imageNamed("qp_frame_icon_" + std::to_string(frameId), bundle, nullptr),
                         UIControlStateNormal);
    return button;
}

UIImagePtr QPPhotoEditorFrameUtils::outputImageWithFrameId(int32_t frameId, const UIImagePtr& inputImage)
{
    NSBundlePtr bundle = QPPhotoEditorSDKResourceBundle();
    CIImagePtr photo = CIImage::initWithImage(inputImage);
    if (!photo)
        return nullptr;
    // The size is in points. UIGraphicsBeginImageContext draws at scale 1, so a redrawn frame has
    // that many pixels, and the kernel's ratios stretch it over the photo's pixel extent (twice as
    // many pixels per side at scale 2).
    const CGSize size = inputImage->size();
    const float w = float(size.width), h = float(size.height);
    // A square photo takes the portrait frame.
    const std::string name = (w > h ? "qp_frame_landscape_" : "qp_frame_") + std::to_string(frameId);
    UIImagePtr frame = bundle ? UIImage::imageNamed(name, bundle, nullptr) : nullptr;
    // A missing frame returns the picture itself, whereas the render failures below return null.
    if (!frame)
        return inputImage;
    // Both sides are compared in points. A frame no larger than the photo on either axis is passed
    // on unchanged, and the kernel stretches it.
    if (frame->size().width > w || frame->size().height > h) {
        // Larger than the photo in either direction: redrawn to exactly its size, so the kernel
        // maps it pixel for pixel.
        UIGraphicsBeginImageContext(CGSizeMake(w, h));
        frame->drawInRect(CGRectMake(0, 0, w, h));
        frame = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        if (!frame)
            return nullptr;
    }

    // create runs the filter's init, which compiles the shared kernel if no filter has done so
    // yet.
    auto filter = CIFilter::create<QPPhotoEditorFrameFilters>();
    if (!filter)
        return nullptr;
    filter->setInputImage(photo);
    filter->setFrameImage(CIImage::initWithImage(frame));
    CIImagePtr output = filter->outputImage();
    if (!output)
        return nullptr;
    // The CGImage carries a +1 reference and is released after the UIImage is made from it.
    CGImageRef bitmap = getContext()->createCGImage(output, output->extent());
    if (!bitmap)
        return nullptr;
    UIImagePtr result = UIImage::imageWithCGImage(bitmap);
    CGImageRelease(bitmap);
    return result;
}
