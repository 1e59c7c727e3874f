// Shows the game's one 640x480 picture in the window: enlarged with sharp
// pixels (by a whole factor, or filling the room), centred on black, whatever
// the window's size, and handles the fullscreen and scale keys.
#pragma once

#include "placement.h"
#include "settings.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace dw {

// How a frame reaches the window: SDL's renderer with a streaming texture, or
// a software copy onto the window surface.
enum class PresentPath { Texture, Surface };

class Presenter {
public:
    // `settings` are those the window was created with. With `fixedFormat`
    // the picture is RGB888 whatever the window's own format.
    Presenter(SDL_Window* window, PresentPath path, DisplaySettings settings, bool fixedFormat = false);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The picture the game draws on.
    SDL_Surface* canvas() const { return canvas_.get(); }
    void present();
    // The placement used by the last present.
    const Placement& placement() const { return placement_; }

    void toggleFullscreen();
    // In a window: 1x, 2x, ... up to what fits the display, then the largest
    // window that fits, filled, then 1x again. In fullscreen: whole factors
    // or filling the screen, whichever is not shown now.
    void stepScale();

    // Called with the new settings whenever the player changes one.
    std::function<void(const DisplaySettings&)> changed;
    // The usable size of the window's display; a test stands in a display
    // of another size.
    SDL_Point (*usableSize)(int display) = usableDisplaySize;

private:
    struct SurfaceDeleter {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    void presentSurface();
    void presentTexture();
    int windowedScale() const;
    // Makes the window the largest filled one its display takes, centred.
    void toFillWindow();
    void report();
    void checkFullscreen();
    SDL_Rect displayBounds() const;

    SDL_Window* window_;
    PresentPath path_;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> canvas_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    Placement placement_;
    Scaling scaling_;
    bool fullscreen_ = false;
    // Fullscreen made by hand as a borderless window over the display, for
    // a display server with no window manager to honour the request.
    bool byHand_ = false;
    // When to look whether the fullscreen request was honoured; 0 for never.
    std::uint64_t checkAt_ = 0;
    // The window's place and size to go back to when fullscreen ends.
    int windowedX_ = SDL_WINDOWPOS_UNDEFINED;
    int windowedY_ = SDL_WINDOWPOS_UNDEFINED;
    int windowedW_ = 0;
    int windowedH_ = 0;
};

// The path from DW_PRESENT ("texture" or "surface"), else the default.
PresentPath presentPathFromEnvironment();

// Before the media library starts: for the surface path, asks SDL to put the
// window surface on screen without OpenGL (shared memory on X11), unless the
// player's SDL_FRAMEBUFFER_ACCELERATION says otherwise.
void preferPresentPath(PresentPath path);

}  // namespace dw
