#pragma once
// The crop screen's model, in the crop view's points: the picture (as turned on screen) drawn at a
// zoom and an origin, and the crop box over it. Every operation keeps what a user of a photo
// editor expects: the box stays inside the area left for it and on the picture, it never gets
// smaller than a minimum, and the picture always covers the whole box.
//
// Picture pixels are those of the picture as turned; a crop rectangle is in those pixels, origin
// top-left.

#include "coregraphics/CGGeometry.h"

#include <cstdint>

enum CropEdge : unsigned {
    CropEdgeNone = 0,
    CropEdgeLeft = 1u << 0,
    CropEdgeTop = 1u << 1,
    CropEdgeRight = 1u << 2,
    CropEdgeBottom = 1u << 3,
};

class CropGeometry {
public:
    // The smallest box side, in points (a picture narrower than that on screen sets the limit).
    static constexpr CGFloat kMinimumBoxSide = 44;
    // How close to an edge a finger must land to take it, in points, inside and outside the box.
    static constexpr CGFloat kEdgeGrabDistance = 24;
    // The deepest zoom, as a multiple of the zoom that shows the whole picture in the area.
    static constexpr CGFloat kMaximumZoomFactor = 15;

    CropGeometry() = default;
    // The whole picture (`imageSize` pixels, both sides positive) fitted into `area` and centred,
    // with the box around it.
    CropGeometry(CGSize imageSize, CGRect area);

    CGSize imageSize() const { return m_imageSize; }
    CGRect area() const { return m_area; }
    CGRect box() const { return m_box; }
    CGFloat zoom() const { return m_zoom; } // points per picture pixel
    CGPoint imageOrigin() const { return m_origin; }
    // The picture's frame in the view.
    CGRect imageFrame() const;
    // What the box covers, in picture pixels (fractional).
    CGRect cropRect() const;
    // The crop rectangle in whole pixels, on the picture and at least one pixel a side; a square
    // one when `square` (its side the rounded mean of the two sides, as far as the picture allows).
    CGRect pixelCropRect(bool square) const;

    // 0 for a free box, else the box's width over its height, kept by every drag.
    CGFloat aspectRatio() const { return m_aspectRatio; }
    // Locks the box to width/height `ratio` (0 frees it again, changing nothing else): the largest
    // crop of that ratio on the picture about the present crop's centre, fitted into the area.
    void setAspectRatio(CGFloat ratio);

    // The area changed (a new screen size): the same crop, fitted into the new area.
    void setArea(CGRect area);

    // The box edges that a finger landing at `point` takes: a corner (two edges) near a corner,
    // one edge near an edge, none elsewhere (the finger then moves the picture).
    unsigned edgesAtPoint(CGPoint point) const;
    // The box as it would be with `edges` of `startBox` moved by `translation`, kept within the area
    // and the picture, at least the minimum size and at the locked ratio (the opposite edges or
    // corner stay put; a side that no dragged edge controls follows the ratio about its middle).
    void dragEdges(unsigned edges, CGRect startBox, CGPoint translation);
    // Moves the picture by `delta` points, as far as it still covers the box.
    void pan(CGPoint delta);
    // Zooms the picture by `factor` about `anchor` (view points), between the zoom at which it
    // just covers the box and the deepest zoom.
    void zoomBy(CGFloat factor, CGPoint anchor);

    // The same crop with the box as large as the area allows (and the zoom allows), centred.
    CropGeometry fitted() const;
    // The picture turned a quarter counter-clockwise with the box on it, fitted; a locked ratio
    // turns with it.
    void rotateCounterclockwise();

    // The state a fraction `t` of the way from `from` to `to` (0 gives `from`, 1 `to`): the box
    // and the crop move evenly, so the picture stays under the box on every step.
    static CropGeometry interpolate(const CropGeometry& from, const CropGeometry& to, CGFloat t);

    bool operator==(const CropGeometry&) const = default;

private:
    CGFloat maximumZoom() const;
    CGFloat minimumZoomForBox(CGRect box) const;
    CGSize minimumBoxSize() const;
    // The rectangle the box may occupy: the area and the picture both.
    CGRect limits() const;
    void placeCrop(CGRect crop); // box fitted into the area around `crop`, zoom to match
    void keepPictureUnderBox();

    CGSize m_imageSize = CGSizeZero;
    CGRect m_area = CGRectZero;
    CGRect m_box = CGRectZero;
    CGFloat m_zoom = 1;
    CGPoint m_origin = CGPointZero;
    CGFloat m_aspectRatio = 0;
};
