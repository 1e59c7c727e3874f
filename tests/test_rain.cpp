/*
 * Checks how falling drops and the splash of a Scatter move, choose their sprite frame and use the
 * random generator. Each test builds its own PlaySession, sets the clock reading or frame number
 * where the result depends on it, then calls move and render by hand on objects it made itself.
 * Positions, sprite numbers, seed counts and the recorded draws and sounds are then compared with
 * values worked out beforehand.
 */
#include "play_helpers.h"

#include <gtest/gtest.h>

using namespace dw;
using dwtest::PlaySession;

TEST(Drop, ZigzagRepeatsEverySixMovesOnWholePixels) {
    PlaySession s;
    Drop d(s.g, 100, 1);
    EXPECT_EQ(d.initxpos, 105);
    const double xvel[6] = {5, 5, 0, -5, -5, 0};
    // Offsets count from the 100 passed in, not from initxpos. The six velocities sum to zero, so
    // the drop is back at 100 after each period, and 18 moves cover three.
    const double offset[6] = {5, 10, 10, 5, 0, 0};
    for (int move = 0; move < 18; ++move) {
        d.move(s.g);
        EXPECT_EQ(d.xvel, xvel[move % 6]) << "move " << move + 1;
        EXPECT_EQ(d.xpos - 100, offset[move % 6]) << "move " << move + 1;
    }
}

TEST(Drop, FallsByGTimesNTimesNPlusOneOverTwoAndStaysInItsColumn) {
    struct Case {
        double g;
        int movesToPass480;
    };
    // At 0.4 the drop is at 470.4 after 48 moves and at 490 after 49, so 49 is the first past 480.
    const Case cases[] = {{0.4, 49}, {0.68, 38}, {1.0999, 30}};
    PlaySession s;
    for (const Case& c : cases) {
        Drop d(s.g, 77, 0);
        // Replaces the gravity set by the constructor, so the fall no longer depends on the clock
        // or the player's place.
        d.g = c.g;
        int passed = 0;
        for (int n = 1; n <= 60; ++n) {
            d.move(s.g);
            EXPECT_NEAR(d.ypos, c.g * n * (n + 1) / 2, 1e-9);
            EXPECT_EQ(d.xpos, 77);
            if (passed == 0 && d.ypos > HEIGHT) {
                passed = n;
            }
        }
        EXPECT_EQ(passed, c.movesToPass480) << "g " << c.g;
    }
}

TEST(Drop, KindTwoFirstMoveSwaysThreeTimesTheSeedCNumber) {
    PlaySession s;
    s.clock.nowValue = 1800000000.5;
    Drop d(s.g, 200, 2);
    d.move(s.g);
    // Worked out in Python: 123 x now = 221400000061.5, whose remainder by 7
    // has whole part 2, and the player's 300 + 320 make seed C 622; its first
    // number (xoshiro256** filled by splitmix64, top 53 bits) is
    // 0.8835173863934654, and 0 - 0.6 x u x (200 - 205) moves the drop to
    // 202.6505521591804.
    EXPECT_DOUBLE_EQ(d.xpos, 202.6505521591804);
    EXPECT_EQ(s.g.rng.lastSeed, 622u);
    EXPECT_EQ(s.g.rng.drawsSinceSeed, 1u);
    // Kinds 0 and 1 never touch the generator when they move.
    const std::uint64_t seeds = s.g.rng.seeds;
    Drop straight(s.g, 10, 0);
    Drop zigzag(s.g, 10, 1);
    // Taken after both constructors, which seed once each, so that the last check counts the moves
    // alone.
    const std::uint64_t afterMaking = s.g.rng.seeds;
    straight.move(s.g);
    zigzag.move(s.g);
    EXPECT_EQ(afterMaking - seeds, 2u);
    EXPECT_EQ(s.g.rng.seeds, afterMaking);
}

TEST(Drop, FrameAlternatesOnAnimationTicksFromOne) {
    PlaySession s;
    Drop onTick(s.g, 0, 0);
    s.atFrame(300);  // a multiple of 3
    onTick.move(s.g);
    EXPECT_EQ(onTick.spriteno, 0);
    // The clock still stands at frame 300, so this second move counts as a tick too and flips the
    // sprite back.
    onTick.move(s.g);
    EXPECT_EQ(onTick.spriteno, 1);

    Drop offTick(s.g, 0, 0);
    s.atFrame(301);
    offTick.move(s.g);
    EXPECT_EQ(offTick.spriteno, 1);
    s.draws.clear();
    offTick.render(s.g);
    ASSERT_EQ(s.draws.size(), 1u);
    EXPECT_EQ(s.draws[0].name, "enem_ss[1]");
}

TEST(Scatter, ShowsTheLastFrameThenZeroOneTwoOnTicksThenNothing) {
    struct Case {
        bool madeOnTick;
        std::vector<std::string> shown;  // per render; "" when nothing is drawn
    };
    // The renders fall alternately on off-tick and tick clock frames.
    const Case cases[] = {
        {false,
         {"scatter_ss[2]", "scatter_ss[0]", "scatter_ss[0]", "scatter_ss[1]", "scatter_ss[1]",
          "scatter_ss[2]", "scatter_ss[2]", "", ""}},
        {true,
         {"scatter_ss[0]", "scatter_ss[0]", "scatter_ss[1]", "scatter_ss[1]", "scatter_ss[2]",
          "scatter_ss[2]", "", "", ""}},
    };
    for (const Case& c : cases) {
        PlaySession s;
        // Empties the effects list first, so the next check sees just the constructor's sound.
        s.mixer.takeEffects();
        Scatter sc(s.g, 33.7, 90.2);
        EXPECT_EQ(s.mixer.takeEffects(), std::vector<std::string>{"splish2.wav"});
        std::uint64_t frame = c.madeOnTick ? 300 : 301;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            s.atFrame(frame);
            sc.move(s.g);
            EXPECT_EQ(sc.xpos, 33.7);
            EXPECT_EQ(sc.ypos, 90.2);
            s.draws.clear();
            sc.render(s.g);
            const std::string drawn = s.draws.empty() ? "" : s.draws[0].name;
            EXPECT_EQ(drawn, c.shown[i]) << "render " << i << (c.madeOnTick ? " on a tick" : "");
            if (!s.draws.empty()) {
                // The fraction is dropped, not rounded: 33.7 is drawn at 33.
                EXPECT_EQ(s.draws[0].x, 33);
                EXPECT_EQ(s.draws[0].y, 90);
            }
            // Steps 301, 303, 304, 306 and so on, so every second render falls on a multiple of 3.
            frame += (frame % 3 == 0) ? 1 : 2;
        }
    }
}
