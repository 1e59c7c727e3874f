/*
 * Pins down the play scene in exact numbers: status lines, scoring times, box geometry, what a
 * touching drop does, and the order of a frame's steps. The smaller tests set a state by hand and
 * call one function; the PlayFrame tests run whole frames or passes, then read what was drawn,
 * played and left behind. A PlaySession carries the game state in g, with the clock, input, mixer
 * and draw records around it. Tests that compare a whole frame's draw list first fix the frame
 * number, drop rate and random seed, since a chance spawn would change the list.
 */
#include "play_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace dw;
using dwtest::PlaySession;

TEST(Hud, LabelColonWholeNumberInSolidBlack) {
    struct Case {
        const char* label;
        double num;
        const char* text;
    };
    // The number is cut toward zero, not rounded or floored: 7.9 reads 7 and -2.5 reads -2.
    const Case cases[] = {
        {"Health", 100, "Health: 100"},
        {"Points", 7.9, "Points: 7"},
        {"Umbrellas", 0, "Umbrellas: 0"},
        {"Health", -2.5, "Health: -2"},
    };
    PlaySession s;
    for (const Case& c : cases) {
        const Image img = hud(s.g, c.label, c.num);
        EXPECT_EQ(img.name(), std::string("hud:") + c.text);
        ASSERT_TRUE(img);
        int w = 0;
        int h = 0;
        TTF_SizeText(s.g.myfont.get(), c.text, &w, &h);
        EXPECT_EQ(img.width(), w) << c.text;

        // Two colours and a key: the letters in black, the rest not drawn.
        SDL_Surface* surf = img.surface();
        // The scan below reads one byte per pixel as a palette index, which holds only for an
        // 8-bit surface.
        ASSERT_EQ(surf->format->BitsPerPixel, 8);
        Uint32 key = 0;
        ASSERT_EQ(SDL_GetColorKey(surf, &key), 0);
        std::set<Uint8> used;
        SDL_LockSurface(surf);
        for (int y = 0; y < surf->h; ++y) {
            // Rows start pitch bytes apart, and pitch can exceed the width, so the padding after
            // the first w bytes is left out.
            const auto* row = static_cast<const Uint8*>(surf->pixels) + y * surf->pitch;
            used.insert(row, row + surf->w);
        }
        SDL_UnlockSurface(surf);
        // With the key index gone, exactly one index may remain, so the letters have no blended
        // edge shades. The size is asserted before begin() is dereferenced, as an empty set has no
        // first element.
        used.erase(static_cast<Uint8>(key));
        ASSERT_EQ(used.size(), 1u) << c.text;
        const SDL_Color ink = surf->format->palette->colors[*used.begin()];
        // The channels are unsigned, so a sum of 0 means that red, green and blue are each 0.
        EXPECT_EQ(ink.r + ink.g + ink.b, 0);
    }
}

TEST(Points, ScoreOnEveryWholeTenMillisecondsSinceTheStart) {
    struct Case {
        std::uint64_t ticks;
        std::uint64_t init;
        bool point;
    };
    // Only the distance from init counts, and it must be a multiple of 10: 5330 - 5000 = 330
    // scores, 5033 - 5000 = 33 does not. A distance of 0 scores too.
    const Case cases[] = {
        {5000, 5000, true},  {5010, 5000, true},  {5330, 5000, true},  {5033, 5000, false},
        {5005, 5000, false}, {5001, 5000, false}, {5009, 5000, false}, {1000, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scoresPoint(c.ticks, c.init), c.point) << c.ticks << " - " << c.init;
    }
    // What the spacing of the passes makes of it over 100 frames.
    struct Spacing {
        std::uint64_t ms;
        std::uint64_t phase;
        int points;
    };
    // At 33 ms the last digit of the distance runs through all ten values, so one pass in ten
    // scores whatever the phase: phase 7 first scores at k = 1, where 7 + 33 = 40. At 34 ms it
    // moves in steps of 4: from phase 0 each fifth pass lands on a multiple of 10, giving 20
    // points, while from phase 1 the distance stays odd and nothing scores.
    const Spacing spacings[] = {{33, 0, 10}, {33, 7, 10}, {34, 0, 20}, {34, 1, 0}};
    for (const Spacing& sp : spacings) {
        int points = 0;
        for (std::uint64_t k = 0; k < 100; ++k) {
            points += scoresPoint(2000 + sp.phase + k * sp.ms, 2000) ? 1 : 0;
        }
        EXPECT_EQ(points, sp.points) << sp.ms << " ms, phase " << sp.phase;
    }
}

TEST(Boxes, InflateAboutTheCentreAndOverlapOnlyWithArea) {
    const Box base{100, 200, 32, 32};
    // Half of the change goes to each side, which keeps the centre: 32 - 10 = 22 wide, and the
    // corner moves in by 5, from 100 to 105.
    const Box dropBox = base.inflate(-10, -10);
    const Box pickupBox = base.inflate(-8, -8);
    EXPECT_EQ((std::array<int, 4>{dropBox.x, dropBox.y, dropBox.w, dropBox.h}),
              (std::array<int, 4>{105, 205, 22, 22}));
    EXPECT_EQ((std::array<int, 4>{pickupBox.x, pickupBox.y, pickupBox.w, pickupBox.h}),
              (std::array<int, 4>{104, 204, 24, 24}));
    // The right edge of base is 100 + 32 = 132 and is not part of it, so a box starting at 132
    // misses and one starting at 131 shares a single column.
    EXPECT_FALSE(base.overlaps(Box{132, 200, 16, 16}));  // touching edges
    EXPECT_TRUE(base.overlaps(Box{131, 200, 16, 16}));
    EXPECT_FALSE(base.overlaps(Box{100, 184, 16, 16}));
    EXPECT_TRUE(base.overlaps(Box{100, 185, 16, 16}));

    // Cut toward zero, and held to a defined range far out of the window.
    const Box cut = entityBox(-0.9, 15.99, 16);
    EXPECT_EQ(cut.x, 0);
    EXPECT_EQ(cut.y, 15);
    // NaN compares false with every number, so a pair of plain range checks would let it through
    // to an undefined conversion to int. It has to end up far away like the infinities.
    for (const double far : {1e12, -1e12, 3e9, double(INFINITY), double(NAN)}) {
        const Box b = entityBox(100, far, 16);
        EXPECT_FALSE(b.overlaps(base)) << far;
        // Converted to double before abs, because the absolute value of the smallest int does not
        // fit in an int.
        EXPECT_GE(std::abs(static_cast<double>(b.y)), 1e9) << far;
    }
}

TEST(DropCollisions, TheDropBoxReachesFromMinusElevenToTwentySeven) {
    struct Case {
        int px, py;
        double ex, ey;
        bool hit;
    };
    // With the player at 100 the drop box covers 105 up to but not including 127, and a drop is 16
    // wide. It touches when ex + 16 > 105 and ex < 127, so whole positions 90 to 126 hit; 126.9 is
    // cut to 126 and hits as well. The same reach holds for y around 200.
    const Case cases[] = {
        {100, 200, 89, 200, false},
        {100, 200, 90, 200, true},
        {100, 200, 126, 200, true},
        {100, 200, 127, 200, false},
        {100, 200, 126.9, 200, true},
        {100, 200, 100, 189, false},
        {100, 200, 100, 190, true},
        {100, 200, 100, 226, true},
        {100, 200, 100, 227, false},
        {100, 200, 100, 226.99, true},
        // Cut toward zero, not down: -0.5 is 0, inside px - 11 = -1.
        {10, 200, -0.5, 200, true},
        {10, 200, -1, 200, false},
        // Boxes never wrap: a drop at the left edge misses a player at 620.
        {620, 200, 0, 200, false},
        {620, 200, 640, 200, true},
    };
    for (const Case& c : cases) {
        // Each case needs a new session, since a hit leaves the player stunned and the next drop
        // would pass through.
        PlaySession s;
        s.g.player1.xpos = c.px;
        s.g.player1.ypos = c.py;
        s.addDrop(c.ex, c.ey);
        dropCollisions(s.g);
        EXPECT_EQ(s.g.player1.health, c.hit ? 95 : 100)
            << c.ex << "," << c.ey << " vs " << c.px << "," << c.py;
        EXPECT_EQ(s.g.player1.isHit, c.hit ? 1 : 0);
    }
}

TEST(DropCollisions, OneHitPerStunAndTheDropFallsOn) {
    PlaySession s;
    s.g.player1.xpos = 100;
    s.g.player1.ypos = 200;
    s.clock.nowValue = 1800000000.5;
    s.addDrop(100, 200);
    // This drop touches the player too, but the first one has already set isHit within the same
    // call, so health falls by 5 once and one sound plays.
    s.addDrop(104, 204);
    s.addDrop(400, 10);
    // Taking the effects here discards those of the set-up, so that the later check sees only what
    // dropCollisions played.
    s.mixer.takeEffects();
    dropCollisions(s.g);
    EXPECT_EQ(s.g.player1.health, 95);
    EXPECT_EQ(s.g.player1.isHit, 1);
    EXPECT_EQ(s.g.timeWhenHit, 1800000000.5);
    EXPECT_EQ(s.mixer.takeEffects(), std::vector<std::string>{"hurt.wav"});
    // Without an umbrella a drop that hits is neither removed nor turned into a splash.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::holds_alternative<Drop>(s.g.drops[i]));
    }
    // Stunned: drops and splashes pass through.
    s.g.drops.emplace_back(Scatter(s.g, 100, 200));
    s.mixer.takeEffects();
    dropCollisions(s.g);
    EXPECT_EQ(s.g.player1.health, 95);
    EXPECT_TRUE(s.mixer.takeEffects().empty());
}

TEST(DropCollisions, UnderTheUmbrellaEachTouchingDropSplashesInItsOwnSlot) {
    // The umbrella comes before the stun: a stunned player under it still splashes drops, where
    // one without it lets them pass.
    for (const int stunned : {0, 1}) {
        SCOPED_TRACE(stunned ? "stunned" : "not stunned");
        PlaySession s;
        s.g.player1.xpos = 100;
        s.g.player1.ypos = 200;
        s.g.player1.isArmed = 1;
        s.g.player1.isHit = stunned;
        // The drops at 100, 110.5 and 95 touch the player and those at 400 do not. Mixing them
        // shows that a splash replaces its drop in place, without shifting or skipping the
        // neighbours.
        const double xs[] = {400, 100, 400, 110.5, 400, 95, 400};
        for (const double x : xs) {
            s.addDrop(x, x == 400 ? 10 : 205);
        }
        s.g.drops.emplace_back(Scatter(s.g, 100, 200));  // a splash never collides
        s.mixer.takeEffects();
        dropCollisions(s.g);
        EXPECT_EQ(s.g.player1.health, 100);
        EXPECT_EQ(s.mixer.takeEffects(),
                  (std::vector<std::string>{"splish2.wav", "splish2.wav", "splish2.wav"}));
        for (std::size_t i = 0; i < 7; ++i) {
            if (xs[i] == 400) {
                ASSERT_TRUE(std::holds_alternative<Drop>(s.g.drops[i])) << i;
                EXPECT_EQ(s.dropAt(i).ypos, 10);
            } else {
                const auto* sc = std::get_if<Scatter>(&s.g.drops[i]);
                ASSERT_NE(sc, nullptr) << i;
                EXPECT_EQ(sc->xpos, xs[i]);
                // The splash keeps the drop's uncut x, so 110.5 stays 110.5, and starts 11 pixels
                // above the drop.
                EXPECT_EQ(sc->ypos, 205 - 11);
            }
        }
        EXPECT_EQ(std::get<Scatter>(s.g.drops[7]).ypos, 200);
    }
}

TEST(PlayFrame, HitBoxLeadsThePictureAndTheStatusLinesShowTheValuesBefore) {
    PlaySession s;
    s.g.dropFPS = 16;  // period 15 after the shrink: frame 3001 spawns nothing
    s.atFrame(3001);
    s.g.player1.xpos = 100;
    s.g.player1.ypos = 200;
    // Right of the box before the move (127), inside it after (133).
    s.addDrop(130, 200);
    // The expected list below has no pickup in it, so the seed must be one that brings none.
    s.g.rng.seed(dwtest::seedForPickup(false));
    s.input.held.set(Key::Right, true);
    s.frame();
    EXPECT_EQ(s.g.player1.xpos, 106);
    EXPECT_EQ(s.g.player1.health, 95);
    const std::vector<std::string> names = s.drawnNames();
    EXPECT_EQ(names, (std::vector<std::string>{"bg1.png", "hud:Health: 100", "hud:Points: 0",
                                               "hud:Umbrellas: 6", "player_ss[0]", "enem_ss[1]"}));
    // Entry 4 is the player, after the background and three status lines. It is drawn at 100
    // although the frame ends at 106: drawing comes before the move, and the collision test after
    // it.
    EXPECT_EQ(s.draws[4].x, 100);
}

TEST(PlayFrame, TheStunEndsBeforeTheDrawingAndTheUmbrellaAfterIt) {
    PlaySession s;
    s.g.dropFPS = 16;
    s.atFrame(3001);  // off both blink slots
    s.g.rng.seed(dwtest::seedForPickup(false));
    s.g.player1.isHit = 1;
    s.g.player1.isArmed = 1;
    // Five seconds is past both the 2 second stun and the 4 second umbrella, so both run out in
    // this frame and only the order of the steps decides the picture.
    s.g.timeWhenHit = s.clock.nowValue - 5;
    s.g.timeWhenArmed = s.clock.nowValue - 5;
    s.frame();
    // Still stunned it would not show; already closed it would be plain.
    EXPECT_TRUE(s.drawn("player_ssA[0]"));
    EXPECT_EQ(s.g.player1.isHit, 0);
    EXPECT_EQ(s.g.player1.isArmed, 0);
}

TEST(PlayFrame, DrawsInThePaintersOrderOfItsSteps) {
    PlaySession s;
    s.g.dropFPS = 16;
    s.atFrame(3001);
    s.addDrop(10, 10);
    s.g.drops.emplace_back(Scatter(s.g, 30, 30));
    s.g.extraUmbrellas.emplace_back(s.g, 0);
    s.g.rng.seed(dwtest::seedForPickup(false));
    s.g.player1.isArmed = 1;
    s.g.timeWhenArmed = s.clock.nowValue;
    // A distance of 20 ms scores, and the status line already shows that point, so scoring comes
    // before the status lines are drawn.
    s.g.init_time = s.clock.ticksValue - 20;
    s.frame();
    EXPECT_EQ(s.drawnNames(),
              (std::vector<std::string>{"bg1.png", "hud:Health: 100", "hud:Points: 1", "hud:Umbrellas: 6",
                                        "player_ssA[0]", "item_ss0[1]", "enem_ss[1]", "scatter_ss[2]"}));
    // The picture with the umbrella is placed 9 pixels higher than the plain one.
    EXPECT_EQ(s.draws[4].y, STARTY - 9);
}

TEST(PlayFrame, DeathAndPauseInOneFramePauseAndTheFrameRunsToItsEnd) {
    PlaySession s;
    s.g.player1.health = 0;
    s.addDrop(10, 10);
    // Health 0 ends the game and X pauses it in the same pass. Death is handled first, as the
    // order of the sounds shows, and the pause then overwrites the scene.
    s.hold(Key::X);
    s.hold(Key::Left);
    s.mixer.takeEffects();
    s.pass();
    EXPECT_EQ(s.g.gameState, Scene::paused);
    EXPECT_EQ(s.g.isFadingIn, Scene::paused);
    EXPECT_EQ(s.mixer.takeEffects(), (std::vector<std::string>{"dead.wav", "back.wav"}));
    EXPECT_TRUE(s.drawn("hud:Health: 0"));
    EXPECT_EQ(s.g.player1.xpos, STARTX - 6);
    EXPECT_GT(s.dropAt(0).ypos, 10);

    // Resumed, the first play frame dies again.
    s.release(Key::X);
    // Both keys are let go before resuming, since a held X would pause the game again.
    s.release(Key::Left);
    s.press(Key::C);
    s.pass();
    ASSERT_EQ(s.g.gameState, Scene::game);
    // The pass before this one only left the pause. Health is still 0, so the first real play
    // frame ends the game.
    s.pass();
    EXPECT_EQ(s.g.gameState, Scene::gameOver);
}

TEST(PlayFrame, AnHourOfPlayKeepsEveryPositionDefined) {
    PlaySession s;
    // Blits are clipped to a 1 × 1 target so that the hour runs in seconds;
    // every position is still turned into a pixel place as on the window.
    SurfacePtr tiny(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGB888));
    SDL_Surface* window = s.g.screen->surface();
    s.g.screen->setSurface(tiny.get());
    s.g.screen->drawLog = nullptr;
    // 109090 + 600 = 109690 passes, about 3620 seconds of game time.
    const int passes = 3600 * 1000 / 33 + 600;  // more than an hour at 33 ms a pass
    const Key walk[] = {Key::Right, Key::Up, Key::Left, Key::Down};
    for (int i = 0; i < passes; ++i) {
        // The drops pass through a stunned player and fall on for good; its
        // health is topped up so that the hour is one game.
        s.g.player1.health = 100;
        // Walk a while, stand a while.
        if (i % 300 == 0) {
            // Each block of 600 passes walks for 300 and stands for 300, and the direction changes
            // with the block. The old key has to be cleared first, or the directions would add up.
            s.input.held = {};
            if ((i / 300) % 2 == 0) {
                s.hold(walk[(i / 600) % 4]);
            }
        }
        s.pass();
        ASSERT_EQ(s.g.gameState, Scene::game) << "pass " << i;
    }
    // Logging was off during the long run to keep the record small; only this last pass is logged
    // for the check on clamped places.
    s.g.screen->drawLog = &s.draws;
    s.pass();
    // The window surface goes back before tiny is destroyed, which happens ahead of s, as locals
    // are destroyed in reverse order.
    s.g.screen->setSurface(window);

    int hits = 0;
    for (const dwtest::Cue& c : s.mixer.cues) {
        hits += c.name == "hurt.wav" ? 1 : 0;
    }
    EXPECT_GT(hits, 500);  // drops kept hitting all hour
    // At 33 ms a pass, one pass in ten scores, so about 10969 points are due; the margin of 2
    // covers where the run starts and ends.
    EXPECT_NEAR(s.g.player1.points, passes / 10, 2);
    EXPECT_EQ(s.g.drops.size(), 258u);
    double deepest = 0;
    for (const RainEntity& e : s.g.drops) {
        deepest = std::max(deepest, entityY(e));
    }
    // Past the range of a 32-bit int, drawn at the clamped place.
    EXPECT_GT(deepest, 2147483647.0);
    // A y beyond the range is drawn at 1 << 30, which is 1073741824, so an exact match finds the
    // entities that were clamped.
    const auto clamped =
        std::count_if(s.draws.begin(), s.draws.end(), [](const DrawRecord& d) { return d.y == (1 << 30); });
    EXPECT_GT(clamped, 0);
}
