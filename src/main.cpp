// Wires the SDL side of the seam to the game and turns a failure into the
// program's exit status.
#define SDL_MAIN_HANDLED

#include "dwgame/game.h"
#include "dwgame/run_watch.h"
#include "dwgame/summary.h"
#include "pack_file.h"
#include "platform/daily.h"
#include "platform/datadir.h"
#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/options.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/part_file.h"
#include "platform/recording/reader.h"
#include "platform/runs.h"
#include "platform/runs_session.h"
#include "platform/sdl_platform.h"
#include "platform/settings.h"
#include "platform/utf8_path.h"
#include "platform/window.h"
#include "shell/runs_screen.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// The signal that asked a headless replay to stop, or 0. A headless replay
// reads no live events, so SDL's own handler (which turns the signal into a
// window's close) would leave it running to its end.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
}

// What becomes of a recording when the game fails: until the first pass has
// ended the failure is start-up's, and the recording goes, leaving FILE as
// it was; later the recording gets its end marker and replays up to the
// failure.
class RecordingOnFailure {
public:
    explicit RecordingOnFailure(std::optional<dw::RecordingWriter>& writer) : writer_(writer) {}
    ~RecordingOnFailure() {
        if (!writer_ || std::uncaught_exceptions() <= exceptions_) {
            return;
        }
        try {
            if (played && keepPlayed) {
                writer_->finish();
            } else {
                writer_->discard();
            }
        } catch (...) {
            // The failure on its way out is the one to tell.
        }
    }
    RecordingOnFailure(const RecordingOnFailure&) = delete;
    RecordingOnFailure& operator=(const RecordingOnFailure&) = delete;

    bool played = false;
    // A recording of the session's own (for its runs) is kept only whole.
    bool keepPlayed = true;

private:
    std::optional<dw::RecordingWriter>& writer_;
    int exceptions_ = std::uncaught_exceptions();
};

// The window of today's rain names the rain in its caption.
class CaptionedWindow : public dw::Window {
public:
    CaptionedWindow(dw::Window& inner, std::string tail) : inner_(inner), tail_(std::move(tail)) {}
    SDL_Surface* open(const std::string& caption) override { return inner_.open(caption + tail_); }
    void setIcon(SDL_Surface* icon) override { inner_.setIcon(icon); }
    void present() override { inner_.present(); }

private:
    dw::Window& inner_;
    std::string tail_;
};

// Standard output may be a full disk or closed: the summary, the usage and
// the version are checked as they are written, and a failure is status 2.
int writeOut(const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "drizzlewick: cannot write to standard output: %s\n", std::strerror(error));
        return 2;
    }
    return 0;
}

// The recording's header and first chunk, checked against the asset pack the
// game is about to load.
void checkPack(const dw::ReplayCursor& cursor, const std::string& path, const std::string& resDir) {
    const std::uint64_t pack = dw::assetPackHash(resDir);
    if (cursor.assetHash() != pack) {
        throw dw::RecordingError(path + ": byte 10: made with a different asset pack (" +
                                     dw::hex64(cursor.assetHash()) + ", " + dw::packFilePath(resDir, "") +
                                     " holds " + dw::hex64(pack) + ")",
                                 2);
    }
}

void warn(const std::string& warning) {
    if (!warning.empty()) {
        std::fprintf(stderr, "drizzlewick: %s\n", warning.c_str());
    }
}

// --runs: the kept runs, one a line.
int printRuns() {
    const dw::RunsStore store = dw::RunsStore::fromPrefPath();
    const dw::RunsStore::Loaded loaded = store.load();
    warn(loaded.warning);
    dw::removeEmptyFolder(store.dir());
    return writeOut(dw::runsTable(store, loaded.runs));
}

// The game in a window (played, recorded or replayed), or a replay on the
// dummy drivers with its summary.
int runGame(const dw::Options& options, const std::string& resDir, dw::RunsSession& session) {
    const bool headless = options.headless;
    // Read before the window opens, so a file that doesn't fit opens nothing.
    std::optional<dw::ReplayCursor> cursor;
    if (options.replay) {
        cursor.emplace(std::make_unique<dw::FileSource>(*options.replay), *options.replay);
        checkPack(*cursor, *options.replay, resDir);
    }
    // Today's rain: asked for, or the one a recording was made in.
    std::optional<dw::DailyRain> rain;
    if (options.daily) {
        rain = dw::publicRain(options.dailyDate.value_or(dw::todayUtc()));
    } else if (cursor) {
        rain = cursor->rain();
    }
    std::optional<dw::RecordingWriter> writer;
    if (options.record) {
        writer.emplace(*options.record, dw::assetPackHash(resDir));
        if (!writer->notice().empty()) {
            std::fprintf(stderr, "%s\n", dw::oneLine(writer->notice()).c_str());
        }
    }
    // Runs that reach the game-over screen are kept with the recording that
    // made them, cut there: the player's own recording so far, or the
    // session's, which is kept in memory only.
    std::optional<dw::RunsStore> runs;
    bool sessionOnly = false;
    if (!options.replay) {
        runs.emplace(dw::RunsStore::fromPrefPath());
        if (!writer && !runs->dir().empty()) {
            try {
                writer.emplace(dw::assetPackHash(resDir));
                sessionOnly = true;
            } catch (const dw::MediaError&) {
                // A game file that can't be read: start-up names it as it always has.
            }
        }
        if (writer) {
            writer->keepCopy();
        }
    }
    RecordingOnFailure onFailure(writer);
    onFailure.keepPlayed = !sessionOnly;

    const dw::PresentPath presentPath = dw::presentPathFromEnvironment();
    dw::preferPresentPath(presentPath);
    dw::SdlLibrary library;
#ifndef _WIN32
    // With no display SDL falls back to a driver that shows nothing, and the
    // game would run unseen until killed; one asked for is the player's choice.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!headless && !SDL_getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        throw dw::MediaError(
            "drizzlewick: no display to open the window on (set DISPLAY or WAYLAND_DISPLAY)");
    }
#endif
    dw::SdlClock sdlClock;
    dw::SdlInput sdlInput;
    dw::SdlMixer sdlMixer;
    dw::SdlTicks realTicks;
    dw::CueCounter counter(sdlMixer);
    dw::SdlWindow window;
    window.path = presentPath;
    window.fixedFormat = headless;

    std::optional<dw::RecordingClock> recordingClock;
    std::optional<dw::RecordingInput> recordingInput;
    std::optional<dw::ReplayClock> replayClock;
    std::optional<dw::ReplayInput> replayInput;
    dw::Clock* clock = &sdlClock;
    dw::Input* input = &sdlInput;
    if (writer) {
        clock = &recordingClock.emplace(sdlClock, *writer, rain);
        input = &recordingInput.emplace(sdlInput, *writer);
    }
    if (cursor) {
        // A windowed replay keeps the recorded pace and listens to the live keys for Escape.
        clock =
            &replayClock.emplace(*cursor, headless ? nullptr : &realTicks, headless ? nullptr : &sdlInput);
        input = &replayInput.emplace(*cursor, headless ? nullptr : &sdlInput);
    }
    // The rules read the rain's time; the pace stays the clock's below it.
    std::optional<dw::DailyClock> dailyClock;
    if (rain) {
        clock = &dailyClock.emplace(*rain, *clock);
    }
    CaptionedWindow captioned(window, rain ? dw::rainCaption(*rain, dw::todayUtc()) : "");
    dw::Platform platform{*clock, *input, headless || runs ? static_cast<dw::Mixer&>(counter) : sdlMixer,
                          captioned};
    dw::Game game(platform);
    game.resDir = resDir;
    game.systemFonts = !headless;

    // The remembered window, unless the command line says otherwise for
    // this run; a headless replay has no window to remember.
    std::optional<dw::SettingsFile> settingsFile;
    dw::LoadedSettings remembered;
    if (!headless) {
        settingsFile.emplace(dw::SettingsFile::fromPrefPath());
        remembered = settingsFile->load();
        for (const std::string& w : remembered.warnings) {
            warn(w);
        }
        window.settings.scale = options.scale.value_or(remembered.settings.scale);
        window.settings.fullscreen = options.fullscreen.value_or(remembered.settings.fullscreen);
        window.settings.scaling = remembered.settings.scaling;
        if (options.fill) {
            window.settings.scaling = dw::Scaling::Fill;
        } else if (options.scale && window.settings.scaling == dw::Scaling::Fill) {
            // The window at the scale asked for, not the filled one.
            window.settings.scaling = dw::Scaling::Auto;
        }
    }

    dw::startup(game);
    if (!headless) {
        warn(window.note);
        // Only what the player changes in this run is saved, over what the
        // file then holds; the window's settings are those it opened with.
        // The saver ends with the window, at the end of this function, and
        // finishes the last save first.
        window.changed = [saver = std::make_shared<dw::BackgroundSaver>(
                              [s = dw::SettingsSaver(*settingsFile, remembered, window.settings)](
                                  const dw::DisplaySettings& now) mutable { return s.changed(now); },
                              warn)](const dw::DisplaySettings& s) { saver->changed(s); };
        sdlInput.setDisplay(window.presenter());
        sdlInput.gamepads().paused = [&game] { return game.gameState == dw::Scene::paused; };
    }
    std::optional<dw::SummaryWatch> watch;
    if (headless) {
        watch.emplace(game, counter);
    }
    std::optional<dw::RunWatch> runWatch;
    const std::string kind = rain ? dw::formatDate(dw::dateOfDay(rain->day)) : "free";
    // The best of the kind so far, for the caption at game over.
    int best = -1;
    std::string caption;
    std::optional<dw::RunKeeper> keeper;
    std::size_t runsKept = 0;
    if (runs) {
        runWatch.emplace(game, counter);
        best = dw::bestPoints(runs->load().runs, kind);
        keeper.emplace(*runs, warn);
    }
    std::optional<dw::RunsScreen> runsScreen;
    if (runs && !headless) {
        runsScreen.emplace(
            game, *runs,
            dw::RunsScreenSeam{sdlInput, realTicks, [] { return std::make_unique<dw::WatchMixer>(); }, warn,
                               dw::queueQuit});
    }
    try {
        while (game.gameOn) {
            if (watch) {
                watch->before();
            }
            if (runWatch) {
                runWatch->before();
            }
            try {
                dw::pass(game);
            } catch (const dw::MediaError& e) {
                // Something outside the readings (a track changed on the
                // disk) failed: the replay gives the same failure back.
                if (writer && onFailure.played) {
                    writer->encoder().failure({e.status, e.what(), e.stdoutLine});
                }
                throw;
            } catch (const dw::ReplayEnded&) {
                // A kept run's recording ends here, the game still going.
                break;
            }
            onFailure.played = true;
            if (watch) {
                watch->after();
            }
            if (runWatch) {
                runWatch->after();
                if (runWatch->finished().size() > runsKept && writer) {
                    runsKept = runWatch->finished().size();
                    const dw::FinishedRun& f = runWatch->finished().back();
                    std::vector<std::uint8_t> recording = writer->snapshot();
                    if (!recording.empty()) {
                        keeper->keep({kind,
                                      f.points,
                                      f.passes / 30,
                                      f.health,
                                      f.umbrellas,
                                      dw::isoUtc(f.at),
                                      DW_VERSION,
                                      {}},
                                     std::move(recording));
                    }
                }
                // At game over the caption gives the run's points and the best of its kind.
                SDL_Window* shown = window.sdlWindow();
                const bool over = game.gameState == dw::Scene::gameOver && !runWatch->finished().empty();
                if (shown && over == caption.empty()) {
                    if (over) {
                        caption = SDL_GetWindowTitle(shown);
                        const int points = runWatch->finished().back().points;
                        best = std::max(best, points);
                        SDL_SetWindowTitle(shown, dw::runCaption(caption, points, best).c_str());
                    } else {
                        SDL_SetWindowTitle(shown, caption.c_str());
                        caption.clear();
                    }
                }
            }
            // B at the title opens the best runs; a B met anywhere else is dropped.
            if (sdlInput.takeRunsKey() && runsScreen && dw::RunsScreen::mayOpen(game)) {
                // This loop's runs were kept as they ended; the list shows them once written.
                keeper->waitIdle();
                std::vector<dw::Run> fresh = session.kept;
                for (const dw::Run& r : dw::runsOf(runWatch->finished(), kind, DW_VERSION)) {
                    fresh.push_back(r);
                }
                session.daily = runsScreen->show({}, fresh) == dw::RunsOutcome::daily;
                sdlInput.takeRunsKey();
            }
            if (stopSignal != 0) {
                const int signal = stopSignal;
                const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
                std::fprintf(stderr, "%s: stopped by %s; replayed up to pass %llu\n",
                             dw::oneLine(*options.replay).c_str(), name,
                             static_cast<unsigned long long>(cursor->passesDone()));
                return 128 + signal;
            }
        }
    } catch (const dw::ReplayStopped&) {
        // Escape during a windowed replay.
        sdlInput.setDisplay(nullptr);
        return 0;
    }
    sdlInput.setDisplay(nullptr);
    if (cursor) {
        cursor->finish();
    }
    if (writer) {
        writer->finish();
    }
    if (runs) {
        // Marked new on the screen of the next loop in this process.
        const std::vector<dw::Run> finished = dw::runsOf(runWatch->finished(), kind, DW_VERSION);
        session.kept.insert(session.kept.end(), finished.begin(), finished.end());
    }
    if (watch) {
        return writeOut(watch->summary(cursor->passesDone(), cursor->playedMs()).text());
    }
    // The writer has said why; the status tells a script (a recording of the
    // session's own is no one's to fail).
    return writer && writer->failed() && !sessionOnly ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
#ifdef _WIN32
    dw::joinParentConsole();
#endif
    const dw::ParsedOptions parsed = dw::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        // Refused before any window opens.
        std::fprintf(stderr, "drizzlewick: %s\n%s", parsed.error.c_str(), dw::usage().c_str());
#ifdef _WIN32
        dw::showFailureIfUnseen("drizzlewick: " + parsed.error);
#endif
        return 2;
    }
    const dw::Options& options = parsed.options;
    if (options.help) {
        return writeOut(dw::usage());
    }
    if (options.version) {
        return writeOut(std::string("drizzlewick ") + DW_VERSION + "\n");
    }
    if (options.runs) {
        return printRuns();
    }
    // Chosen before anything opens, so a game that cannot find its files
    // leaves no window behind.
    std::optional<std::filesystem::path> data;
    if (options.data) {
        data = dw::pathFromUtf8(*options.data);
    }
    const dw::ResChoice res = dw::chooseResDir(data, "res", dw::executableDir());
    if (res.resDir.empty()) {
        std::fprintf(stderr, "%s\n", res.error.c_str());
#ifdef _WIN32
        dw::showFailureIfUnseen(res.error);
#endif
        return 2;
    }
    if (options.headless) {
        // Before the media library starts, so it picks them and leaves the
        // signals to us.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
#ifdef SIGHUP
        std::signal(SIGHUP, onStopSignal);
    } else {
        // A closed terminal ends the game as Ctrl+C does, so a recording
        // gets its end marker.
        dw::quitOnHangup();
#endif
    }
    try {
        dw::RunsSession session;
        dw::Options current = options;
        int status = runGame(current, res.resDir, session);
        // Today's rain from the best-runs screen: the game again, on the rain's clock.
        while (status == 0 && session.daily) {
            session.daily = false;
            current.daily = true;
            current.dailyDate.reset();
            current.record.reset();
            status = runGame(current, res.resDir, session);
        }
        return status;
    } catch (const dw::MediaError& e) {
        if (!e.stdoutLine.empty()) {
            std::printf("%s\n", e.stdoutLine.c_str());
            std::fflush(stdout);
        }
        // The library's text, kept to the one line a failure gets.
        std::string text = e.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
        text = dw::oneLine(text);
        std::fprintf(stderr, "%s\n", text.c_str());
#ifdef _WIN32
        dw::showFailureIfUnseen(text);
#endif
        return e.status;
    } catch (const dw::RecordingError& e) {
        std::fprintf(stderr, "%s\n", dw::oneLine(e.what()).c_str());
        return e.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "drizzlewick: out of memory\n");
        return 2;
    }
}
