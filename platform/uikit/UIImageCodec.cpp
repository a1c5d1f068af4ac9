// Reading pictures from files, data and bundles, and writing them as PNG or JPEG.
#include "uikit/UIImageCodec.h"

#include "foundation/NSLog.h"
#include "imageio/ImageCodecs.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

CGFloat usableScale(CGFloat scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }

UIImagePtr imageFromBytes(const uint8_t* bytes, size_t length, CGFloat scale, const char* name)
{
    imagecodec::DecodedImage decoded = imagecodec::decodeImage(bytes, length);
    if (!decoded.image) {
        NSLog("cannot decode image %s: %s", name, decoded.error.c_str());
        return nullptr;
    }
    return std::make_shared<UIImage>(std::move(decoded.image), usableScale(scale),
                                     UIImageOrientationFromCGImagePropertyOrientation(decoded.orientation));
}

// The stored bitmap as displayed, or null with `error` set.
CGImageRef displayedBitmap(const UIImagePtr& image, std::string& error)
{
    if (!image || !image->CGImage()) {
        error = "no image";
        return nullptr;
    }
    CGImageRef upright = imagecodec::uprightImage(
        image->CGImage(), CGImagePropertyOrientationFromUIImageOrientation(image->imageOrientation()));
    if (!upright)
        error = "out of memory";
    return upright;
}

NSDataPtr encode(const UIImagePtr& image, const char* format, int jpegQuality)
{
    std::string error;
    CGImageRef bitmap = displayedBitmap(image, error);
    std::vector<uint8_t> bytes;
    bool ok = false;
    if (bitmap) {
        try {
            ok = jpegQuality > 0 ? imagecodec::encodeJPEG(*bitmap, jpegQuality, bytes, error)
                                 : imagecodec::encodePNG(*bitmap, bytes, error);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
        }
    }
    if (!ok) {
        NSLog("cannot encode image as %s: %s", format, error.c_str());
        return nullptr;
    }
    return NSData::dataWithVector(std::move(bytes));
}

// Keyed by bundle folder, name and the screen scale the name was resolved for.
struct NamedImageCache {
    std::mutex mutex;
    std::map<std::tuple<std::string, std::string, int>, UIImagePtr> images;
};

NamedImageCache& namedImageCache()
{
    // Never destroyed: an image may still be asked for while the program exits.
    static auto* cache = new NamedImageCache;
    return *cache;
}

} // namespace

UIImageOrientation UIImageOrientationFromCGImagePropertyOrientation(CGImagePropertyOrientation orientation)
{
    switch (orientation) {
    case kCGImagePropertyOrientationUpMirrored: return UIImageOrientationUpMirrored;
    case kCGImagePropertyOrientationDown: return UIImageOrientationDown;
    case kCGImagePropertyOrientationDownMirrored: return UIImageOrientationDownMirrored;
    case kCGImagePropertyOrientationLeftMirrored: return UIImageOrientationLeftMirrored;
    case kCGImagePropertyOrientationRight: return UIImageOrientationRight;
    case kCGImagePropertyOrientationRightMirrored: return UIImageOrientationRightMirrored;
    case kCGImagePropertyOrientationLeft: return UIImageOrientationLeft;
    default: return UIImageOrientationUp;
    }
}

CGImagePropertyOrientation CGImagePropertyOrientationFromUIImageOrientation(UIImageOrientation orientation)
{
    switch (orientation) {
    case UIImageOrientationUpMirrored: return kCGImagePropertyOrientationUpMirrored;
    case UIImageOrientationDown: return kCGImagePropertyOrientationDown;
    case UIImageOrientationDownMirrored: return kCGImagePropertyOrientationDownMirrored;
    case UIImageOrientationLeftMirrored: return kCGImagePropertyOrientationLeftMirrored;
    case UIImageOrientationRight: return kCGImagePropertyOrientationRight;
    case UIImageOrientationRightMirrored: return kCGImagePropertyOrientationRightMirrored;
    case UIImageOrientationLeft: return kCGImagePropertyOrientationLeft;
    default: return kCGImagePropertyOrientationUp;
    }
}

UIImagePtr UIImage::imageWithContentsOfFile(const std::string& path)
{
    // The reason a file cannot be read is logged by NSData itself.
    NSDataPtr data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return nullptr;
    return imageFromBytes(data->bytes(), data->length(), 1, path.c_str());
}

UIImagePtr UIImage::imageWithData(const NSDataPtr& data) { return imageWithData(data, 1); }

UIImagePtr UIImage::imageWithData(const NSDataPtr& data, CGFloat scale)
{
    return imageFromBytes(data ? data->bytes() : nullptr, data ? data->length() : 0, scale, "data");
}

UIImagePtr UIImage::imageNamed(const std::string& name, const NSBundlePtr& bundle, const UITraitCollection*)
{
    if (name.empty())
        return nullptr;
    NSBundlePtr source = bundle ? bundle : NSBundle::mainBundle();
    if (!source)
        return nullptr;
    UIScreenPtr screen = UIScreen::mainScreen();
    const CGFloat screenScale = screen ? usableScale(screen->scale()) : 1;
    const int topScale = static_cast<int>(std::clamp(std::ceil(screenScale), 1.0, 3.0));

    auto key = std::make_tuple(source->bundlePath(), name, topScale);
    NamedImageCache& cache = namedImageCache();
    {
        std::lock_guard lock(cache.mutex);
        auto found = cache.images.find(key);
        if (found != cache.images.end())
            return found->second;
    }

    // The screen's own scale first, then lower ones, then the plain name.
    std::string path;
    int scale = 1;
    for (int s = topScale; s >= 1 && path.empty(); --s) {
        path = source->pathForResource(name + "@" + std::to_string(s) + "x.png", "");
        scale = s;
    }
    if (path.empty()) {
        scale = 1;
        path = source->pathForResource(name + ".png", "");
    }
    if (path.empty())
        path = source->pathForResource(name, "");
    // Only sharper versions exist: better a downscaled picture than none.
    for (int s = topScale + 1; s <= 3 && path.empty(); ++s) {
        path = source->pathForResource(name + "@" + std::to_string(s) + "x.png", "");
        scale = s;
    }
    // A missing resource is not remembered, so one added later is found; callers carry on quietly.
    if (path.empty())
        return nullptr;

    NSDataPtr data = NSData::dataWithContentsOfFile(path);
    UIImagePtr image = data ? imageFromBytes(data->bytes(), data->length(), scale, path.c_str()) : nullptr;
    if (!image)
        return nullptr;
    std::lock_guard lock(cache.mutex);
    // Another thread may have loaded it meanwhile: everyone gets the first one stored.
    return cache.images.emplace(std::move(key), std::move(image)).first->second;
}

NSDataPtr UIImagePNGRepresentation(const UIImagePtr& image) { return encode(image, "PNG", 0); }

NSDataPtr UIImageJPEGRepresentation(const UIImagePtr& image, CGFloat compressionQuality)
{
    // 0..1 onto libjpeg's 1..100; out-of-range values are clamped, and a NaN is taken as 0.75.
    CGFloat q = std::isnan(compressionQuality) ? 0.75 : std::clamp<CGFloat>(compressionQuality, 0, 1);
    int quality = std::clamp(static_cast<int>(std::lround(q * 100)), 1, 100);
    return encode(image, "JPEG", quality);
}
