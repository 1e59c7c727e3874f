#include "play_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dw;
using dwtest::PlaySession;
using dwtest::seedForPickup;

namespace {

// A pickup set by hand at a place, as if it had fallen there.
extraUmbrella pickupAt(Game& g, double x, double y, int type = 0) {
    extraUmbrella u(g, type);
    u.xpos = x;
    u.initxpos = x + (type > 0 ? 50 : 0);
    u.ypos = y;
    return u;
}

}  // namespace

TEST(Pickups, ANewPickupIsMovedAndDrawnInTheFrameItIsMade) {
    for (const int kind : {0, 1}) {
        PlaySession s;
        s.clock.nowValue = 1800000000.5;
        s.atFrame(301);
        s.g.rng.seed(seedForPickup(true, kind));
        s.draws.clear();
        updatePickups(s.g);
        ASSERT_EQ(s.g.extraUmbrellas.size(), 1u);
        const extraUmbrella& u = s.g.extraUmbrellas[0];
        EXPECT_EQ(u.type, kind);
        EXPECT_DOUBLE_EQ(u.ypos, 0.1);
        EXPECT_EQ(u.spriteno, 1);
        // Worked out in Python: 123 x now = 221400000061.5 rounds to the even
        // ...062, 3 more than a multiple of 7, so seed B is 3 + 300 + 320 =
        // 623; its first number (xoshiro256** filled by splitmix64) is
        // 0.1714205681315787, and 640 times it is 109.709...
        // Kind 1 starts at rest at the left end of its swing, 50 to the left
        // of its middle, and its first move takes it 0.07 x 50 = 3.5 right.
        EXPECT_DOUBLE_EQ(u.initxpos, kind == 1 ? 159 : 109);
        EXPECT_DOUBLE_EQ(u.xpos, kind == 1 ? 112.5 : 109);
        ASSERT_EQ(s.draws.size(), 1u);
        EXPECT_EQ(s.draws[0].name, kind == 0 ? "item_ss0[1]" : "item_ss1[1]");
        EXPECT_EQ(s.draws[0].y, 0);
    }
}

TEST(Pickups, AnUncaughtPickupFallsNinetyEightMovesThenTheListEmpties) {
    PlaySession s;
    s.g.extraUmbrellas.push_back(pickupAt(s.g, 200, 0));
    s.g.extraUmbrellas.push_back(pickupAt(s.g, 500, 0, 1));  // never first, never seen
    const std::uint32_t none = seedForPickup(false);
    for (int n = 1; n <= 97; ++n) {
        s.g.rng.seed(none);
        updatePickups(s.g);
        ASSERT_EQ(s.g.extraUmbrellas.size(), 2u) << "move " << n;
        EXPECT_NEAR(s.g.extraUmbrellas[0].ypos, 0.1 * n * (n + 1) / 2, 1e-9);
        EXPECT_EQ(s.g.extraUmbrellas[1].ypos, 0);
    }
    EXPECT_NEAR(s.g.extraUmbrellas[0].ypos, 475.3, 1e-9);
    s.g.rng.seed(none);
    s.draws.clear();
    updatePickups(s.g);
    EXPECT_TRUE(s.g.extraUmbrellas.empty());
    EXPECT_EQ(s.draws.size(), 1u);  // drawn at 485.1 before it goes
}

TEST(Pickups, KindOneSwingsAboutFiftyPixelsEachWay) {
    PlaySession s;
    extraUmbrella u = pickupAt(s.g, 300, 0, 1);
    double lo = 0;
    double hi = 0;
    int crossings = 0;
    double prev = u.xpos - u.initxpos;
    for (int n = 0; n < 237; ++n) {
        u.move(s.g);
        const double off = u.xpos - u.initxpos;
        lo = std::min(lo, off);
        hi = std::max(hi, off);
        crossings += (prev < 0) != (off < 0) ? 1 : 0;
        prev = off;
    }
    EXPECT_NEAR(lo, -50.4, 0.1);
    EXPECT_NEAR(hi, 50.4, 0.1);
    EXPECT_EQ(crossings, 20);  // ten whole swings of about 23.7 moves
}

TEST(Pickups, TheCatchBoxReachesFromMinusTwelveToTwentyEight) {
    struct Case {
        int px, py;
        bool caught;
    };
    // A pickup at (200, 0): an invisible one waiting at its spawn place.
    const Case cases[] = {
        {173, 11, true},  {172, 11, false}, {211, 11, true},   {212, 11, false},
        {200, 12, false}, {200, 0, true},   {200, 476, false},
    };
    for (const Case& c : cases) {
        PlaySession s;
        s.g.extraUmbrellas.push_back(pickupAt(s.g, 300, 250));  // the visible one
        s.g.extraUmbrellas.push_back(pickupAt(s.g, 200, 0));
        s.g.player1.xpos = c.px;
        s.g.player1.ypos = c.py;
        catchPickups(s.g);
        EXPECT_EQ(s.g.player1.umbrellas, c.caught ? 7 : 6) << c.px << "," << c.py;
        // A catch takes the falling one with it.
        EXPECT_EQ(s.g.extraUmbrellas.size(), c.caught ? 0u : 2u);
    }
}

TEST(Pickups, TwoCaughtInOneFrameAddTwo) {
    PlaySession s;
    s.g.player1.xpos = 100;
    s.g.player1.ypos = 5;
    s.g.extraUmbrellas.push_back(pickupAt(s.g, 110, 10));
    s.g.extraUmbrellas.push_back(pickupAt(s.g, 400, 300));
    s.g.extraUmbrellas.push_back(pickupAt(s.g, 95, 0));
    catchPickups(s.g);
    EXPECT_EQ(s.g.player1.umbrellas, 8);
    EXPECT_TRUE(s.g.extraUmbrellas.empty());
}
