// Wires the SDL side of the seam to the game and turns a failure into the
// program's exit status.
#define SDL_MAIN_HANDLED

#include "dwgame/game.h"
#include "dwgame/summary.h"
#include "platform/datadir.h"
#include "platform/errors.h"
#include "platform/options.h"
#include "platform/recorded_platform.h"
#include "platform/recording.h"
#include "platform/sdl_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The whole file, checked against the asset pack the game is about to load.
dw::Recording readRecording(const std::string& path, const std::string& resDir) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw dw::MediaError(path + ": cannot read the recording: " + std::strerror(errno));
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    dw::Recording rec;
    try {
        rec = dw::parseRecording(bytes);
    } catch (const dw::BadRecording& e) {
        throw dw::MediaError(path + ": " + e.what());
    }
    const std::uint64_t pack = dw::assetPackHash(resDir);
    if (rec.assetHash != pack) {
        throw dw::MediaError(path + ": byte 10: made with a different asset pack (" + dw::hex64(rec.assetHash) +
                             ", " + resDir + "/ holds " + dw::hex64(pack) + ")");
    }
    return rec;
}

int replay(const dw::Options& options, const std::string& resDir) {
    dw::ReplayCursor cursor(readRecording(*options.replay, resDir), *options.replay);
    dw::SdlLibrary library;
    dw::SdlTicks realTicks;
    dw::SdlInput live;
    dw::SdlMixer sdlMixer;
    dw::CueCounter mixer(sdlMixer);
    dw::ReplayClock clock(cursor, options.headless ? nullptr : &realTicks);
    dw::ReplayInput input(cursor, options.headless ? nullptr : &live);
    dw::Platform platform{clock, input, mixer};
    dw::Game game(platform);
    game.resDir = resDir;
    dw::startup(game);
    if (!options.headless) {
        try {
            dw::run(game);
        } catch (const dw::ReplayStopped&) {
            return 0;
        }
        cursor.finish();
        return 0;
    }
    dw::SummaryWatch watch(game, mixer);
    while (game.gameOn) {
        watch.before();
        dw::pass(game);
        watch.after();
    }
    cursor.finish();
    std::printf("%s", watch.summary(cursor.passesDone(), cursor.playedMs()).text().c_str());
    return 0;
}

int record(const dw::Options& options, const std::string& resDir) {
    // A failure on the way leaves the file without its end marker.
    dw::RecordingWriter writer(*options.record, dw::assetPackHash(resDir));
    dw::SdlLibrary library;
    dw::SdlClock sdlClock;
    dw::SdlInput sdlInput;
    dw::SdlMixer mixer;
    dw::RecordingClock clock(sdlClock, writer);
    dw::RecordingInput input(sdlInput, writer);
    dw::Platform platform{clock, input, mixer};
    dw::Game game(platform);
    game.resDir = resDir;
    dw::startup(game);
    dw::run(game);
    writer.finish();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    const dw::ParsedOptions parsed = dw::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        // Refused before any window opens.
        std::fprintf(stderr, "drizzlewick: %s\n%s", parsed.error.c_str(), dw::usage().c_str());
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
        return 2;
    }
    if (options.headless) {
        // Before the media library starts, so it picks them.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    try {
        if (options.replay) {
            return replay(options, res.resDir);
        }
        if (options.record) {
            return record(options, res.resDir);
        }
        dw::SdlLibrary library;
        dw::SdlClock clock;
        dw::SdlInput input;
        dw::SdlMixer mixer;
        dw::Platform platform{clock, input, mixer};
        dw::Game game(platform);
        game.resDir = res.resDir;
        dw::startup(game);
        dw::run(game);
        return 0;
    } catch (const dw::MediaError& e) {
        if (!e.stdoutLine.empty()) {
            std::printf("%s\n", e.stdoutLine.c_str());
            std::fflush(stdout);
        }
        // The library's text, kept to the one line a failure gets.
        std::string text = e.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::fprintf(stderr, "%s\n", text.c_str());
        return e.status;
    }
}
