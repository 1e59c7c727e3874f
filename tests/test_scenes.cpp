/*
 * Plays scripted key presses through whole passes of the game loop and checks the scenes, fades,
 * music and effects that result. A session joins the game state to a fake clock, a mixer that logs
 * its cues and a record of the latest pass's draws. Pressed keys wait for the next pass, so the
 * order is to set state or time, press, pass, then look. Every session takes one plain pass before
 * its first key. Time moves by the wait that ends a pass and by what a test adds, and the music
 * rules measure it from the last fade.
 */
#include "dwgame/scenes.h"
#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dw::Key;
using dw::Scene;
using Effects = std::vector<std::string>;

// Keys queued together are handled one after another within one pass, each by the scene the
// previous one left. Down then Z ends in help because Down moves the choice from 0 to 1 before Z
// acts on it. Umbrellas start at 6 and each weapon.wav goes with one fewer, so Z then Z leaves 4.
TEST(KeyChain, SeveralKeyDownsInOnePassActOnTheSceneLeftByTheOneBefore) {
    struct Case {
        const char* what;
        int titlechoice;
        std::vector<Key> keys;
        Scene scene;
        int choice;
        int umbrellas;
        Effects effects;
    };
    const Case cases[] = {
        {"Down then Z opens help", 0, {Key::Down, Key::Z}, Scene::help, 1, 6, {"back.wav", "help.wav"}},
        {"Z starts and arms", 0, {Key::Z}, Scene::game, 0, 5, {"gamestart2.wav", "weapon.wav"}},
        {"Z then Z arms twice",
         0,
         {Key::Z, Key::Z},
         Scene::game,
         0,
         4,
         {"gamestart2.wav", "weapon.wav", "weapon.wav"}},
        {"Up then Down", 0, {Key::Up, Key::Down}, Scene::splash, 0, 6, {"back.wav", "back.wav"}},
        {"Z on the help line opens help only", 1, {Key::Z}, Scene::help, 1, 6, {"help.wav"}},
        {"Z then X goes to help and back",
         1,
         {Key::Z, Key::X},
         Scene::splash,
         1,
         6,
         {"help.wav", "back.wav"}},
        {"keys after Escape still act",
         0,
         {Key::Escape, Key::Down, Key::Z},
         Scene::help,
         1,
         6,
         {"back.wav", "help.wav"}},
        {"keys without meaning on the title",
         0,
         {Key::X, Key::C, Key::R, Key::Left},
         Scene::splash,
         0,
         6,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dwtest::Session s;
        s.g.titlechoice = c.titlechoice;
        s.pass();
        // Drops whatever the opening pass played, so the comparison below holds just the effects
        // of the case's own keys.
        s.mixer.takeEffects();
        for (Key k : c.keys) {
            s.press(k);
        }
        s.clock.nowValue += 0.25;  // a Z press after the first pass
        s.pass();
        EXPECT_EQ(s.g.gameState, c.scene);
        EXPECT_EQ(s.g.titlechoice, c.choice);
        EXPECT_EQ(s.g.player1.umbrellas, c.umbrellas);
        EXPECT_EQ(s.mixer.takeEffects(), c.effects);
    }
}

// The Z that starts the game also arms, so a single pass stamps sil_time and timeWhenArmed with
// the same time. Another Z 1.5 s later takes a second umbrella, 6 down to 4 over both, and moves
// the arming stamp forward.
TEST(KeyChain, TheZOfStartArmsAndRestartsTheTimerAtTheSecondZ) {
    dwtest::Session s;
    s.pass();
    s.press(Key::Z);
    s.pass();
    EXPECT_EQ(s.g.player1.isArmed, 1);
    const double firstArm = s.g.timeWhenArmed;
    EXPECT_DOUBLE_EQ(firstArm, s.g.sil_time);
    s.clock.nowValue += 1.5;
    s.press(Key::Z);
    s.pass();
    EXPECT_GT(s.g.timeWhenArmed, firstArm);
    EXPECT_EQ(s.g.player1.umbrellas, 4);
}

TEST(KeyChain, EscapeAndCloseEndTheLoopAfterThePass) {
    dwtest::Session s;
    s.pass();
    s.press(Key::Escape);
    s.closeWindow();
    s.press(Key::Z);  // still handled: starts the game
    const int waitsBefore = s.clock.waits;
    // Loops on the game's own flag. Escape and the close request only clear it, so the pass that
    // handles them still handles the Z queued behind them and still waits, which is why the wait
    // count can stand for the number of passes.
    while (s.g.gameOn) {
        s.pass();
    }
    // One pass ran to its end, with its wait, and the loop stopped.
    EXPECT_EQ(s.clock.waits, waitsBefore + 1);
    EXPECT_FALSE(s.g.gameOn);
    EXPECT_EQ(s.g.gameState, Scene::game);
}

// Walks a session into a scene through the keys and the play frame.
void toGame(dwtest::Session& s) {
    s.pass();
    // One Z both starts the game and arms, so a session arrives here with 5 umbrellas, bg1 still
    // at opacity 0 and the silence before the game track just begun.
    s.press(Key::Z);
    s.pass();
}

// Arrives with the game-over picture at opacity 0 and the music fading out; the first fade step
// comes in the pass after this.
void toGameOver(dwtest::Session& s) {
    toGame(s);
    s.g.player1.health = 0;
    s.pass();  // the death test fires in this play frame
}

TEST(Transitions, EachRowDoesItsEffectsAndLeavesTheRestAlone) {
    dwtest::Session s;
    s.pass();
    // Values a reset would not produce, so the checks after the quit can tell fields left alone
    // from fields set back.
    s.g.j = 7;
    s.g.pfbsno = 3;
    // Start.
    const std::size_t c0 = s.mixer.cues.size();
    s.clock.ticksValue = 5000;
    s.press(Key::Z);
    s.pass();
    EXPECT_EQ(s.g.init_time, 5000U + 0);
    EXPECT_TRUE(s.g.titlechooser.empty());
    EXPECT_EQ(s.g.isFadingOut, Scene::splash);
    EXPECT_EQ(s.g.isFadingIn, Scene::game);
    EXPECT_EQ(s.g.bg1.opacity(), 0);
    // The transition stamps sil_time during the pass, and the wait at its end then moves the clock
    // on by 0.033 s, which is taken off again here.
    EXPECT_DOUBLE_EQ(s.g.sil_time, s.clock.nowValue - 0.033);
    const auto startCues = s.mixer.since(c0);
    ASSERT_EQ(startCues.size(), 3U);
    // Cue equality leaves out the scene, so the scene a cue was played in needs its own check.
    EXPECT_EQ(startCues[0], (dwtest::Cue{"effect", "gamestart2.wav", 0, ""}));
    EXPECT_EQ(startCues[0].scene, "splash");  // before the scene changes
    EXPECT_EQ(startCues[1], (dwtest::Cue{"fadeout", "500", 0, ""}));
    EXPECT_EQ(startCues[2], (dwtest::Cue{"effect", "weapon.wav", 0, ""}));

    // Pause, from the held X in the play frame: the effect comes after the change.
    s.passes(2);
    s.hold(Key::X);
    const std::size_t c1 = s.mixer.cues.size();
    s.pass();
    s.release(Key::X);
    EXPECT_EQ(s.g.gameState, Scene::paused);
    EXPECT_EQ(s.g.pausebg.opacity(), 0);
    const auto pauseCues = s.mixer.since(c1);
    // Only the last cue is compared, so anything the play frame itself sounds in this pass does
    // not matter.
    ASSERT_FALSE(pauseCues.empty());
    EXPECT_EQ(pauseCues.back().name, "back.wav");
    EXPECT_EQ(pauseCues.back().scene, "paused");

    // Resume.
    s.pass();
    s.clock.ticksValue = 9000;
    const double silBefore = s.g.sil_time;
    const std::size_t c2 = s.mixer.cues.size();
    s.press(Key::C);
    s.pass();
    const auto resumeCues = s.mixer.since(c2);
    ASSERT_EQ(resumeCues.size(), 1U);
    EXPECT_EQ(resumeCues[0], (dwtest::Cue{"effect", "back.wav", 0, ""}));
    EXPECT_EQ(resumeCues[0].scene, "paused");
    EXPECT_EQ(s.g.gameState, Scene::game);
    EXPECT_EQ(s.g.init_time, 9000U);
    EXPECT_EQ(s.g.bg1.opacity(), 0);
    // Resuming restamps init_time but neither fades the music nor touches sil_time, so the silence
    // measured from the last fade is not started over.
    EXPECT_DOUBLE_EQ(s.g.sil_time, silBefore);

    // Quit to title resets play but not j, pfbsno or the music marker.
    s.g.player1.points = 40;
    s.g.player1.xpos = 10;
    s.g.playerspriteno = 4;
    s.g.dropFPS = 3.5;
    s.hold(Key::X);
    s.pass();
    s.release(Key::X);
    const dw::Track playing = s.g.isPlaying;
    const std::size_t c3 = s.mixer.cues.size();
    s.press(Key::R);
    s.pass();
    const auto quitCues = s.mixer.since(c3);
    ASSERT_EQ(quitCues.size(), 2U);
    EXPECT_EQ(quitCues[0], (dwtest::Cue{"effect", "back.wav", 0, ""}));
    EXPECT_EQ(quitCues[0].scene, "paused");
    EXPECT_EQ(quitCues[1], (dwtest::Cue{"fadeout", "500", 0, ""}));
    EXPECT_EQ(s.g.gameState, Scene::splash);
    EXPECT_EQ(s.g.player1.points, 0);
    EXPECT_EQ(s.g.player1.xpos, dw::STARTX);
    EXPECT_EQ(s.g.player1.umbrellas, 6);
    EXPECT_EQ(s.g.playerspriteno, 0);
    EXPECT_DOUBLE_EQ(s.g.dropFPS, dw::initdropFPS);
    EXPECT_TRUE(s.g.drops.empty());
    EXPECT_EQ(s.g.splash.opacity(), 0);
    EXPECT_EQ(s.g.j, 7);
    EXPECT_EQ(s.g.pfbsno, 3);
    // The quit fades the music out yet the marker keeps naming the old track; the title rule
    // changes it later, once its silence is over.
    EXPECT_EQ(s.g.isPlaying, playing);
    EXPECT_EQ(s.g.titlechoice, 0);
}

// Death leads to the game-over picture, and Z there starts a new game. Unlike Z on the title, the
// retry neither arms nor plays an effect, so all 6 umbrellas remain.
TEST(Transitions, DeathRetryAndTheGameOverKey) {
    dwtest::Session s;
    toGameOver(s);
    EXPECT_EQ(s.g.gameState, Scene::gameOver);
    EXPECT_EQ(s.g.dedsplash.opacity(), 0);
    EXPECT_EQ(s.mixer.cues.back(), (dwtest::Cue{"fadeout", "500", 0, ""}));
    s.passes(10);
    const int before = s.g.dedsplash.opacity();
    // Any key redraws the picture once more; Z then retries without arming.
    s.press(Key::Up);
    s.pass();
    EXPECT_EQ(s.g.gameState, Scene::gameOver);
    int dedDraws = 0;
    for (const auto& d : s.draws) {
        dedDraws += d.name == "dedsplash.png";
    }
    EXPECT_EQ(dedDraws, 2);
    // Two draws but a single step of 15: the extra redraw for the key does not advance the fade.
    EXPECT_EQ(s.g.dedsplash.opacity(), before + 15);
    s.mixer.takeEffects();
    s.clock.ticksValue = 77777;
    s.press(Key::Z);
    s.pass();
    EXPECT_EQ(s.g.gameState, Scene::game);
    EXPECT_EQ(s.g.player1.umbrellas, 6);
    EXPECT_EQ(s.g.player1.isArmed, 0);
    EXPECT_EQ(s.g.player1.health, 100);
    EXPECT_EQ(s.g.init_time, 77777U);
    EXPECT_EQ(s.g.isFadingOut, Scene::gameOver);
    EXPECT_TRUE(s.mixer.takeEffects().empty());
}

// The cursor's picture flips on animation ticks, while its position follows titlechoice. The clock
// is set so that the four passes fall on frames 30 to 33, with ticks at 30 and 33 only.
TEST(TitleCursor, BlinksOnTheAnimationTickAndFollowsTheChoice) {
    dwtest::Session s;
    s.clock.ticksValue = 1001;  // frame 30: an animation tick
    s.clock.frameMs = 34;       // 1035: frame 31, 1069: frame 32, 1103: frame 33
    s.pass();
    ASSERT_EQ(s.g.titlechooser.size(), 1U);
    // Made on this pass at frame 1, flipped by the tick to frame 0.
    EXPECT_TRUE(s.drawn("enem_ss[0]"));
    EXPECT_EQ(s.draws.back().x, 269);
    EXPECT_EQ(s.draws.back().y, 274);
    s.pass();
    EXPECT_TRUE(s.drawn("enem_ss[0]"));
    s.press(Key::Down);
    s.pass();
    EXPECT_EQ(s.draws.back().y, 274);  // the move shows from the next pass
    // The fourth pass is at frame 33, a tick, so the flipped picture and the new line, 37 lower,
    // appear together.
    s.pass();
    EXPECT_TRUE(s.drawn("enem_ss[1]"));
    EXPECT_EQ(s.draws.back().y, 311);
}

// The opacities the named picture was drawn at, pass by pass (-1: not drawn).
std::vector<int> opacities(dwtest::Session& s, const std::string& name, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        s.pass();
        out.push_back(s.drawnOpacity(name));
    }
    return out;
}

std::vector<int> ramp(int from, int step, int n) {
    // Gives n evenly spaced values with from included: ramp(240, -15, 17) runs from 240 down to 0.
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(from + step * i);
    }
    return v;
}

// At 15 a pass, 0 to 255 takes 255 / 15 = 17 steps. The pass that handles Z only sets the fade up,
// so the first recorded pass shows 15 for help and 240 for the title.
TEST(Fades, AFullCrossFadeTakes17Frames) {
    dwtest::Session s;
    s.g.titlechoice = 1;
    s.pass();
    EXPECT_EQ(s.drawnOpacity("splash.png"), 255);  // at once on the first pass
    s.press(Key::Z);
    s.pass();
    std::vector<int> in;
    std::vector<int> out;
    // Two passes more than the fade needs, to show that the new picture stays at 255 and the old
    // one, drawn a last time at 0, is then no longer drawn.
    for (int i = 0; i < 19; ++i) {
        s.pass();
        in.push_back(s.drawnOpacity("helpbg.png"));
        out.push_back(s.drawnOpacity("splash.png"));
    }
    std::vector<int> wantIn = ramp(15, 15, 17);
    wantIn.insert(wantIn.end(), {255, 255});
    std::vector<int> wantOut = ramp(240, -15, 17);
    wantOut.insert(wantOut.end(), {-1, -1});
    EXPECT_EQ(in, wantIn);
    EXPECT_EQ(out, wantOut);
    EXPECT_EQ(s.g.splash.opacity(), 0);
}

// A fade that is turned around goes on from the current opacities rather than from the ends. After
// 4 help frames the pass that takes X makes a fifth step, so help stands at 5 * 15 = 75 and the
// title at 255 - 75 = 180; from there each moves back by 15 a pass.
TEST(Fades, LeavingHelpTurnsBothFadesAroundFromWhereTheyStood) {
    struct Case {
        int helpFrames;  // help frames before the one in which X is pressed
        int helpAtX;
        int titleAtX;
        std::vector<int> help;  // the next passes' opacities (-1: not drawn)
        std::vector<int> title;
    };
    const Case cases[] = {
        {4, 75, 180, {60, 45, 30, 15, 0, -1}, {195, 210, 225, 240, 255, 255}},
        // After a long visit the title fades in from nothing.
        {30, 255, 0, {240, 225, 210}, {15, 30, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpFrames << " help frames");
        dwtest::Session s;
        s.g.titlechoice = 1;
        s.pass();
        s.press(Key::Z);
        s.pass();
        s.passes(c.helpFrames);
        s.press(Key::X);
        s.pass();
        EXPECT_EQ(s.g.helpbg.opacity(), c.helpAtX);
        EXPECT_EQ(s.g.splash.opacity(), c.titleAtX);
        std::vector<int> help;
        std::vector<int> title;
        // The help list sets how many passes run, so both lists of a case must have the same
        // length.
        for (std::size_t i = 0; i < c.help.size(); ++i) {
            s.pass();
            help.push_back(s.drawnOpacity("helpbg.png"));
            title.push_back(s.drawnOpacity("splash.png"));
        }
        EXPECT_EQ(help, c.help);
        EXPECT_EQ(title, c.title);
    }
}

// Pausing while bg1 is still fading in must not make it jump: it turns at 60 and goes down through
// 45, 30, 15 and 0. The second half uses a finished fade, where death leaves bg1 at 255 for that
// frame and the cross-fade starts one pass later.
TEST(Fades, ATransitionMidFadeFadesTheIncomingPictureOutFromWhereItStood) {
    dwtest::Session s;
    toGame(s);
    s.passes(3);  // bg1 at 45, splash at 210
    EXPECT_EQ(s.g.bg1.opacity(), 45);
    s.hold(Key::X);
    s.pass();  // pauses in this play frame; bg1 reached 60
    s.release(Key::X);
    EXPECT_EQ(s.g.gameState, Scene::paused);
    EXPECT_EQ(opacities(s, "bg1.png", 5), (std::vector<int>{45, 30, 15, 0, -1}));
    // The title picture is no longer named and is back at 255, undrawn.
    EXPECT_EQ(s.g.splash.opacity(), 255);
    EXPECT_FALSE(s.drawn("splash.png"));
    // Death changes the markers after its frame's fade-in: the frame still shows play.
    dwtest::Session d;
    toGame(d);
    // More than the 17 passes a fade takes, so bg1 is fully in before the death.
    d.passes(20);
    d.g.player1.health = 0;
    d.pass();
    EXPECT_EQ(d.drawnOpacity("bg1.png"), 255);
    EXPECT_EQ(d.g.dedsplash.opacity(), 0);
    d.pass();
    EXPECT_EQ(d.drawnOpacity("dedsplash.png"), 15);
    EXPECT_EQ(d.drawnOpacity("bg1.png"), 240);
}

TEST(Music, TitleOnTheFirstPassAndTheSilencesAfterEachFade) {
    dwtest::Session s;
    s.pass();
    ASSERT_GE(s.mixer.cues.size(), 2U);
    EXPECT_EQ(s.mixer.cues[0], (dwtest::Cue{"open", "titletheme.ogg", 0, ""}));
    EXPECT_EQ(s.mixer.cues[1], (dwtest::Cue{"play", "titletheme.ogg", 0, ""}));
    EXPECT_EQ(s.g.isPlaying, dw::Track::titletheme);

    // Help and back never interrupt it: nothing but their two effects, and
    // the title track still the one playing.
    const std::size_t beforeHelp = s.mixer.cues.size();
    s.g.titlechoice = 1;
    s.press(Key::Z);
    s.pass();
    ASSERT_EQ(s.g.gameState, Scene::help);
    s.press(Key::X);
    // X is handled in the first of these passes. Together they last 40 * 0.033 = 1.32 s, longer
    // than the title's silence of 0.9 s, so a needless restart of the track would show up in the
    // cues.
    s.passes(40);
    ASSERT_EQ(s.g.gameState, Scene::splash);
    EXPECT_EQ(s.mixer.since(beforeHelp),
              (std::vector<dwtest::Cue>{{"effect", "help.wav", 0, ""}, {"effect", "back.wav", 0, ""}}));
    EXPECT_EQ(s.g.isPlaying, dw::Track::titletheme);

    // Start: the game track comes only on the first pass more than 1.3 s on.
    s.press(Key::Up);
    s.pass();
    s.press(Key::Z);
    s.pass();
    const double fadedAt = s.g.sil_time;
    // With passes 0.1 s apart, the first one later than 1.3 s comes no later than 1.4 s, which
    // gives the upper bound below; 1e-9 allows for rounding in the summed times.
    s.clock.frameMs = 100;
    ASSERT_TRUE(s.passUntil(30, [&] { return s.g.isPlaying == dw::Track::gametheme1; }));
    // A track starts with an open cue followed by a play cue, so the open is the last but one.
    const dwtest::Cue& open = s.mixer.cues[s.mixer.cues.size() - 2];
    EXPECT_EQ(open, (dwtest::Cue{"open", "gametheme1.ogg", 0, ""}));
    EXPECT_GT(open.at - fadedAt, 1.3);
    EXPECT_LE(open.at - fadedAt, 1.4 + 1e-9);
}

TEST(Music, QuitToTitleBringsTheTitleTrackAfterItsSilenceOnTitleOrHelp) {
    struct Case {
        const char* what;
        std::vector<Key> inSilence;  // pressed on the pass after the quit
        Scene scene;                 // where the title track starts
        std::string sceneName;
    };
    const Case cases[] = {
        {"staying on the title", {}, Scene::splash, "splash"},
        // Nothing but the title rule covers help: no transition starts a track.
        {"help opened within the silence", {Key::Down, Key::Z}, Scene::help, "help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dwtest::Session s;
        toGame(s);
        s.clock.frameMs = 100;
        ASSERT_TRUE(s.passUntil(30, [&] { return s.g.isPlaying == dw::Track::gametheme1; }));
        s.hold(Key::X);
        s.pass();
        s.release(Key::X);
        s.press(Key::R);
        s.pass();
        const double quitAt = s.g.sil_time;
        for (const Key k : c.inSilence) {
            s.press(k);
        }
        s.pass();
        ASSERT_EQ(s.g.gameState, c.scene);
        // The marker still names the faded game track during the silence, so the wait below ends
        // on a real change of track.
        ASSERT_EQ(s.g.isPlaying, dw::Track::gametheme1);
        ASSERT_TRUE(s.passUntil(30, [&] { return s.g.isPlaying == dw::Track::titletheme; }));
        EXPECT_EQ(s.g.gameState, c.scene);
        const dwtest::Cue& open = s.mixer.cues[s.mixer.cues.size() - 2];
        EXPECT_EQ(open, (dwtest::Cue{"open", "titletheme.ogg", 0, ""}));
        EXPECT_EQ(open.scene, c.sceneName);
        EXPECT_EQ(s.mixer.cues.back(), (dwtest::Cue{"play", "titletheme.ogg", 0, ""}));
        EXPECT_GT(open.at - quitAt, 0.9);
        EXPECT_LE(open.at - quitAt, 1.0 + 1e-9);
    }
}

// The game-over track has a silence of its own: 1.0 s after the death it has not begun, 2.0 s
// after it has. Retrying before it begins leaves the marker on gametheme1 and no game track is
// opened; retrying after it has begun brings the game track back.
TEST(Music, RetryBeforeTheGameOverTrackLeavesTheGameSilentAndLaterBringsItBack) {
    struct Case {
        double waitAfterDeath;
        bool gameTrackAtOnce;
    };
    for (const Case c : {Case{1.0, false}, Case{2.0, true}}) {
        SCOPED_TRACE(c.waitAfterDeath);
        dwtest::Session s;
        toGame(s);
        // Jumps past the 1.3 s silence, so the game track is already playing when the player dies.
        s.clock.nowValue += 2.0;
        s.pass();
        ASSERT_EQ(s.g.isPlaying, dw::Track::gametheme1);
        s.g.player1.health = 0;
        s.pass();
        s.clock.nowValue += c.waitAfterDeath;
        s.pass();  // the game-over frame tests its rule
        EXPECT_EQ(s.g.isPlaying == dw::Track::dedtheme, c.gameTrackAtOnce);
        if (c.gameTrackAtOnce) {
            EXPECT_EQ(s.mixer.cues.back(), (dwtest::Cue{"playOnce", "dedtheme.ogg", 0, ""}));
        }
        s.press(Key::Z);
        s.pass();
        const std::size_t mark = s.mixer.cues.size();
        // Far longer than the silence before the game track, so if no open cue follows, none was
        // merely still due.
        s.clock.nowValue += 5;
        s.passes(3);
        const auto after = s.mixer.since(mark);
        // The check for an empty list must come first, since the silent case has no cue to index.
        const bool gameTrack = !after.empty() && after[0] == dwtest::Cue{"open", "gametheme1.ogg", 0, ""};
        EXPECT_EQ(gameTrack, c.gameTrackAtOnce);
    }
}

// A track is opened only when its silence is over, so a missing file goes unnoticed until then.
// About 1.03 s after the start the pass still succeeds; about 1.57 s after it the rule fires and
// MediaError leaves the pass.
TEST(Music, AMissingTrackEndsTheProgramWhenItsRuleFires) {
    dwtest::Session s;
    s.mixer.missing = {"gametheme1.ogg"};
    toGame(s);
    s.clock.nowValue += 1.0;
    EXPECT_NO_THROW(s.pass());
    s.clock.nowValue += 0.5;
    EXPECT_THROW(s.pass(), dw::MediaError);
}

}  // namespace
