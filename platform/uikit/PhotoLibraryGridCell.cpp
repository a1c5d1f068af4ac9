/*
 * Builds a grid cell from five stacked subviews: an aspect-filled image view, a bottom shade, a
 * duration label, an unreadable marker and a darkening highlight. They are added in that order, so
 * each later one draws over the earlier ones. setItem resets all per-item state for a reused cell,
 * then setThumbnail or setUnreadable fills it in. layoutSubviews keeps the full-size subviews
 * matched to the bounds and pins the shade and badge to the bottom edge. durationText turns a
 * length in seconds into the badge's text.
 */
#include "uikit/PhotoLibraryGridCell.h"

#include "uikit/UIFont.h"
#include "uikit/UIGraphics.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr CGFloat kShadeHeight = 26;
constexpr CGFloat kBadgeInset = 5;

UIColorPtr placeholderColor() { return UIColor::colorWithRed(0.91, 0.91, 0.93, 1); }
UIColorPtr unreadableColor() { return UIColor::colorWithRed(0.95, 0.95, 0.96, 1); }
UIColorPtr markColor() { return UIColor::colorWithRed(0.56, 0.56, 0.59, 1); }

// Fades from clear to a soft black at the bottom edge.
class BottomShadeView : public UIView {
protected:
    void drawRect(CGRect rect) override
    {
        cairo_t* cr = CGContextGetCairo(UIGraphicsGetCurrentContext());
        if (!cr)
            return;
        // The gradient runs down the rect being drawn, clear at its top and black at 0.45 alpha at
        // its bottom.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, rect.origin.y, 0, CGRectGetMaxY(rect));
        cairo_pattern_add_color_stop_rgba(gradient, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 0, 0.45);
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_set_source(cr, gradient);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
    }
};

// A photo frame with a slash through it, and "Can't Open" beneath.
class UnreadableMarkView : public UIView {
public:
    void initWithFrame(CGRect frame) override
    {
        UIView::initWithFrame(frame);
        setBackgroundColor(unreadableColor());
        m_caption = UIView::make<UILabel>(CGRectZero);
        m_caption->setText("Can't Open");
        m_caption->setFont(UIFont::systemFontOfSize(11));
        m_caption->setTextColor(markColor());
        m_caption->setTextAlignment(NSTextAlignmentCenter);
        m_caption->setBackgroundColor(UIColor::clearColor());
        m_caption->setOpaque(false);
        addSubview(m_caption);
    }
    void layoutSubviews() override
    {
        const CGRect b = bounds();
        // The caption sits 12 points below the middle, with 2 points spare on each side. A 100 by
        // 100 mark puts it at (2, 62, 96, 16), and the width floors at 0 for bounds under 4 wide.
        m_caption->setFrame(CGRectMake(2, b.size.height / 2 + 12, std::max<CGFloat>(0, b.size.width - 4), 16));
    }

protected:
    void drawRect(CGRect) override
    {
        cairo_t* cr = CGContextGetCairo(UIGraphicsGetCurrentContext());
        if (!cr)
            return;
        const CGRect b = bounds();
        // The icon is centred 6 points above the middle so the caption fits beneath it.
        const double cx = b.size.width / 2, cy = b.size.height / 2 - 6;
        const double w = 30, h = 23, r = 4;
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 0.56, 0.56, 0.59, 1);
        // The frame, with rounded corners.
        const double x0 = cx - w / 2, y0 = cy - h / 2;
        cairo_new_sub_path(cr);
        // Four quarter arcs run top right, bottom right, bottom left, top left, each starting
        // where the last ended, so close_path only joins the last arc to the first.
        cairo_arc(cr, x0 + w - r, y0 + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x0 + r, y0 + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_stroke(cr);
        // A hill and a sun inside it.
        cairo_move_to(cr, x0 + 5, y0 + h - 5);
        cairo_line_to(cr, x0 + 12, y0 + h - 12);
        cairo_line_to(cr, x0 + 17, y0 + h - 8);
        cairo_line_to(cr, x0 + 21, y0 + h - 11);
        cairo_line_to(cr, x0 + w - 5, y0 + h - 5);
        cairo_stroke(cr);
        cairo_arc(cr, x0 + w - 9, y0 + 8, 2.6, 0, 2 * M_PI);
        cairo_fill(cr);
        // The slash, with a gap cut around it so it reads over the frame.
        cairo_set_line_width(cr, 5);
        // This wide stroke uses the same grey as unreadableColor, which erases a band of the frame
        // and hill before the thin slash goes over it.
        cairo_set_source_rgba(cr, 0.95, 0.95, 0.96, 1);
        cairo_move_to(cr, x0 - 3, y0 - 5);
        cairo_line_to(cr, x0 + w + 3, y0 + h + 5);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.8);
        cairo_set_source_rgba(cr, 0.56, 0.56, 0.59, 1);
        cairo_move_to(cr, x0 - 3, y0 - 5);
        cairo_line_to(cr, x0 + w + 3, y0 + h + 5);
        cairo_stroke(cr);
    }

private:
    std::shared_ptr<UILabel> m_caption;
};

} // namespace

void PhotoLibraryGridCell::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setBackgroundColor(placeholderColor());
    // Clipping keeps an aspect-filled photo that is wider or taller than the square from drawing
    // outside the cell.
    setClipsToBounds(true);

    m_imageView = UIView::make<UIImageView>(bounds());
    m_imageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    addSubview(m_imageView);

    m_shade = UIView::make<BottomShadeView>(CGRectZero);
    m_shade->setOpaque(false);
    m_shade->setHidden(true);
    m_shade->setUserInteractionEnabled(false);
    addSubview(m_shade);

    m_badge = UIView::make<UILabel>(CGRectZero);
    m_badge->setFont(UIFont::boldSystemFontOfSize(12));
    m_badge->setTextColor(UIColor::whiteColor());
    m_badge->setTextAlignment(NSTextAlignmentRight);
    m_badge->setBackgroundColor(UIColor::clearColor());
    m_badge->setOpaque(false);
    m_badge->setHidden(true);
    addSubview(m_badge);

    m_unreadableMark = UIView::make<UnreadableMarkView>(bounds());
    m_unreadableMark->setHidden(true);
    addSubview(m_unreadableMark);

    // Added last so the darkening covers the photo, the badge and the marker alike.
    m_highlight = UIView::make<UIView>(bounds());
    m_highlight->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    m_highlight->setOpaque(false);
    m_highlight->setHidden(true);
    addSubview(m_highlight);
}

void PhotoLibraryGridCell::layoutSubviews()
{
    const CGRect b = bounds();
    m_imageView->setFrame(b);
    m_unreadableMark->setFrame(b);
    m_highlight->setFrame(b);
    m_shade->setFrame(CGRectMake(0, b.size.height - kShadeHeight, b.size.width, kShadeHeight));
    // The badge is 18 high and sits 3 points above the bottom inset: in a 100-high cell it spans y
    // 79 to 97, inside the shade's 74 to 100.
    m_badge->setFrame(CGRectMake(kBadgeInset, b.size.height - 18 - kBadgeInset + 2, std::max<CGFloat>(0, b.size.width - 2 * kBadgeInset), 18));
}

void PhotoLibraryGridCell::setItem(const PhotoLibrary::Item& item)
{
    m_item = item;
    // The request is forgotten here, so a grid that cancels the old request must read
    // pendingRequest() before calling setItem.
    m_pendingRequest = 0;
    m_imageView->setImage(nullptr);
    m_badge->setText(std::nullopt);
    m_badge->setHidden(true);
    m_shade->setHidden(true);
    m_unreadable = false;
    m_unreadableMark->setHidden(true);
    setHighlighted(false);
    // An item already flagged as not decodable shows the marker at once instead of the
    // placeholder.
    if (!item.decodable)
        setUnreadable();
}

void PhotoLibraryGridCell::setThumbnail(const PhotoLibraryThumbnailCache::Thumbnail& thumbnail)
{
    if (thumbnail.unreadable()) {
        setUnreadable();
        return;
    }
    m_imageView->setImage(UIImage::imageWithCGImage(thumbnail.image, thumbnail.scale, UIImageOrientationUp));
    // Only movies get a badge. Photos, or a cell with no item, leave the text empty so the badge
    // and shade stay hidden, as does a duration that durationText rejects.
    const bool movie = m_item && m_item->kind == PhotoLibrary::MediaKind::Movie;
    const std::optional<std::string> text = movie ? durationText(thumbnail.duration) : std::nullopt;
    m_badge->setText(text);
    m_badge->setHidden(!text);
    m_shade->setHidden(!text);
}

void PhotoLibraryGridCell::setUnreadable()
{
    m_unreadable = true;
    // Dropping the image makes hasThumbnail false; the item itself is kept.
    m_imageView->setImage(nullptr);
    m_badge->setHidden(true);
    m_shade->setHidden(true);
    m_unreadableMark->setHidden(false);
}

std::string PhotoLibraryGridCell::durationBadgeText() const
{
    // A hidden badge counts as no text, even when the label still holds an earlier one.
    return m_badge->isHidden() ? std::string() : m_badge->text().value_or("");
}

void PhotoLibraryGridCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    m_highlight->setHidden(!highlighted);
}

std::optional<std::string> PhotoLibraryGridCell::durationText(double seconds)
{
    // Past a thousand hours it is no real video's length; nothing fits the badge anyway.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 3.6e6)
        return std::nullopt;
    // Rounds to the nearest second before splitting: 3723.4 gives 3723, which is 1 hour, 2 minutes
    // and 3 seconds, "1:02:03"; 59.6 gives 60 and "1:00".
    const long total = std::lround(seconds);
    const long hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
    char text[32];
    // Hours appear only when nonzero, and minutes are unpadded without them: 150 seconds is
    // "2:30", not "0:02:30".
    if (hours > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", minutes, secs);
    return std::string(text);
}
