/*
 * Checks how the player moves, is animated, drawn, stunned, armed and reset. Most tests write the
 * state directly, call one step such as movePlayer or drawPlayer and compare the fields or the
 * draw record. The clock and frame number are set by hand, because stun and umbrella run on
 * seconds while walking and blinking run on frame numbers. The last test goes through whole passes
 * instead, to show what carries over from one game to the next.
 */
#include "play_helpers.h"

#include <gtest/gtest.h>

using namespace dw;
using dwtest::PlaySession;

namespace {

// Builds the key state that movePlayer reads from g.keys, so that a case can name its keys without
// going through the input.
KeyState held(std::initializer_list<Key> keys) {
    KeyState k;
    for (const Key key : keys) {
        k.set(key, true);
    }
    return k;
}

}  // namespace

TEST(Player, MovementWrapsWithATrueModulo) {
    struct Case {
        int x, y;
        // An initializer_list only points at its elements. Brace-initialising the array keeps them
        // alive as long as cases itself, but a Case copied out of this scope would be left with a
        // dangling list.
        std::initializer_list<Key> keys;
        int wantX, wantY;
    };
    // A step is 6 pixels on a 640 by 480 field: 636 + 6 = 642 becomes 2, and 2 - 6 = -4 becomes
    // 636. The % operator alone would leave -4, hence the true modulo. Opposite keys cancel, and X
    // and Z do not move the player.
    const Case cases[] = {
        {636, 100, {Key::Right}, 2, 100},
        {2, 100, {Key::Left}, 636, 100},
        {100, 2, {Key::Up}, 100, 476},
        {100, 476, {Key::Down}, 100, 2},
        {0, 0, {Key::Left, Key::Up}, 634, 474},
        {634, 474, {Key::Right, Key::Down}, 0, 0},
        {300, 320, {Key::Left, Key::Right}, 300, 320},
        {300, 320, {Key::Up, Key::Down}, 300, 320},
        {300, 320, {Key::X, Key::Z}, 300, 320},
    };
    PlaySession s;
    for (const Case& c : cases) {
        s.g.player1.xpos = c.x;
        s.g.player1.ypos = c.y;
        s.g.keys = held(c.keys);
        movePlayer(s.g);
        EXPECT_EQ(s.g.player1.xpos, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(s.g.player1.ypos, c.wantY) << c.x << "," << c.y;
    }
}

TEST(Player, WalkFramesStepOnAnimationTicks) {
    struct Case {
        const char* what;
        int startFrame;
        int startStanding;
        std::initializer_list<Key> keys;
        std::vector<int> frames;  // playerspriteno after each animation tick
        int standing;
    };
    // Frames 0 to 2 walk right and 3 to 5 walk left. The rows fit a step of (n + 1) % 3 for right
    // and 3 + (n + 1) % 3 for left, which is why right after 4 enters at 2. With both keys held,
    // right is applied first and left second: 0 goes to 1 and then to 5, the next tick gives 0 and
    // then 4.
    const Case cases[] = {
        {"right", 0, 0, {Key::Right}, {1, 2, 0, 1}, 0},
        {"left", 0, 0, {Key::Left}, {4, 5, 3, 4}, 3},
        {"right after frame 4 enters at 2", 4, 3, {Key::Right}, {2, 0}, 0},
        {"left after frame 1 enters at 5", 1, 0, {Key::Left}, {5, 3}, 3},
        {"left and right together", 0, 0, {Key::Left, Key::Right}, {5, 4, 3, 5, 4, 3}, 3},
        {"up glides in the last frame", 4, 3, {Key::Up}, {4, 4}, 3},
        {"nothing held shows the standing frame", 5, 3, {}, {3, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaySession s;
        s.g.playerspriteno = c.startFrame;
        s.g.pfbsno = c.startStanding;
        s.g.keys = held(c.keys);
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            // Off a tick the frame holds.
            s.atFrame(3 * i + 1);
            const int before = s.g.playerspriteno;
            movePlayer(s.g);
            // With no key held the standing frame may be taken without waiting for a tick, so
            // holding still is checked only for the cases with keys.
            if (c.keys.size() > 0) {
                EXPECT_EQ(s.g.playerspriteno, before);
            }
            s.atFrame(3 * i + 3);
            movePlayer(s.g);
            EXPECT_EQ(s.g.playerspriteno, c.frames[i]) << "tick " << i;
        }
        EXPECT_EQ(s.g.pfbsno, c.standing);
    }
}

TEST(Player, DrawnOneOfFourWays) {
    struct Case {
        int isHit;
        int isArmed;
        double armedAgo;
        std::uint64_t frame;
        std::string want;  // "" when nothing is drawn
        int wantY;
    };
    // Frame 12 is a slot of both blinks, 13 of neither, 16 of the stun's only,
    // 18 of the umbrella's only.
    const Case cases[] = {
        {0, 0, 0, 13, "player_ss[2]", 200},
        {0, 1, 1.0, 12, "player_ssA[2]", 191},
        {0, 1, 2.75, 12, "player_ssA[2]", 191},
        {0, 1, 3.0, 12, "player_ss[2]", 200},
        {0, 1, 3.0, 18, "player_ss[2]", 200},
        {0, 1, 3.0, 13, "player_ssA[2]", 191},
        {0, 1, 3.0, 16, "player_ssA[2]", 191},
        {1, 0, 0, 12, "player_ss[2]", 200},
        {1, 0, 0, 16, "player_ss[2]", 200},
        {1, 0, 0, 13, "", 0},
        {1, 0, 0, 18, "", 0},
        {1, 1, 3.0, 16, "player_ssA[2]", 191},
        {1, 1, 1.0, 12, "player_ssA[2]", 191},
        {1, 1, 1.0, 18, "", 0},
    };
    PlaySession s;
    s.g.player1.xpos = 100;
    s.g.player1.ypos = 200;
    s.g.playerspriteno = 2;
    s.clock.nowValue = 1800000000.0;
    for (const Case& c : cases) {
        s.g.player1.isHit = c.isHit;
        s.g.player1.isArmed = c.isArmed;
        s.g.timeWhenArmed = s.clock.nowValue - c.armedAgo;
        s.atFrame(c.frame);
        // The records of the previous case are dropped, so that an empty list means this call drew
        // nothing.
        s.draws.clear();
        drawPlayer(s.g);
        SCOPED_TRACE(testing::Message() << "hit " << c.isHit << " armed " << c.isArmed << " " << c.armedAgo
                                        << "s frame " << c.frame);
        if (c.want.empty()) {
            EXPECT_TRUE(s.draws.empty());
        } else {
            ASSERT_EQ(s.draws.size(), 1u);
            EXPECT_EQ(s.draws[0].name, c.want);
            EXPECT_EQ(s.draws[0].x, 100);
            EXPECT_EQ(s.draws[0].y, c.wantY);
        }
    }
}

TEST(Player, StunAndUmbrellaEndOnlyStrictlyAfterTheirTime) {
    PlaySession s;
    s.clock.nowValue = 1800000010.0;
    struct Case {
        double ago;
        int stillHit;
        int stillArmed;
    };
    // The stun lasts 2 seconds and the umbrella 4, and exactly 2.0 or 4.0 still counts as running.
    // Quarter seconds are exact in a double even at this clock size, so the boundary rows test
    // real equality.
    const Case cases[] = {{1.5, 1, 1}, {2.0, 1, 1}, {2.25, 0, 1}, {4.0, 0, 1}, {4.25, 0, 0}};
    for (const Case& c : cases) {
        s.g.player1.isHit = 1;
        s.g.player1.isArmed = 1;
        s.g.timeWhenHit = s.clock.nowValue - c.ago;
        s.g.timeWhenArmed = s.clock.nowValue - c.ago;
        stunExpiry(s.g);
        armingExpiry(s.g);
        EXPECT_EQ(s.g.player1.isHit, c.stillHit) << c.ago;
        EXPECT_EQ(s.g.player1.isArmed, c.stillArmed) << c.ago;
    }
    // Readings of 0 lie decades back: both end on the first test.
    s.g.timeWhenHit = 0;
    s.g.timeWhenArmed = 0;
    stunExpiry(s.g);
    armingExpiry(s.g);
    EXPECT_EQ(s.g.player1.isHit, 0);
    EXPECT_EQ(s.g.player1.isArmed, 0);
}

TEST(Player, ArmingUsesTheStockAndAlwaysRestartsTheTime) {
    struct Case {
        int umbrellas;
        int isArmed;
        int wantUmbrellas;
        int wantArmed;
        bool sound;
    };
    // An opening or a renewal each cost one umbrella and play the sound. With none in stock an
    // open umbrella stays open and a closed one stays closed, both in silence.
    const Case cases[] = {
        {6, 0, 5, 1, true},
        {3, 1, 2, 1, true},
        {0, 1, 0, 1, false},
        {0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        PlaySession s;
        s.clock.nowValue = 1800000050.25;
        s.g.player1.umbrellas = c.umbrellas;
        s.g.player1.isArmed = c.isArmed;
        s.mixer.takeEffects();
        arm(s.g);
        EXPECT_EQ(s.g.player1.umbrellas, c.wantUmbrellas);
        EXPECT_EQ(s.g.player1.isArmed, c.wantArmed);
        EXPECT_EQ(s.mixer.takeEffects(),
                  c.sound ? std::vector<std::string>{"weapon.wav"} : std::vector<std::string>{});
        // Checked for all four rows: the time is set even when no umbrella is used, so an open one
        // starts its 4 seconds again on an empty stock.
        EXPECT_EQ(s.g.timeWhenArmed, 1800000050.25);
    }
}

TEST(Player, ResetLeavesSpeedsAndProgramWideVariablesAlone) {
    PlaySession s;
    Player& p = s.g.player1;
    // The values go in by position, so reordering the fields of Player would silently change this
    // set-up. 7 and 8 are the speeds that have to survive the reset.
    p = Player{0, 10, 20, 7, 8, 1, 99, 0, 1};
    s.g.pfbsno = 3;
    s.g.timeWhenHit = 5;
    p.reset();
    EXPECT_EQ(p.health, 100);
    EXPECT_EQ(p.xpos, STARTX);
    EXPECT_EQ(p.ypos, STARTY);
    EXPECT_EQ(p.xvel, 7);
    EXPECT_EQ(p.yvel, 8);
    EXPECT_EQ(p.isHit, 0);
    EXPECT_EQ(p.points, 0);
    EXPECT_EQ(p.umbrellas, 6);
    EXPECT_EQ(p.isArmed, 0);
    EXPECT_EQ(s.g.pfbsno, 3);
    EXPECT_EQ(s.g.timeWhenHit, 5);
}

TEST(Player, RetryShowsFrameZeroOnceThenTheLastStandingFrame) {
    PlaySession s;
    s.hold(Key::Left);
    s.passes(4);
    s.release(Key::Left);
    s.pass();
    // The rest depends on this: the standing frame must be the left one, 3, to be told apart from
    // frame 0 after the retry.
    ASSERT_EQ(s.g.pfbsno, 3);
    s.g.player1.health = 0;
    s.pass();
    ASSERT_EQ(s.g.gameState, Scene::gameOver);
    s.press(Key::Z);
    s.pass();
    ASSERT_EQ(s.g.gameState, Scene::game);
    EXPECT_EQ(s.g.player1.isArmed, 0);  // Retry opens no umbrella
    s.g.drops.clear();                  // keep the first frames free of hits
    s.g.dropFPS = 16;
    // The player is drawn before the step that picks the standing frame, so the first picture
    // still shows frame 0 and the next one shows 3.
    s.pass();
    EXPECT_TRUE(s.drawn("player_ss[0]"));
    // Cleared again because a drop that came in during the last pass could stun the player, who
    // would then be missing from some pictures.
    s.g.drops.clear();
    s.pass();
    EXPECT_TRUE(s.drawn("player_ss[3]"));
}
