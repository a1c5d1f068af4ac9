/*
 * Draws a slider's pill-shaped track and round thumb with cairo and turns a drag on the thumb into
 * a value. setValue and the two range setters keep the minimum at or below the value and the value
 * at or below the maximum, redrawing after each change. trackRectForBounds and thumbRectForBounds
 * place the parts, and drawRect and the tracking methods both use them, so drawing and dragging
 * agree on where the thumb is. Tracking begins only on or near the thumb, maps each later touch
 * back through the same geometry, and sends value-changed on each move or once at the end,
 * depending on m_continuous.
 */
#include "uikit/UISlider.h"

#include "foundation/NSLog.h"
#include "uikit/UIGraphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kThumbDiameter = 28;
constexpr CGFloat kTrackHeight = 4;
constexpr CGFloat kHeight = 31; // the thumb and its shadow

void roundedBar(cairo_t* cr, CGRect r)
{
    // The radius is half the shorter side, so the two half-circle arcs joined by the closing path
    // make a pill; a rect with no area adds no path.
    const CGFloat radius = std::min(r.size.height, r.size.width) * 0.5;
    if (radius <= 0)
        return;
    const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fill(cairo_t* cr, const UIColorPtr& color)
{
    cairo_set_source_rgba(cr, color->red(), color->green(), color->blue(), color->alpha());
    cairo_fill(cr);
}

} // namespace

bool UISlider::usable(float number, const char* what) const
{
    // Infinity and NaN are refused with a log line, so no setter ever stores them.
    if (std::isfinite(number))
        return true;
    NSLog("UISlider: %s %g is not a number that can be used; ignored", what, static_cast<double>(number));
    return false;
}

void UISlider::setValue(float value)
{
    if (!usable(value, "value"))
        return;
    // Out-of-range values land on the nearer end, and an unchanged value skips the redraw; no
    // control event is sent from here.
    value = std::clamp(value, m_minimumValue, m_maximumValue);
    if (value == m_value)
        return;
    m_value = value;
    setNeedsDisplay();
}

void UISlider::setMinimumValue(float minimumValue)
{
    if (!usable(minimumValue, "minimum"))
        return;
    m_minimumValue = minimumValue;
    // Raising the minimum past the maximum drags the maximum and the value along: with a range of
    // 0 to 1 and a value of 0.5, setMinimumValue(2) leaves 2, 2 and 2.
    m_maximumValue = std::max(m_maximumValue, minimumValue);
    m_value = std::clamp(m_value, m_minimumValue, m_maximumValue);
    setNeedsDisplay();
}

void UISlider::setMaximumValue(float maximumValue)
{
    if (!usable(maximumValue, "maximum"))
        return;
    m_maximumValue = maximumValue;
    m_minimumValue = std::min(m_minimumValue, maximumValue);
    m_value = std::clamp(m_value, m_minimumValue, m_maximumValue);
    setNeedsDisplay();
}

CGRect UISlider::trackRectForBounds(CGRect b) const
{
    return CGRectMake(b.origin.x, b.origin.y + (b.size.height - kTrackHeight) * 0.5, std::max<CGFloat>(0, b.size.width),
                      kTrackHeight);
}

CGRect UISlider::thumbRectForBounds(CGRect b, CGRect track, float value) const
{
    const double range = static_cast<double>(m_maximumValue) - m_minimumValue;
    // The fraction is worked out in double; a zero range gives 0, which puts the thumb at the
    // track's start.
    double fraction = range > 0 ? (static_cast<double>(value) - m_minimumValue) / range : 0;
    if (!std::isfinite(fraction))
        fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Travel is the track width less one diameter, so the thumb stays inside the track. For
    // example, a width of 228 gives a travel of 200, and a value of 0.25 in 0 to 1 puts the
    // thumb's x at 50.
    const CGFloat travel = std::max<CGFloat>(0, track.size.width - kThumbDiameter);
    return CGRectMake(track.origin.x + travel * fraction, b.origin.y + (b.size.height - kThumbDiameter) * 0.5,
                      kThumbDiameter, kThumbDiameter);
}

CGSize UISlider::intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, kHeight}; }

void UISlider::drawRect(CGRect)
{
    cairo_t* cr = CGContextGetCairo(UIGraphicsGetCurrentContext());
    if (!cr)
        return;
    const CGRect b = bounds();
    const CGRect track = trackRectForBounds(b);
    const CGRect thumb = thumbRectForBounds(b, track, m_value);
    const CGFloat thumbMid = thumb.origin.x + thumb.size.width * 0.5;
    // A disabled slider draws every part at 0.45 of its alpha.
    const CGFloat dim = isEnabled() ? 1.0 : 0.45;

    cairo_save(cr);
    // The track: tinted up to the thumb, grey after it.
    cairo_save(cr);
    roundedBar(cr, track);
    // Both fills below are clipped to the pill, so the split at the thumb's centre keeps the
    // rounded ends.
    cairo_clip(cr);
    cairo_rectangle(cr, thumbMid, track.origin.y, track.origin.x + track.size.width - thumbMid, track.size.height);
    fill(cr, UIColor::colorWithRed(120 / 255.0, 120 / 255.0, 128 / 255.0, 0.36 * dim));
    cairo_rectangle(cr, track.origin.x, track.origin.y, thumbMid - track.origin.x, track.size.height);
    fill(cr, UIColor::systemBlueColor()->colorWithAlphaComponent(dim));
    cairo_restore(cr);

    // The thumb: a white disc on a soft shadow.
    const CGFloat r = thumb.size.width * 0.5;
    const CGFloat cx = thumbMid, cy = thumb.origin.y + r;
    // The shadow is a radial gradient 3 below the thumb, fading from r - 4 to r + 5; the pattern
    // is destroyed once it has been filled.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx, cy + 3, r - 4, cx, cy + 3, r + 5);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.22 * dim);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, cx, cy + 3, r + 5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// --- Dragging ---

bool UISlider::beginTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr&)
{
    const CGRect b = bounds();
    const CGRect thumb = thumbRectForBounds(b, trackRectForBounds(b), m_value);
    const CGPoint p = touch->locationInView(weak_from_this().lock());
    // The thumb rect grows by thumbSlop on every side; a touch outside it returns false and does
    // not start tracking.
    if (!CGRectContainsPoint(CGRectInset(thumb, -thumbSlop, -thumbSlop), p))
        return false;
    // Keeping the finger's offset from the thumb's centre stops the thumb from jumping under the
    // finger when the drag begins.
    m_grabOffset = p.x - CGRectGetMidX(thumb);
    m_valueAtGrab = m_value;
    return true;
}

bool UISlider::continueTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr&)
{
    const CGRect b = bounds();
    const CGRect track = trackRectForBounds(b);
    const CGFloat travel = std::max<CGFloat>(0, track.size.width - kThumbDiameter);
    const CGPoint p = touch->locationInView(weak_from_this().lock());
    // With no travel or a non-finite x, tracking continues but the value stays put.
    if (travel <= 0 || !std::isfinite(p.x))
        return true;
    // The thumb's centre runs from track start + radius to track end - radius.
    const double fraction = std::clamp((p.x - m_grabOffset - track.origin.x - kThumbDiameter * 0.5) / travel, 0.0, 1.0);
    // For example, a track at x 0 and 228 wide with a grab offset of 3 and the finger at 117 gives
    // (117 - 3 - 0 - 14) / 200 = 0.5, so the value is 0.5 in a range of 0 to 1.
    const double range = static_cast<double>(m_maximumValue) - m_minimumValue;
    const float value = static_cast<float>(m_minimumValue + fraction * range);
    const float before = m_value;
    setValue(value);
    // setValue may clamp the value or find it unchanged, so an event is sent only when the value
    // really moved.
    if (m_continuous && m_value != before)
        sendActionsForControlEvents(UIControlEventValueChanged);
    return true;
}

void UISlider::endTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event)
{
    // The last touch is applied first; a non-continuous slider then sends one event if the value
    // differs from where the drag began.
    continueTrackingWithTouch(touch, event);
    if (!m_continuous && m_value != m_valueAtGrab)
        sendActionsForControlEvents(UIControlEventValueChanged);
}

bool UISlider::allowsAncestorGestureRecognizer(const UIGestureRecognizer& recognizer) const
{
    // While the thumb is being dragged, recognisers of ancestors are refused.
    return !isTracking() && UIControl::allowsAncestorGestureRecognizer(recognizer);
}
