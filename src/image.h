// A picture held in memory: its pixels, an optional colour key and a
// whole-image opacity that scales every draw of it.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <utility>

namespace dw {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class Image {
public:
    Image() = default;
    explicit Image(SurfacePtr surface, std::string name = {})
        : surface_(std::move(surface)), name_(std::move(name)) {}

    SDL_Surface* surface() const { return surface_.get(); }
    explicit operator bool() const { return surface_ != nullptr; }
    int width() const { return surface_ ? surface_->w : 0; }
    int height() const { return surface_ ? surface_->h : 0; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    int opacity() const { return opacity_; }
    // True once the picture has been given an opacity: it takes part in fades.
    bool fades() const { return fades_; }
    bool hasAlpha() const { return surface_ && surface_->format->Amask != 0; }
    // A keyed or alpha-less surface ignores its alpha mod unless it blends, so
    // a see-through picture blends; at full opacity a picture without alpha
    // of its own is copied, since SDL's blend path costs far more than a copy
    // and gives the same pixels.
    void setOpacity(int value) {
        opacity_ = value < 0 ? 0 : (value > 255 ? 255 : value);
        fades_ = true;
        if (surface_) {
            const bool blends = opacity_ < 255 || hasAlpha();
            SDL_SetSurfaceBlendMode(surface_.get(), blends ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetSurfaceAlphaMod(surface_.get(), static_cast<Uint8>(opacity_));
        }
    }

private:
    SurfacePtr surface_;
    std::string name_;
    int opacity_ = 255;
    bool fades_ = false;
};

// A real position turned into a whole pixel: truncated toward zero, and held
// to a range where the cast is defined and the blit clips it away anyway.
inline int toPixel(double v) {
    constexpr double lim = 1 << 30;
    if (!(v > -lim)) {
        return -(1 << 30);
    }
    if (v > lim) {
        return 1 << 30;
    }
    return static_cast<int>(v);
}

}  // namespace dw
