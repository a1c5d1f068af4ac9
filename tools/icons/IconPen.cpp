/*
 * IconPen draws icon shapes onto a cairo context whose coordinates are in its own units, with line
 * widths given in points and divided by pointsPerUnit. The constructor sets round caps and joins,
 * white and a 2-point line. The shape methods only add to the current path. stroke, fill,
 * fillEvenOdd or dottedLine then draw and use it up, so shapes built together are drawn together
 * in the current colour and width.
 */
#include "IconPen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

IconPen::IconPen(cairo_t* cr, double pointsPerUnit) : m_cr(cr), m_pointsPerUnit(pointsPerUnit)
{
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    setWhite();
    setLineWidthPoints(2.0);
}

void IconPen::setColor(uint32_t rgb, double alpha)
{
    cairo_set_source_rgba(m_cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

// With pointsPerUnit 3, a width of 2 points becomes 0.667 units.
void IconPen::setLineWidthPoints(double points) { cairo_set_line_width(m_cr, points / m_pointsPerUnit); }

void IconPen::line(IconPoint from, IconPoint to)
{
    cairo_move_to(m_cr, from.x, from.y);
    cairo_line_to(m_cr, to.x, to.y);
}

void IconPen::polyline(std::initializer_list<IconPoint> points, bool closed)
{
    bool first = true;
    for (const IconPoint& p : points) {
        if (first)
            cairo_move_to(m_cr, p.x, p.y);
        else
            cairo_line_to(m_cr, p.x, p.y);
        first = false;
    }
    if (closed)
        cairo_close_path(m_cr);
}

void IconPen::circle(IconPoint centre, double radius)
{
    // Starting a new sub-path keeps the circle from being joined by a line to the previous point.
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
    cairo_close_path(m_cr);
}

void IconPen::ellipse(IconPoint centre, double radiusX, double radiusY)
{
    cairo_save(m_cr);
    cairo_translate(m_cr, centre.x, centre.y);
    // The scale is undone before any stroke, so only the path is squashed and the line keeps an
    // even width.
    cairo_scale(m_cr, radiusX, radiusY);
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(m_cr);
    cairo_restore(m_cr);
}

void IconPen::roundedRect(double x, double y, double width, double height, double radius)
{
    // The radius is capped at half the shorter side: for a 10 x 4 rectangle with radius 5, r is 2.
    const double r = std::min(radius, std::min(width, height) / 2);
    const double q = std::numbers::pi / 2;
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, x + width - r, y + r, r, -q, 0);
    cairo_arc(m_cr, x + width - r, y + height - r, r, 0, q);
    cairo_arc(m_cr, x + r, y + height - r, r, q, 2 * q);
    cairo_arc(m_cr, x + r, y + r, r, 2 * q, 3 * q);
    cairo_close_path(m_cr);
}

void IconPen::arc(IconPoint centre, double radius, double startDegrees, double endDegrees)
{
    const double start = radians(startDegrees);
    cairo_move_to(m_cr, centre.x + radius * std::cos(start), centre.y + radius * std::sin(start));
    // When end is below start, the arc runs backwards. 90 to 0 then sweeps 90 degrees, not 270.
    if (endDegrees >= startDegrees)
        cairo_arc(m_cr, centre.x, centre.y, radius, start, radians(endDegrees));
    else
        cairo_arc_negative(m_cr, centre.x, centre.y, radius, start, radians(endDegrees));
}

void IconPen::arrowHead(IconPoint tip, double directionDegrees, double length, double spreadDegrees, bool closed)
{
    // The wings point back from the tip.
    const double back = radians(directionDegrees + 180);
    const double spread = radians(spreadDegrees);
    // The wings lie at direction + 180 ± spread: for direction 0 and spread 30, at 150 and 210
    // degrees from the tip.
    cairo_move_to(m_cr, tip.x + length * std::cos(back + spread), tip.y + length * std::sin(back + spread));
    cairo_line_to(m_cr, tip.x, tip.y);
    cairo_line_to(m_cr, tip.x + length * std::cos(back - spread), tip.y + length * std::sin(back - spread));
    if (closed)
        cairo_close_path(m_cr);
}

void IconPen::stroke() { cairo_stroke(m_cr); }

void IconPen::fill()
{
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(m_cr);
}

void IconPen::fillEvenOdd()
{
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(m_cr);
    // The winding rule is put back so later fills are not even-odd.
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

void IconPen::dottedLine(IconPoint from, IconPoint to, int dots, double radius)
{
    for (int i = 0; i < dots; ++i) {
        // A single dot goes at `from`, which also avoids dividing by zero. Three dots sit at t =
        // 0, 0.5 and 1.
        const double t = dots == 1 ? 0 : static_cast<double>(i) / (dots - 1);
        circle({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, radius);
    }
    fill();
}
