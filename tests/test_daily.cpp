// Today's rain: the day's key and clock, and the proof that a run is a
// function of the date and the keys pressed in it, whatever came before.
#include "dwgame/game.h"
#include "fakes/fake_platform.h"
#include "platform/daily.h"
#include "platform/options.h"
#include "platform/recorded_platform.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dw::DailyRain;
using dw::Date;
using dw::Key;

TEST(DailyDate, OnlyRealDaysInTheirOneSpellingAreTaken) {
    const struct {
        const char* text;
        bool ok;
    } rows[] = {
        {"2026-01-01", true},  {"2024-02-29", true},  {"2000-02-29", true},  {"1970-01-01", true},
        {"9999-12-31", true},  {"2026-02-29", false}, {"1900-02-29", false}, {"2026-04-31", false},
        {"2026-13-01", false}, {"2026-00-10", false}, {"2026-01-00", false}, {"1969-12-31", false},
        {"2026-1-01", false},  {"2026/01/01", false}, {"20260101", false},   {"2026-01-01 ", false},
        {"+026-01-01", false}, {"", false},           {"today", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const auto d = dw::parseDate(r.text);
        ASSERT_EQ(d.has_value(), r.ok);
        if (d) {
            EXPECT_EQ(dw::formatDate(*d), r.text);
            EXPECT_EQ(dw::formatDate(dw::dateOfDay(dw::daysSinceEpoch(*d))), r.text);
        }
    }
    EXPECT_EQ(dw::daysSinceEpoch({1970, 1, 1}), 0);
    EXPECT_EQ(dw::daysSinceEpoch({9999, 12, 31}), dw::kLastRainDay);
    // The UTC date turns at midnight, also before 1970.
    EXPECT_EQ(dw::formatDate(dw::utcDateAt(1'767'225'599)), "2025-12-31");
    EXPECT_EQ(dw::formatDate(dw::utcDateAt(1'767'225'600)), "2026-01-01");
    EXPECT_EQ(dw::formatDate(dw::utcDateAt(-1)), "1969-12-31");
}

TEST(DailyKey, IsThePublicHashOfTheDateAndPicksTheTimeOfDay) {
    // FNV-1a 64 of "drizzlewick-daily-2026-01-01", worked out on its own.
    const DailyRain r = dw::publicRain({2026, 1, 1});
    EXPECT_EQ(r.key, 0x6b5607b3b527259cULL);
    EXPECT_EQ(r.day, 20454);
    EXPECT_EQ(dw::dailyBaseMs(r), 20454LL * 86'400'000 + 30'387'612);
    EXPECT_NE(dw::publicRain({2026, 1, 2}).key, r.key);

    const Date today{2026, 5, 17};
    EXPECT_EQ(dw::rainCaption(dw::publicRain(today), today), " \u2014 today's rain, 2026-05-17");
    EXPECT_EQ(dw::rainCaption(dw::publicRain({2026, 5, 16}), today),
              " \u2014 the rain of 2026-05-16, a past day");
    EXPECT_EQ(dw::rainCaption(dw::publicRain({2026, 5, 18}), today),
              " \u2014 the rain of 2026-05-18, a day to come");
}

TEST(DailyClock, ReadsFollowFromTheRainAndThePassesSincePlayBegan) {
    dwtest::FakeClock pace;
    const DailyRain rain{20000, 1234};
    dw::DailyClock clock(rain, pace);
    const double base = (20000.0 * 86'400'000 + 1234) / 1000;
    clock.startFrameClock();
    // Before play, the passes count from the program's start.
    EXPECT_EQ(clock.ticks(), 59967U);
    EXPECT_EQ(clock.now(), base);
    for (int i = 0; i < 100; ++i) {
        clock.waitFrame();
    }
    EXPECT_EQ(pace.waits, 100) << "the waits are the pace clock's";
    EXPECT_EQ(clock.ticks(), 59967U + 3300U);
    EXPECT_EQ(clock.now(), (20000.0 * 86'400'000 + 1234 + 3300) / 1000);
    // Play begins: the count starts again, and `now` says how far it stepped.
    const auto step = clock.playBegins();
    ASSERT_TRUE(step.has_value());
    EXPECT_NEAR(*step, -3.3, 1e-6);
    EXPECT_EQ(clock.now(), base);
    EXPECT_EQ(clock.ticks(), 59967U);
    clock.waitFrame();
    // The first play frame is on a whole number of the spawner's first period.
    EXPECT_EQ(clock.ticks(), dw::kDailyFirstPlayTicks);
    EXPECT_EQ(clock.ticks() * dw::FPS / 1000 % 15, 0U);
    // The described game's clock runs on.
    EXPECT_FALSE(pace.playBegins().has_value());
}

// One step of a script: keys pressed at its first pass, keys held, passes;
// standing in the rain ends early when the game is over, or the pass
// before, when health has run out.
struct Step {
    std::vector<Key> press;
    std::vector<Key> hold;
    int passes;
    enum class Until { all, gameOver, healthGone } until = Until::all;
};
constexpr Step::Until kUntilOver = Step::Until::gameOver;
constexpr Step::Until kUntilHealthGone = Step::Until::healthGone;

// Tells the rig when play begins.
class BeginWatch : public dw::Clock {
public:
    explicit BeginWatch(dw::Clock& inner) : inner_(inner) {}
    double now() override { return inner_.now(); }
    std::uint64_t ticks() override { return inner_.ticks(); }
    void startFrameClock() override { inner_.startFrameClock(); }
    void waitFrame() override { inner_.waitFrame(); }
    std::optional<double> playBegins() override {
        begun = true;
        return inner_.playBegins();
    }
    bool begun = false;

private:
    dw::Clock& inner_;
};
using Script = std::vector<Step>;

// A game whose rules read a DailyClock over `pace`, with everything a pass
// did written down from the moment play last began.
struct DailyRig {
    DailyRig(const DailyRain& rain, dw::Clock& pace, dw::Input& in)
        : daily(rain, pace), watch(daily), mixer(cueClock), platform{watch, in, mixer, window}, g(platform) {
        g.screen->drawLog = &draws;
        g.rng.trace = &trace;
        mixer.game = &g;
        dw::startup(g);
    }

    // Plays the script on `fake`, the input the game reads.
    void play(dwtest::FakeInput& fake, const Script& script) {
        for (const Step& s : script) {
            fake.held = {};
            for (const Key k : s.hold) {
                fake.held.set(k, true);
            }
            for (const Key k : s.press) {
                fake.queue.push_back(dw::Event::keyDown(k));
            }
            for (int i = 0; i < s.passes && g.gameOn; ++i) {
                pass();
                if ((s.until == kUntilOver && g.gameState == dw::Scene::gameOver) ||
                    (s.until == kUntilHealthGone && g.player1.health <= 0)) {
                    break;
                }
            }
        }
    }

    void pass() {
        draws.clear();
        trace.clear();
        const std::size_t cues = mixer.cues.size();
        watch.begun = false;
        dw::pass(g);
        if (watch.begun) {
            // The run's log starts again.
            log.clear();
            inPlay = true;
        }
        if (inPlay) {
            log.push_back(snapshot(cues, watch.begun));
        }
    }

    // Everything play keeps, what the generator did and what was drawn and
    // played; in the pass play began, only what play kept at its end.
    std::string snapshot(std::size_t cuesFrom, bool beginPass) {
        std::ostringstream o;
        o.precision(17);
        const dw::Player& p = g.player1;
        o << dw::sceneName(g.gameState) << " h" << p.health << " x" << p.xpos << " y" << p.ypos << " hit"
          << p.isHit << " pts" << p.points << " u" << p.umbrellas << " arm" << p.isArmed << " spr"
          << g.playerspriteno << " stand" << g.pfbsno << " j" << g.j << " fps" << g.dropFPS << " t"
          << g.init_time << " armed" << (daily.now() - g.timeWhenArmed) << "\n";
        for (const dw::RainEntity& e : g.drops) {
            if (const auto* d = std::get_if<dw::Drop>(&e)) {
                o << "d" << d->type << " " << d->xpos << " " << d->ypos << " " << d->g << "\n";
            } else {
                o << "s " << dw::entityY(e) << "\n";
            }
        }
        for (const dw::extraUmbrella& u : g.extraUmbrellas) {
            o << "u" << u.type << " " << u.xpos << " " << u.ypos << "\n";
        }
        if (beginPass) {
            return o.str();
        }
        for (const dw::RngUse& r : trace) {
            o << (r.kind == dw::RngUse::Kind::seed ? "seed " : "draw ") << r.seed << " " << r.value << "\n";
        }
        // The picture left behind fades out over the first frames of play,
        // from wherever the screen before left it: that is no part of play.
        for (const dw::DrawRecord& d : draws) {
            const bool leftBehind = d.name == g.splash.name() || d.name == g.helpbg.name() ||
                                    d.name == g.pausebg.name() || d.name == g.dedsplash.name();
            if (!leftBehind) {
                o << d.name << "@" << d.x << "," << d.y << "," << d.opacity << " ";
            }
        }
        // The music is no part of play: a Retry leaves it as the described
        // game does, which is not as a Start leaves it.
        for (const dwtest::Cue& c : mixer.since(cuesFrom)) {
            if (c.what == "effect") {
                o << c.name << " ";
            }
        }
        return o.str();
    }

    dwtest::FakeClock cueClock;
    dw::DailyClock daily;
    BeginWatch watch;
    dwtest::FakeMixer mixer;
    dw::SdlWindow window;
    dw::Platform platform;
    dw::Game g;
    std::vector<dw::DrawRecord> draws;
    std::vector<dw::RngUse> trace;
    std::vector<std::string> log;
    bool inPlay = false;
};

// What the player does once play has begun: walks, opens umbrellas, pauses,
// then stands in the rain until the game is over.
const Script& runKeys() {
    static const Script keys{
        {{}, {Key::Right}, 40}, {{Key::Z}, {Key::Left, Key::Up}, 30},
        {{}, {Key::Down}, 50},  {{}, {Key::X}, 1},
        {{}, {}, 20},           {{Key::C}, {}, 1},
        {{}, {Key::Left}, 25},  {{}, {}, 4000, kUntilOver},
    };
    return keys;
}

Script then(Script before, const Script& after) {
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

struct Played {
    std::vector<std::string> log;
    int points = 0;
    bool over = false;
};

Played playDaily(const DailyRain& rain, const Script& script, bool unevenPace = false) {
    const dw::SdlLibrary library;
    dwtest::FakeClock pace;
    if (unevenPace) {
        pace.frameMs = 47;
    }
    dwtest::FakeInput input;
    DailyRig rig(rain, pace, input);
    rig.play(input, script);
    return {rig.log, rig.g.player1.points, rig.g.gameState == dw::Scene::gameOver};
}

// Where two runs first part, for the message.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            std::size_t at = 0;
            while (at < a[i].size() && at < b[i].size() && a[i][at] == b[i][at]) {
                ++at;
            }
            const std::size_t from = at > 200 ? at - 200 : 0;
            return "pass " + std::to_string(i) + " of the run, from character " + std::to_string(from) +
                   ":\n" + a[i].substr(from, 400) + "\n---\n" + b[i].substr(from, 400);
        }
    }
    return a.size() == b.size() ? ""
                                : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

TEST(DailyRun, IsTheSameGameForTheSameKeysWhateverCameBefore) {
    const DailyRain rain = dw::publicRain({2026, 1, 1});
    // Start's Z also opens an umbrella; Retry's does not, so a retried run
    // opens one with a second Z in the same pass to press the same keys.
    const Script firstRun = then({{{}, {}, 1}, {{Key::Z}, {}, 1}}, runKeys());
    const Played reference = playDaily(rain, firstRun);
    ASSERT_TRUE(reference.over) << "the run reaches the game-over screen";
    ASSERT_GT(reference.log.size(), 300U);
    ASSERT_GT(reference.points, 20);

    // Play the described game's way first, then walk off to the left, catch
    // what falls and die facing left, so that whatever an earlier run leaves
    // behind is there to leak.
    const Script earlierRun = {{{}, {}, 3},
                               {{Key::Z}, {}, 1},
                               {{}, {Key::Left}, 200},
                               {{Key::Z}, {Key::Up}, 400},
                               {{}, {Key::Left}, 4000, kUntilOver}};
    Script diesNext = earlierRun;
    diesNext.back().until = kUntilHealthGone;
    const struct {
        const char* what;
        Script script;
    } rows[] = {
        {"a title shown ten seconds, with a visit to help", then({{{}, {}, 200},
                                                                  {{Key::Down}, {}, 1},
                                                                  {{Key::Z}, {}, 90},
                                                                  {{Key::X}, {}, 10},
                                                                  {{Key::Up}, {}, 100},
                                                                  {{Key::Z}, {}, 1}},
                                                                 runKeys())},
        {"menu moves in the pass of the Start",
         then({{{}, {}, 37}, {{Key::Down, Key::Up, Key::Z}, {}, 1}}, runKeys())},
        {"Start after quitting an earlier run to the title", then(then({{{}, {}, 5},
                                                                        {{Key::Z}, {}, 1},
                                                                        {{}, {Key::Left}, 300},
                                                                        {{}, {Key::X}, 1},
                                                                        {{}, {}, 10},
                                                                        {{Key::R}, {}, 77}},
                                                                       {{{Key::Z}, {}, 1}}),
                                                                  runKeys())},
        {"a Retry after a game over",
         then(then(earlierRun, {{{}, {}, 45}, {{Key::Z, Key::Z}, {}, 1}}), runKeys())},
        {"a Retry in the pass of the death", then(then(diesNext, {{{Key::Z, Key::Z}, {}, 1}}), runKeys())},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const Played run = playDaily(rain, r.script, true);
        EXPECT_TRUE(run.over);
        EXPECT_EQ(run.points, reference.points);
        EXPECT_TRUE(run.log == reference.log) << firstDifference(reference.log, run.log);
    }
}

TEST(DailyRun, AnotherDayBringsOtherRain) {
    const Script keys = then({{{Key::Z}, {}, 1}}, runKeys());
    const Played a = playDaily(dw::publicRain({2026, 1, 1}), keys);
    const Played b = playDaily(dw::publicRain({2026, 1, 2}), keys);
    ASSERT_FALSE(a.log.empty());
    EXPECT_FALSE(a.log == b.log);
}

TEST(DailyRun, TheFirstPlayFrameSeedsBeforeAnythingInPlayDraws) {
    const dw::SdlLibrary library;
    dwtest::FakeClock pace;
    dwtest::FakeInput input;
    DailyRig rig(dw::publicRain({2026, 1, 1}), pace, input);
    rig.play(input, {{{}, {}, 13}, {{Key::Z}, {}, 1}});
    rig.pass();
    ASSERT_EQ(rig.g.gameState, dw::Scene::game);
    ASSERT_FALSE(rig.trace.empty());
    EXPECT_EQ(rig.trace.front().kind, dw::RngUse::Kind::seed);
    EXPECT_EQ(rig.g.drops.size(), 2U);
}

}  // namespace

namespace {

TEST(DailyOptions, TheDateIsOptionalAndABadOneIsRefusedByName) {
    const struct {
        std::vector<std::string> args;
        std::string error;
        std::string date;  // the date taken, or empty for today's
    } rows[] = {
        {{"--daily"}, "", ""},
        {{"--daily", "2026-12-01"}, "", "2026-12-01"},
        {{"--daily", "--record", "a.dwr"}, "", ""},
        {{"--record", "a.dwr", "--daily", "2024-02-29"}, "", "2024-02-29"},
        {{"--daily", "2026-02-30"},
         "--daily needs a date as YYYY-MM-DD, from 1970-01-01 to 9999-12-31, not 2026-02-30",
         ""},
        {{"--daily", "tomorrow"},
         "--daily needs a date as YYYY-MM-DD, from 1970-01-01 to 9999-12-31, not tomorrow",
         ""},
        {{"--daily", "2026-01-01", "--daily"}, "--daily is given twice", ""},
        {{"--daily", "--replay", "a.dwr"},
         "--daily and --replay cannot be used together (a recording says which rain it is)",
         ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + (r.args.size() > 1 ? r.args[1] : ""));
        const dw::ParsedOptions p = dw::parseOptions(r.args);
        EXPECT_EQ(p.error, r.error);
        if (r.error.empty()) {
            EXPECT_TRUE(p.options.daily);
            EXPECT_EQ(p.options.dailyDate ? dw::formatDate(*p.options.dailyDate) : "", r.date);
        }
    }
    EXPECT_FALSE(dw::parseOptions({}).options.daily);
    EXPECT_NE(dw::usage().find("--daily [DATE]"), std::string::npos);
}

}  // namespace
