// The floor of the real loop: a bare SDL program that does, per pass, only
// what any frame must do: fill the sky, copy one 640 x 480 picture in the
// window's format, present, and wait for the next 33 ms edge. It reads the
// same generated picture file the title screen shows.
// Usage: dwbare [PICTURE.png]   (Escape or closing the window ends it)
#define SDL_MAIN_HANDLED

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

int fail(const char* what) {
    std::fprintf(stderr, "dwbare: %s: %s\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    const char* file = argc > 1 ? argv[1] : "res/splash.png";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return fail("init");
    }
    int status = 0;
    {
        const std::unique_ptr<SDL_Window, WindowDeleter> window(
            SDL_CreateWindow("dwbare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, 0));
        SDL_Surface* screen = window ? SDL_GetWindowSurface(window.get()) : nullptr;
        SurfacePtr read;
        if (SDL_RWops* rw = SDL_RWFromFile(file, "rb")) {
            read.reset(IMG_LoadTyped_RW(rw, 1, "PNG"));
        }
        const SurfacePtr picture(read && screen ? SDL_ConvertSurface(read.get(), screen->format, 0)
                                                : nullptr);
        read.reset();
        if (!picture) {
            status = fail(file);
        } else {
            SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
            const Uint32 sky = SDL_MapRGB(screen->format, 133, 159, 192);
            Uint64 lastEnd = SDL_GetTicks64();
            bool running = true;
            while (running) {
                SDL_FillRect(screen, nullptr, sky);
                SDL_BlitSurface(picture.get(), nullptr, screen, nullptr);
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                    if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) {
                        running = false;
                    }
                }
                SDL_UpdateWindowSurface(window.get());
                // The game's pacing: an absolute deadline one period after the
                // last wait ended, a sleep to 2 ms short of it, then naps.
                const Uint64 deadline = lastEnd + 33;
                Uint64 now = SDL_GetTicks64();
                if (now < deadline) {
                    if (deadline - now > 2) {
                        SDL_Delay(static_cast<Uint32>(deadline - now - 2));
                    }
                    while ((now = SDL_GetTicks64()) < deadline) {
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                }
                lastEnd = now;
            }
        }
    }
    IMG_Quit();
    SDL_Quit();
    return status;
}
