// What one pass costs on the window surface of the dummy driver: the floor
// of any frame (one opaque 640 x 480 copy), the title, a cross-fade, the
// pause screen and play with a full rain list. Each frame runs twice: as the
// game draws (before:0) and on the plain reference screen the tests compare it
// with (before:1), which draws as the game first did, so one run gives both
// sides of every ratio.
#include "dwgame/game.h"
#include "dwgame/play.h"
#include "dwgame/scenes.h"
#include "fakes/fake_platform.h"
#include "fakes/reference_screen.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

// The media library for the whole run. Called before a session list is
// made, so the library is shut down after every session has gone.
void startMedia() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static const dw::SdlLibrary library;
}

std::unique_ptr<dwtest::Session> newSession(bool before) {
    auto made = std::make_unique<dwtest::Session>();
    made->g.screen->drawLog = nullptr;
    if (before) {
        dwtest::useReferenceScreen(*made);
    }
    return made;
}

// One title session per way of drawing, kept for the whole run.
dwtest::Session& titleGame(bool before) {
    startMedia();
    static std::array<std::unique_ptr<dwtest::Session>, 2> s;
    auto& slot = s[before ? 1 : 0];
    if (!slot) {
        slot = newSession(before);
        slot->pass();
    }
    return *slot;
}

// A game in play whose rain list has filled to 258 entities: the spawner's
// own first cycle, one clock frame per play frame.
dwtest::Session& fullGame(bool before) {
    startMedia();
    static std::array<std::unique_ptr<dwtest::Session>, 2> s;
    auto& slot = s[before ? 1 : 0];
    if (!slot) {
        slot = newSession(before);
        dwtest::Session& made = *slot;
        made.g.gameState = dw::Scene::game;
        made.g.bg1.setOpacity(255);
        while (made.g.drops.size() < 258) {
            made.g.player1.health = 100;
            dw::playFrame(made.g);
            made.clock.advanceMs(33);
        }
    }
    return *slot;
}

void BM_OpaqueCopy(benchmark::State& state) {
    dwtest::Session& s = titleGame(false);
    SDL_Surface* screen = s.g.screen->surface();
    const dw::SurfacePtr picture(
        SDL_CreateRGBSurfaceWithFormat(0, 640, 480, screen->format->BitsPerPixel, screen->format->format));
    SDL_FillRect(picture.get(), nullptr, SDL_MapRGB(picture->format, 10, 20, 30));
    SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_BlitSurface(picture.get(), nullptr, screen, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpaqueCopy)->Unit(benchmark::kMicrosecond);

// Whole passes, from the sky fill to the present.
void BM_TitleFrame(benchmark::State& state) {
    dwtest::Session& s = titleGame(state.range(0) != 0);
    for (auto _ : state) {
        s.pass();
    }
}
BENCHMARK(BM_TitleFrame)->ArgName("before")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The title fading out under the help screen, held in the middle of the fade.
void BM_MidFadeFrame(benchmark::State& state) {
    dwtest::Session& s = titleGame(state.range(0) != 0);
    dw::Game& g = s.g;
    for (auto _ : state) {
        g.gameState = dw::Scene::help;
        g.isFadingOut = dw::Scene::splash;
        g.isFadingIn = dw::Scene::help;
        g.splash.setOpacity(135);
        g.helpbg.setOpacity(105);
        s.pass();
    }
    g.gameState = dw::Scene::splash;
    g.isFadingOut = dw::Scene::none;
    g.isFadingIn = dw::Scene::none;
    g.splash.setOpacity(255);
}
BENCHMARK(BM_MidFadeFrame)->ArgName("before")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The pause screen after its fade: the picture the sky shows through.
void BM_PauseFrame(benchmark::State& state) {
    dwtest::Session& s = titleGame(state.range(0) != 0);
    dw::Game& g = s.g;
    g.gameState = dw::Scene::paused;
    g.isFadingOut = dw::Scene::game;
    g.isFadingIn = dw::Scene::paused;
    g.pausebg.setOpacity(255);
    g.bg1.setOpacity(0);
    for (auto _ : state) {
        s.pass();
    }
    g.gameState = dw::Scene::splash;
    g.isFadingOut = dw::Scene::none;
    g.isFadingIn = dw::Scene::none;
}
BENCHMARK(BM_PauseFrame)->ArgName("before")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One play frame on the sky, as each pass of play draws it.
void BM_PlayFrame258(benchmark::State& state) {
    dwtest::Session& s = fullGame(state.range(0) != 0);
    for (auto _ : state) {
        s.g.player1.health = 100;
        s.g.screen->fillSky();
        dw::playFrame(s.g);
        s.clock.advanceMs(33);
    }
    state.counters["entities"] = static_cast<double>(s.g.drops.size());
}
BENCHMARK(BM_PlayFrame258)->ArgName("before")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The background of play blended over whatever the window holds.
void BM_BackgroundBlit(benchmark::State& state) {
    dwtest::Session& s = fullGame(false);
    for (auto _ : state) {
        s.g.screen->draw(s.g.bg1, 0, 0);
    }
}
BENCHMARK(BM_BackgroundBlit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
