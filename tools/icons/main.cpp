// Draws the editor's icons into its resource bundle at build time.
//
//   qp_icon_generator <bundle folder>                 writes <name>@2x.png and <name>@3x.png
//   qp_icon_generator <bundle folder> --contact-sheet <file.png>
//                                                     also lays every icon out on the editor's
//                                                     bar colour, for reviewing the set by eye

#include "IconSet.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int kScales[] = {2, 3};

bool writePng(cairo_surface_t* surface, const std::filesystem::path& path)
{
    // Written beside and renamed over, so an interrupted build never leaves half a file.
    std::filesystem::path partial = path;
    partial += ".partial";
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png(surface, partial.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "qp_icon_generator: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::fprintf(stderr, "qp_icon_generator: cannot write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// Every icon at 3x in rows of eight cells: bar icons on the bar colour, the sticker handles on a
// light and a dark photo-like ground as they will appear over pictures.
bool writeContactSheet(const std::filesystem::path& path)
{
    constexpr int scale = 3, cell = 64 * scale, columns = 8;
    const auto& icons = IconSet::all();
    const int rows = static_cast<int>((icons.size() + columns - 1) / columns);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns * cell, rows * cell);
    cairo_t* cr = cairo_create(sheet);
    // The editor's default bar colour.
    cairo_set_source_rgb(cr, 0.153, 0.196, 0.224);
    cairo_paint(cr);
    bool ok = true;
    for (size_t i = 0; i < icons.size(); ++i) {
        const double x = static_cast<double>(i % columns) * cell, y = static_cast<double>(i / columns) * cell;
        if (icons[i].name.rfind("qp_sticker_", 0) == 0) {
            cairo_pattern_t* ground = cairo_pattern_create_linear(x, y, x + cell, y + cell);
            cairo_pattern_add_color_stop_rgb(ground, 0, 0.93, 0.88, 0.78);
            cairo_pattern_add_color_stop_rgb(ground, 1, 0.20, 0.30, 0.22);
            cairo_set_source(cr, ground);
            cairo_rectangle(cr, x, y, cell, cell);
            cairo_fill(cr);
            cairo_pattern_destroy(ground);
        }
        cairo_surface_t* icon = IconSet::render(icons[i], scale);
        ok = ok && cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS;
        const double side = cairo_image_surface_get_width(icon);
        cairo_set_source_surface(cr, icon, x + (cell - side) / 2, y + (cell - side) / 2);
        cairo_paint(cr);
        cairo_surface_destroy(icon);
    }
    cairo_destroy(cr);
    ok = ok && writePng(sheet, path);
    cairo_surface_destroy(sheet);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--contact-sheet")) {
        std::fprintf(stderr, "usage: qp_icon_generator <bundle folder> [--contact-sheet <file.png>]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "qp_icon_generator: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    for (const IconRecipe& recipe : IconSet::all()) {
        for (int scale : kScales) {
            cairo_surface_t* surface = IconSet::render(recipe, scale);
            ok = writePng(surface, folder / (recipe.name + "@" + std::to_string(scale) + "x.png")) && ok;
            cairo_surface_destroy(surface);
        }
    }
    if (argc == 4)
        ok = writeContactSheet(argv[3]) && ok;
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
