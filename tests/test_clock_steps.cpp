// `now` must not step when the system's wall clock is set back or forward:
// the timers that compare it with a stored reading would stretch or vanish.
#include "dwgame/music.h"
#include "dwgame/player.h"
#include "platform/steady_now.h"
#include "play_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dw::Key;
using dw::Scene;
using dwtest::PlaySession;

TEST(SteadyNow, StartsAtTheWallClockAndFollowsOnlyTheMonotonicOne) {
    struct Case {
        std::string name;
        double wallStep;      // applied to the wall clock after start-up
        double monotonicRun;  // seconds the monotonic clock runs on
    };
    const Case cases[] = {
        {"no step", 0, 2.5},
        {"an hour back", -3600, 2.5},
        {"an hour forward", 3600, 2.5},
        {"a day back, no time passed", -86400, 0},
        {"a small step back", -0.25, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double wall = 1'800'000'123.75;
        double mono = 55.5;  // any origin: only differences count
        int wallReads = 0;
        const dw::SteadyNow clock(
            [&] {
                ++wallReads;
                return wall;
            },
            [&] { return mono; });
        EXPECT_DOUBLE_EQ(clock.now(), 1'800'000'123.75);
        wall += c.wallStep;
        mono += c.monotonicRun;
        EXPECT_DOUBLE_EQ(clock.now(), 1'800'000'123.75 + c.monotonicRun);
        EXPECT_EQ(wallReads, 1);
    }
}

TEST(SdlClockNow, IsSecondsSince1970AndNeverGoesBack) {
    dw::SdlClock clock;
    const double first = clock.now();
    // Past 2020 and before 2100: it is still an epoch reading for the seeds.
    EXPECT_GT(first, 1'577'836'800.0);
    EXPECT_LT(first, 4'102'444'800.0);
    double last = first;
    for (int i = 0; i < 1000; ++i) {
        const double t = clock.now();
        EXPECT_GE(t, last);
        last = t;
    }
}

// Each timer is started through the game's own code, then the wall clock
// is stepped; the timer must still end after its length of real play.
TEST(ClockSteps, StunUmbrellaAndSilenceEndOnTimeWhenTheWallClockSteps) {
    struct Timer {
        std::string name;
        double seconds;
        std::function<void(PlaySession&)> begin;
        std::function<bool(PlaySession&)> running;
    };
    const std::vector<Timer> timers = {
        {"stun", dw::HITSTUN,
         [](PlaySession& s) {
             s.addDrop(s.g.player1.xpos, s.g.player1.ypos);
             dw::dropCollisions(s.g);
             s.g.drops.clear();
         },
         [](PlaySession& s) { return s.g.player1.isHit == 1; }},
        {"umbrella", dw::ARMSTIME, [](PlaySession& s) { dw::arm(s.g); },
         [](PlaySession& s) { return s.g.player1.isArmed == 1; }},
        {"music silence", 1.3,
         [](PlaySession& s) {
             s.g.isPlaying = dw::Track::none;
             dw::musicFadeOut(s.g);
         },
         [](PlaySession& s) { return s.g.isPlaying != dw::Track::gametheme1; }},
    };
    for (const Timer& t : timers) {
        for (const double step : {-3600.0, 3600.0, 0.0}) {
            SCOPED_TRACE(t.name + " with a step of " + std::to_string(step));
            PlaySession s;
            s.clock.useSteadyNow();
            s.pass();  // the game track starts
            s.g.player1.health = 1000;
            t.begin(s);
            ASSERT_TRUE(t.running(s));
            const std::uint64_t startedAt = s.clock.ticksValue;
            s.clock.nowValue += step;
            const bool ended = s.passUntil(400, [&] {
                s.g.player1.health = 1000;  // stay in play
                return !t.running(s);
            });
            ASSERT_TRUE(ended) << "still running after 400 passes";
            const double took = static_cast<double>(s.clock.ticksValue - startedAt) / 1000.0;
            // Strictly longer than its length, and ended by the first pass after.
            EXPECT_GT(took, t.seconds);
            EXPECT_LE(took, t.seconds + 2 * static_cast<double>(s.clock.frameMs) / 1000.0);
            EXPECT_EQ(s.g.gameState, Scene::game);
        }
    }
}

}  // namespace
