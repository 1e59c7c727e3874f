// Passes a second of the board's verifier (the rules alone, nothing drawn or
// played) against the headless replay as dwgame runs it (drawing every
// picture on the dummy drivers, its sounds on the dummy audio device), over
// the same recordings: the two committed demos and a five-minute run of a
// day's rain made here.
#include "board/quiet_game.h"
#include "board/verify.h"
#include "dwgame/summary.h"
#include "platform/daily.h"
#include "platform/recorded_platform.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"
#include "platform/sdl_platform.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The last argument of setenv is 0, so a driver already named in the environment is kept. The
// library starts on the first call and lasts until the process ends, so it must come before
// anything that opens a window or a mixer.
void startMedia() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static const dw::SdlLibrary library;
}

// A file that cannot be opened gives empty bytes, not an error.
Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loaded once, so the hash written in the made recording and the game that plays it come from the
// same pack.
const dw::board::LoadedPack& pack() {
    static const dw::board::LoadedPack loaded("res");
    return loaded;
}

// Stands still and returns from waitFrame at once, so five minutes of play are made without
// waiting for them.
class NoPace : public dw::Clock {
public:
    double now() override { return 0; }
    std::uint64_t ticks() override { return 0; }
    void startFrameClock() override {}
    void waitFrame() override {}
};

// Hands over each queued press once: the exchange leaves the queue empty, so a press does not
// repeat in the next pass.
class Presses : public dw::Input {
public:
    std::vector<dw::Event> queued;
    std::vector<dw::Event> events() override { return std::exchange(queued, {}); }
    dw::KeyState keyboard() override { return {}; }
};

// Play in a day's rain with an umbrella every two seconds for five minutes,
// so the rain fills, then standing in it until the game is over.
Bytes fiveMinuteRun() {
    const fs::path file = fs::temp_directory_path() / "dw-bench-five-minutes.dwr";
    {
        // The date is fixed, so the benchmark does not change its day with the calendar.
        const dw::DailyRain rain = dw::publicRain({2026, 12, 16});
        dw::RecordingWriter writer(file.string(), pack().hash());
        NoPace pace;
        dw::RecordingClock recording(pace, writer, rain);
        dw::DailyClock clock(rain, recording);
        Presses keys;
        dw::RecordingInput input(keys, writer);
        dw::board::QuietGame quiet(pack(), clock, input);
        dw::Game& g = quiet.game();
        // At 30 passes a second, 9000 passes are five minutes and 60 are two seconds. Z goes down
        // at passes 10, 70, 130 and so on to 8950, which is 150 presses. The game-over test comes
        // first, so from that screen on Escape is sent until gameOn goes false and the loop ends.
        for (int pass = 1; g.gameOn; ++pass) {
            if (g.gameState == dw::Scene::gameOver) {
                keys.queued = {dw::Event::keyDown(dw::Key::Escape)};
            } else if (pass % 60 == 10 && pass < 9000) {
                keys.queued = {dw::Event::keyDown(dw::Key::Z)};
            }
            dw::pass(g);
        }
        // The recording is finished, and the block closed on its writer, before the file is read
        // back and removed.
        writer.finish();
    }
    Bytes b = readFile(file);
    fs::remove(file);
    return b;
}

// Each recording is read or made when first asked for, and empty bytes mean it is not there yet.
// The references handed out stay good as others are added, since a map does not move its elements.
const Bytes& recording(int which) {
    static std::map<int, Bytes> kept;
    auto& b = kept[which];
    if (b.empty()) {
        const fs::path data = fs::path(DW_TEST_DATA);
        b = which == 0   ? readFile(data / "demo.dwr")
            : which == 1 ? readFile(data / "daily-demo.dwr")
                         : fiveMinuteRun();
    }
    return b;
}

// In the order of the numbers recording() takes; the benchmarks index both with the same argument.
const char* kNames[] = {"demo", "daily-demo", "five-minute daily"};

void BM_Verify(benchmark::State& state) {
    const Bytes& b = recording(static_cast<int>(state.range(0)));
    // Built outside the timed loop, so loading the pack is left out of the figure.
    const dw::board::Verifier verifier("res");
    std::uint64_t passes = 0;
    for (auto _ : state) {
        const dw::board::Verdict v = verifier.verify(b);
        // A refusal may stop early, so its passes would not give a fair rate; the run ends with
        // the reason instead.
        if (!v.ok) {
            state.SkipWithError(v.reason.c_str());
            return;
        }
        passes += v.passes;
    }
    state.SetLabel(kNames[state.range(0)]);
    // The passes of all iterations over the measured time: ten replays of 9000 passes in 2 seconds
    // show as 45000.
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Verify)->ArgName("recording")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// With the pack loaded for each run, as verifyRecording does.
void BM_VerifyLoadingThePack(benchmark::State& state) {
    const Bytes& b = recording(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dw::board::verifyRecording(b, "res", {}));
    }
}
BENCHMARK(BM_VerifyLoadingThePack)->Unit(benchmark::kMillisecond);

// dwgame --replay F --headless, from the pack's start-up to the summary.
void BM_HeadlessReplay(benchmark::State& state) {
    startMedia();
    const Bytes& b = recording(static_cast<int>(state.range(0)));
    std::uint64_t passes = 0;
    for (auto _ : state) {
        dw::ReplayCursor cursor(std::make_unique<dw::MemorySource>(b), "bench");
        dw::ReplayClock replayClock(cursor, nullptr);
        dw::ReplayInput replayInput(cursor, nullptr);
        // Declared outside the if because clock points into it for the rest of the iteration; a
        // recording without a day's rain uses the replay clock directly.
        std::optional<dw::DailyClock> daily;
        dw::Clock* clock = &replayClock;
        if (cursor.rain()) {
            clock = &daily.emplace(*cursor.rain(), replayClock);
        }
        dw::SdlMixer mixer;
        dw::CueCounter counter(mixer);
        dw::SdlWindow window;
        window.fixedFormat = true;
        dw::Platform platform{*clock, replayInput, counter, window};
        dw::Game g(platform);
        g.systemFonts = false;
        dw::startup(g);
        dw::SummaryWatch watch(g, counter);
        while (g.gameOn) {
            // The watch has to see the game on both sides of each pass, so these two calls stay
            // paired around it.
            watch.before();
            dw::pass(g);
            watch.after();
        }
        cursor.finish();
        benchmark::DoNotOptimize(watch.summary(cursor.passesDone(), cursor.playedMs()));
        passes += cursor.passesDone();
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessReplay)->ArgName("recording")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
