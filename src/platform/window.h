// The game's window on the SDL side: made at its place in start-up, shown
// through the presenter, sized from the remembered or asked-for settings.
#pragma once

#include "platform.h"
#include "presenter.h"
#include "settings.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

namespace dw {

class SdlWindow : public Window {
public:
    // How the window opens; set before open().
    DisplaySettings settings;
    PresentPath path = PresentPath::Surface;
    // The picture in one pixel format on every machine, for a headless
    // replay whose summary hashes it.
    bool fixedFormat = false;
    // Called with the new settings whenever the player changes one.
    std::function<void(const DisplaySettings&)> changed;
    // Set by open() when the scale asked for does not fit the display: the
    // one line that says which scale was used and why.
    std::string note;

    SDL_Surface* open(const std::string& caption) override;
    void setIcon(SDL_Surface* icon) override;
    void present() override;

    // None until open().
    SDL_Window* sdlWindow() const { return window_.get(); }
    Presenter* presenter() const { return presenter_.get(); }

private:
    struct WindowDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    // Declared first, so the presenter lets go of its renderer before the window goes.
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<Presenter> presenter_;
};

}  // namespace dw
