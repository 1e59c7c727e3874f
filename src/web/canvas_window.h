// The game's window in a page. SDL makes the window and the picture the game
// draws on as everywhere; a frame then goes to the canvas in one copy into
// an opaque buffer here and one by the browser. SDL's own way to the canvas
// copies the window surface and fixes every pixel's alpha in script, which a
// phone feels at thirty frames a second.
#pragma once

#include "platform/platform.h"
#include "platform/window.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Puts `width` x `height` RGBA pixels at `pixels` on the page's canvas (library.js).
void dw_put_picture(const std::uint8_t* pixels, int width, int height);
}

namespace dw {

class CanvasWindow : public Window {
public:
    explicit CanvasWindow(SdlWindow& inner) : inner_(inner) {}

    SDL_Surface* open(const std::string& caption) override {
        picture_ = inner_.open(caption);
        // A canvas takes bytes R, G, B, A: the window surface's own order
        // (SDL's emscripten driver makes it so), its fourth byte unset.
        const Uint32 format = picture_->format->format;
        direct_ = format == SDL_PIXELFORMAT_XBGR8888 || format == SDL_PIXELFORMAT_ABGR8888;
        if (direct_) {
            opaque_.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
        }
        return picture_;
    }
    void setIcon(SDL_Surface* icon) override { inner_.setIcon(icon); }

    void present() override {
        if (!direct_) {
            inner_.present();
            return;
        }
        const bool lock = SDL_MUSTLOCK(picture_);
        if (lock && SDL_LockSurface(picture_) != 0) {
            inner_.present();
            return;
        }
        const auto* rows = static_cast<const std::uint8_t*>(picture_->pixels);
        std::uint32_t* out = opaque_.data();
        for (int y = 0; y < kPictureHeight; ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) *
                                                                               picture_->pitch);
            for (int x = 0; x < kPictureWidth; ++x) {
                *out++ = in[x] | 0xff000000U;
            }
        }
        if (lock) {
            SDL_UnlockSurface(picture_);
        }
        dw_put_picture(reinterpret_cast<const std::uint8_t*>(opaque_.data()), kPictureWidth, kPictureHeight);
    }

private:
    SdlWindow& inner_;
    SDL_Surface* picture_ = nullptr;
    bool direct_ = false;
    std::vector<std::uint32_t> opaque_;
};

}  // namespace dw
