#pragma once
// Drawing helpers for the editor's icons: shapes in a small design grid (24 or 36 units a side,
// y down), stroked and filled in one colour with round caps and joins. Stroke widths are given
// in points, so every icon of the set has the same line weight whatever its size.

#include <cairo.h>

#include <cstdint>
#include <initializer_list>

struct IconPoint {
    double x;
    double y;
};

class IconPen {
public:
    // `cr` is already scaled so that one unit is `pointsPerUnit` points.
    IconPen(cairo_t* cr, double pointsPerUnit);

    cairo_t* context() const { return m_cr; }

    void setColor(uint32_t rgb, double alpha = 1.0);
    void setWhite(double alpha = 1.0) { setColor(0xFFFFFF, alpha); }
    void setLineWidthPoints(double points);

    // Path building (each adds to the current path).
    void line(IconPoint from, IconPoint to);
    void polyline(std::initializer_list<IconPoint> points, bool closed = false);
    void circle(IconPoint centre, double radius);
    void ellipse(IconPoint centre, double radiusX, double radiusY);
    void roundedRect(double x, double y, double width, double height, double radius);
    // An arc from `startDegrees` to `endDegrees`, clockwise on screen when end > start.
    void arc(IconPoint centre, double radius, double startDegrees, double endDegrees);
    // An open arrow head whose tip is `tip`, pointing along `directionDegrees` (0 = right,
    // 90 = down), with wings of `length` units opened by `spreadDegrees` on each side; `closed`
    // joins the wings into a triangle for a solid head.
    void arrowHead(IconPoint tip, double directionDegrees, double length, double spreadDegrees = 42, bool closed = false);

    // Stroke or fill the current path in the pen's colour, then clear it.
    void stroke();
    void fill();
    void fillEvenOdd();
    // Dots along a line, each a filled disc, from `from` to `to` inclusive.
    void dottedLine(IconPoint from, IconPoint to, int dots, double radius);

private:
    cairo_t* m_cr;
    double m_pointsPerUnit;
};
