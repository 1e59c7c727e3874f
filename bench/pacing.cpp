// Runs the game's own loop with the SDL platform on the title screen (or in
// play) for a while and prints the time to the first presented frame and the
// spacing of the passes in whole milliseconds, as the points rule sees them.
// Usage: dwpacing [SECONDS] [play]
#define SDL_MAIN_HANDLED

#include "dwgame/game.h"
#include "dwgame/scenes.h"
#include "platform/errors.h"
#include "platform/sdl_platform.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The real clock, noting the tick at which each pass has presented its frame.
class RecordingClock : public dw::SdlClock {
public:
    std::vector<std::uint64_t> presents;
    std::vector<std::uint64_t> starts;  // the end of each wait: the next pass begins
    void waitFrame() override {
        presents.push_back(ticks());
        dw::SdlClock::waitFrame();
        starts.push_back(ticks());
    }
};

void report(const char* what, const std::vector<std::uint64_t>& at) {
    std::map<std::uint64_t, int> spacing;
    for (std::size_t i = 1; i < at.size(); ++i) {
        ++spacing[at[i] - at[i - 1]];
    }
    const auto n = static_cast<double>(at.size() - 1);
    std::printf("%s: intervals over %zu passes\n", what, at.size() - 1);
    for (const auto& [ms, count] : spacing) {
        std::printf("  %3llu ms: %6d (%.2f %%)\n", static_cast<unsigned long long>(ms), count,
                    100.0 * count / n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    // "play" starts a game first, as a Z on the title would, and reports the points.
    const bool play = argc > 2 && std::string(argv[2]) == "play";
    try {
        dw::SdlLibrary library;
        const std::uint64_t started = SDL_GetTicks64();
        RecordingClock clock;
        dw::SdlInput input;
        dw::SdlMixer mixer;
        dw::SdlWindow window;
        dw::Platform platform{clock, input, mixer, window};
        dw::Game game(platform);
        dw::startup(game);
        clock.presents.clear();  // start-up's own wait is not a pass
        clock.starts.clear();
        if (play) {
            dw::pass(game);
            dw::keyChain(game, dw::Event::keyDown(dw::Key::Z));
            clock.presents.clear();
            clock.starts.clear();
        }
        const auto passes = static_cast<std::size_t>(seconds * 30);
        while (clock.presents.size() < passes && game.gameOn) {
            dw::pass(game);
        }
        std::printf("start-up to first presented frame: %llu ms\n",
                    static_cast<unsigned long long>(clock.presents.front() - started));
        if (play) {
            std::printf("points after %zu play frames: %d (%.2f a second)\n", clock.presents.size(),
                        game.player1.points,
                        game.player1.points / (static_cast<double>(clock.presents.size()) / 30.0));
        }
        report("pass starts (wait ends)", clock.starts);
        report("presented frames", clock.presents);
        return 0;
    } catch (const dw::MediaError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return e.status;
    }
}
