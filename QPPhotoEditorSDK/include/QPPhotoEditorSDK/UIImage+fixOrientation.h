#pragma once
// Picture operations: redraw upright, cut, scale, turn and mirror. Each takes the picture as
// `self`, leaves it unchanged and returns a new picture with the up orientation flag (except that
// fixOrientation hands an upright picture back as it is). A null `self` gives a null result.

#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"
#include "coregraphics/CGGeometry.h"
#include "uikit/UIImage.h"

QP_EXPORT double DegreesToRadians(double degrees);
QP_EXPORT double RadiansToDegrees(double radians);

// The stored bitmap redrawn so that it shows the picture as displayed, at scale 1 (one pixel per
// point of the displayed size); `self` itself when its flag is already up. Null when no bitmap
// surface can be made.
QP_EXPORT UIImagePtr fixOrientation(const UIImagePtr& self);

// The pixels of `rect` (stored-bitmap pixels, origin top-left; rounded outward and clipped), at
// scale 1. Null when the rectangle misses the bitmap.
QP_EXPORT UIImagePtr imageAtRect(const UIImagePtr& self, CGRect rect);

// Scaled to cover `targetSize` (points, scale 1), centred, the overflow cut off.
QP_EXPORT UIImagePtr imageByScalingProportionallyToMinimumSize(const UIImagePtr& self, CGSize targetSize);
// Scaled to fit inside `targetSize`, centred on a transparent canvas of that size.
QP_EXPORT UIImagePtr imageByScalingProportionallyToSize(const UIImagePtr& self, CGSize targetSize);
// Stretched to exactly `targetSize`.
// The three scaling operations log "could not scale image" and return null when no canvas comes
// out (a target with a zero side, a picture without pixels).
QP_EXPORT UIImagePtr imageByScalingToSize(const UIImagePtr& self, CGSize targetSize);

// Turning and mirroring draw the stored bitmap as it is, without its orientation flag: pass
// upright pictures (fixOrientation first).
// Turned about its centre (positive = clockwise as displayed) on a canvas that holds the whole
// turned picture, corners transparent; keeps the scale. Null for a picture of zero size.
QP_EXPORT UIImagePtr imageRotatedByRadians(const UIImagePtr& self, double radians);
QP_EXPORT UIImagePtr imageRotatedByDegrees(const UIImagePtr& self, double degrees);

// Mirrored left to right / top to bottom; keep the scale. Null for a picture of zero size.
QP_EXPORT UIImagePtr flipImageHorizontally(const UIImagePtr& self);
QP_EXPORT UIImagePtr flipImageVertically(const UIImagePtr& self);
