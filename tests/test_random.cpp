#include "play_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

using namespace dw;
using dwtest::PlaySession;

TEST(Rng, SequenceDependsOnTheSeedAloneAndStaysInUnitInterval) {
    for (const std::uint32_t s : {0u, 1u, 1124u, 1800000620u, 4294967295u}) {
        Rng a;
        Rng b;
        b.uniform();  // a different history before the seed
        a.seed(s);
        b.seed(s);
        for (int i = 0; i < 50; ++i) {
            const double u = a.uniform();
            EXPECT_EQ(u, b.uniform());
            EXPECT_GE(u, 0.0);
            EXPECT_LT(u, 1.0);
        }
    }
    Rng a;
    Rng b;
    a.seed(7);
    b.seed(8);
    EXPECT_NE(a.uniform(), b.uniform());
}

// The numbers below were worked out apart from the game's code, in Python
// from the published definitions: splitmix64 fills the four words of
// xoshiro256** from the seed, and a number is the top 53 bits of the
// generator's output times 2^-53 (exact in a Python float).
TEST(Rng, GivesTheKnownNumbersForFixedSeeds) {
    struct Case {
        std::uint32_t seed;
        std::array<double, 3> first;
    };
    const Case cases[] = {
        {0, {0.6012629994179048, 0.7477740925472398, 0.10301998939503632}},
        {1, {0.7029218331588505, 0.5204366199388569, 0.5741057000197225}},
        {1800000620, {0.5783556810152958, 0.07830403299389999, 0.26835205177049803}},
    };
    for (const Case& c : cases) {
        Rng r;
        r.seed(c.seed);
        for (const double want : c.first) {
            EXPECT_EQ(r.uniform(), want) << "seed " << c.seed;
        }
    }
}

TEST(Rng, SpreadsEvenlyOverTenBins) {
    Rng r;
    r.seed(12345);
    std::array<int, 10> bins{};
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        ++bins[static_cast<std::size_t>(r.uniform() * 10)];
    }
    for (const int b : bins) {
        EXPECT_NEAR(b, n / 10, n / 200);
    }
}

struct SeedCase {
    double now;
    int x;
    int y;
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
};

// The three seeds with the clock at c.now and the player at c.x, c.y.
void expectSeeds(PlaySession& s, const SeedCase& c) {
    s.clock.nowValue = c.now;
    s.g.player1.xpos = c.x;
    s.g.player1.ypos = c.y;
    EXPECT_EQ(seedA(s.g), c.a);
    EXPECT_EQ(seedB(s.g), c.b);
    EXPECT_EQ(seedC(s.g), c.c);
}

TEST(Seeds, FormulasAtChosenTimesAndPlaces) {
    // 123 × now: ...030.75 rounds to ...031 (B's term 0, C's 6); ...061.5 is a
    // tie going up to the even ...062 (B 3, C 2); ...184.5 a tie going down
    // to the even ...184 (B and C both 6); ...092.25 (B and C both 5).
    const SeedCase cases[] = {
        {1800000000.25, 300, 320, 1800000620, 620, 626},  {1800000000.5, 300, 320, 1800000620, 623, 622},
        {1800000001.5, 300, 320, 1800000621, 626, 626},   {1800000000.75, 300, 320, 1800000620, 625, 625},
        {1800000001.5, 639, 479, 1800001119, 1124, 1124}, {1800000000.25, 0, 0, 1800000000, 0, 6},
        {1800000000.999, 6, 0, 1800000006, 7, 6},
    };
    PlaySession s;
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " at " << c.x << "," << c.y);
        expectSeeds(s, c);
    }
}

// A recording can hold any clock reading at all; a seed is still a number
// (the whole part modulo 2^32, 0 where there is none of 64 bits), and the
// sanitizer build does not stop on the conversion.
TEST(Seeds, ClockReadingsOfAnyValueGiveASeed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        SeedCase seeds;
        int column;  // newDropX, drawn after seed B
        int kind;    // coin, drawn after seed A
    };
    // Worked out in Python, the place being 300, 320 (620 in B and C).
    const Row rows[] = {
        {{nan, 300, 320, 0, 620, 620}, 602, 2},
        {{inf, 300, 320, 0, 620, 620}, 602, 2},
        {{-inf, 300, 320, 0, 620, 620}, 602, 2},
        {{1e300, 300, 320, 0, 623, 623}, 109, 2},
        {{-1e300, 300, 320, 0, 624, 624}, 138, 2},
        {{1099511627776.5, 300, 320, 620, 620, 626}, 602, 2},  // 2^40 + 0.5, far past 2106
        {{4294967301.25, 300, 320, 625, 624, 623}, 138, 2},    // 2^32 + 5.25, early in 2106
        {{-1000.0, 300, 320, 4294966916, 624, 624}, 138, 0},   // before 1970
    };
    PlaySession s;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.seeds.now);
        expectSeeds(s, r.seeds);
        // And the draws built on them.
        EXPECT_EQ(newDropX(s.g), r.column);
        EXPECT_EQ(coin(s.g), r.kind);
    }
}

TEST(Seeds, StandingStillGivesSevenValuesAndSevenColumnsASecond) {
    PlaySession s;
    s.g.player1.xpos = 120;
    s.g.player1.ypos = 200;
    std::set<std::uint32_t> bs;
    std::set<std::uint32_t> cs;
    std::set<int> columns;
    for (int i = 0; i < 10000; ++i) {
        s.clock.nowValue = 1800000000.0 + i * 1e-4;
        const std::uint32_t b = seedB(s.g);
        const std::uint32_t c = seedC(s.g);
        bs.insert(b);
        cs.insert(c);
        columns.insert(newDropX(s.g));
        // B's term is C's, or one more (mod 7) past the half.
        const double p = 123.0 * s.clock.nowValue;
        const double frac = p - std::floor(p);
        if (frac != 0.5) {
            EXPECT_EQ(b - 320, (c - 320 + (frac > 0.5 ? 1 : 0)) % 7) << s.clock.nowValue;
        }
    }
    const std::set<std::uint32_t> seven{320, 321, 322, 323, 324, 325, 326};
    EXPECT_EQ(bs, seven);
    EXPECT_EQ(cs, seven);
    EXPECT_LE(columns.size(), 7u);
    EXPECT_GE(columns.size(), 2u);

    // A step right and a step up cancel: the same place for every seed.
    s.clock.nowValue = 1800000000.3;
    const std::array<std::uint32_t, 3> before{seedA(s.g), seedB(s.g), seedC(s.g)};
    s.g.player1.xpos += 6;
    s.g.player1.ypos -= 6;
    EXPECT_EQ((std::array<std::uint32_t, 3>{seedA(s.g), seedB(s.g), seedC(s.g)}), before);
}

TEST(Seeds, CoinTakesOneNumberForKindOneAndTwoOtherwise) {
    PlaySession s;
    std::array<int, 3> kinds{};
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        s.clock.nowValue = 1800000000.5 + i;  // a new seed A every time
        const int k = coin(s.g);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
        ++kinds[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.g.rng.lastSeed, seedA(s.g));
        EXPECT_EQ(s.g.rng.drawsSinceSeed, k == 1 ? 1u : 2u);

        const int x = newDropX(s.g);
        EXPECT_EQ(s.g.rng.lastSeed, seedB(s.g));
        EXPECT_EQ(s.g.rng.drawsSinceSeed, 1u);
        EXPECT_GE(x, 0);
        EXPECT_LT(x, WIDTH);
    }
    EXPECT_NEAR(kinds[1] / double(n), 0.40, 0.015);
    EXPECT_NEAR(kinds[2] / double(n), 0.24, 0.015);
    EXPECT_NEAR(kinds[0] / double(n), 0.36, 0.015);

    // Within one second at one place the kind repeats.
    s.clock.nowValue = 1800000123.1;
    const int first = coin(s.g);
    s.clock.nowValue = 1800000123.9;
    EXPECT_EQ(coin(s.g), first);
}

TEST(Seeds, ADropsGravityIsTheNumberCoinComparedWithPointFour) {
    PlaySession s;
    // Worked out in Python (see the known numbers above): at 300,320 seed A
    // is 1800000620 + i; the kind is 1 when the first number is below 0.4,
    // else 2 when the second is above 0.6; the gravity is 0.4 + 0.7 times
    // the first.
    struct Case {
        int i;
        int kind;
        double gravity;
    };
    const Case cases[] = {
        {0, 0, 0.804848976710707},   {1, 1, 0.4561370411510056},  {3, 0, 1.081250957074673},
        {12, 2, 0.9365776050325407}, {24, 2, 0.6874222569354396},
    };
    for (const Case& c : cases) {
        s.clock.nowValue = 1800000000.25 + c.i;
        ASSERT_EQ(seedA(s.g), 1800000620u + static_cast<std::uint32_t>(c.i));
        const int kind = coin(s.g);
        EXPECT_EQ(kind, c.kind) << c.i;
        EXPECT_DOUBLE_EQ(Drop(s.g, 10, kind).g, c.gravity) << c.i;
    }
    int ones = 0;
    for (int i = 0; i < 500; ++i) {
        s.clock.nowValue = 1800000000.25 + i;
        const int kind = coin(s.g);
        const Drop d(s.g, 10, kind);
        EXPECT_GE(d.g, 0.4);
        EXPECT_LT(d.g, 1.1);
        EXPECT_EQ(kind == 1, d.g < 0.68) << "g " << d.g << " kind " << kind;
        ones += kind == 1 ? 1 : 0;
    }
    EXPECT_GT(ones, 100);
    EXPECT_LT(ones, 400);
}

namespace {

// The generator's uses in one frame, one token per seed ("A2": seed A then two
// numbers) and a leading "-N" for numbers drawn before any seed.
std::vector<std::string> tokens(const std::vector<RngUse>& trace, std::uint32_t a, std::uint32_t b,
                                std::uint32_t c) {
    std::vector<std::string> out;
    int draws = 0;
    std::string name = "-";
    auto flush = [&] {
        if (name != "-" || draws > 0) {
            out.push_back(name + std::to_string(draws));
        }
    };
    for (const RngUse& u : trace) {
        if (u.kind == RngUse::Kind::draw) {
            ++draws;
            continue;
        }
        flush();
        draws = 0;
        name = u.seed == a ? "A" : u.seed == b ? "B" : u.seed == c ? "C" : "?";
    }
    flush();
    return out;
}

}  // namespace

TEST(Seeds, EachCallSiteOfASpawnFrameSeedsAndDrawsInOrder) {
    PlaySession s;
    // Seeds A, B and C all differ here: B's term is 3 and C's 2.
    s.clock.nowValue = 1800000000.5;
    s.addDrop(40, 600, 2);
    s.addDrop(80, 600, 1);
    s.g.drops.emplace_back(Scatter(s.g, 0, 700));
    s.addDrop(120, 600, 2);
    s.g.dropFPS = 1.5;  // period 1: every frame spawns
    s.atFrame(3000);
    std::vector<RngUse> trace;
    s.g.rng.trace = &trace;
    s.frame();
    s.g.rng.trace = nullptr;

    ASSERT_EQ(s.g.drops.size(), 6u);
    const int k1 = s.dropAt(4).type;
    const int k2 = s.dropAt(5).type;
    EXPECT_EQ(k1, k2);  // one second, one place: one kind
    auto coinToken = [](int k) { return std::string("A") + (k == 1 ? "1" : "2"); };
    // Column, kind, gravity; kind, gravity and then the pickup chance, which
    // continues the last seed A's sequence with its second number; then one
    // seed C per kind-2 drop, in list order.
    ASSERT_TRUE(s.g.extraUmbrellas.empty()) << "this now also spawns a pickup";
    std::vector<std::string> expected{"B1", coinToken(k1), "A1", coinToken(k2), "A2"};
    int kind2 = 0;
    for (std::size_t i = 0; i < s.g.drops.size(); ++i) {
        if (const Drop* d = std::get_if<Drop>(&s.g.drops[i]); d && d->type == 2) {
            ++kind2;
        }
    }
    for (int i = 0; i < kind2; ++i) {
        expected.push_back("C1");
    }
    EXPECT_EQ(tokens(trace, seedA(s.g), seedB(s.g), seedC(s.g)), expected);
}

TEST(Seeds, APickupsSeedIsTakenUpByTheNextFramesChanceDraw) {
    PlaySession s;
    s.clock.nowValue = 1800000000.5;
    s.g.dropFPS = 16;  // period 15 after the shrink; frame 3001 is no spawn event
    s.atFrame(3001);
    s.g.rng.seed(dwtest::seedForPickup(true, 1));
    std::vector<RngUse> trace;
    s.g.rng.trace = &trace;
    s.frame();
    ASSERT_EQ(s.g.extraUmbrellas.size(), 1u);
    EXPECT_EQ(s.g.extraUmbrellas[0].type, 1);
    // The chance and the kind, then the constructor: B and one number for the
    // column, A with none after it.
    EXPECT_EQ(tokens(trace, seedA(s.g), seedB(s.g), seedC(s.g)),
              (std::vector<std::string>{"-2", "B1", "A0"}));

    trace.clear();
    s.atFrame(3002);
    s.frame();
    ASSERT_EQ(trace.size(), 1u);
    // Seed A here is 1800000620, whose first number is known (above).
    EXPECT_EQ(trace[0].value, 0.5783556810152958);
    s.g.rng.trace = nullptr;
}
