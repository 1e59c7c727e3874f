// What the enlarging copy of a present costs, on screens of the common
// sizes: the whole factor the game used before filling was there, and the
// filled picture. Only the copy into the window's pixels; putting them on
// the screen is the display server's part, measured by present_cost.sh.
#include "platform/placement.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Arguments: the screen's width and height, and 1 to fill it (else the
// largest whole factor, centred).
void BM_PresentCopy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const bool fill = state.range(2) != 0;
    Surface picture(SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGB888));
    auto* px = static_cast<std::uint32_t*>(picture->pixels);
    for (int i = 0; i < 640 * 480; ++i) {
        px[i] = static_cast<std::uint32_t>(i) * 2654435761u;
    }
    Surface screen(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    const dw::Placement p = fill ? dw::fillPicture(w, h) : dw::placePicture(w, h);
    for (auto _ : state) {
        if (p.fill) {
            dw::fillCopy(picture.get(), screen.get(), p.dst);
        } else {
            dw::scaleCopy(picture.get(), screen.get(), p.factor, p.dst.x, p.dst.y);
        }
        benchmark::ClobberMemory();
    }
    state.counters["picture_px"] = static_cast<double>(p.dst.w) * p.dst.h;
}
BENCHMARK(BM_PresentCopy)
    ->ArgNames({"w", "h", "fill"})
    ->Args({640, 480, 0})
    ->Args({1366, 768, 0})
    ->Args({1366, 768, 1})
    ->Args({1280, 800, 0})
    ->Args({1280, 800, 1})
    ->Args({1536, 864, 0})
    ->Args({1536, 864, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
