// Draws the editor's 31 default stickers ("qp_sticker_1" to "_31") into its resource bundle at
// build time: emoji from the installed colour emoji font, cut out with a white edge and a soft
// shadow as printed stickers are, and comic speech bubbles with a word in them.
//
//   qp_sticker_generator <bundle folder>                  writes <name>@2x.png and <name>@3x.png
//   qp_sticker_generator <bundle folder> --contact-sheet <file.png>
//                                                         also lays every sticker out on a photo-
//                                                         like ground, for reviewing the set by eye

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kScales[] = {2, 3};
// Every sticker is this wide in points; emoji are square-ish, bubbles wider than high.
constexpr double kStickerPoints = 120;
// The white edge around an emoji and the shadow's drop, in points.
constexpr double kEdgePoints = 3.5;
constexpr double kShadowPoints = 2;

struct Bubble {
    const char* word;
    uint32_t fill;  // the bubble
    uint32_t ink;   // the word
    bool tailLeft;  // where the tail points
};

struct Sticker {
    const char* emoji = nullptr; // UTF-8, or null for a bubble
    Bubble bubble{};
};

// The set, in bar order: faces, hearts, crowns, stars, sunglasses and the like, with a word
// bubble every few places.
const std::vector<Sticker>& stickers()
{
    static const std::vector<Sticker> all = {
        {"\u2764\ufe0f"},            // red heart
        {"\U0001F60D"},              // heart eyes
        {"\U0001F602"},              // tears of joy
        {"\U0001F60E"},              // sunglasses face
        {"\U0001F973"},              // party face
        {nullptr, {"WOW!", 0xFFFFFF, 0xE8283C, false}},
        {"\U0001F451"},              // crown
        {"\u2B50"},                  // star
        {"\U0001F525"},              // fire
        {"\U0001F618"},              // blowing a kiss
        {"\U0001F929"},              // star-struck
        {"\U0001F4AF"},              // hundred points
        {nullptr, {"LOL", 0xFFE14D, 0x1E2A78, true}},
        {"\U0001F576\ufe0f"},        // sunglasses
        {"\U0001F308"},              // rainbow
        {"\u2728"},                  // sparkles
        {"\U0001F970"},              // smiling with hearts
        {"\U0001F61C"},              // winking with tongue
        {nullptr, {"OMG", 0xFF8FC7, 0xFFFFFF, false}},
        {"\U0001F496"},              // sparkling heart
        {"\U0001F48B"},              // kiss mark
        {"\U0001F607"},              // halo
        {"\U0001F389"},              // party popper
        {"\U0001F984"},              // unicorn
        {nullptr, {"YAY!", 0x6FE3F2, 0x7A1FA2, true}},
        {"\U0001F338"},              // cherry blossom
        {"\u2600\ufe0f"},            // sun
        {"\U0001F436"},              // dog
        {"\U0001F431"},              // cat
        {"\U0001F44D"},              // thumbs up
        {"\U0001F631"},              // screaming
    };
    return all;
}

void setColor(cairo_t* cr, uint32_t rgb, double alpha = 1)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

// The emoji alone, its ink filling `side` pixels across, on a transparent square of that side.
cairo_surface_t* renderEmoji(const char* emoji, int side)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Color Emoji");
    // The font's glyphs are drawn at 100 pixels a size unit first, then scaled to fit.
    pango_font_description_set_absolute_size(font, 100 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, emoji, -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    if (ink.width > 0 && ink.height > 0) {
        const double k = side / double(std::max(ink.width, ink.height));
        cairo_translate(cr, (side - ink.width * k) / 2, (side - ink.height * k) / 2);
        cairo_scale(cr, k, k);
        cairo_translate(cr, -ink.x, -ink.y);
        pango_cairo_show_layout(cr, layout);
    } else {
        std::fprintf(stderr, "qp_sticker_generator: the emoji font has no picture for a sticker\n");
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    return surface;
}

// Paints `shape`'s silhouette grown by `radius` pixels in the current source.
void paintGrown(cairo_t* cr, cairo_surface_t* shape, double x, double y, double radius)
{
    const int steps = 32;
    for (int ring = 1; ring <= 2; ++ring) {
        const double r = radius * ring / 2;
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * std::numbers::pi * i / steps;
            cairo_mask_surface(cr, shape, x + r * std::cos(a), y + r * std::sin(a));
        }
    }
    cairo_mask_surface(cr, shape, x, y);
}

cairo_surface_t* drawEmojiSticker(const char* emoji, int scale)
{
    const int side = int(std::lround(kStickerPoints * scale));
    const double edge = kEdgePoints * scale, drop = kShadowPoints * scale;
    const int inner = side - int(std::ceil(2 * edge + drop));
    cairo_surface_t* art = renderEmoji(emoji, inner);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    const double x = edge, y = edge;
    // A soft shadow below the white edge, then the edge, then the picture.
    for (int i = 3; i >= 1; --i) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.07);
        paintGrown(cr, art, x, y + drop * i / 3, edge + i * scale * 0.5);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    paintGrown(cr, art, x, y, edge);
    cairo_set_source_surface(cr, art, x, y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(art);
    return surface;
}

// A comic speech bubble: a round body with a tail at a lower corner, a dark outline, and the word
// across it in a heavy face with a dark edge.
void bubblePath(cairo_t* cr, double w, double h, double pad, bool tailLeft)
{
    const double cx = w / 2, cy = (h - 0.18 * h) / 2 + pad / 2;
    const double rx = w / 2 - pad, ry = (h * 0.82) / 2 - pad;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    const double side = tailLeft ? -1 : 1;
    // The body, all the way round from one side of the tail's root to the other.
    const double a0 = tailLeft ? 2.05 : 0.75, a1 = tailLeft ? 2.40 : 1.10;
    cairo_arc(cr, 0, 0, 1, a1, a0 + 2 * std::numbers::pi);
    cairo_restore(cr);
    // The tail's tip, below the body.
    cairo_line_to(cr, cx + side * rx * 0.55, h - pad);
    cairo_close_path(cr);
}

cairo_surface_t* drawBubbleSticker(const Bubble& bubble, int scale)
{
    const int width = int(std::lround(kStickerPoints * scale));
    const int height = int(std::lround(kStickerPoints * 0.8 * scale));
    const double line = 3.5 * scale, pad = line + kShadowPoints * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    cairo_save(cr);
    cairo_translate(cr, 0, kShadowPoints * scale);
    bubblePath(cr, width, height - kShadowPoints * scale, pad, bubble.tailLeft);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
    cairo_set_line_width(cr, line);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_restore(cr);

    bubblePath(cr, width, height - kShadowPoints * scale, pad, bubble.tailLeft);
    setColor(cr, bubble.fill);
    cairo_fill_preserve(cr);
    setColor(cr, 0x1A1A1A);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);

    // The word, as large as the body holds, a little tilted.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Heavy");
    pango_font_description_set_weight(font, PANGO_WEIGHT_HEAVY);
    pango_font_description_set_absolute_size(font, 100 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, bubble.word, -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    const double bodyW = width - 2 * pad, bodyH = (height - kShadowPoints * scale) * 0.82 - 2 * pad;
    const double k = std::min(bodyW * 0.72 / ink.width, bodyH * 0.56 / ink.height);
    const double cx = width / 2.0, cy = ((height - kShadowPoints * scale) * 0.82) / 2 + pad / 2;
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, bubble.tailLeft ? 0.08 : -0.08);
    cairo_scale(cr, k, k);
    cairo_translate(cr, -(ink.x + ink.width / 2.0), -(ink.y + ink.height / 2.0));
    pango_cairo_layout_path(cr, layout);
    setColor(cr, 0x1A1A1A);
    cairo_set_line_width(cr, 2.4 * line / k);
    cairo_stroke_preserve(cr);
    setColor(cr, bubble.ink);
    cairo_fill(cr);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    return surface;
}

cairo_surface_t* drawSticker(const Sticker& sticker, int scale)
{
    return sticker.emoji ? drawEmojiSticker(sticker.emoji, scale) : drawBubbleSticker(sticker.bubble, scale);
}

bool writePng(cairo_surface_t* surface, const std::filesystem::path& path)
{
    // Written beside and renamed over, so an interrupted build never leaves half a file.
    std::filesystem::path partial = path;
    partial += ".partial";
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png(surface, partial.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "qp_sticker_generator: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::fprintf(stderr, "qp_sticker_generator: cannot write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// Every sticker at 2x in rows of eight on a photo-like ground.
bool writeContactSheet(const std::filesystem::path& path)
{
    constexpr int scale = 2, cell = 140 * scale, columns = 8;
    const auto& all = stickers();
    const int rows = int((all.size() + columns - 1) / columns);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * cell, rows * cell);
    cairo_t* cr = cairo_create(sheet);
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, columns * cell, rows * cell);
    cairo_pattern_add_color_stop_rgb(ground, 0, 0.55, 0.70, 0.82);
    cairo_pattern_add_color_stop_rgb(ground, 1, 0.30, 0.42, 0.28);
    cairo_set_source(cr, ground);
    cairo_paint(cr);
    cairo_pattern_destroy(ground);
    for (size_t i = 0; i < all.size(); ++i) {
        cairo_surface_t* art = drawSticker(all[i], scale);
        const double x = double(i % columns) * cell, y = double(i / columns) * cell;
        const double w = cairo_image_surface_get_width(art), h = cairo_image_surface_get_height(art);
        cairo_set_source_surface(cr, art, x + (cell - w) / 2, y + (cell - h) / 2);
        cairo_paint(cr);
        cairo_surface_destroy(art);
    }
    cairo_destroy(cr);
    const bool ok = writePng(sheet, path);
    cairo_surface_destroy(sheet);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--contact-sheet")) {
        std::fprintf(stderr, "usage: qp_sticker_generator <bundle folder> [--contact-sheet <file.png>]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "qp_sticker_generator: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    const auto& all = stickers();
    for (size_t i = 0; i < all.size(); ++i) {
        for (int scale : kScales) {
            cairo_surface_t* surface = drawSticker(all[i], scale);
            const std::string name = "qp_sticker_" + std::to_string(i + 1) + "@" + std::to_string(scale) + "x.png";
            ok = writePng(surface, folder / name) && ok;
            cairo_surface_destroy(surface);
        }
    }
    if (argc == 4)
        ok = writeContactSheet(argv[3]) && ok;
    return ok ? 0 : 1;
}
