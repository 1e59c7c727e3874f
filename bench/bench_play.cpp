// One play frame with a full rain list on the window surface, beside the
// background blit that every play frame begins with.
#include "dwgame/game.h"
#include "dwgame/play.h"
#include "fakes/fake_platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// A game in play whose rain list has filled to 258 entities: the spawner's
// own first cycle, one clock frame per play frame. Both benchmarks share it,
// so that they blit the same pictures onto the same window surface.
dwtest::Session& fullGame() {
    static std::unique_ptr<dwtest::Session> s = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        auto made = std::make_unique<dwtest::Session>();
        made->g.drawLog = nullptr;
        made->g.gameState = dw::Scene::game;
        while (made->g.drops.size() < 258) {
            made->g.player1.health = 100;
            dw::playFrame(made->g);
            made->clock.advanceMs(33);
        }
        return made;
    }();
    return *s;
}

void BM_PlayFrame258(benchmark::State& state) {
    dwtest::Session& s = fullGame();
    for (auto _ : state) {
        s.g.player1.health = 100;
        dw::playFrame(s.g);
        s.clock.advanceMs(33);
    }
    state.counters["entities"] = static_cast<double>(s.g.drops.size());
}
BENCHMARK(BM_PlayFrame258)->Unit(benchmark::kMicrosecond);

void BM_BackgroundBlit(benchmark::State& state) {
    dwtest::Session& s = fullGame();
    for (auto _ : state) {
        s.g.draw(s.g.bg1, 0, 0);
    }
}
BENCHMARK(BM_BackgroundBlit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
