/*
 * Moves images between CGImage rows and PNG files through Cairo image surfaces, and compares two
 * images pixel by pixel. writePNG wraps the image's own rows in a surface without copying them.
 * readPNG copies Cairo's rows into a new pixel buffer. compare calls writePNG to keep the failing
 * image.
 */
#include "backends/headless/HeadlessImageFile.h"

#include "foundation/NSLog.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool HeadlessImageFile::writePNG(const CGImageRef& image, const std::string& path)
{
    if (!image) {
        NSLog("HeadlessImageFile: no image to write to %s", path.c_str());
        return false;
    }
    // CGImage rows are Cairo's ARGB32; Cairo only reads them here.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image->data()), CAIRO_FORMAT_ARGB32, int(image->width()), int(image->height()),
        int(image->bytesPerRow()));
    // Creating the surface can fail, for instance on a stride Cairo rejects. The status is checked
    // before writing, and the surface is destroyed on both paths while the pixels stay the
    // image's.
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        NSLog("HeadlessImageFile: cannot write %s: %s", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

CGImageRef HeadlessImageFile::readPNG(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed read through the surface's status rather than a null pointer, so the
    // error surface must still be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        NSLog("HeadlessImageFile: cannot read %s: %s", path.c_str(),
              cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    auto pixels = CGPixelBuffer::createUninitialized(size_t(width), size_t(height));
    // Only the two 32-bit formats share CGImage's layout; any other format is refused.
    if (!pixels || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        NSLog("HeadlessImageFile: cannot hold the pixels of %s", path.c_str());
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const unsigned char* src = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Cairo's stride can exceed width times 4, so each row is copied separately from its own
        // stride offset.
        std::memcpy(pixels->row(size_t(y)), src + size_t(y) * size_t(stride), size_t(width) * 4);
        // RGB24 leaves the top byte of each pixel unspecified. Setting it to 0xFF makes the pixel
        // opaque, since alpha sits in the high byte of the native word.
        if (format == CAIRO_FORMAT_RGB24) {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels->row(size_t(y)));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    cairo_surface_destroy(surface);
    return CGImage::createWithPixels(std::move(pixels));
}

HeadlessImageFile::Comparison HeadlessImageFile::compare(const CGImageRef& image, const CGImageRef& reference,
                                                         int tolerance, const std::string& failurePath)
{
    Comparison result;
    if (!image || !reference) {
        result.message = image ? "no reference image" : "no image";
    } else if (image->width() != reference->width() || image->height() != reference->height()) {
        result.message = "size " + std::to_string(image->width()) + "x" + std::to_string(image->height()) +
                         " differs from the reference's " + std::to_string(reference->width()) + "x" +
                         std::to_string(reference->height());
    } else {
        for (size_t y = 0; y < image->height(); ++y) {
            const uint8_t* a = image->row(y);
            const uint8_t* b = reference->row(y);
            for (size_t x = 0; x < image->width(); ++x) {
                // A pixel's difference is its largest channel difference: (10,20,30,255) against
                // (12,20,25,255) gives 5. That pixel counts as differing at tolerance 4 but not at
                // 5.
                int worst = 0;
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(int(a[4 * x + c]) - int(b[4 * x + c])));
                result.largestDifference = std::max(result.largestDifference, worst);
                if (worst > tolerance)
                    ++result.differingPixels;
            }
        }
        // Reached only when both images exist and have equal sizes, so a size mismatch or a
        // missing image leaves matches false.
        result.matches = result.differingPixels == 0;
        if (!result.matches)
            result.message = std::to_string(result.differingPixels) + " pixels differ by more than " +
                             std::to_string(tolerance) + " (largest difference " +
                             std::to_string(result.largestDifference) + ")";
    }
    // The image is also written on a size mismatch or a missing reference. The path is added to
    // the message only if the write succeeded.
    if (!result.matches && image && !failurePath.empty() && writePNG(image, failurePath))
        result.message += "; the image is at " + failurePath;
    return result;
}
