// The game in a page. The page's script starts a session on the player's
// first key press or click (so the sound starts with the title music), then
// calls one pass at a time, waiting between passes as long as the pass says.
// Scale and fullscreen belong to the page, so nothing is remembered or
// written; a recording stays in memory until the page offers it.
#define SDL_MAIN_HANDLED

#include "canvas_window.h"
#include "deferred_ticks.h"
#include "dwgame/game.h"
#include "dwgame/run_watch.h"
#include "dwgame/summary.h"
#include "platform/daily.h"
#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/reader.h"
#include "platform/runs.h"
#include "platform/sdl_platform.h"
#include "platform/window.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dw {
namespace {

// Where the page puts a replay it fetched, and finds the recording it offers.
constexpr const char* kReplayFile = "/replay.dwr";
// The replay's address as the player gave it, written by the page; messages
// name the replay by it.
constexpr std::size_t kReplayNameSize = 1024;
std::array<char, kReplayNameSize> replayName{};
constexpr const char* kRecordFile = "/recording.dwr";
constexpr const char* kResDir = "res";

// What dw_web_start is asked for, as bits.
// Bit 1 (record) is the page's own: it offers the recording for download.
constexpr int kReplay = 2;
constexpr int kHeadless = 4;
constexpr int kDaily = 8;

// The day a game of today's rain plays, set by the page before it starts,
// and the key of a score board's rain of that day (the public key without).
Date dailyDate = todayUtc();
std::optional<std::uint64_t> dailyKey;

// The recording's header and first chunk, read before anything opens and
// checked against the pack the game is about to load.
void checkPack(const ReplayCursor& cursor, const std::string& path, const std::string& resDir) {
    const std::uint64_t pack = assetPackHash(resDir);
    if (cursor.assetHash() != pack) {
        throw RecordingError(path + ": byte 10: made with a different asset pack (" +
                                 hex64(cursor.assetHash()) + ", " + resDir + "/ holds " + hex64(pack) + ")",
                             2);
    }
}

// Passes every cue on and keeps the names of those played, for the page's
// tests to hear what a key did.
class NamedCues : public Mixer {
public:
    explicit NamedCues(Mixer& inner) : inner_(inner) {}
    void open() override { inner_.open(); }
    Effect loadEffect(const std::string& path) override {
        const Effect e = inner_.loadEffect(path);
        names_[e] = path.substr(path.find_last_of('/') + 1);
        return e;
    }
    void openMusic(const std::string& path) override { inner_.openMusic(path); }
    void playEffect(Effect effect) override {
        inner_.playEffect(effect);
        // The last few hundred are plenty.
        if (played_.size() > 4096) {
            played_.erase(0, played_.size() / 2);
        }
        played_ += names_[effect] + "\n";
    }
    void playMusic(bool loopForever) override { inner_.playMusic(loopForever); }
    void fadeOutMusic(int ms) override { inner_.fadeOutMusic(ms); }
    const std::string& played() const { return played_; }

private:
    Mixer& inner_;
    std::map<Effect, std::string> names_;
    std::string played_;
};

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double monotonicSeconds() {
    return emscripten_get_now() / 1000.0;
}

// One game from start-up to its end. Members are declared in the order they
// must be built; they are destroyed the other way round, the media library last.
// A game played (not replayed) is always recorded, in memory, so each run
// that reaches the game-over screen can be kept with its recording.
struct Session {
    explicit Session(int mode)
        : headless((mode & kHeadless) != 0),
          cursor(mode & kReplay
                     ? std::optional<ReplayCursor>(std::in_place, std::make_unique<FileSource>(kReplayFile),
                                                   replayName.data())
                     : std::nullopt),
          writer(!(mode & kReplay)
                     ? std::optional<RecordingWriter>(std::in_place, kRecordFile, assetPackHash(kResDir))
                     : std::nullopt) {
        if (cursor) {
            checkPack(*cursor, replayName.data(), kResDir);
            rain = cursor->rain();
        } else if (mode & kDaily) {
            rain = dailyKey ? DailyRain{daysSinceEpoch(dailyDate), *dailyKey} : publicRain(dailyDate);
        }
        if (writer) {
            writer->keepCopy();
        }
    }

    bool headless;
    std::optional<ReplayCursor> cursor;
    std::optional<RecordingWriter> writer;
    std::optional<DailyRain> rain;
    std::optional<SdlLibrary> library;
    std::optional<DeferredTicks> ticks;
    std::optional<DeferredClock> clock;
    SdlInput sdlInput;
    SdlMixer sdlMixer;
    std::optional<CueCounter> counter;
    std::optional<NamedCues> cues;
    std::optional<RecordingClock> recordingClock;
    std::optional<RecordingInput> recordingInput;
    std::optional<ReplayClock> replayClock;
    std::optional<ReplayInput> replayInput;
    std::optional<DailyClock> dailyClock;
    std::optional<RunWatch> runWatch;
    // The newest run kept: what it made, and its recording up to its game over.
    std::size_t runsSeen = 0;
    std::string runInfo;
    std::vector<std::uint8_t> runBytes;
    // After the media library, so the window closes before it stops.
    std::optional<SdlWindow> window;
    std::optional<CanvasWindow> canvas;
    std::optional<Platform> platform;
    std::optional<Game> game;
    std::optional<SummaryWatch> watch;
};

std::unique_ptr<Session> session;
int lastStatus = 0;
// Passes run since the page loaded, and the tick the last one started at.
int passesRun = 0;
double lastPassTick = 0;
// Runs that reached the game-over screen since the page loaded.
int runsKept = 0;

void start(Session& s) {
    if (s.headless) {
        // No window; the sound stays the page's, since SDL's silent driver
        // needs a thread a page does not have. Nobody has pressed a key, so
        // the browser keeps it muted.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // The page scales the 640x480 canvas itself, by whole device pixels.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
    // The game draws on the window surface, which SDL puts on the canvas
    // without WebGL.
    preferPresentPath(PresentPath::Surface);
    s.library.emplace();
    s.ticks.emplace([] { return emscripten_get_now(); });
    s.clock.emplace(*s.ticks, wallSeconds, monotonicSeconds);
    Clock* clock = &*s.clock;
    Input* input = &s.sdlInput;
    if (s.writer) {
        clock = &s.recordingClock.emplace(*clock, *s.writer, s.rain);
        input = &s.recordingInput.emplace(*input, *s.writer);
    }
    if (s.cursor) {
        // A replay in view keeps the recorded pace and listens to the live keys for Escape.
        clock = &s.replayClock.emplace(*s.cursor, s.headless ? nullptr : &*s.ticks,
                                       s.headless ? nullptr : &s.sdlInput);
        input = &s.replayInput.emplace(*s.cursor, s.headless ? nullptr : &s.sdlInput);
    }
    // The rules read the rain's time; the pace stays the clock's below it.
    if (s.rain) {
        clock = &s.dailyClock.emplace(*s.rain, *clock);
    }
    Mixer* mixer = nullptr;
    if (s.headless) {
        mixer = &s.counter.emplace(s.sdlMixer);
    } else {
        mixer = &s.counter.emplace(s.cues.emplace(s.sdlMixer));
    }
    SdlWindow& window = s.window.emplace();
    window.path = PresentPath::Surface;
    window.fixedFormat = s.headless;
    // A headless replay shows nothing, and its picture is hashed as SDL made it.
    Window* shown = &window;
    if (!s.headless) {
        shown = &s.canvas.emplace(window);
    }
    s.platform.emplace(Platform{*clock, *input, *mixer, *shown});
    Game& game = s.game.emplace(*s.platform);
    game.resDir = kResDir;
    // A page sees none of the machine's fonts.
    game.systemFonts = false;
    startup(game);
    if (!s.headless) {
        // The canvas keeps the picture's size whatever the page does around it.
        SDL_SetWindowResizable(window.sdlWindow(), SDL_FALSE);
        s.sdlInput.gamepads().paused = [&game] { return game.gameState == Scene::paused; };
    } else {
        s.watch.emplace(game, *s.counter);
    }
    if (s.writer) {
        s.runWatch.emplace(game, *s.counter);
    }
}

// A run that reached the game-over screen in this pass: what the page keeps.
void keepNewRun(Session& s) {
    const std::vector<FinishedRun>& done = s.runWatch->finished();
    if (done.size() == s.runsSeen) {
        return;
    }
    s.runsSeen = done.size();
    const FinishedRun& f = done.back();
    const std::string mode = s.rain ? formatDate(dateOfDay(s.rain->day)) : "free";
    s.runInfo = "{\"mode\":\"" + mode + "\",\"points\":" + std::to_string(f.points) +
                ",\"seconds\":" + std::to_string(f.passes / 30) + ",\"health\":" + std::to_string(f.health) +
                ",\"umbrellas\":" + std::to_string(f.umbrellas) + ",\"when\":\"" + isoUtc(f.at) +
                "\",\"version\":\"" + DW_VERSION + "\"";
    if (s.rain) {
        s.runInfo += ",\"key\":\"" + hex64(s.rain->key) + "\"";
    }
    s.runInfo += "}";
    s.runBytes = s.writer->snapshot();
    ++runsKept;
}

// After the game's loop ended of itself; the exit status the desktop game
// would give.
int finish(Session& s) {
    if (s.cursor) {
        s.cursor->finish();
    }
    if (s.writer) {
        s.writer->finish();
    }
    if (s.watch) {
        std::printf("%s", s.watch->summary(s.cursor->passesDone(), s.cursor->playedMs()).text().c_str());
        std::fflush(stdout);
    }
    // The writer has said why.
    return s.writer && s.writer->failed() ? 2 : 0;
}

int failed(const MediaError& e) {
    if (!e.stdoutLine.empty()) {
        std::printf("%s\n", e.stdoutLine.c_str());
        std::fflush(stdout);
    }
    std::fprintf(stderr, "%s\n", e.what());
    return e.status;
}

int failed(const RecordingError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return e.status;
}

// Ends the session; the page hears -1 for an end and -2 for a failure.
double end(int status) {
    session.reset();
    lastStatus = status;
    return status == 0 ? -1.0 : -2.0;
}

}  // namespace
}  // namespace dw

extern "C" {

// Starts a game; `mode` holds the replay, headless and daily bits. Zero when
// it runs, else the exit status the desktop game would give.
EMSCRIPTEN_KEEPALIVE int dw_web_start(int mode) {
    using namespace dw;
    session.reset();
    try {
        session = std::make_unique<Session>(mode);
        start(*session);
    } catch (const MediaError& e) {
        const int status = failed(e);
        end(status);
        return status;
    } catch (const RecordingError& e) {
        const int status = failed(e);
        end(status);
        return status;
    }
    return 0;
}

// Where the page writes the replay's address (a C string of at most
// dw_web_replay_name_size() bytes) before starting a replay.
EMSCRIPTEN_KEEPALIVE char* dw_web_replay_name() {
    return dw::replayName.data();
}

EMSCRIPTEN_KEEPALIVE int dw_web_replay_name_size() {
    return static_cast<int>(dw::kReplayNameSize);
}

// One pass when its time has come. Returns the milliseconds until the next
// may start (zero: at once); -1 when the game ended, -2 when it failed.
EMSCRIPTEN_KEEPALIVE double dw_web_pass() {
    using namespace dw;
    if (!session) {
        return -1.0;
    }
    Session& s = *session;
    if (const double left = s.ticks->msUntilWake(); left > 0.0) {
        return left;
    }
    s.clock->resume();
    ++passesRun;
    lastPassTick = static_cast<double>(s.ticks->ticks());
    try {
        if (s.watch) {
            s.watch->before();
        }
        if (s.runWatch) {
            s.runWatch->before();
        }
        pass(*s.game);
        if (s.watch) {
            s.watch->after();
        }
        if (s.runWatch) {
            s.runWatch->after();
            keepNewRun(s);
        }
        if (!s.game->gameOn) {
            return end(finish(s));
        }
    } catch (const ReplayEnded&) {
        // A kept run's recording ends here, the game still going.
        return end(finish(s));
    } catch (const ReplayStopped&) {
        // Escape during a replay in view.
        return end(0);
    } catch (const MediaError& e) {
        return end(failed(e));
    } catch (const RecordingError& e) {
        return end(failed(e));
    }
    // A pass that ran past the next one's start asks for none of the wait:
    // a late pass is no end.
    return std::max(0.0, s.ticks->msUntilWake());
}

// The day of today's rain for the next start (mode bit 8): "YYYY-MM-DD", or
// empty for today (UTC). Zero when taken, 2 for a date that is no real day.
EMSCRIPTEN_KEEPALIVE int dw_web_set_daily(const char* date) {
    using namespace dw;
    const std::string text = date ? date : "";
    dailyKey.reset();
    if (text.empty()) {
        dailyDate = todayUtc();
        return 0;
    }
    const std::optional<Date> d = parseDate(text);
    if (!d) {
        return 2;
    }
    dailyDate = *d;
    return 0;
}

// After dw_web_set_daily: that day's rain is a score board's, on its key of
// 16 hex digits. Zero when taken, 2 for anything else.
EMSCRIPTEN_KEEPALIVE int dw_web_set_daily_key(const char* hex) {
    const std::string_view text = hex ? hex : "";
    std::uint64_t key = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), key, 16);
    if (text.size() != 16 || ec != std::errc() || end != text.data() + text.size()) {
        return 2;
    }
    dw::dailyKey = key;
    return 0;
}

// What the window's caption adds for the rain of the game on screen ("" for
// none): " — today's rain, 2026-12-16" and the like.
EMSCRIPTEN_KEEPALIVE const char* dw_web_rain_caption() {
    static std::string caption;
    caption = dw::session && dw::session->rain ? dw::rainCaption(*dw::session->rain, dw::todayUtc()) : "";
    return caption.c_str();
}

// Runs that reached the game-over screen since the page loaded; the newest
// is given by the three below until the next.
EMSCRIPTEN_KEEPALIVE int dw_web_runs_kept() {
    return dw::runsKept;
}

// The newest run as JSON: mode ("free" or the rain's date), points, seconds,
// health, umbrellas, when (ISO 8601, UTC), version, and for a rain its key
// (16 hex digits).
EMSCRIPTEN_KEEPALIVE const char* dw_web_run_info() {
    return dw::session ? dw::session->runInfo.c_str() : "";
}

// Its recording, whole up to its game-over screen.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* dw_web_run_bytes() {
    return dw::session ? dw::session->runBytes.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE int dw_web_run_size() {
    return dw::session ? static_cast<int>(dw::session->runBytes.size()) : 0;
}

EMSCRIPTEN_KEEPALIVE int dw_web_passes() {
    return dw::passesRun;
}

// The clock's tick as the last pass started, for the page's pace to be measured.
EMSCRIPTEN_KEEPALIVE double dw_web_pass_tick() {
    return dw::lastPassTick;
}

// The effects played in this game, a file name a line, oldest first.
EMSCRIPTEN_KEEPALIVE const char* dw_web_cues() {
    return dw::session && dw::session->cues ? dw::session->cues->played().c_str() : "";
}

// The scene on the screen, by name ("" with no game): the page pauses a game
// in play when it is hidden, and leaves the other scenes alone.
EMSCRIPTEN_KEEPALIVE const char* dw_web_scene() {
    return dw::session && dw::session->game ? dw::sceneName(dw::session->game->gameState) : "";
}

// The exit status of the last game that ended.
EMSCRIPTEN_KEEPALIVE int dw_web_status() {
    return dw::lastStatus;
}
}
