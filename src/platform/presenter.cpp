#include "presenter.h"

#include "errors.h"
#include "platform.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dw {

namespace {

constexpr std::uint64_t kFullscreenAnswerMs = 500;

}  // namespace

PresentPath presentPathFromEnvironment() {
    const char* v = std::getenv("DW_PRESENT");
    if (v && std::string(v) == "texture") {
        return PresentPath::Texture;
    }
    if (v && std::string(v) == "surface") {
        return PresentPath::Surface;
    }
    return PresentPath::Surface;
}

void preferPresentPath(PresentPath path) {
    if (path == PresentPath::Surface) {
        // Measured under X: a third of the CPU and a quarter of the memory of
        // the OpenGL way, where OpenGL is a software rasteriser.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
}

Presenter::Presenter(SDL_Window* window, PresentPath path, DisplaySettings settings, bool fixedFormat)
    : window_(window),
      path_(path),
      scaling_(settings.scaling),
      fullscreen_(settings.fullscreen),
      checkAt_(settings.fullscreen ? SDL_GetTicks64() + kFullscreenAnswerMs : 0),
      windowedW_(kPictureWidth * settings.scale),
      windowedH_(kPictureHeight * settings.scale) {
    Uint32 format = SDL_PIXELFORMAT_RGB888;
    int w = 0;
    int h = 0;
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    if (!fullscreen_) {
        // A filled window is no whole factor of the picture.
        windowedW_ = w;
        windowedH_ = h;
    }
    if (pw != w || ph != h) {
        // A high-DPI display: the window surface counts points, the renderer
        // the drawable's pixels, so only the renderer gives sharp pixels.
        path_ = PresentPath::Texture;
    }
    if (path_ == PresentPath::Surface) {
        // The canvas takes the window surface's own format, so a copy at 1x
        // moves every byte as it is.
        SDL_Surface* ws = SDL_GetWindowSurface(window_);
        if (!ws) {
            throw MediaError(SDL_GetError());
        }
        if (!fixedFormat) {
            format = ws->format->format;
        }
    } else {
        renderer_.reset(SDL_CreateRenderer(window_, -1, 0));
        if (!renderer_) {
            throw MediaError(SDL_GetError());
        }
        texture_.reset(SDL_CreateTexture(renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING, kPictureWidth,
                                         kPictureHeight));
        if (!texture_) {
            throw MediaError(SDL_GetError());
        }
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    }
    canvas_.reset(SDL_CreateRGBSurfaceWithFormat(0, kPictureWidth, kPictureHeight, 32, format));
    if (!canvas_) {
        throw MediaError(SDL_GetError());
    }
    SDL_SetSurfaceBlendMode(canvas_.get(), SDL_BLENDMODE_NONE);
}

Presenter::~Presenter() = default;

void Presenter::present() {
    checkFullscreen();
    if (path_ == PresentPath::Surface) {
        presentSurface();
    } else {
        presentTexture();
    }
}

void Presenter::presentSurface() {
    // Fetched afresh each time: a resize or fullscreen replaces the surface.
    SDL_Surface* ws = SDL_GetWindowSurface(window_);
    if (!ws) {
        throw MediaError(SDL_GetError());
    }
    placement_ = placeFor(ws->w, ws->h, scaling_);
    const SDL_Rect& d = placement_.dst;
    const bool covers = d.x <= 0 && d.y <= 0 && d.x + d.w >= ws->w && d.y + d.h >= ws->h;
    if (!covers) {
        // Only the borders are filled, so the picture's pixels are written once.
        const Uint32 black = SDL_MapRGB(ws->format, 0, 0, 0);
        const SDL_Rect borders[] = {
            {0, 0, ws->w, std::max(0, d.y)},
            {0, d.y + d.h, ws->w, std::max(0, ws->h - d.y - d.h)},
            {0, d.y, std::max(0, d.x), d.h},
            {d.x + d.w, d.y, std::max(0, ws->w - d.x - d.w), d.h},
        };
        for (const SDL_Rect& r : borders) {
            if (r.w > 0 && r.h > 0) {
                SDL_FillRect(ws, &r, black);
            }
        }
    }
    if (ws->format->format == canvas_->format->format && ws->format->BytesPerPixel == 4) {
        const bool lock = SDL_MUSTLOCK(ws);
        if (lock && SDL_LockSurface(ws) != 0) {
            throw MediaError(SDL_GetError());
        }
        if (placement_.fill) {
            fillCopy(canvas_.get(), ws, d);
        } else {
            scaleCopy(canvas_.get(), ws, placement_.factor, d.x, d.y);
        }
        if (lock) {
            SDL_UnlockSurface(ws);
        }
    } else {
        // A window whose format changed under us (another display): SDL converts.
        SDL_Rect to = d;
        SDL_BlitScaled(canvas_.get(), nullptr, ws, &to);
    }
    SDL_UpdateWindowSurface(window_);
}

void Presenter::presentTexture() {
    SDL_UpdateTexture(texture_.get(), nullptr, canvas_->pixels, canvas_->pitch);
    int w = 0;
    int h = 0;
    // The drawable's size in pixels, which on a high-DPI display is larger than the window's.
    if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) {
        throw MediaError(SDL_GetError());
    }
    placement_ = placeFor(w, h, scaling_);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &placement_.dst);
    SDL_RenderPresent(renderer_.get());
}

int Presenter::windowedScale() const {
    return largestScale(windowedW_, windowedH_);
}

void Presenter::report() {
    if (changed) {
        changed(DisplaySettings{windowedScale(), fullscreen_, scaling_});
    }
}

void Presenter::toFillWindow() {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    const SDL_Point usable = usableSize(display);
    const SDL_Rect fill = fillPicture(usable.x, usable.y).dst;
    windowedW_ = fill.w;
    windowedH_ = fill.h;
    SDL_SetWindowSize(window_, windowedW_, windowedH_);
    // Left where a small window stood, it would reach past the display's edge.
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

SDL_Rect Presenter::displayBounds() const {
    SDL_Rect b{0, 0, kPictureWidth, kPictureHeight};
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_GetDisplayBounds(display < 0 ? 0 : display, &b);
    return b;
}

// A window manager answers a fullscreen request within a few frames; with
// none, the window keeps its size and is made to cover the display here.
void Presenter::checkFullscreen() {
    if (checkAt_ == 0 || SDL_GetTicks64() < checkAt_) {
        return;
    }
    checkAt_ = 0;
    if (!fullscreen_ || byHand_) {
        return;
    }
    const SDL_Rect b = displayBounds();
    int w = b.w;
    int h = b.h;
    // SDL takes the request as done, so the window's real size is asked of
    // the display server.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) {
        return;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attr{};
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attr) != 0) {
            w = attr.width;
            h = attr.height;
        }
    }
#endif
    if (w == b.w && h == b.h) {
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, b.x, b.y);
    SDL_SetWindowSize(window_, b.w, b.h);
    byHand_ = true;
}

void Presenter::toggleFullscreen() {
    if (!byHand_) {
        // Asked afresh: a window manager may have ended fullscreen on its own.
        fullscreen_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    }
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            return;
        }
        fullscreen_ = true;
        checkAt_ = SDL_GetTicks64() + kFullscreenAnswerMs;
    } else {
        if (byHand_) {
            SDL_SetWindowBordered(window_, SDL_TRUE);
            SDL_SetWindowPosition(window_, windowedX_, windowedY_);
        } else if (SDL_SetWindowFullscreen(window_, 0) != 0) {
            return;
        }
        if (scaling_ == Scaling::Fill) {
            // Filling was chosen: the window fills as much of the display as it may.
            toFillWindow();
        } else {
            SDL_SetWindowSize(window_, windowedW_, windowedH_);
        }
        fullscreen_ = false;
        byHand_ = false;
        checkAt_ = 0;
    }
    report();
}

void Presenter::stepScale() {
    int w = 0;
    int h = 0;
    if (fullscreen_) {
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        scaling_ = placeFor(w, h, scaling_).fill ? Scaling::Whole : Scaling::Fill;
        if (scaling_ == Scaling::Whole) {
            // The window to go back to is then a whole factor too, not a filled one.
            windowedW_ = kPictureWidth * windowedScale();
            windowedH_ = kPictureHeight * windowedScale();
        }
        report();
        return;
    }
    SDL_GetWindowSize(window_, &w, &h);
    const SDL_Point usable = usableSize(SDL_GetWindowDisplayIndex(window_));
    const int fits = largestScale(usable.x, usable.y);
    const int now = largestScale(w, h);
    if (scaling_ != Scaling::Fill && now >= fits &&
        fillPicture(usable.x, usable.y).dst.h > kPictureHeight * fits) {
        // Past the largest whole factor: the largest window that fits, filled.
        scaling_ = Scaling::Fill;
        toFillWindow();
    } else {
        const int next = scaling_ == Scaling::Fill || now >= fits ? 1 : now + 1;
        if (scaling_ == Scaling::Fill) {
            scaling_ = Scaling::Whole;
        }
        windowedW_ = kPictureWidth * next;
        windowedH_ = kPictureHeight * next;
        SDL_SetWindowSize(window_, windowedW_, windowedH_);
    }
    report();
}

}  // namespace dw
