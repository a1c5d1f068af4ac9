/*
 * Draws the quarter picture in an opaque scale-1 context and encodes it as JPEG at quality 0.9.
 * For a positive orientation it splices an EXIF segment into the bytes, then writes them to
 * `path`.
 */
#include "MediaFixtures.h"

#include "coregraphics/CGContext.h"
#include "foundation/NSData.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <vector>

bool writeQuarterPhoto(const std::string& path, int width, int height, int exifOrientation)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 1);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(context, 0.1, 0.2, 0.9, 1);
    CGContextFillRect(context, CGRectMake(0, 0, width, height));
    CGContextSetRGBFillColor(context, 0.9, 0.1, 0.1, 1);
    // Integer halves: a 5 x 3 photo gets a 2 x 1 red block.
    CGContextFillRect(context, CGRectMake(0, 0, width / 2, height / 2));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    NSDataPtr jpeg = UIImageJPEGRepresentation(image, 0.9);
    // The insert below at offset 2 needs at least the two-byte start marker.
    if (!jpeg || jpeg->length() < 2)
        return false;
    std::vector<uint8_t> bytes = jpeg->vector();
    // Zero or a negative orientation skips the segment and keeps the encoder's bytes as they are.
    if (exifOrientation > 0) {
        // APP1 right after the start marker: "Exif", then a little-endian TIFF structure whose only
        // IFD entry is Orientation (tag 0x0112, SHORT, one value).
        const uint8_t o = static_cast<uint8_t>(exifOrientation);
        const std::vector<uint8_t> app1 = {
            0xFF, 0xE1, 0x00, 34, 'E', 'x', 'i', 'f', 0, 0,
            'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
            0x01, 0x00,
            0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, o, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00,
        };
        bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    }
    return NSData::dataWithVector(std::move(bytes))->writeToFile(path, true);
}
