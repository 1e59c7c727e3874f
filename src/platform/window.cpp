/*
 * Opens the game's window at a size the display has room for and hands it to a Presenter, which
 * supplies the canvas and puts it on screen. open has to come before setIcon and present, which
 * use the window_ and presenter_ it makes.
 */
#include "window.h"

#include "errors.h"

#include <string>

namespace dw {

namespace {

// The window opens on the first display, where an undefined position puts it.
constexpr int kOpeningDisplay = 0;

}  // namespace

SDL_Surface* SdlWindow::open(const std::string& caption) {
    const int fits = fittingScale(kOpeningDisplay);
    if (settings.scale > fits) {
        SDL_Rect usable{};
        SDL_GetDisplayUsableBounds(kOpeningDisplay, &usable);
        note = "scale " + std::to_string(settings.scale) + " does not fit the display's usable " +
               std::to_string(usable.w) + " x " + std::to_string(usable.h) + " pixels; using scale " +
               std::to_string(fits);
        // Lowered in `settings` itself, so the window size below and the Presenter both work from
        // the scale that fits.
        settings.scale = fits;
    }
    int w = kPictureWidth * settings.scale;
    int h = kPictureHeight * settings.scale;
    if (settings.scaling == Scaling::Fill && !settings.fullscreen) {
        // Filling was chosen: the largest window the display takes.
        const SDL_Point usable = usableDisplaySize(kOpeningDisplay);
        const SDL_Rect fill = fillPicture(usable.x, usable.y).dst;
        w = fill.w;
        h = fill.h;
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (settings.fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0U);
    window_.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED_DISPLAY(kOpeningDisplay),
                                   SDL_WINDOWPOS_UNDEFINED_DISPLAY(kOpeningDisplay), w, h, flags));
    // Checked before the Presenter is made, so it is never given a null window.
    if (!window_) {
        throw MediaError(SDL_GetError());
    }
    presenter_ = std::make_unique<Presenter>(window_.get(), path, settings, fixedFormat);
    // `changed` is looked up at each call, so a handler set after open still counts and an unset
    // one is passed over. The lambda holds `this`, so the SdlWindow must stay where it is while
    // the Presenter can call it.
    presenter_->changed = [this](const DisplaySettings& s) {
        if (changed) {
            changed(s);
        }
    };
    SDL_SetWindowTitle(window_.get(), caption.c_str());
    return presenter_->canvas();
}

void SdlWindow::setIcon(SDL_Surface* icon) {
    SDL_SetWindowIcon(window_.get(), icon);
}

void SdlWindow::present() {
    presenter_->present();
}

}  // namespace dw
