/*
 * Renders the filter tool and its thumbnails. A picture becomes a Core Image image and runs
 * through a lookup filter built from the bundle image "qp_lut_<n>" with cube dimension 64. One
 * shared context renders the result. Any failure in a filter render returns the input unchanged.
 * Thumbnails come from cropping the bitmap to its centred square and redrawing it with the shorter
 * side 64, and those return null on failure.
 */
#include "QPPhotoEditorFilterUtils.h"

#include "QPPhotoEditorLUTFilters.h"
#include "QPPhotoEditorSDKClasses.h"

#include "coregraphics/CGColor.h"
#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Passed to filterWithLUT as the cube's side, so it has to match how the lookup images are laid
// out.
constexpr int64_t kCubeDimension = 64;
constexpr int32_t kThumbnailSide = 64;

// Truncated to a 32-bit integer; what does not fit (no real picture's size) counts as 0.
int32_t truncated(double value)
{
    // For example NaN or 1e10 gives 0, and downscaleImage then returns null for that side.
    if (!std::isfinite(value) || std::fabs(value) >= double(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace

UIImagePtr QPPhotoEditorFilterUtils::outputImageWithFilterName(int32_t filterName, const UIImagePtr& inputImage)
{
    CIImagePtr input = CIImage::initWithImage(inputImage);
    NSBundlePtr bundle = QPPhotoEditorSDKResourceBundle();
    // Without the resource bundle, filterWithLUT receives a null lookup, and a null filter from it
    // sends back the input.
    UIImagePtr lookupImage =
        bundle ? UIImage::imageNamed("qp_lut_" + std::to_string(filterName), bundle, nullptr) : nullptr;
    CIFilterPtr filter = QPPhotoEditorLUTFilters::filterWithLUT(lookupImage, kCubeDimension);
    if (!filter || !input)
        return inputImage;
    filter->setValue(input, kCIInputImageKey);
    CIImagePtr output = filter->outputImage();
    if (!output)
        return inputImage;
    // Rendering the output's extent gives a bitmap of the input's pixel size. The created CGImage
    // carries a +1 reference and is released once the UIImage holds it.
    CGImageRef bitmap = getContext()->createCGImage(output, output->extent());
    if (!bitmap)
        return inputImage;
    UIImagePtr result = UIImage::imageWithCGImage(bitmap);
    CGImageRelease(bitmap);
    return result;
}

std::shared_ptr<UIButton> QPPhotoEditorFilterUtils::createFilterButtoWithImage(const UIImagePtr& image, int32_t filter)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The full filter is rendered at the given image's size each time a button is made.
    button->setImage(outputImageWithFilterName(filter, image), UIControlStateNormal);
    return button;
}

UIImagePtr QPPhotoEditorFilterUtils::centerCropImage(const UIImagePtr& image)
{
    const CGImageRef bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    // Sizes are taken from the bitmap in pixels, so the UIImage's scale and orientation play no
    // part in the crop.
    const int32_t iw = truncated(double(bitmap->width())), ih = truncated(double(bitmap->height()));
    const int32_t side = std::min(iw, ih);
    // For 4000 x 3000 pixels this gives side 3000, x 500, y 0. For 3001 x 4000 it gives side 3001,
    // x 0, y 499 (999 / 2 truncated).
    const int32_t x = iw > ih ? (iw - ih) / 2 : 0;
    const int32_t y = iw > ih ? 0 : (ih - iw) / 2;
    CGImageRef square = CGImageCreateWithImageInRect(bitmap, CGRectMake(x, y, side, side));
    return downscaleImage(UIImage::imageWithCGImage(square));
}

UIImagePtr QPPhotoEditorFilterUtils::downscaleImage(const UIImagePtr& image)
{
    if (!image)
        return nullptr;
    const CGSize size = image->size();
    const int32_t iw = truncated(size.width), ih = truncated(size.height);
    if (iw <= 0 || ih <= 0)
        return nullptr;
    // The shorter side becomes 64; products in 64 bits so a long strip cannot overflow.
    const int64_t width = iw <= ih ? kThumbnailSide : int64_t(kThumbnailSide) * iw / ih;
    const int64_t height = iw <= ih ? int64_t(kThumbnailSide) * ih / iw : kThumbnailSide;
    // A non-opaque context keeps transparency. Because it uses the image's own scale, the
    // thumbnail's pixel size is its point size times that scale.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(double(width), double(height)), false, image->scale());
    image->drawInRect(CGRectMake(0, 0, double(width), double(height)));
    UIImagePtr thumbnail = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return thumbnail;
}

CIContextPtr QPPhotoEditorFilterUtils::getContext()
{
    // The colour cube works on the stored (gamma-encoded) values, not on linear light.
    static const CIContextPtr context = [] {
        // The static initializer runs once even under concurrent first calls, so every filter
        // render shares this one context.
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        return CIContext::contextWithOptions({{kCIContextWorkingColorSpace, space}});
    }();
    return context;
}
