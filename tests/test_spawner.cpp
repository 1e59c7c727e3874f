#include "play_helpers.h"

#include "dwgame/spawner.h"

#include <gtest/gtest.h>

using namespace dw;
using dwtest::PlaySession;

namespace {

struct Stretch {
    int period;
    int first;
    int last;
};

// The whole periods of one cycle, by play frame counted from the reset.
const Stretch kSchedule[] = {
    {15, 1, 33},    {14, 34, 68},  {13, 69, 106}, {12, 107, 147}, {11, 148, 191},
    {10, 192, 240}, {9, 241, 294}, {8, 295, 354}, {7, 355, 422},  {6, 423, 501},
    {5, 502, 594},  {4, 595, 709}, {3, 710, 856}, {2, 857, 1063}, {1, 1064, 1418},
};

}  // namespace

TEST(Spawner, PeriodShrinksThroughTheCycleAndRestartsAtFrame1419) {
    PlaySession s;
    std::vector<int> periods;
    for (int n = 1; n <= 1419 + 34; ++n) {
        spawnDrops(s.g);
        periods.push_back(static_cast<int>(s.g.dropFPS));
        if (n == 1) {
            EXPECT_EQ(s.g.dropFPS, 15.96875);
            EXPECT_EQ(static_cast<int>(s.g.dropFPS * 5), 79);
        }
        if (n == 1418) {
            EXPECT_EQ(static_cast<int>(s.g.dropFPS * 5), 5);
        }
    }
    for (const Stretch& st : kSchedule) {
        for (int n = st.first; n <= st.last; ++n) {
            ASSERT_EQ(periods[static_cast<std::size_t>(n - 1)], st.period) << "play frame " << n;
        }
    }
    // Frame 1419 falls to about 0.9984, spawns nothing and sets 16 exactly; the
    // next cycle repeats the first.
    EXPECT_EQ(periods[1418], 16);
    for (int n = 1420; n <= 1419 + 33; ++n) {
        EXPECT_EQ(periods[static_cast<std::size_t>(n - 1)], 15) << "play frame " << n;
    }
    EXPECT_EQ(periods[1419 + 33], 14);
}

TEST(Spawner, ACycleFillsTheListInThePeriodThreeStretch) {
    // One clock frame per play frame, at each phase of the longest period.
    for (std::uint64_t phase = 0; phase < 15; ++phase) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        PlaySession s;
        int full = 0;
        int events = 0;
        std::size_t size = 0;
        for (int n = 1; n <= 1419; ++n) {
            s.atFrame(10000 + phase + static_cast<std::uint64_t>(n));
            const std::uint64_t seeds = s.g.rng.seeds;
            spawnDrops(s.g);
            events += s.g.rng.seeds != seeds ? 1 : 0;
            ASSERT_TRUE(s.g.drops.size() == size || s.g.drops.size() == size + 2) << n;
            size = s.g.drops.size();
            if (full == 0 && size == 258) {
                full = n;
            }
        }
        EXPECT_EQ(size, 258u);
        EXPECT_GE(full, 771);
        EXPECT_LE(full, 799);
        EXPECT_GE(events, 606);
        EXPECT_LE(events, 616);
    }
}

TEST(Spawner, AppendsTheRandomColumnFirstThenThePlayersColumn) {
    // Worked out apart from the game's code, in Python from the seed formulas
    // and the generator's published definition (as in test_random.cpp),
    // standing at (123, 320): the column is int(640 × the first number after
    // seed B); the kind is 1 when the first number after seed A is below 0.4,
    // else 2 when the second is above 0.6, else 0.
    struct Case {
        double now;
        std::uint32_t seedB;  // (123 × now, rounded half to even) mod 7, + 123 + 320
        std::uint32_t seedA;  // whole seconds of now + 123 + 320
        int column;
        int kind;
    };
    const Case cases[] = {
        // 0.9512976469447252; 0.2687457111434126
        {1800000000.5, 446, 1800000443, 608, 1},
        // 0.03331892420160021; 0.9799893806678083 then 0.3888027201534311
        {1800000003.5, 443, 1800000446, 21, 0},
        // 0.4362455572751943; 0.8019978013732864 then 0.8830881220696674
        {1800000002.0, 448, 1800000445, 279, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "now " << c.now);
        PlaySession s;
        s.clock.nowValue = c.now;
        s.g.player1.xpos = 123;
        s.g.player1.ypos = 320;
        ASSERT_EQ(seedB(s.g), c.seedB);
        ASSERT_EQ(seedA(s.g), c.seedA);
        s.g.dropFPS = 1.5;  // period 1
        spawnDrops(s.g);
        ASSERT_EQ(s.g.drops.size(), 2u);
        EXPECT_EQ(s.dropAt(0).xpos, c.column);
        EXPECT_EQ(s.dropAt(1).xpos, 123);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s.dropAt(i).type, c.kind);
            EXPECT_EQ(s.dropAt(i).ypos, 0);
        }
        // Off the period's tick nothing comes.
        s.g.dropFPS = 16;  // period 15
        s.atFrame(3001);
        spawnDrops(s.g);
        EXPECT_EQ(s.g.drops.size(), 2u);
    }
}

TEST(Spawner, RecyclingOverwritesTheLastSlotBelowTheWindow) {
    struct Case {
        const char* what;
        std::vector<std::size_t> below;  // slots holding an entity at ypos 481
        bool belowIsSplash;
        int jBefore;
        bool secondTick;
        std::vector<std::size_t> overwritten;
        int jAfter;
    };
    const Case cases[] = {
        {"last of several below wins", {3, 100, 200}, false, 9, false, {200}, 200},
        {"and the next slot on its tick", {3, 100, 200}, false, 9, true, {200, 201}, 200},
        {"none below reuses j", {}, false, 7, true, {7, 8}, 7},
        {"first overwrite of the program", {}, false, 0, false, {0}, 0},
        {"a splash below is found too", {230}, true, 0, false, {230}, 230},
        {"254 still takes 255", {254}, false, 0, true, {254, 255}, 254},
        {"255 takes no neighbour", {255}, false, 0, true, {255}, 255},
        {"257 takes no neighbour", {}, false, 257, true, {257}, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaySession s;
        // Every slot gets a splash on screen whose xpos names it.
        for (int i = 0; i < 258; ++i) {
            s.g.drops.emplace_back(Scatter(s.g, i, 100));
        }
        for (const std::size_t i : c.below) {
            if (c.belowIsSplash) {
                s.g.drops[i] = Scatter(s.g, static_cast<double>(i), 481);
            } else {
                s.g.drops[i] = Drop(s.g, static_cast<double>(i), 0, 481);
            }
        }
        s.g.j = c.jBefore;
        // 1.5 shrinks to about 1.497: period 1, second period 7.
        s.g.dropFPS = 1.5;
        s.atFrame(c.secondTick ? 7000 : 7001);
        spawnDrops(s.g);

        ASSERT_EQ(s.g.drops.size(), 258u);
        EXPECT_EQ(s.g.j, c.jAfter);
        std::vector<std::size_t> fresh;
        for (std::size_t i = 0; i < 258; ++i) {
            const Drop* d = std::get_if<Drop>(&s.g.drops[i]);
            if (d && d->ypos == 0) {
                fresh.push_back(i);
            }
        }
        EXPECT_EQ(fresh, c.overwritten);
    }
}

TEST(Spawner, APeriodOfZeroRestartsAtSixteenAndSpawnsNothing) {
    PlaySession s;
    s.g.dropFPS = 1.0;  // shrinks to 0.998...
    s.atFrame(3000);
    spawnDrops(s.g);
    EXPECT_EQ(s.g.dropFPS, initdropFPS);
    EXPECT_TRUE(s.g.drops.empty());
}
