/*
 * Makes square thumbnails of library items. A photo is read whole through a descriptor the library
 * opened and decoded upright. A video gives its first frame through the asset image generator, and
 * either picture is then scaled to fill a square and cropped at the edges. Failures come back as a
 * Result with no image and a message in error. thumbnailForItem serves the cache, while
 * uprightImage and firstFrameOfMovie take plain paths with no library check.
 */
#include "photos/PhotoLibraryThumbnailer.h"

#include "avfoundation/AVAssetImageGenerator.h"
#include "avfoundation/AVURLAsset.h"
#include "coregraphics/CGContext.h"
#include "foundation/NSURL.h"
#include "imageio/ImageCodecs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole of an open photo file (closed afterwards): null with `error` for one that is not a
// regular file or is over the size limit.
NSDataPtr readOpenFile(int fd, std::string& error)
{
    // Takes ownership of fd: every way out of this function closes it.
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    // Checked before allocating, so a huge file is refused without reserving its size.
    if (uint64_t(st.st_size) > PhotoLibraryThumbnailer::maximumImageFileSize) {
        ::close(fd);
        error = "the file is too large for a photo";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    try {
        // Allocating the size seen can still fail; bad_alloc becomes an error instead of escaping.
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        error = "out of memory";
        return nullptr;
    }
    // The file may shrink or grow while it is read: take what is there, up to the size seen.
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        // End of file before the size seen means the file shrank; the bytes read so far are kept.
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return NSData::dataWithVector(std::move(bytes));
}

// minimumSide is handed to the decoder as the shortest side the picture needs, and a null
// cancelled means the decode cannot be stopped.
PhotoLibraryThumbnailer::Result decodeUpright(const NSDataPtr& data, size_t minimumSide, const std::atomic<bool>* cancelled)
{
    PhotoLibraryThumbnailer::Result result;
    try {
        imagecodec::DecodeOptions options;
        options.minimumSide = minimumSide;
        options.cancelled = cancelled;
        imagecodec::DecodedImage decoded = imagecodec::decodeImage(data->bytes(), data->length(), options);
        if (!decoded.image) {
            result.error = decoded.error;
            return result;
        }
        // Applies the orientation the file records, so the picture stands as it was taken; a null
        // result here is reported as out of memory.
        result.image = imagecodec::uprightImage(decoded.image, decoded.orientation);
        if (!result.image)
            result.error = "out of memory";
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

} // namespace

NSDataPtr PhotoLibraryThumbnailer::readImageFile(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer, and readOpenFile then refuses
    // anything but a regular file. The path is opened as given, with no check against a library
    // folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return readOpenFile(fd, error);
}

NSDataPtr PhotoLibraryThumbnailer::readItemFile(const PhotoLibrary::Item& item, std::string& error)
{
    int fd = PhotoLibrary::openItem(item, error);
    return fd < 0 ? nullptr : readOpenFile(fd, error);
}

PhotoLibraryThumbnailer::Result PhotoLibraryThumbnailer::uprightImage(const std::string& path, size_t minimumSide)
{
    Result result;
    NSDataPtr data = readImageFile(path, result.error);
    return data ? decodeUpright(data, minimumSide, nullptr) : result;
}

PhotoLibraryThumbnailer::Result PhotoLibraryThumbnailer::firstFrameOfMovie(const std::string& path, size_t minimumSide)
{
    Result result;
    AVURLAssetPtr asset = AVURLAsset::assetWithURL(NSURL::fileURLWithPath(path));
    AVAssetImageGeneratorPtr generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator) {
        result.error = "not a file";
        return result;
    }
    // Applying the preferred track transform gives the upright frame of a video recorded rotated.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMinimumShorterSide(minimumSide);
    NSErrorPtr error;
    // The frame at time zero stands for the video.
    result.image = generator->copyCGImageAtTime(kCMTimeZero, nullptr, &error);
    if (!result.image) {
        result.error = error ? error->localizedDescription() : "no picture could be decoded from its video";
        return result;
    }
    // The generator has read the file: this opens nothing more.
    const CMTime duration = asset->duration();
    if (CMTIME_IS_VALID(duration))
        result.duration = CMTimeGetSeconds(duration);
    return result;
}

CGImageRef PhotoLibraryThumbnailer::squareThumbnail(const CGImageRef& image, size_t side)
{
    // Null for a missing image, a zero side or an image with no pixels; thumbnailForItem reports
    // that as out of memory.
    if (!image || side == 0 || image->width() == 0 || image->height() == 0)
        return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, side, side, 8, side * 4, space,
                                                 uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    const double w = double(image->width()), h = double(image->height());
    // Scales so that the shorter side fills the square and the longer one overflows equally on
    // both sides. Example: a 400×300 image at side 100 gets scale 1/3 and is drawn 133.3×100 at x
    // = -16.7, y = 0, so the edges are cropped.
    const double scale = double(side) / std::min(w, h);
    const CGRect rect = CGRectMake((double(side) - w * scale) / 2, (double(side) - h * scale) / 2, w * scale, h * scale);
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    CGContextDrawImage(context, rect, image);
    return CGBitmapContextCreateImage(context);
}

PhotoLibraryThumbnailer::Result PhotoLibraryThumbnailer::thumbnailForItem(const PhotoLibrary::Item& item, size_t side)
{
    // An item the scan listed as unreadable is never opened; a zero-byte file gets its own
    // message.
    if (!item.decodable) {
        Result result;
        result.error = item.fileSize == 0 ? "the file is empty" : "not in a format that can be read";
        return result;
    }
    // Opened as the library allows, and read through that very descriptor.
    Result result;
    if (item.kind == PhotoLibrary::MediaKind::Movie) {
        const int fd = PhotoLibrary::openItem(item, result.error);
        if (fd < 0)
            return result;
        // The generator takes a path, so the descriptor openItem checked is handed over as
        // /proc/self/fd/N. What is read is the file already checked, even if the item's link has
        // been pointed elsewhere since.
        result = firstFrameOfMovie("/proc/self/fd/" + std::to_string(fd), side);
        ::close(fd);
    } else {
        NSDataPtr data = readItemFile(item, result.error);
        if (!data)
            return result;
        result = decodeUpright(data, side, nullptr);
    }
    if (result.image) {
        // Replaces the full picture with the square, so only the square reaches the cache.
        result.image = squareThumbnail(result.image, side);
        if (!result.image)
            result.error = "out of memory";
    }
    return result;
}
