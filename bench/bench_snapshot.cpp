// What keeping a run costs the pass it reaches the game-over screen in: the
// snapshot of the session's recording (a copy of what is written and an end
// marker packed aside). The writing itself is on a thread of its own.
#include "platform/recording/writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A recording of `minutes` of play kept in memory: each pass a clock
// reading, no events, the same keys, as most passes are.
void fill(dw::RecordingWriter& w, int minutes) {
    std::uint64_t ms = 0;
    for (int pass = 0; pass < minutes * 60 * 30; ++pass) {
        w.encoder().now(1.8e9 + static_cast<double>(ms) / 1000.0);
        w.encoder().ticks(ms);
        w.encoder().events({});
        w.encoder().keyboard({});
        ms += 33;
        w.encoder().waitFrame(ms);
        w.passEnded(ms);
    }
}

void snapshot(benchmark::State& state) {
    dw::RecordingWriter w(0x1234);
    fill(w, static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        size = w.snapshot().size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(snapshot)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
