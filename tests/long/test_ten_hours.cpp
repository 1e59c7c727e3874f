// Ten simulated hours of a player who walks, opens umbrellas, pauses, dies,
// retries and quits to the title, with every rule checked each pass and the
// resident memory of hour 10 held to that of hour 1.
#include "fakes/game_script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// Freed blocks wait in the address checker's quarantine to catch late
// uses; its fill level would be what the resident figure measures, so this
// binary alone runs without it.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}
#endif

namespace {

using dw::Key;
using dw::Scene;

// Resident bytes, from the second field of /proc/self/statm (pages).
long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(TenHours, WalkPauseRetryAndQuitWithoutGrowth) {
    dwtest::Session s;
    // Blits go to a 1 × 1 target so that the hours run in minutes; every
    // position is still turned into a pixel place as on the window.
    dw::SurfacePtr tiny(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, s.g.screen->format()->format));
    SDL_Surface* window = s.g.screen->surface();
    s.g.screen->setSurface(tiny.get());
    s.g.screen->drawLog = nullptr;
    const std::set<std::string> pictures = dwtest::loadedPictures(s.g);

    const int passesPerHour = 3600 * 1000 / static_cast<int>(s.clock.frameMs);
    const Key walk[] = {Key::Right, Key::Up, Key::Left, Key::Down};
    int starts = 0;
    int deaths = 0;
    int retries = 0;
    int pauses = 0;
    int quits = 0;
    int umbrellas = 0;
    long hour1 = 0;
    long hour10 = 0;
    int sinceChange = 0;
    Scene last = s.g.gameState;
    for (int hour = 1; hour <= 10; ++hour) {
        for (int i = 0; i < passesPerHour; ++i) {
            const Scene now = s.g.gameState;
            sinceChange = now == last ? sinceChange + 1 : 0;
            if (now != last) {
                deaths += now == Scene::gameOver ? 1 : 0;
                pauses += now == Scene::paused ? 1 : 0;
                quits += now == Scene::splash && last == Scene::paused ? 1 : 0;
                retries += now == Scene::game && last == Scene::gameOver ? 1 : 0;
                starts += now == Scene::game && last == Scene::splash ? 1 : 0;
                last = now;
                s.input.held = {};
            }
            if (now == Scene::splash && sinceChange == 60) {
                s.press(Key::Z);
            } else if (now == Scene::game) {
                // Walk a while, stand a while; an umbrella now and then, and
                // a pause every 40 s of play.
                if (sinceChange % 300 == 0) {
                    s.input.held = {};
                    if ((sinceChange / 300) % 2 == 0) {
                        s.hold(walk[(sinceChange / 600) % 4]);
                    }
                }
                if (sinceChange % 450 == 200 && s.g.player1.umbrellas > 0) {
                    s.press(Key::Z);
                    ++umbrellas;
                }
                if (sinceChange > 0 && sinceChange % 1200 == 0) {
                    s.hold(Key::X);
                }
            } else if (now == Scene::paused && sinceChange == 45) {
                // Every third pause quits to the title, the others resume.
                s.press(pauses % 3 == 0 ? Key::R : Key::C);
            } else if (now == Scene::gameOver && sinceChange == 90) {
                s.press(Key::Z);
            }
            s.pass();
            ASSERT_TRUE(s.g.gameOn);
            const std::string broken = dwtest::brokenRule(s, pictures);
            ASSERT_EQ(broken, "") << "hour " << hour << ", pass " << i;
            // The fake mixer keeps every cue; only the game is measured.
            s.mixer.cues.clear();
            s.mixer.takeEffects();
        }
        if (hour == 1) {
            hour1 = residentBytes();
        }
    }
    hour10 = residentBytes();
    s.g.screen->setSurface(window);

    std::printf(
        "ten hours: %d starts, %d deaths, %d retries, %d pauses, %d quits to the title, "
        "%d umbrellas; resident after hour 1: %ld kB, after hour 10: %ld kB\n",
        starts, deaths, retries, pauses, quits, umbrellas, hour1 / 1024, hour10 / 1024);
    EXPECT_GT(deaths, 20);
    EXPECT_GT(retries, 10);
    EXPECT_GT(pauses, 20);
    EXPECT_GT(quits, 5);
    EXPECT_GT(starts, 5);
    EXPECT_GT(umbrellas, 100);
    EXPECT_LE(hour10 - hour1, 1024L * 1024L);
}

}  // namespace
