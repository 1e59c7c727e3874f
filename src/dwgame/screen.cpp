/*
 * Puts pictures on the surface while skipping pixel work that would not show. fillSky only marks a
 * fill as owed; the next draw paints it first, or drops it when an opaque picture covers
 * everything. A see-through picture landing on bare sky is swapped for a copy already blended,
 * which can then count as covering. settleSky pays a fill still owed.
 */
#include "screen.h"

#include <utility>

namespace dw {

namespace {

// True when blitting src at `at` overwrites every pixel of `screen`.
bool coversAll(SDL_Surface* src, const SDL_Rect& at, const SDL_Surface* screen) {
    // Starting from BLEND means a failed query counts as not covering, so the sky still gets
    // painted.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetSurfaceBlendMode(src, &mode);
    return mode == SDL_BLENDMODE_NONE && !SDL_HasColorKey(src) && at.x <= 0 && at.y <= 0 &&
           at.x + src->w >= screen->w && at.y + src->h >= screen->h;
}

}  // namespace

void Screen::draw(const Image& img, double x, double y) {
    SDL_Rect at{toPixel(x), toPixel(y), 0, 0};
    if (drawLog) {
        drawLog->push_back({img.name(), at.x, at.y, img.opacity()});
    }
    const bool overSky = onlySky_;
    // Cleared before the empty-picture return: such a draw ends the bare-sky state but leaves the
    // fill owed.
    onlySky_ = false;
    if (!img) {
        return;
    }
    SDL_Surface* src = img.surface();
    if (overSky && img.opacity() == 255 && img.fades() && img.hasAlpha()) {
        // Whatever its place, every pixel beneath it is sky.
        if (SDL_Surface* over = composedOverSky(img)) {
            src = over;
        }
    }
    if (skyPending_ && coversAll(src, at, surface_)) {
        skyPending_ = false;
    }
    settleSky();
    SDL_BlitSurface(src, nullptr, surface_, &at);
}

SDL_Surface* Screen::composedOverSky(const Image& img) {
    for (const ComposedPicture& c : composed_) {
        // The format is part of the match, since a copy made for another surface format would need
        // converting.
        if (c.of == img.surface() && c.overSky->format->format == surface_->format->format) {
            return c.overSky.get();
        }
    }
    // Blended by the same blitter the pass uses, so a copy of it gives the
    // very same pixels.
    SurfacePtr over(SDL_CreateRGBSurfaceWithFormat(0, img.width(), img.height(),
                                                   surface_->format->BitsPerPixel, surface_->format->format));
    if (!over) {
        return nullptr;
    }
    SDL_FillRect(over.get(), nullptr, SDL_MapRGB(over->format, skyColour.r, skyColour.g, skyColour.b));
    if (SDL_BlitSurface(img.surface(), nullptr, over.get(), nullptr) != 0) {
        return nullptr;
    }
    // Without this the copy would not pass coversAll, and the sky beneath it would be filled for
    // nothing.
    SDL_SetSurfaceBlendMode(over.get(), SDL_BLENDMODE_NONE);
    std::erase_if(composed_, [&img](const ComposedPicture& c) { return c.of == img.surface(); });
    composed_.push_back({img.surface(), std::move(over)});
    return composed_.back().overSky.get();
}

void Screen::fillSky() {
    onlySky_ = true;
    skyPending_ = true;
}

void Screen::settleSky() {
    if (skyPending_) {
        SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, skyColour.r, skyColour.g, skyColour.b));
        skyPending_ = false;
    }
}

const Image& Screen::statusLine(std::size_t line, const std::string& text,
                                const std::function<Image(const std::string&)>& render) {
    StatusLine& l = statusLines_.at(line);
    // The image test forces a render on first use, when an empty text would equal the stored one.
    if (!l.image || text != l.text) {
        l.image = render(text);
        l.text = text;
    }
    return l.image;
}

}  // namespace dw
