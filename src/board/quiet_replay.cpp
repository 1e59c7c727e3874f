#include "quiet_replay.h"

#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/format.h"
#include "platform/recording/reader.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace dw::board {

namespace {

// The name the reader's messages give the recording; cut off again in the reasons.
constexpr const char* kName = "recording";

// The CPU time of the calling thread, so that a job is bounded by its own
// work however busy the machine is.
double threadSeconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(_WIN32)
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
#else
    // Without a per-thread clock (Windows), the wall clock bounds the job instead.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

// What the game read in one pass, as bytes.
struct InputLog {
    std::vector<std::uint8_t> bytes;
    void put(std::uint8_t tag, std::uint64_t v, int size) {
        bytes.push_back(tag);
        putLe(bytes, v, size);
    }
};

// Passes every reading on and logs it. The rain's clock follows from the
// rain and the passes alone, so its readings need no log.
class LoggingClock : public Clock {
public:
    LoggingClock(Clock& inner, InputLog& log, bool logTime) : inner_(inner), log_(log), logTime_(logTime) {}
    double now() override {
        const double v = inner_.now();
        if (logTime_) {
            log_.put(1, std::bit_cast<std::uint64_t>(v), 8);
        }
        return v;
    }
    std::uint64_t ticks() override {
        const std::uint64_t v = inner_.ticks();
        if (logTime_) {
            log_.put(2, v, 8);
        }
        return v;
    }
    void startFrameClock() override { inner_.startFrameClock(); }
    void waitFrame() override { inner_.waitFrame(); }
    std::optional<double> playBegins() override { return inner_.playBegins(); }

private:
    Clock& inner_;
    InputLog& log_;
    bool logTime_;
};

class LoggingInput : public Input {
public:
    LoggingInput(Input& inner, InputLog& log) : inner_(inner), log_(log) {}
    std::vector<Event> events() override {
        std::vector<Event> v = inner_.events();
        log_.put(3, v.size(), 4);
        for (const Event& e : v) {
            log_.bytes.push_back(static_cast<std::uint8_t>(e.kind));
            log_.bytes.push_back(static_cast<std::uint8_t>(e.key));
        }
        return v;
    }
    KeyState keyboard() override {
        const KeyState k = inner_.keyboard();
        log_.put(4, keyMask(k), 2);
        return k;
    }

private:
    Input& inner_;
    InputLog& log_;
};

// Hashes the logs of the passes of the last run to reach the game-over
// screen (the one a kept run's recording is cut at). A run begins and ends
// where RunWatch says it does.
class RunInputs {
public:
    RunInputs(const Game& g, InputLog& log, const std::optional<DailyRain>& rain) : g_(g), log_(log) {
        std::vector<std::uint8_t> r;
        if (rain) {
            putLe(r, static_cast<std::uint64_t>(rain->day), 8);
            putLe(r, rain->key, 8);
        }
        start_ = fnv1a64(r);
    }
    void before() {
        scene_ = g_.gameState;
        log_.bytes.clear();
    }
    void after() {
        const Scene now = g_.gameState;
        if (now == Scene::game && scene_ != Scene::game && scene_ != Scene::paused) {
            h_ = start_;
            inRun_ = true;
        }
        if (!inRun_) {
            return;
        }
        // Where one pass ends and the next begins is part of the run.
        log_.put(0, 0, 0);
        h_ = fnv1a64(log_.bytes, h_);
        if (now == Scene::gameOver && scene_ != Scene::gameOver) {
            last_ = h_;
            inRun_ = false;
        }
    }
    std::uint64_t hash() const { return last_; }

private:
    const Game& g_;
    InputLog& log_;
    std::uint64_t start_ = 0;
    std::uint64_t h_ = 0;
    std::uint64_t last_ = 0;
    bool inRun_ = false;
    Scene scene_ = Scene::none;
};

std::string detail(const std::string& what) {
    const std::string prefix = std::string(kName) + ": ";
    return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

// Refusals of the header, before anything is unpacked.
bool refuseHeader(std::span<const std::uint8_t> bytes, QuietReplay& out) {
    static constexpr char kMark[] = "DWREPLAY";
    // A file cut inside the mark is a recording cut short, as the reader says.
    const std::size_t mark = std::min<std::size_t>(bytes.size(), 8);
    if (bytes.empty() || std::memcmp(bytes.data(), kMark, mark) != 0) {
        out.refusal = Refusal::notRecording;
        out.reason = "this is not a recording of the game";
        return true;
    }
    if (bytes.size() >= 10) {
        const auto version = static_cast<std::uint16_t>(getLe(bytes, 8, 2));
        if (version != kRecordingVersion) {
            out.refusal = Refusal::otherVersion;
            out.reason = "the recording was made by another version of the game (recording format " +
                         std::to_string(version) + "; the board reads format " +
                         std::to_string(kRecordingVersion) + ")";
            return true;
        }
    }
    return false;
}

}  // namespace

QuietReplay replayQuietly(std::span<const std::uint8_t> bytes, const LoadedPack& pack,
                          const VerifyLimits& limits) {
    QuietReplay out;
    const auto refuse = [&out](Refusal r, std::string why) {
        out.refusal = r;
        out.reason = std::move(why);
        return out;
    };
    if (bytes.size() > limits.maxBytes) {
        return refuse(Refusal::tooLarge, "the recording is larger than the board takes (" +
                                             std::to_string(limits.maxBytes) + " bytes)");
    }
    if (refuseHeader(bytes, out)) {
        return out;
    }
    const double cpuStart = threadSeconds();
    std::optional<ReplayCursor> cursor;
    try {
        cursor.emplace(std::make_unique<MemorySource>(std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
                       kName);
    } catch (const RecordingError& e) {
        return refuse(Refusal::damaged, "the recording is damaged: " + detail(e.what()));
    }
    if (cursor->assetHash() != pack.hash()) {
        return refuse(Refusal::otherPack,
                      "the recording was made with other pictures and sounds than the board's game");
    }
    out.rain = cursor->rain();

    // Wired as a headless replay wires them.
    ReplayClock replayClock(*cursor, nullptr);
    ReplayInput replayInput(*cursor, nullptr);
    std::optional<DailyClock> dailyClock;
    Clock* clock = &replayClock;
    if (out.rain) {
        clock = &dailyClock.emplace(*out.rain, replayClock);
    }
    InputLog log;
    LoggingClock loggingClock(*clock, log, !out.rain);
    LoggingInput loggingInput(replayInput, log);
    try {
        QuietGame quiet(pack, loggingClock, loggingInput);
        Game& g = quiet.game();
        SummaryWatch watch(g, quiet.cues());
        RunWatch runs(g, quiet.cues());
        RunInputs inputs(g, log, out.rain);
        try {
            while (g.gameOn) {
                watch.before();
                runs.before();
                inputs.before();
                dw::pass(g);
                watch.after();
                runs.after();
                inputs.after();
                const std::uint64_t done = cursor->passesDone();
                if (g.gameOn && done >= limits.maxPasses) {
                    return refuse(Refusal::tooLong, "the recording is longer than the board takes (" +
                                                        std::to_string(limits.maxPasses) + " passes)");
                }
                if (done % 256 == 0 && threadSeconds() - cpuStart > limits.maxCpuSeconds) {
                    return refuse(Refusal::tooLong,
                                  "the recording took longer to check than the board allows (pass " +
                                      std::to_string(done) + ")");
                }
            }
        } catch (const ReplayEnded&) {
            // A kept run's recording is cut at its game over, the game still going.
        }
        cursor->finish();
        out.summary = watch.summary(cursor->passesDone(), cursor->playedMs());
        out.runs = runs.finished();
        out.lastRunInputs = inputs.hash();
    } catch (const RecordingError& e) {
        if (e.status == 3) {
            return refuse(Refusal::doesNotReplay, "the game does not play as recorded: " + detail(e.what()));
        }
        if (cursor->passesDone() >= kMaxReplayPasses) {
            return refuse(Refusal::tooLong,
                          "the recording is longer than the board takes: " + detail(e.what()));
        }
        return refuse(Refusal::damaged, "the recording is damaged or cut short: " + detail(e.what()));
    } catch (const MediaError&) {
        // The recorded game failed in play, and its replay fails there too.
        // Its line is the file's own text, so it is not passed on.
        return refuse(Refusal::damaged,
                      "the recorded game stopped on an error at pass " + std::to_string(cursor->pass()));
    }
    if (out.runs.empty()) {
        return refuse(Refusal::noRun, "no game in the recording reaches the game-over screen");
    }
    return out;
}

}  // namespace dw::board
