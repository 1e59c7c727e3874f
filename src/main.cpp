// Wires the SDL side of the seam to the game and turns a failure into the
// program's exit status.
#define SDL_MAIN_HANDLED

#include "dwgame/game.h"
#include "platform/errors.h"
#include "platform/options.h"
#include "platform/presenter.h"
#include "platform/settings.h"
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
    try {
        const dw::PresentPath presentPath = dw::presentPathFromEnvironment();
        dw::preferPresentPath(presentPath);
        dw::SdlLibrary library;
        dw::SdlClock clock;
        dw::SdlInput input;
        dw::SdlMixer mixer;
        dw::Platform platform{clock, input, mixer};
        dw::Game game(platform);

        // The remembered window, unless the command line says otherwise for this run.
        const dw::SettingsFile settingsFile = dw::SettingsFile::fromPrefPath();
        const dw::LoadedSettings remembered = settingsFile.load();
        if (!remembered.warning.empty()) {
            std::fprintf(stderr, "drizzlewick: %s\n", remembered.warning.c_str());
        }
        game.display.scale = options.scale.value_or(remembered.settings.scale);
        game.display.fullscreen = options.fullscreen.value_or(remembered.settings.fullscreen);
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            game.display.scale = std::min(game.display.scale, dw::largestScale(usable.w, usable.h));
        }
        game.presentPath = presentPath;

        dw::startup(game);
        game.presenter->changed = [&settingsFile](const dw::DisplaySettings& s) {
            const std::string warning = settingsFile.save(s);
            if (!warning.empty()) {
                std::fprintf(stderr, "drizzlewick: %s\n", warning.c_str());
            }
        };
        input.setDisplay(game.presenter.get());
        input.gamepads().paused = [&game] { return game.gameState == dw::Scene::paused; };
        dw::run(game);
        input.setDisplay(nullptr);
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
