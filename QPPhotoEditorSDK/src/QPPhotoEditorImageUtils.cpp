#include "QPPhotoEditorImageUtils.h"

#include "uikit/UIGraphics.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {
// The preview rule works in truncated 32-bit integers; out-of-range sizes (none a real picture
// has) count as no pixels rather than overflow.
int32_t truncatedPixels(double v) { return v >= 1 && v < 2147483647.0 ? int32_t(v) : 0; }
} // namespace

UIImagePtr QPPhotoEditorImageUtils::downscaleHdImage(const UIImagePtr& image)
{
    if (!image || !image->CGImage())
        return nullptr;
    UIScreenPtr screen = UIScreen::mainScreen();
    const CGSize points = screen->bounds().size;
    const double screenWidth = points.width * screen->scale();
    const double screenHeight = points.height * screen->scale();

    const CGSize size = image->size();
    const int32_t iw = truncatedPixels(size.width * image->scale());
    const int32_t ih = truncatedPixels(size.height * image->scale());
    if (iw == 0 || ih == 0)
        return nullptr;

    // Products in 64 bits so that a huge screen cannot overflow; the results are the 32-bit
    // rule's for every real size. A side that would round down to nothing keeps one pixel.
    if (iw > ih) {
        const int64_t target = int64_t(truncatedPixels(std::min(screenWidth, screenHeight))) * 9 / 10;
        if (target >= iw)
            return copyImage(image);
        const int64_t height = std::max<int64_t>(target * ih / iw, 1);
        return scaleImage(image, CGRectMake(0, 0, double(target), double(height)));
    }
    const int64_t target = int64_t(truncatedPixels(std::max(screenWidth, screenHeight))) * 6 / 10;
    if (target >= ih)
        return copyImage(image);
    const int64_t width = std::max<int64_t>(target * iw / ih, 1);
    return scaleImage(image, CGRectMake(0, 0, double(width), double(target)));
}

UIImagePtr QPPhotoEditorImageUtils::scaleImage(const UIImagePtr& image, CGRect toSize)
{
    if (!image)
        return nullptr;
    UIGraphicsBeginImageContext(toSize.size);
    image->drawInRect(toSize);
    UIImagePtr newImage = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return newImage;
}

UIImagePtr QPPhotoEditorImageUtils::copyImage(const UIImagePtr& image)
{
    if (!image || !image->CGImage())
        return nullptr;
    // Bitmaps never change once made, so the copy shares its source's pixels: a render of a
    // bitmap alone would give the same bytes, at the cost of a second full-size buffer.
    return UIImage::imageWithCGImage(image->CGImage());
}

UIColorPtr QPPhotoEditorImageUtils::UIColorFromRGB(int32_t rgbValue)
{
    const float red = float((rgbValue >> 16) & 0xFF);
    const float green = float((rgbValue >> 8) & 0xFF);
    const float blue = float(rgbValue & 0xFF);
    return UIColor::colorWithRed(double(red) / 255.0, double(green) / 255.0, double(blue) / 255.0, 1.0);
}
