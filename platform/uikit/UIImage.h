#pragma once
// A picture: a stored bitmap, its pixels per point and how the bitmap must be turned or mirrored
// to show the picture (the eight orientation flags, with the platform's values).

#include "coregraphics/CGImage.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"

#include <memory>
#include <string>

enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,
    UIImageOrientationLeft = 2,
    UIImageOrientationRight = 3,
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

class UITraitCollection;
class UIImage;
using UIImagePtr = std::shared_ptr<UIImage>;

class UIImage {
public:
    // Scale 1, orientation up. Null for a null bitmap.
    static UIImagePtr imageWithCGImage(const CGImageRef& image);
    static UIImagePtr imageWithCGImage(const CGImageRef& image, CGFloat scale, UIImageOrientation orientation);

    // Decoding: JPEG, PNG, HEIC and WebP; the EXIF orientation becomes the flag. Null for a file
    // that cannot be read or decoded (one line in the system log says why).
    static UIImagePtr imageWithContentsOfFile(const std::string& path);
    static UIImagePtr imageWithData(const NSDataPtr& data);
    static UIImagePtr imageWithData(const NSDataPtr& data, CGFloat scale);
    // "<name>.png" (or the name as given, or "<name>@<n>x.png") from the bundle, cached per bundle
    // and name. The trait collection may be null.
    static UIImagePtr imageNamed(const std::string& name, const NSBundlePtr& bundle,
                                 const UITraitCollection* traitCollection);

    const CGImageRef& CGImage() const { return m_image; }
    CGFloat scale() const { return m_scale; }
    UIImageOrientation imageOrientation() const { return m_orientation; }
    // The displayed size in points: the bitmap's size over the scale, sides swapped for the
    // flags that turn it a quarter.
    CGSize size() const;

    // Draw the picture as displayed (flag applied) into the current image context.
    void drawInRect(CGRect rect) const;
    void drawAtPoint(CGPoint point) const;

    UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation)
        : m_image(std::move(image)), m_scale(scale), m_orientation(orientation) {}

private:
    CGImageRef m_image;
    CGFloat m_scale = 1;
    UIImageOrientation m_orientation = UIImageOrientationUp;
};

// Encoded forms of the picture as displayed; null when it cannot be encoded.
NSDataPtr UIImagePNGRepresentation(const UIImagePtr& image);
NSDataPtr UIImageJPEGRepresentation(const UIImagePtr& image, CGFloat compressionQuality);
