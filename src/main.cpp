// Wires the SDL side of the seam to the game and turns a failure into the
// program's exit status.
#define SDL_MAIN_HANDLED

#include "dwgame/game.h"
#include "platform/datadir.h"
#include "platform/errors.h"
#include "platform/options.h"
#include "platform/sdl_platform.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
    try {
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
