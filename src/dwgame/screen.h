// The game's 640x480 picture and everything about putting pictures on it:
// the sky fill and when a covering copy makes it needless, pictures composed
// over the sky once, the status lines kept between passes, and the draw log
// tests read.
#pragma once

#include "image.h"

#include <SDL.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace dw {

// The sky colour every pass begins with.
inline constexpr SDL_Color skyColour{133, 159, 192, 255};

// One picture drawn onto the screen, for tests that follow what was shown.
struct DrawRecord {
    std::string name;
    int x;
    int y;
    int opacity;
};

// One status line of play, rendered again only when its text changes.
struct StatusLine {
    std::string text;
    Image image;
};

// A see-through picture blended once at full opacity over the sky, copied
// in its place whenever it would land on nothing but the sky.
struct ComposedPicture {
    const SDL_Surface* of;
    SurfacePtr overSky;
};

// Tests put a plainer screen of their own in its place, to check that the
// quick ways of drawing show the same pixels.
class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    virtual ~Screen() = default;

    // The picture drawn on; none until the window is open.
    SDL_Surface* surface() const { return surface_; }
    void setSurface(SDL_Surface* s) { surface_ = s; }
    explicit operator bool() const { return surface_ != nullptr; }
    const SDL_PixelFormat* format() const { return surface_->format; }

    // Draws img at its opacity with its top-left corner at (x, y), cut to whole pixels.
    virtual void draw(const Image& img, double x, double y);
    // Fills the picture with the sky colour.
    virtual void fillSky();
    // Paints a sky fill that no draw has needed yet; before the picture is shown.
    virtual void settleSky();
    // The status line's picture for `text`, rendered by `render` only when the text changed.
    virtual const Image& statusLine(std::size_t line, const std::string& text,
                                    const std::function<Image(const std::string&)>& render);

    // True from the sky fill until the next draw: a picture drawn now lands
    // on nothing but the sky.
    bool onlySky() const { return onlySky_; }
    const std::vector<ComposedPicture>& composed() const { return composed_; }

    // Set by tests to follow every draw.
    std::vector<DrawRecord>* drawLog = nullptr;

private:
    // img at full opacity over the sky, in the picture's format; null when it
    // cannot be made, and the picture is then blended as usual.
    SDL_Surface* composedOverSky(const Image& img);

    SDL_Surface* surface_ = nullptr;
    bool onlySky_ = false;
    // The sky fill not yet painted: the first draw paints it, unless that
    // draw is a copy that covers the whole picture anyway.
    bool skyPending_ = false;
    // Made on the first draw that can use them, so start-up does not pay.
    std::vector<ComposedPicture> composed_;
    // Health, points and umbrellas as last rendered.
    std::array<StatusLine, 3> statusLines_;
};

}  // namespace dw
