// The plainest way to put the game's pictures on the screen: the sky painted
// at once, every picture that fades blended even at full opacity, no
// composed copies, and the status lines rendered on every pass. The game's
// own screen must show the very same pixels.
#pragma once

#include "dwgame/screen.h"
#include "fakes/fake_platform.h"

#include <array>
#include <memory>
#include <utility>

namespace dwtest {

class ReferenceScreen : public dw::Screen {
public:
    void fillSky() override {
        SDL_FillRect(surface(), nullptr,
                     SDL_MapRGB(surface()->format, dw::skyColour.r, dw::skyColour.g, dw::skyColour.b));
    }
    void settleSky() override {}
    void draw(const dw::Image& img, double x, double y) override {
        SDL_Rect at{dw::toPixel(x), dw::toPixel(y), 0, 0};
        if (drawLog) {
            drawLog->push_back({img.name(), at.x, at.y, img.opacity()});
        }
        if (!img) {
            return;
        }
        SDL_Surface* src = img.surface();
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetSurfaceBlendMode(src, &mode);
        if (img.fades()) {
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
        }
        SDL_BlitSurface(src, nullptr, surface(), &at);
        SDL_SetSurfaceBlendMode(src, mode);
    }
    const dw::Image& statusLine(std::size_t line, const std::string& text,
                                const std::function<dw::Image(const std::string&)>& render) override {
        lines_.at(line) = render(text);
        return lines_.at(line);
    }

private:
    std::array<dw::Image, 3> lines_;
};

// Puts a reference screen in the place of the session's own, on the same picture.
inline void useReferenceScreen(Session& s) {
    auto ref = std::make_unique<ReferenceScreen>();
    ref->setSurface(s.g.screen->surface());
    ref->drawLog = s.g.screen->drawLog;
    s.g.screen = std::move(ref);
}

}  // namespace dwtest
