// Wires the SDL side of the seam to the game and turns a failure into the
// program's exit status.
#define SDL_MAIN_HANDLED

#include "dwgame/game.h"
#include "dwgame/summary.h"
#include "platform/datadir.h"
#include "platform/errors.h"
#include "platform/options.h"
#include "platform/presenter.h"
#include "platform/recorded_platform.h"
#include "platform/recording.h"
#include "platform/sdl_platform.h"
#include "platform/settings.h"
#ifdef _WIN32
#include "platform/win32.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The whole file, checked against the asset pack the game is about to load.
dw::Recording readRecording(const std::string& path, const std::string& resDir) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw dw::MediaError(path + ": cannot read the recording: " + std::strerror(errno));
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    dw::Recording rec;
    try {
        rec = dw::parseRecording(bytes);
    } catch (const dw::BadRecording& e) {
        throw dw::MediaError(path + ": " + e.what());
    }
    const std::uint64_t pack = dw::assetPackHash(resDir);
    if (rec.assetHash != pack) {
        throw dw::MediaError(path + ": byte 10: made with a different asset pack (" +
                             dw::hex64(rec.assetHash) + ", " + resDir + "/ holds " + dw::hex64(pack) + ")");
    }
    return rec;
}

void warn(const std::string& warning) {
    if (!warning.empty()) {
        std::fprintf(stderr, "drizzlewick: %s\n", warning.c_str());
    }
}

// The game in a window (played, recorded or replayed), or a replay on the
// dummy drivers with its summary.
int runGame(const dw::Options& options, const std::string& resDir) {
    const bool headless = options.headless;
    // Read before the window opens, so a file that doesn't fit opens nothing.
    std::optional<dw::ReplayCursor> cursor;
    if (options.replay) {
        cursor.emplace(readRecording(*options.replay, resDir), *options.replay);
    }
    // A failure on the way leaves the file without its end marker.
    std::optional<dw::RecordingWriter> writer;
    if (options.record) {
        writer.emplace(*options.record, dw::assetPackHash(resDir));
    }

    const dw::PresentPath presentPath = dw::presentPathFromEnvironment();
    dw::preferPresentPath(presentPath);
    dw::SdlLibrary library;
    dw::SdlClock sdlClock;
    dw::SdlInput sdlInput;
    dw::SdlMixer sdlMixer;
    dw::SdlTicks realTicks;
    dw::CueCounter counter(sdlMixer);

    std::optional<dw::RecordingClock> recordingClock;
    std::optional<dw::RecordingInput> recordingInput;
    std::optional<dw::ReplayClock> replayClock;
    std::optional<dw::ReplayInput> replayInput;
    dw::Clock* clock = &sdlClock;
    dw::Input* input = &sdlInput;
    if (writer) {
        clock = &recordingClock.emplace(sdlClock, *writer);
        input = &recordingInput.emplace(sdlInput, *writer);
    }
    if (cursor) {
        // A windowed replay keeps the recorded pace and listens to the live keys for Escape.
        clock = &replayClock.emplace(*cursor, headless ? nullptr : &realTicks);
        input = &replayInput.emplace(*cursor, headless ? nullptr : &sdlInput);
    }
    dw::Platform platform{*clock, *input, headless ? static_cast<dw::Mixer&>(counter) : sdlMixer};
    dw::Game game(platform);
    game.resDir = resDir;

    // The remembered window, unless the command line says otherwise for
    // this run; a headless replay has no window to remember.
    std::optional<dw::SettingsFile> settingsFile;
    if (!headless) {
        settingsFile.emplace(dw::SettingsFile::fromPrefPath());
        const dw::LoadedSettings remembered = settingsFile->load();
        warn(remembered.warning);
        game.display.scale = options.scale.value_or(remembered.settings.scale);
        game.display.fullscreen = options.fullscreen.value_or(remembered.settings.fullscreen);
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            game.display.scale = std::min(game.display.scale, dw::largestScale(usable.w, usable.h));
        }
    }
    game.presentPath = presentPath;

    dw::startup(game);
    if (!headless) {
        game.presenter->changed = [&settingsFile](const dw::DisplaySettings& s) {
            warn(settingsFile->save(s));
        };
        sdlInput.setDisplay(game.presenter.get());
        sdlInput.gamepads().paused = [&game] { return game.gameState == dw::Scene::paused; };
    }
    std::optional<dw::SummaryWatch> watch;
    if (headless) {
        watch.emplace(game, counter);
    }
    try {
        while (game.gameOn) {
            if (watch) {
                watch->before();
            }
            dw::pass(game);
            if (watch) {
                watch->after();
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
    if (watch) {
        std::printf("%s", watch->summary(cursor->passesDone(), cursor->playedMs()).text().c_str());
    }
    return 0;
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
        std::printf("%s", dw::usage().c_str());
        return 0;
    }
    if (options.version) {
        std::printf("drizzlewick %s\n", DW_VERSION);
        return 0;
    }
    // Chosen before anything opens, so a game that cannot find its files
    // leaves no window behind.
    const dw::ResChoice res = dw::chooseResDir("res", dw::executableDir());
    if (res.resDir.empty()) {
        std::fprintf(stderr, "%s\n", res.error.c_str());
#ifdef _WIN32
        dw::showFailureIfUnseen(res.error);
#endif
        return 2;
    }
    if (options.headless) {
        // Before the media library starts, so it picks them.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    try {
        return runGame(options, res.resDir);
    } catch (const dw::MediaError& e) {
        if (!e.stdoutLine.empty()) {
            std::printf("%s\n", e.stdoutLine.c_str());
            std::fflush(stdout);
        }
        // The library's text, kept to the one line a failure gets.
        std::string text = e.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::fprintf(stderr, "%s\n", text.c_str());
#ifdef _WIN32
        dw::showFailureIfUnseen(text);
#endif
        return e.status;
    }
}
