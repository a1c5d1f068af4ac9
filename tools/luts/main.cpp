// Makes the editor's 40 colour lookup images ("qp_lut_1" to "qp_lut_40") in its resource bundle at
// build time, one per look of LookRecipes.cpp.
//
// A lookup image is 512 x 512 pixels: 8 x 8 tiles of 64 x 64, tile t (row by row from the top
// left) holding blue index t; within a tile red grows to the right and green downwards. Each
// pixel is the look applied to the colour (red, green, blue) = (x, y, t) / 63, opaque.
//
//   qp_lut_generator <bundle folder>
//   qp_lut_generator <bundle folder> --contact-sheet <photo.png> <sheet.png>
//        also shows every look on a square cut from the photo, with its number and name, and
//        prints the two looks closest to each other on it, for reviewing the set by eye

#include "LookRecipes.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kDimension = 64;
constexpr int kColumns = 8; // tiles per row
constexpr int kSide = kDimension * kColumns;

uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); }

// The lookup image's pixels as opaque Cairo ARGB32 words.
std::vector<uint32_t> makeLookup(const LookRecipe& recipe)
{
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (int t = 0; t < kDimension; ++t)
        for (int y = 0; y < kDimension; ++y)
            for (int x = 0; x < kDimension; ++x) {
                const RGB in{x / double(kDimension - 1), y / double(kDimension - 1), t / double(kDimension - 1)};
                const RGB out = recipe.grade(in);
                const int px = (t % kColumns) * kDimension + x, py = (t / kColumns) * kDimension + y;
                pixels[size_t(py) * kSide + px] =
                    0xFF000000u | uint32_t(toByte(out.r)) << 16 | uint32_t(toByte(out.g)) << 8 | toByte(out.b);
            }
    return pixels;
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
        std::fprintf(stderr, "qp_lut_generator: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::fprintf(stderr, "qp_lut_generator: cannot write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

bool writeLookup(const std::vector<uint32_t>& pixels, const std::filesystem::path& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < kSide; ++y)
            std::copy_n(pixels.data() + size_t(y) * kSide, kSide, reinterpret_cast<uint32_t*>(data + size_t(y) * stride));
        cairo_surface_mark_dirty(surface);
    }
    const bool ok = writePng(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

// --- The contact sheet ---

using Colour = std::array<double, 3>;

// The lookup image applied to a colour as the editor does it: trilinear between the entries.
Colour lookUp(const std::vector<uint32_t>& lut, Colour c)
{
    auto entry = [&](int r, int g, int b) {
        const uint32_t w = lut[size_t((b / kColumns) * kDimension + g) * kSide + (b % kColumns) * kDimension + r];
        return Colour{((w >> 16) & 0xFF) / 255.0, ((w >> 8) & 0xFF) / 255.0, (w & 0xFF) / 255.0};
    };
    int i0[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double p = clamp01(c[k]) * (kDimension - 1);
        i0[k] = std::min(int(p), kDimension - 2);
        f[k] = p - i0[k];
    }
    Colour out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
        const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
        const Colour e = entry(i0[0] + dr, i0[1] + dg, i0[2] + db);
        for (int k = 0; k < 3; ++k)
            out[k] += w * e[k];
    }
    return out;
}

// The photo's centred square scaled to side x side, as straight colours.
std::vector<Colour> squareOf(cairo_surface_t* photo, int side)
{
    const int w = cairo_image_surface_get_width(photo), h = cairo_image_surface_get_height(photo);
    const int s = std::min(w, h);
    cairo_surface_t* square = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(square);
    cairo_scale(cr, double(side) / s, double(side) / s);
    cairo_set_source_surface(cr, photo, -(w - s) / 2.0, -(h - s) / 2.0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(square);
    std::vector<Colour> pixels;
    const uint8_t* data = cairo_image_surface_get_data(square);
    const int stride = cairo_image_surface_get_stride(square);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint32_t word = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
            pixels.push_back({((word >> 16) & 0xFF) / 255.0, ((word >> 8) & 0xFF) / 255.0, (word & 0xFF) / 255.0});
        }
    cairo_surface_destroy(square);
    return pixels;
}

bool writeContactSheet(const std::vector<std::vector<uint32_t>>& luts, const char* photoPath, const char* sheetPath)
{
    cairo_surface_t* photo = cairo_image_surface_create_from_png(photoPath);
    if (cairo_surface_status(photo) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "qp_lut_generator: cannot read %s\n", photoPath);
        cairo_surface_destroy(photo);
        return false;
    }
    constexpr int side = 200, label = 22, columns = 8;
    const std::vector<Colour> square = squareOf(photo, side);
    cairo_surface_destroy(photo);

    const auto& recipes = lookRecipes();
    const int count = int(luts.size()) + 1; // the plain photo first
    const int rows = (count + columns - 1) / columns;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * side, rows * (side + label));
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    cairo_paint(cr);
    std::vector<std::vector<Colour>> looks;
    for (int i = 0; i < count; ++i) {
        std::vector<Colour> look = square;
        if (i > 0)
            for (Colour& c : look)
                c = lookUp(luts[size_t(i - 1)], c);
        cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
        cairo_surface_flush(cell);
        uint8_t* data = cairo_image_surface_get_data(cell);
        const int stride = cairo_image_surface_get_stride(cell);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const Colour& c = look[size_t(y) * side + x];
                reinterpret_cast<uint32_t*>(data + size_t(y) * stride)[x] =
                    uint32_t(toByte(c[0])) << 16 | uint32_t(toByte(c[1])) << 8 | toByte(c[2]);
            }
        cairo_surface_mark_dirty(cell);
        const double x = (i % columns) * side, y = (i / columns) * (side + label);
        cairo_set_source_surface(cr, cell, x, y);
        cairo_paint(cr);
        cairo_surface_destroy(cell);
        const std::string name = i == 0 ? "original" : std::to_string(i) + " " + recipes[size_t(i - 1)].name;
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, x + 6, y + side + 16);
        cairo_show_text(cr, name.c_str());
        if (i > 0)
            looks.push_back(std::move(look));
    }
    cairo_destroy(cr);
    const bool ok = writePng(sheet, sheetPath);
    cairo_surface_destroy(sheet);

    // How far apart the looks are on this photo: the mean of the largest component difference.
    struct Pair {
        double distance;
        size_t a, b;
    };
    std::vector<Pair> pairs;
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b) {
            double sum = 0;
            for (size_t p = 0; p < looks[a].size(); ++p)
                sum += std::max({std::fabs(looks[a][p][0] - looks[b][p][0]), std::fabs(looks[a][p][1] - looks[b][p][1]),
                                 std::fabs(looks[a][p][2] - looks[b][p][2])});
            pairs.push_back({sum / double(looks[a].size()) * 255, a, b});
        }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
    std::printf("closest looks on %s (mean largest difference, of 255):\n", photoPath);
    for (size_t k = 0; k < std::min<size_t>(8, pairs.size()); ++k)
        std::printf("  %5.1f  %zu %s / %zu %s\n", pairs[k].distance, pairs[k].a + 1, recipes[pairs[k].a].name.c_str(),
                    pairs[k].b + 1, recipes[pairs[k].b].name.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 5 && std::string(argv[2]) == "--contact-sheet")) {
        std::fprintf(stderr, "usage: qp_lut_generator <bundle folder> [--contact-sheet <photo.png> <sheet.png>]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "qp_lut_generator: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    std::vector<std::vector<uint32_t>> luts;
    const auto& recipes = lookRecipes();
    for (size_t i = 0; i < recipes.size(); ++i) {
        luts.push_back(makeLookup(recipes[i]));
        ok = writeLookup(luts.back(), folder / ("qp_lut_" + std::to_string(i + 1) + ".png")) && ok;
    }
    if (argc == 5)
        ok = writeContactSheet(luts, argv[3], argv[4]) && ok;
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
