#pragma once
// Shows the screen's pixels through an SDL renderer: a streaming texture of the screen's pixel
// size that takes only the rectangles painted since the last update, drawn scaled into the
// viewport's rectangle with black around it.

#include "coregraphics/CGGeometry.h"

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;
class ScreenRenderer;

class SDLPresenter {
public:
    explicit SDLPresenter(SDL_Renderer* renderer);
    ~SDLPresenter();
    SDLPresenter(const SDLPresenter&) = delete;
    SDLPresenter& operator=(const SDLPresenter&) = delete;

    // Copies what `screen` painted since the last update into the texture: everything when the
    // texture is new (first use, a new screen size, after textureLost()). False, with a log line,
    // when no texture of that size can be had (the screen is then not shown).
    bool update(ScreenRenderer& screen);
    // The renderer lost its textures' contents (a reset device): the next update copies everything.
    void textureLost();

    // Draws the texture into `destination` (drawable pixels), black elsewhere, and presents.
    void present(CGRect destination);

    // Pixels copied into the texture by the last update.
    uint64_t lastUploadPixels() const { return m_lastUploadPixels; }

private:
    SDL_Renderer* m_renderer;
    SDL_Texture* m_texture = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_complete = false; // the texture holds the whole screen
    bool m_failed = false;   // no texture could be had at this size (said once)
    uint64_t m_lastUploadPixels = 0;
};
