// The best-runs screen: its list and keys, when B may open it, and the screen
// itself over a started game on the fake seam: going back, starting today's
// rain, watching a kept run from its recording and stopping it.
#include "dwgame/game.h"
#include "fakes/fake_platform.h"
#include "fakes/short_game.h"
#include "helpers.h"
#include "platform/daily.h"
#include "platform/runs.h"
#include "shell/runs_board.h"
#include "shell/runs_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using dw::Event;
using dw::Key;
using dw::RunsAction;
using dw::Scene;
using dwtest::ScratchDir;
using dwtest::spill;

// Drives the best-runs list and the screen around it with scripted keys and time that passes at
// once. The board tests hand keys straight to the board; most screen tests go through a rig that
// holds a started game, a runs folder and the fakes the screen is given. Such a test fills the
// folder, sets the script and calls show(), which takes one batch of events a call until something
// ends it. The outcome, the warnings, the count of watched passes and the state of the game
// underneath are then compared. The last test pushes key events through SDL's own queue.
dw::Run run(const std::string& mode, int points, const std::string& when, const std::string& file = "") {
    return {mode, points, 125, 40, 2, when, "1.0", file};
}

Event down(Key k) {
    return Event::keyDown(k);
}

const std::string kToday = "2026-12-16";

TEST(RunsBoard, ListsFreePlayAndTodayMarksTheSessionsRunsAndStepsThroughTheEntries) {
    const std::vector<dw::Run> listed = {
        run("free", 90, "2026-12-01T10:00:00Z"), run("free", 70, "2026-12-16T07:00:00Z"),
        run(kToday, 50, "2026-12-16T08:00:00Z"), run("2026-12-15", 99, "2026-12-15T08:00:00Z")};
    // The session made the free 70 and today's 50; the 50 came later.
    dw::RunsBoard board(listed, {listed[1], listed[2]}, kToday);
    ASSERT_EQ(board.freeRows().size(), 2U);
    ASSERT_EQ(board.dailyRows().size(), 1U) << "another day's rain is not listed";
    EXPECT_FALSE(board.freeRows()[0].fresh);
    EXPECT_TRUE(board.freeRows()[1].fresh);
    EXPECT_EQ(board.freeRows()[1].rank, 2);
    EXPECT_TRUE(board.dailyRows()[0].fresh);
    EXPECT_EQ(board.choice(), 2U) << "the newest new run is chosen first";

    // The choice runs through one sequence: 0 and 1 are the free runs, 2 is today's run and 3 the
    // line that starts today's rain. Down from 3 wraps to 0, and Up from 0 to 3. All steps act on
    // one board, so each expected choice builds on the step before it.
    struct Step {
        Event event;
        RunsAction action;
        std::size_t choice;
    };
    const Step steps[] = {
        {down(Key::Down), RunsAction::none, 3},   {down(Key::Z), RunsAction::daily, 3},
        {down(Key::Down), RunsAction::none, 0},   {down(Key::Z), RunsAction::watch, 0},
        {down(Key::Up), RunsAction::none, 3},     {down(Key::Up), RunsAction::none, 2},
        {down(Key::Left), RunsAction::none, 2},   {down(Key::C), RunsAction::none, 2},
        {Event{}, RunsAction::none, 2},           {down(Key::X), RunsAction::back, 2},
        {down(Key::Escape), RunsAction::back, 2}, {Event::quit(), RunsAction::quit, 2},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(board.key(s.event), s.action) << "key " << static_cast<int>(s.event.key);
        EXPECT_EQ(board.choice(), s.choice) << "key " << static_cast<int>(s.event.key);
    }
    // Going back and quitting left the choice where it was, on today's run.
    EXPECT_EQ(board.chosen()->run.points, 50);
}

TEST(RunsBoard, AnEmptyListHasOnlyTheLineThatStartsTodaysRain) {
    dw::RunsBoard board({}, {}, kToday);
    EXPECT_TRUE(board.startChosen());
    // With no runs the start line is the one entry, so there is no run to point to and chosen()
    // gives null. Down then wraps from that line onto itself.
    EXPECT_EQ(board.chosen(), nullptr);
    EXPECT_EQ(board.key(down(Key::Down)), RunsAction::none);
    EXPECT_TRUE(board.startChosen());
    EXPECT_EQ(board.key(down(Key::Z)), RunsAction::daily);
}

TEST(RunsBoard, ARowGivesRankPointsTimeAndDate) {
    struct Case {
        int seconds;
        const char* time;
    };
    // 125 seconds is 2 minutes and 5, and the seconds keep two digits. 6000 seconds is 100
    // minutes, which stay minutes and are not turned into hours.
    for (const Case c : {Case{0, "0:00"}, Case{59, "0:59"}, Case{125, "2:05"}, Case{6000, "100:00"}}) {
        dw::RunsRow row{run("free", 1234, "2026-12-16T08:09:10Z"), 7, false};
        row.run.seconds = c.seconds;
        const dw::RowText t = dw::rowText(row);
        EXPECT_EQ(t.rank, "7");
        EXPECT_EQ(t.points, "1234");
        EXPECT_EQ(t.time, c.time);
        // Only the day is shown of the full time the run carries.
        EXPECT_EQ(t.date, "2026-12-16");
    }
}

// Batches of live events, one a call, from a script that can look at the screen.
class ScriptedKeys : public dw::Input {
public:
    // Called with the number of the call, from 0. It runs at the moment the events are asked for,
    // so it can answer by how far the screen has got.
    std::function<std::vector<Event>(int call)> script;
    int calls = 0;
    std::vector<Event> events() override { return script(calls++); }
    dw::KeyState keyboard() override { return {}; }
};

// Time that passes as soon as it is slept.
class InstantTicks : public dw::TickSource {
public:
    std::uint64_t t = 5000;
    std::uint64_t ticks() override { return t; }
    // The time slept is added in full, so a wait ends without real time going by.
    void sleepMs(std::uint32_t ms) override { t += ms; }
    // A nap moves time on as well, so a loop that naps until some tick comes to its end.
    void nap() override { ++t; }
};

// A watched run's mixer, which tells what it loaded as it goes.
class WatchMixer : public dwtest::FakeMixer {
public:
    WatchMixer(dwtest::FakeClock& clock, std::vector<std::string>& out) : FakeMixer(clock), out_(out) {}
    // Handing the list over at the end lets a test read it once the screen has dropped this mixer.
    // It replaces the list of a run watched before.
    ~WatchMixer() override { out_ = loaded; }
    WatchMixer(const WatchMixer&) = delete;
    WatchMixer& operator=(const WatchMixer&) = delete;

private:
    // Held by reference, so the list must outlive the mixer.
    std::vector<std::string>& out_;
};

// A started game on its title, and the screen over it with a runs folder of its own.
struct Rig {
    // The folder of game files has to be set before startup, so a test can start the game on a
    // pack that lacks a file.
    explicit Rig(const std::string& resDir = "res") {
        s.g.resDir = resDir;
        dw::startup(s.g);
        fs::create_directories(runsDir);
    }
    // Made on first use and then kept, so what the screen remembers, such as a warning already
    // given, carries over from one show() to the next.
    dw::RunsScreen& screen() {
        if (!screen_) {
            // The lambdas hold `this`, so the rig must stay in place once the screen exists.
            screen_ = std::make_unique<dw::RunsScreen>(
                s.g, dw::RunsStore(runsDir.string() + "/"),
                dw::RunsScreenSeam{
                    keys, ticks, [this] { return std::make_unique<WatchMixer>(watchClock, watchLoaded); },
                    [this](const std::string& line) { warnings.push_back(line); }, [this] { ++ended; }});
        }
        return *screen_;
    }
    // Written in the store's own format, so the screen loads it as it would a list the game kept.
    void list(const std::vector<dw::Run>& runs) { spill(runsDir / "runs.tsv", dw::formatRuns(runs)); }
    // Keys for the screen's frames: one batch a frame; past them, a closed
    // window, so a screen that missed its key ends rather than waits.
    void frames(std::vector<std::vector<Event>> batches) {
        // Counting starts again for each opening. Without this a second show() would begin past
        // its batches and get the closed window at once.
        keys.calls = 0;
        // The batches are copied into the lambda, which is still called after this method has
        // returned. With two batches, calls 0 and 1 get them and call 2 gets the quit.
        keys.script = [batches](int call) {
            return call < static_cast<int>(batches.size()) ? batches[static_cast<std::size_t>(call)]
                                                           : std::vector<Event>{Event::quit()};
        };
    }

    // The order of the members matters. `runsDir` is built from `scratch`, and the screen,
    // declared last, is destroyed first, while the keys, the ticks and the lists its lambdas use
    // are still there.
    ScratchDir scratch{"runs-screen"};
    fs::path runsDir = scratch / "runs";
    dwtest::Session s{false};
    ScriptedKeys keys;
    InstantTicks ticks;
    dwtest::FakeClock watchClock;
    // The effects the last watched run loaded.
    std::vector<std::string> watchLoaded;
    std::vector<std::string> warnings;
    // How often the screen said that the game is to end: once when it starts today's rain or the
    // window is closed, and not at all when it goes back.
    int ended = 0;

private:
    std::unique_ptr<dw::RunsScreen> screen_;
};

TEST(RunsScreen, OpensOnlyOnTheTitleOnceNoFadeRuns) {
    struct Case {
        const char* what;
        // The counts of passes place the game in a fade or beyond it: 20 after a key let the fade
        // finish, while 5 or 3 stop with the title still fading in.
        std::function<void(dwtest::Session&)> steps;
        bool opens;
    };
    const Case cases[] = {
        {"the title at start", [](dwtest::Session& s) { s.pass(); }, true},
        {"help", [](dwtest::Session& s) { s.press(Key::Down), s.pass(), s.press(Key::Z), s.passes(20); },
         false},
        {"the title fading in from help",
         [](dwtest::Session& s) {
             s.press(Key::Down), s.pass(), s.press(Key::Z), s.passes(20), s.press(Key::X), s.passes(5);
         },
         false},
        {"the title after help's fade",
         [](dwtest::Session& s) {
             // The same keys as in the case before, with 20 passes at the end in place of 5, so
             // the fade alone makes the difference.
             s.press(Key::Down), s.pass(), s.press(Key::Z), s.passes(20), s.press(Key::X), s.passes(20);
         },
         true},
        {"play", [](dwtest::Session& s) { s.press(Key::Z), s.passes(20); }, false},
        {"pause", [](dwtest::Session& s) { s.press(Key::Z), s.passes(20), s.press(Key::X), s.passes(20); },
         false},
        {"the title fading in from pause",
         [](dwtest::Session& s) {
             s.press(Key::Z), s.passes(20), s.press(Key::X), s.passes(20), s.press(Key::R), s.passes(3);
         },
         false},
    };
    for (const Case& c : cases) {
        // A new game for each case, so no scene or fade carries over.
        dwtest::Session s;
        c.steps(s);
        EXPECT_EQ(dw::RunsScreen::mayOpen(s.g), c.opens) << c.what;
    }
}

TEST(RunsScreen, ShowsOverTheTitleAndLeavesTheGameAsItWas) {
    struct Case {
        const char* what;
        // One inner list for each frame; an empty one is a frame without a key. With one run
        // listed the choice begins on it, so a single Up wraps to the last line.
        std::vector<std::vector<Event>> frames;
        dw::RunsOutcome outcome;
        int ended;
        // When false, no list file is written. The start line is then chosen from the beginning
        // and Z needs no Up before it.
        bool listed = true;
    };
    const Case cases[] = {
        {"X goes back", {{}, {down(Key::Down)}, {down(Key::X)}}, dw::RunsOutcome::back, 0},
        {"Escape goes back", {{down(Key::Escape)}}, dw::RunsOutcome::back, 0},
        {"Z on the last line starts today's rain",
         {{down(Key::Up)}, {down(Key::Z)}},
         dw::RunsOutcome::daily,
         1},
        {"a closed window ends the game", {{}, {Event::quit()}}, dw::RunsOutcome::quit, 1},
        {"with no runs kept, Z starts today's rain", {{down(Key::Z)}}, dw::RunsOutcome::daily, 1, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.listed) {
            rig.list({run("free", 30, "2026-12-01T10:00:00Z", "run-20261201T100000Z-1.dwr")});
        }
        rig.s.passes(3);
        // The counts and the title's choice are taken before the screen opens and compared after
        // it. The scripted Up and Down would move the title's choice too if they reached the game.
        const std::size_t cues = rig.s.mixer.cues.size();
        const int waits = rig.s.clock.waits;
        const int choice = rig.s.g.titlechoice;
        rig.frames(c.frames);
        EXPECT_EQ(rig.screen().show({}, {}), c.outcome) << c.what;
        EXPECT_EQ(rig.ended, c.ended) << c.what;
        // One frame for each batch: a screen that missed its ending key would go on to the closed
        // window and show one more.
        EXPECT_EQ(rig.screen().framesShown(), static_cast<int>(c.frames.size())) << c.what;
        EXPECT_EQ(rig.s.g.gameState, Scene::splash) << c.what;
        EXPECT_EQ(rig.s.g.titlechoice, choice) << c.what;
        EXPECT_EQ(rig.s.mixer.cues.size(), cues) << c.what << ": the game heard nothing";
        EXPECT_EQ(rig.s.clock.waits, waits) << c.what << ": the game's clock was not asked";
        // front() is evaluated only when the check fails, which is when there is a warning to
        // show.
        EXPECT_TRUE(rig.warnings.empty()) << c.what << ": " << rig.warnings.front();
    }
}

TEST(RunsScreen, WatchesAKeptRunToItsEndAndComesBack) {
    Rig rig;
    // The file name must be the one in the list below, as that is how the screen finds the
    // recording.
    dwtest::writeShortGame((rig.runsDir / "run-20261201T100000Z-1.dwr").string(), "res", 40);
    rig.list({run("free", 30, "2026-12-01T10:00:00Z", "run-20261201T100000Z-1.dwr")});
    dw::RunsScreen& screen = rig.screen();
    // Z, then nothing until the run has ended by itself, then X.
    rig.keys.script = [&screen](int call) -> std::vector<Event> {
        if (call == 0) {
            return {down(Key::Z)};
        }
        // X sent any sooner would stop the watching, so it waits for the count of a run played to
        // its end and does not guess a number of frames.
        return screen.watchedPasses() >= 41 ? std::vector<Event>{down(Key::X)} : std::vector<Event>{};
    };
    EXPECT_EQ(screen.show({}, {}), dw::RunsOutcome::back);
    // The recording's 40 passes of the title and the one of its Escape.
    EXPECT_EQ(rig.screen().watchedPasses(), 41);
    // The list is filled when the watched run's mixer is destroyed, so this also shows that the
    // run has been let go by now.
    EXPECT_EQ(rig.watchLoaded.size(), 10U) << "the watched run has its own effects";
    EXPECT_EQ(rig.screen().message(), "");
    EXPECT_TRUE(rig.warnings.empty());
    EXPECT_EQ(rig.ended, 0);
}

TEST(RunsScreen, XOrAClosedWindowStopsTheWatching) {
    struct Case {
        const char* what;
        Event stop;
        dw::RunsOutcome outcome;
    };
    for (const Case& c : {Case{"X", down(Key::X), dw::RunsOutcome::back},
                          Case{"Escape", down(Key::Escape), dw::RunsOutcome::back},
                          Case{"a closed window", Event::quit(), dw::RunsOutcome::quit}}) {
        Rig rig;
        // 300 passes are well above the 100 checked below, so a lower count means that the run was
        // stopped and did not end by itself.
        dwtest::writeShortGame((rig.runsDir / "run-20261201T100000Z-1.dwr").string(), "res", 300);
        rig.list({run("free", 30, "2026-12-01T10:00:00Z", "run-20261201T100000Z-1.dwr")});
        dw::RunsScreen& screen = rig.screen();
        // The call that sent the stop, or -1 before that. It keeps the stop from being sent twice
        // and marks when the closing X may follow.
        int after = -1;
        // The screen's first frame chooses to watch; ten passes in, the stop;
        // then the screen goes back.
        rig.keys.script = [&](int call) -> std::vector<Event> {
            if (call == 0) {
                return {down(Key::Z)};
            }
            if (screen.watchedPasses() >= 10 && after < 0) {
                after = call;
                return {c.stop};
            }
            // The first X ends only the watching, so another has to close the screen. After a
            // closed window show() returns by itself and does not need this one.
            return after >= 0 && call > after ? std::vector<Event>{down(Key::X)} : std::vector<Event>{};
        };
        EXPECT_EQ(screen.show({}, {}), c.outcome) << c.what;
        EXPECT_GE(screen.watchedPasses(), 10) << c.what;
        EXPECT_LT(screen.watchedPasses(), 100) << c.what;
        EXPECT_EQ(rig.ended, c.outcome == dw::RunsOutcome::quit ? 1 : 0) << c.what;
    }
}

TEST(RunsScreen, ARunThatCannotBeWatchedIsSaidAndTheScreenStays) {
    struct Case {
        const char* what;
        std::string bytes;  // of the run's file; none when empty
        std::string file;
        const char* message;
        // Whether a line also goes to the warnings. The message that points to the terminal needs
        // one there; the other two say all there is to say on the screen.
        bool warned;
        // A good recording, made with a pack that lacks one picture.
        bool otherPack = false;
    };
    const Case cases[] = {
        {"a missing recording", "", "run-20261201T100000Z-1.dwr", "It cannot be watched: see the terminal.",
         true},
        {"a damaged recording", "not a recording", "run-20261201T100000Z-1.dwr",
         "It cannot be watched: see the terminal.", true},
        {"a run of this session", "", "", "Kept when this game ends: watch it then.", false},
        {"a run of other game files", "", "run-20261201T100000Z-1.dwr",
         "Played with other game files: it cannot be watched.", false, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        const dw::Run r = run("free", 30, "2026-12-01T10:00:00Z", c.file);
        if (!c.bytes.empty()) {
            spill(rig.runsDir / c.file, c.bytes);
        }
        if (c.otherPack) {
            // This folder is gone when the block ends, so the recording alone has to tell that it
            // was made with other files.
            ScratchDir other("runs-other-pack");
            dwtest::writeShortGame((rig.runsDir / c.file).string(), other.linkRes({"runsbg.png"}).string(),
                                   5);
        }
        // A run of the session going on has no recording and is not in the list file, so it is
        // handed to show() as pending. The others come from the file.
        std::vector<dw::Run> pending;
        if (c.file.empty()) {
            pending.push_back(r);
        } else {
            rig.list({r});
        }
        std::string said;
        rig.keys.script = [&](int call) -> std::vector<Event> {
            // Call 0 chose the run. The message is read on the next call, before the X of that
            // same call closes the screen.
            if (call == 1) {
                said = rig.screen().message();
            }
            return {call == 0 ? down(Key::Z) : down(Key::X)};
        };
        EXPECT_EQ(rig.screen().show(pending, {}), dw::RunsOutcome::back) << c.what;
        EXPECT_EQ(said, c.message) << c.what;
        EXPECT_EQ(rig.warnings.size(), c.warned ? 1U : 0U) << c.what;
        // Nothing was played, not even the start of the damaged recording or of the one made with
        // other files.
        EXPECT_EQ(rig.screen().watchedPasses(), 0) << c.what;
    }
}

TEST(RunsScreen, WithoutItsPictureThePackStartsAndTheScreenSaysSoOnce) {
    ScratchDir scratch("runs-no-picture");
    Rig rig(scratch.linkRes({"runsbg.png"}).string());
    rig.s.passes(2);
    EXPECT_EQ(rig.s.g.gameState, Scene::splash);
    // Both openings use one screen, and the warnings are counted after the second, so a warning
    // for each opening would give 2.
    for (int open = 0; open < 2; ++open) {
        rig.frames({{}, {down(Key::X)}});
        EXPECT_EQ(rig.screen().show({}, {}), dw::RunsOutcome::back);
    }
    ASSERT_EQ(rig.warnings.size(), 1U);
    EXPECT_NE(rig.warnings[0].find("runsbg.png"), std::string::npos) << rig.warnings[0];
}

// B is the screen's key on the keyboard: the game's own keys are untouched
// by it, and a B is taken once.
TEST(RunsScreen, TheKeyboardsBIsTakenOnceAndOtherKeysAreNot) {
    dw::SdlInput input;
    // Empties the queue of what SDL posted earlier, so each push below gives exactly one event.
    input.events();
    struct Case {
        SDL_Keycode key;
        bool runs;
        Key game;
    };
    for (const Case c :
         {Case{SDLK_b, true, Key::Other}, Case{SDLK_z, false, Key::Z}, Case{SDLK_r, false, Key::R}}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.key;
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on an error.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        const std::vector<Event> got = input.events();
        ASSERT_EQ(got.size(), 1U);
        // B still arrives as an event, but as Key::Other, so the game does not take it for one of
        // its own keys.
        EXPECT_EQ(got[0].key, c.game);
        EXPECT_EQ(input.takeRunsKey(), c.runs) << SDL_GetKeyName(c.key);
        // Asking clears the mark, so one press cannot open the screen twice. For Z and R there was
        // none to clear.
        EXPECT_FALSE(input.takeRunsKey()) << SDL_GetKeyName(c.key);
    }
}

}  // namespace
