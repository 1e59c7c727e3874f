// Shows the game's one 640x480 picture in the window: scaled by a whole
// factor with square pixels, centred on black, whatever the window's size,
// and handles the fullscreen and scale keys.
#pragma once

#include "settings.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace dw {

// How a frame reaches the window: SDL's renderer with a streaming texture, or
// a software copy onto the window surface.
enum class PresentPath { Texture, Surface };

// Where the picture goes in a drawable of w x h pixels: the largest whole
// factor that fits (at least 1), centred; a window smaller than the picture
// shows its middle.
struct Placement {
    int factor = 1;
    SDL_Rect dst{0, 0, 0, 0};
};
Placement placePicture(int drawableW, int drawableH);

// The largest whole factor whose window fits inside w x h (at least 1).
int largestScale(int w, int h);
// The largest whole factor whose window fits the usable part of `display`
// (at least 1; 1 when the display cannot be asked).
int fittingScale(int display);

// Copies `src` enlarged by `factor` with its top-left corner at (x, y) of
// `dst`, clipped to `dst`; both surfaces 32 bits a pixel.
void scaleCopy(const SDL_Surface* src, SDL_Surface* dst, int factor, int x, int y);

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
    // 1x, 2x, ... up to what fits the display, then 1x again; windowed only.
    void stepScale();

    // Called with the new settings whenever the player changes one.
    std::function<void(const DisplaySettings&)> changed;
    // The largest scale the window's display takes; a test stands in a
    // display of another size.
    int (*scaleThatFits)(int display) = fittingScale;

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
    void report();
    void checkFullscreen();
    SDL_Rect displayBounds() const;

    SDL_Window* window_;
    PresentPath path_;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> canvas_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    Placement placement_;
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
