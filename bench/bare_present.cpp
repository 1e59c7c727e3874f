// The least a program can do to show a 640x480 picture 30 times a second
// through one of the game's two present paths, as a floor to compare with.
// Usage: dwbarepresent surface|texture SCALE|fill
#define SDL_MAIN_HANDLED

#include "platform/presenter.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    SDL_SetMainReady();
    const bool texture = argc > 1 && std::string(argv[1]) == "texture";
    const bool fill = argc > 2 && std::string(argv[2]) == "fill";
    // Under fill the second argument is a word, so the scale stays 1 and the size comes from the
    // display below.
    const int scale = argc > 2 && !fill ? std::atoi(argv[2]) : 1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return 1;
    }
    // A scale of 2 asks for a 1280 x 960 window; fill replaces this with the picture's rectangle
    // within the usable display.
    SDL_Rect size{0, 0, 640 * scale, 480 * scale};
    if (fill) {
        const SDL_Point usable = dw::usableDisplaySize(0);
        size = dw::fillPicture(usable.x, usable.y).dst;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w,
                                          size.h, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return 1;
    }
    {
        // The inner block ends the presenter and the picture before the window they serve is
        // destroyed.
        dw::Presenter presenter(window, texture ? dw::PresentPath::Texture : dw::PresentPath::Surface,
                                {scale, false, fill ? dw::Scaling::Fill : dw::Scaling::Auto});
        // Made in the canvas's own pixel format, so the copy in each pass has no format to
        // convert.
        std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> picture(
            SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, presenter.canvas()->format->format),
            SDL_FreeSurface);
        SDL_FillRect(picture.get(), nullptr, SDL_MapRGB(picture->format, 123, 138, 176));
        bool on = true;
        while (on) {
            const Uint64 start = SDL_GetTicks64();
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                // Once false, this stays false while the rest of the queue is drained.
                on = on && e.type != SDL_QUIT && e.type != SDL_KEYDOWN;
            }
            SDL_FillRect(presenter.canvas(), nullptr, 0);
            SDL_BlitSurface(picture.get(), nullptr, presenter.canvas(), nullptr);
            presenter.present();
            const Uint64 spent = SDL_GetTicks64() - start;
            // The wait is what is left of 33 ms since the pass began: 5 ms of work leaves a 28 ms
            // sleep, and a pass of 33 ms or more goes straight on.
            if (spent < 33) {
                SDL_Delay(static_cast<Uint32>(33 - spent));
            }
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
