/*
 * The texture follows the screen's pixel size and is rebuilt when that changes. update() copies
 * the whole screen into a new or lost texture, and after that only the damage rectangles the
 * renderer hands over; present() draws the texture into the given rectangle over black. m_complete
 * links the two: until a full copy has gone in, present() shows black only.
 */
#include "backends/sdl/SDLPresenter.h"

#include "foundation/NSLog.h"
#include "uikit/ScreenRenderer.h"

#include <SDL.h>
#include <cairo.h>

#include <cmath>

SDLPresenter::SDLPresenter(SDL_Renderer* renderer) : m_renderer(renderer) {}

SDLPresenter::~SDLPresenter()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
}

void SDLPresenter::textureLost()
{
    m_complete = false;
}

bool SDLPresenter::update(ScreenRenderer& screen)
{
    m_lastUploadPixels = 0;
    cairo_surface_t* surface = screen.surface();
    if (!surface || !m_renderer)
        return false;
    const int width = int(screen.pixelWidth());
    const int height = int(screen.pixelHeight());
    if (!m_texture || width != m_width || height != m_height) {
        // A size that already failed is not tried again on every frame; only a new size tries
        // again.
        if (!m_texture && m_failed && width == m_width && height == m_height)
            return false;
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        // Cairo's ARGB32 is a native-endian 32-bit word per pixel, as SDL's ARGB8888 is.
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        m_width = width;
        m_height = height;
        m_complete = false;
        m_failed = !m_texture;
        if (!m_texture) {
            NSLog("SDLPresenter: cannot make a %d x %d texture for the screen (%s)", width, height, SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeLinear);
    }

    // Damage is taken even when everything is copied, so that it does not pile up for the next
    // update.
    const auto damage = screen.takeDamage();
    // Cairo's pending drawing must reach memory before its bytes are read.
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!pixels)
        return false;
    auto upload = [&](int x, int y, int w, int h) {
        const SDL_Rect r{x, y, w, h};
        // Starts at row y, column x, four bytes per pixel, with the surface's stride as the row
        // pitch.
        if (SDL_UpdateTexture(m_texture, &r, pixels + size_t(y) * size_t(stride) + size_t(x) * 4, stride) != 0)
            NSLog("SDLPresenter: cannot update the screen texture (%s)", SDL_GetError());
        // Counted whether or not SDL took the copy.
        m_lastUploadPixels += uint64_t(w) * uint64_t(h);
    };
    if (!m_complete) {
        upload(0, 0, width, height);
        m_complete = true;
        return true;
    }
    for (const CGRect& rect : damage) {
        // Whole pixels within the texture (the renderer gives whole pixels; keep them inside).
        const int x0 = std::max(0, int(std::floor(rect.origin.x)));
        const int y0 = std::max(0, int(std::floor(rect.origin.y)));
        const int x1 = std::min(width, int(std::ceil(rect.origin.x + rect.size.width)));
        const int y1 = std::min(height, int(std::ceil(rect.origin.y + rect.size.height)));
        if (x1 > x0 && y1 > y0)
            upload(x0, y0, x1 - x0, y1 - y0);
    }
    return true;
}

void SDLPresenter::present(CGRect destination)
{
    if (!m_renderer)
        return;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    if (m_texture && m_complete && destination.size.width > 0 && destination.size.height > 0) {
        const SDL_Rect dst{int(std::lround(destination.origin.x)), int(std::lround(destination.origin.y)),
                           int(std::lround(destination.size.width)), int(std::lround(destination.size.height))};
        SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
    }
    SDL_RenderPresent(m_renderer);
}
