/*
 * Plays the game through SDL's input code with a virtual controller and checks that it does what
 * the keys do. PadRig attaches the controller and pushes each change into SDL at once; the game
 * takes it in on its next pass, or when a test asks the input for its events. The first test runs
 * a second game on fake keys in step with the rig and compares the two after each pass. The later
 * tests question the input directly about the dead zone, the order of key-downs, the button table
 * and unplugging. The last one opens the best-runs screen on a clock that works the controller
 * whenever the screen sleeps.
 */
#include "fakes/fake_platform.h"
#include "helpers.h"
#include "platform/gamepad.h"
#include "shell/runs_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using dw::Key;
using dw::Scene;

// A whole game read through the real SDL input, with a controller attached
// through SDL's own virtual-joystick path.
class PadRig {
public:
    // The controller is attached after the game has started, so the tests run a pass or read the
    // events once before they press anything.
    PadRig() {
        mixer.game = &g;
        // Start has two meanings, and this callback tells the input which one applies: during play
        // it stands for X, which pauses, and while paused it stands for C, which continues.
        input.gamepads().paused = [this] { return g.gameState == Scene::paused; };
        dw::startup(g);
        // The dummy driver's window never has the focus, without which SDL
        // holds controller events back.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Fields not set below stay zero, among them SDL's optional callbacks.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        // On failure this gives -1, for which opening yields null. So joy_ alone records whether
        // the attachment worked, and each test asserts attached() before it goes on.
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        joy_ = SDL_JoystickOpen(index_);
        instance_ = SDL_JoystickInstanceID(joy_);
    }
    // The controller is unplugged first, then the game's own handles go with
    // its input; the media library outlives both (tests/main.cpp).
    ~PadRig() { detach(); }
    // Unplugs the controller.
    void detach() {
        // Makes a second call harmless: the unplugging test calls detach() itself and the
        // destructor calls it again.
        if (joy_) {
            SDL_JoystickClose(joy_);
            SDL_JoystickDetachVirtual(index_);
            joy_ = nullptr;
        }
    }
    // The pause callback holds this and the mixer holds a pointer to g, so a copy would still act
    // on the first rig, and both would try to detach the same controller.
    PadRig(const PadRig&) = delete;
    PadRig& operator=(const PadRig&) = delete;

    bool attached() const { return joy_ != nullptr; }
    // Whether the game holds this controller open, as its own.
    bool openedByGame() const { return SDL_GameControllerFromInstanceID(instance_) != nullptr; }
    // Each change reaches SDL at once, as the fake keys do: its events wait
    // in the queue and the held state is current for the next pass.
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joy_, b, down ? SDL_PRESSED : SDL_RELEASED);
        SDL_JoystickUpdate();
    }
    // SDL's axes run from -32768 to 32767, with left and up negative.
    void axis(SDL_GameControllerAxis a, Sint16 v) {
        SDL_JoystickSetVirtualAxis(joy_, a, v);
        SDL_JoystickUpdate();
    }
    void pass() { dw::pass(g); }

    // Members are built in this order and destroyed in reverse. The mixer needs the clock, the
    // platform needs the four parts above it and the game needs the platform, so the order must
    // stay.
    dwtest::FakeClock clock;
    dw::SdlInput input;
    dwtest::FakeMixer mixer{clock};
    dw::SdlWindow window;
    dw::Platform platform{clock, input, mixer, window};
    dw::Game g{platform};

private:
    // The position in SDL's device list, which opening and detaching ask for. The instance id
    // below names this one attachment and is what the game's own handle is looked up by.
    int index_ = -1;
    SDL_Joystick* joy_ = nullptr;
    SDL_JoystickID instance_ = -1;
};

// What a pass left behind that the player would notice.
struct Seen {
    Scene scene;
    int x;
    int y;
    int armed;
    int umbrellas;
    int titlechoice;
    std::size_t cues;
    // A field added to the struct is compared without further work, but seen() and show() must be
    // extended by hand.
    bool operator==(const Seen&) const = default;
};

// Only the number of cues is taken here, which is cheap to compare after each pass; the first test
// compares the cues themselves once at its end.
Seen seen(const dw::Game& g, const dwtest::FakeMixer& m) {
    return {g.gameState,         g.player1.xpos, g.player1.ypos, g.player1.isArmed,
            g.player1.umbrellas, g.titlechoice,  m.cues.size()};
}

std::string show(const Seen& s) {
    return std::string(dw::sceneName(s.scene)) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) +
           " armed " + std::to_string(s.armed) + " umbrellas " + std::to_string(s.umbrellas) + " choice " +
           std::to_string(s.titlechoice) + " cues " + std::to_string(s.cues);
}

// One thing the player does, on the controller and on the keys, then passes.
struct Step {
    // Both actions are carried out before the first of the passes, so the two games meet the
    // change on the same pass.
    const char* what;
    std::function<void(PadRig&)> pad;
    std::function<void(dwtest::Session&)> keys;
    int passes;
};

// A press is a key-down and the key held until the release.
auto keyDown(Key k) {
    // Both calls are needed: press() alone gives the key-down without the key being held, as the
    // row where Start continues does on purpose with C.
    return [k](dwtest::Session& s) {
        s.press(k);
        s.hold(k);
    };
}
auto keyUp(Key k) {
    return [k](dwtest::Session& s) { s.release(k); };
}
auto padDown(SDL_GameControllerButton b) {
    return [b](PadRig& r) { r.button(b, true); };
}
auto padUp(SDL_GameControllerButton b) {
    return [b](PadRig& r) { r.button(b, false); };
}

TEST(Gamepad, PlaysFromTheTitleWithTheSameEffectsAsTheKeys) {
    PadRig pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    dwtest::Session keys;

    // The rows build on each other and cannot be reordered. What is held stays held until a later
    // row lets it go: "stick up and left" moves only the vertical axis, because the row before
    // left the stick at the far left. The row with -5000 does nothing on the keys, since a stick
    // inside the dead zone must have no effect.
    const Step steps[] = {
        {"title", [](PadRig&) {}, [](dwtest::Session&) {}, 2},
        {"stick down moves the cursor", [](PadRig& r) { r.axis(SDL_CONTROLLER_AXIS_LEFTY, 30000); },
         keyDown(Key::Down), 1},
        {"stick back", [](PadRig& r) { r.axis(SDL_CONTROLLER_AXIS_LEFTY, 0); }, keyUp(Key::Down), 1},
        {"d-pad up", padDown(SDL_CONTROLLER_BUTTON_DPAD_UP), keyDown(Key::Up), 1},
        {"d-pad up let go", padUp(SDL_CONTROLLER_BUTTON_DPAD_UP), keyUp(Key::Up), 1},
        {"South starts", padDown(SDL_CONTROLLER_BUTTON_A), keyDown(Key::Z), 1},
        {"South let go", padUp(SDL_CONTROLLER_BUTTON_A), keyUp(Key::Z), 3},
        {"d-pad right walks", padDown(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), keyDown(Key::Right), 8},
        {"d-pad right let go", padUp(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), keyUp(Key::Right), 2},
        {"stick inside the dead zone", [](PadRig& r) { r.axis(SDL_CONTROLLER_AXIS_LEFTX, -5000); },
         [](dwtest::Session&) {}, 3},
        {"stick left walks", [](PadRig& r) { r.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); }, keyDown(Key::Left),
         5},
        {"stick up and left", [](PadRig& r) { r.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000); }, keyDown(Key::Up),
         4},
        {"stick back to the middle",
         [](PadRig& r) {
             r.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
             r.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
         },
         [](dwtest::Session& s) {
             s.release(Key::Left);
             s.release(Key::Up);
         },
         2},
        {"South opens an umbrella", padDown(SDL_CONTROLLER_BUTTON_A), keyDown(Key::Z), 1},
        {"South let go", padUp(SDL_CONTROLLER_BUTTON_A), keyUp(Key::Z), 2},
        {"Start pauses", padDown(SDL_CONTROLLER_BUTTON_START), keyDown(Key::X), 3},
        {"Start let go", padUp(SDL_CONTROLLER_BUTTON_START), keyUp(Key::X), 3},
        {"Start continues", padDown(SDL_CONTROLLER_BUTTON_START), [](dwtest::Session& s) { s.press(Key::C); },
         3},
        {"Start let go", padUp(SDL_CONTROLLER_BUTTON_START), [](dwtest::Session&) {}, 3},
        {"East pauses", padDown(SDL_CONTROLLER_BUTTON_B), keyDown(Key::X), 2},
        {"East let go", padUp(SDL_CONTROLLER_BUTTON_B), keyUp(Key::X), 2},
        {"West continues", padDown(SDL_CONTROLLER_BUTTON_X), keyDown(Key::C), 1},
        {"West let go", padUp(SDL_CONTROLLER_BUTTON_X), keyUp(Key::C), 2},
        {"Start pauses again", padDown(SDL_CONTROLLER_BUTTON_START), keyDown(Key::X), 2},
        {"Start let go", padUp(SDL_CONTROLLER_BUTTON_START), keyUp(Key::X), 2},
        {"Back returns to the title", padDown(SDL_CONTROLLER_BUTTON_BACK), keyDown(Key::R), 1},
        {"Back let go", padUp(SDL_CONTROLLER_BUTTON_BACK), keyUp(Key::R), 3},
        {"Guide quits", padDown(SDL_CONTROLLER_BUTTON_GUIDE), keyDown(Key::Escape), 1},
    };
    std::vector<Scene> scenes;
    for (const Step& step : steps) {
        step.pad(pad);
        step.keys(keys);
        for (int i = 0; i < step.passes; ++i) {
            pad.pass();
            keys.pass();
            const Seen a = seen(pad.g, pad.mixer);
            const Seen b = seen(keys.g, keys.mixer);
            // Stops at the first difference, because two games that have drifted apart would go on
            // differing and bury the pass where it began.
            ASSERT_EQ(a, b) << step.what << ", pass " << i << ": controller " << show(a) << ", keys "
                            << show(b);
            // Only changes of scene are noted, so many passes in one scene leave a single entry to
            // compare with the expected route.
            if (scenes.empty() || scenes.back() != a.scene) {
                scenes.push_back(a.scene);
            }
        }
    }
    EXPECT_EQ(pad.mixer.cues, keys.mixer.cues);
    // The run went where it was meant to, so agreeing meant something.
    EXPECT_EQ(scenes, (std::vector<Scene>{Scene::splash, Scene::game, Scene::paused, Scene::game,
                                          Scene::paused, Scene::game, Scene::paused, Scene::splash}));
    // Seen does not carry gameOn, so quitting has to be checked on its own.
    EXPECT_FALSE(pad.g.gameOn);
}

TEST(Gamepad, TheStickWalksOnlyPastTheDeadZone) {
    PadRig pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    pad.pass();
    struct Case {
        Sint16 x;
        Sint16 y;
        std::vector<Key> held;
    };
    // The dead zone includes its bounds: exactly kStickDeadZone either way is still at rest, and
    // one more walks. Each row sets both axes, so nothing carries over from the row before. -32768
    // is tried because it has no positive counterpart in a Sint16.
    const Case cases[] = {
        {0, 0, {}},
        {dw::kStickDeadZone, -dw::kStickDeadZone, {}},
        {dw::kStickDeadZone + 1, 0, {Key::Right}},
        {-dw::kStickDeadZone - 1, 0, {Key::Left}},
        {0, 32767, {Key::Down}},
        {-32768, -32768, {Key::Up, Key::Left}},
        {20000, 20000, {Key::Down, Key::Right}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        pad.input.events();
        const dw::KeyState ks = pad.input.keyboard();
        // Z and X belong to buttons and are asked about too, so a stick that pressed them would be
        // noticed.
        for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::Z, Key::X}) {
            const bool want = std::find(c.held.begin(), c.held.end(), k) != c.held.end();
            EXPECT_EQ(ks[k], want) << static_cast<int>(k);
        }
    }
}

// Quick moves that all wait in one pass: each crossing of the dead zone is a
// key-down of its own, in the order the stick made them.
TEST(Gamepad, EveryStickCrossingInAPassIsOneKeyDown) {
    PadRig pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    pad.input.events();
    using Move = std::pair<SDL_GameControllerAxis, Sint16>;
    constexpr auto X = SDL_CONTROLLER_AXIS_LEFTX;
    constexpr auto Y = SDL_CONTROLLER_AXIS_LEFTY;
    struct Case {
        const char* what;
        std::vector<Move> moves;
        std::vector<Key> downs;
    };
    // Going from -30000 to 0 and back is two presses, because the middle lets the key go, while
    // -9000 to -32768 stays past the dead zone and is one. These fixed numbers need kStickDeadZone
    // to lie from 5000 to 8999: 5000 must count as rest and 9000 as a push.
    const Case cases[] = {
        {"a flick left then right", {{X, -32768}, {X, 32767}}, {Key::Left, Key::Right}},
        {"up and left together", {{Y, -20000}, {X, -20000}}, {Key::Up, Key::Left}},
        {"left twice through the middle", {{X, -30000}, {X, 0}, {X, -30000}}, {Key::Left, Key::Left}},
        {"further left is no new press", {{X, -9000}, {X, -32768}}, {Key::Left}},
        {"inside the dead zone", {{X, -5000}, {Y, 5000}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every move of the case is made before the events are read once, so they all wait
        // together as they would in one slow pass.
        for (const Move& m : c.moves) {
            pad.axis(m.first, m.second);
        }
        std::vector<Key> downs;
        for (const dw::Event& e : pad.input.events()) {
            if (e.kind == dw::Event::Kind::KeyDown) {
                downs.push_back(e.key);
            }
        }
        EXPECT_EQ(downs, c.downs);
        // Brings the stick to rest and empties the queue, so the next case starts with no
        // direction held and no old key-down waiting.
        pad.axis(X, 0);
        pad.axis(Y, 0);
        pad.input.events();
    }
}

TEST(Gamepad, ButtonsGiveTheirKeysAndAControllerCanLeave) {
    PadRig pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    pad.input.events();
    // The game opens the controller while it reads its events, so this holds only after the call
    // above.
    ASSERT_TRUE(pad.openedByGame());
    struct Case {
        SDL_GameControllerButton button;
        Key key;
    };
    // Two buttons may share a key: Y and Back both give R, B and Start both give X. Start gives X
    // here because the game is not paused. Each button is let go before the next is tried, so a
    // shared key cannot look held because of the other button.
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, Key::Z},
        {SDL_CONTROLLER_BUTTON_B, Key::X},
        {SDL_CONTROLLER_BUTTON_X, Key::C},
        {SDL_CONTROLLER_BUTTON_Y, Key::R},
        {SDL_CONTROLLER_BUTTON_BACK, Key::R},
        {SDL_CONTROLLER_BUTTON_GUIDE, Key::Escape},
        {SDL_CONTROLLER_BUTTON_START, Key::X},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        pad.button(c.button, true);
        std::vector<dw::Event> downs;
        for (const dw::Event& e : pad.input.events()) {
            if (e.kind == dw::Event::Kind::KeyDown) {
                downs.push_back(e);
            }
        }
        // Must stop the test on failure, since the next line reads the first entry.
        ASSERT_EQ(downs.size(), 1U);
        EXPECT_EQ(downs[0].key, c.key);
        EXPECT_TRUE(pad.input.keyboard()[c.key]);
        pad.button(c.button, false);
        pad.input.events();
        EXPECT_FALSE(pad.input.keyboard()[c.key]);
    }
    // A button nobody mapped is no key-down.
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    for (const dw::Event& e : pad.input.events()) {
        EXPECT_NE(e.kind, dw::Event::Kind::KeyDown);
    }
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    pad.input.events();

    // Unplugged while a button is held: nothing stays held.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad.input.events();
    ASSERT_TRUE(pad.input.keyboard()[Key::Left]);
    // The rig closes its own handle and removes the device; the game drops its handle and the held
    // key only when it next reads its events.
    pad.detach();
    pad.input.events();
    EXPECT_FALSE(pad.openedByGame());
    EXPECT_FALSE(pad.input.keyboard()[Key::Left]);
}

// Frames of the best-runs screen that pass as soon as they are slept, with
// something done on the controller at each.
class SteppedTicks : public dw::TickSource {
public:
    // One step is run per sleep, in order. When they are used up, sleeping only moves the time on.
    std::vector<std::function<void()>> steps;
    std::uint64_t t = 0;
    std::size_t at = 0;
    std::uint64_t ticks() override { return t; }
    void sleepMs(std::uint32_t ms) override {
        t += ms;
        if (at < steps.size()) {
            steps[at++]();
        }
    }
    // Moves the time a little, so a wait that naps until a given tick still ends.
    void nap() override { ++t; }
};

TEST(Gamepad, NorthOpensTheBestRunsWhereTheDpadSouthAndEastWork) {
    struct Case {
        const char* what;
        std::vector<SDL_GameControllerButton> presses;
        dw::RunsOutcome outcome;
    };
    const Case cases[] = {
        {"d-pad down to the last line, South starts today's rain",
         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_A},
         dw::RunsOutcome::daily},
        {"East goes back", {SDL_CONTROLLER_BUTTON_B}, dw::RunsOutcome::back},
    };
    for (const Case& c : cases) {
        PadRig pad;
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        pad.pass();
        pad.button(SDL_CONTROLLER_BUTTON_Y, true);
        pad.pass();
        pad.button(SDL_CONTROLLER_BUTTON_Y, false);
        EXPECT_TRUE(pad.input.takeRunsKey()) << c.what;
        EXPECT_EQ(pad.g.gameState, Scene::splash) << c.what << ": the title has no use for its R";
        ASSERT_TRUE(dw::RunsScreen::mayOpen(pad.g)) << c.what;

        dwtest::ScratchDir runs("pad-runs");
        // With one run stored, a single d-pad down reaches the last line, which the first case
        // counts on. Storing more runs here could call for more presses there.
        dwtest::spill(runs / "runs.tsv", dw::formatRuns({{"free", 30, 10, 50, 1, "2026-12-01T10:00:00Z",
                                                          "1.0", "run-20261201T100000Z-1.dwr"}}));
        SteppedTicks ticks;
        // Press and release are separate steps, so each falls in a sleep of its own and the screen
        // can see the button down before it goes up. The first case thus takes four sleeps.
        for (const SDL_GameControllerButton b : c.presses) {
            // The button is captured by value because the loop variable is gone by the time the
            // step runs; the rig outlives the screen and can be held by reference.
            ticks.steps.emplace_back([&pad, b] { pad.button(b, true); });
            ticks.steps.emplace_back([&pad, b] { pad.button(b, false); });
        }
        int ended = 0;
        dw::RunsScreen screen(pad.g, dw::RunsStore(runs.dir.string() + "/"),
                              {pad.input, ticks, [] { return std::unique_ptr<dw::Mixer>(); },
                               [](const std::string&) {}, [&ended] { ++ended; }});
        EXPECT_EQ(screen.show({}, {}), c.outcome) << c.what;
        // The last callback must run exactly once when today's rain is chosen and not at all when
        // the player goes back.
        EXPECT_EQ(ended, c.outcome == dw::RunsOutcome::daily ? 1 : 0) << c.what;
    }
}

}  // namespace
