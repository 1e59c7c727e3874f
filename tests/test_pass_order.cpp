// The order of one pass, read from what crosses the seam: the music rules,
// then the scene's frame, then the queued events, then the present, then the
// wait. Two games are driven alike; one runs whole passes, the other the same
// steps one by one in that order, and their calls must match in every scene.
#include "dwgame/music.h"
#include "dwgame/scenes.h"
#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using dw::Key;
using dw::Scene;
using Log = std::vector<std::string>;

class LoggedClock : public dw::Clock {
public:
    LoggedClock(dw::Clock& inner, Log& log) : inner_(inner), log_(log) {}
    double now() override {
        log_.push_back("clock.now");
        return inner_.now();
    }
    std::uint64_t ticks() override {
        log_.push_back("clock.ticks");
        return inner_.ticks();
    }
    void startFrameClock() override {
        log_.push_back("clock.startFrameClock");
        inner_.startFrameClock();
    }
    void waitFrame() override {
        log_.push_back("clock.waitFrame");
        inner_.waitFrame();
    }

private:
    dw::Clock& inner_;
    Log& log_;
};

class LoggedInput : public dw::Input {
public:
    LoggedInput(dw::Input& inner, Log& log) : inner_(inner), log_(log) {}
    std::vector<dw::Event> events() override {
        log_.push_back("input.events");
        return inner_.events();
    }
    dw::KeyState keyboard() override {
        log_.push_back("input.keyboard");
        return inner_.keyboard();
    }

private:
    dw::Input& inner_;
    Log& log_;
};

class LoggedMixer : public dw::Mixer {
public:
    LoggedMixer(dwtest::FakeMixer& inner, Log& log) : inner_(inner), log_(log) {}
    void open() override { inner_.open(); }
    Effect loadEffect(const std::string& path) override { return inner_.loadEffect(path); }
    void openMusic(const std::string& path) override {
        log_.push_back("mixer.openMusic " + path.substr(path.find_last_of('/') + 1));
        inner_.openMusic(path);
    }
    void playEffect(Effect effect) override {
        log_.push_back("mixer.playEffect " + inner_.loaded.at(static_cast<std::size_t>(effect)));
        inner_.playEffect(effect);
    }
    void playMusic(bool loopForever) override {
        log_.push_back(loopForever ? "mixer.playMusic" : "mixer.playMusicOnce");
        inner_.playMusic(loopForever);
    }
    void fadeOutMusic(int ms) override {
        log_.push_back("mixer.fadeOutMusic");
        inner_.fadeOutMusic(ms);
    }

private:
    dwtest::FakeMixer& inner_;
    Log& log_;
};

class LoggedWindow : public dw::Window {
public:
    LoggedWindow(dw::Window& inner, Log& log) : inner_(inner), log_(log) {}
    SDL_Surface* open(const std::string& caption) override { return inner_.open(caption); }
    void setIcon(SDL_Surface* icon) override { inner_.setIcon(icon); }
    void present() override {
        log_.push_back("window.present");
        inner_.present();
    }

private:
    dw::Window& inner_;
    Log& log_;
};

// A started game whose every call across the seam lands in `log`.
struct Rig {
    Rig() {
        mixer.game = &g;
        dw::startup(g);
        log.clear();
    }
    Log log;
    dwtest::FakeClock clock;
    dwtest::FakeInput input;
    dwtest::FakeMixer mixer{clock};
    dw::SdlWindow window;
    LoggedClock loggedClock{clock, log};
    LoggedInput loggedInput{input, log};
    LoggedMixer loggedMixer{mixer, log};
    LoggedWindow loggedWindow{window, log};
    dw::Platform platform{loggedClock, loggedInput, loggedMixer, loggedWindow};
    dw::Game g{platform};
};

// The steps of a pass, in the order they must come, each with its calls.
struct Steps {
    Log music, frame, events, present, wait;
    Log all() const {
        Log out;
        for (const Log* part : {&music, &frame, &events, &present, &wait}) {
            out.insert(out.end(), part->begin(), part->end());
        }
        return out;
    }
};

Steps stepByStep(Rig& r) {
    Steps s;
    auto take = [&r](Log& into, const std::function<void()>& step) {
        r.log.clear();
        step();
        into = r.log;
    };
    r.g.screen->fillSky();
    take(s.music, [&] {
        dw::titleRule(r.g);
        dw::gameRule(r.g);
    });
    take(s.frame, [&] { dw::sceneFrame(r.g); });
    take(s.events, [&] {
        for (const dw::Event& e : r.g.input.events()) {
            dw::keyChain(r.g, e);
        }
    });
    take(s.present, [&] {
        r.g.screen->settleSky();
        r.g.window.present();
    });
    take(s.wait, [&] { r.g.clock.waitFrame(); });
    r.log.clear();
    return s;
}

std::string show(const Log& log) {
    std::string out;
    for (const std::string& c : log) {
        out += "\n  " + c;
    }
    return out;
}

TEST(PassOrder, EachSceneCallsTheSeamInTheOrderOfThePassSteps) {
    Rig whole;
    Rig steps;
    // What the player does before each pass, on both games alike.
    std::vector<std::function<void(Rig&)>> script;
    auto idle = [&script](int n) {
        for (int i = 0; i < n; ++i) {
            script.emplace_back([](Rig&) {});
        }
    };
    auto press = [&script](Key k) {
        script.emplace_back([k](Rig& r) { r.input.queue.push_back(dw::Event::keyDown(k)); });
    };
    auto hold = [&script](Key k, bool down) {
        script.emplace_back([k, down](Rig& r) { r.input.held.set(k, down); });
    };
    idle(2);
    press(Key::Down);  // to Help
    idle(2);
    press(Key::Z);  // help
    idle(5);
    press(Key::X);  // back to the title
    idle(3);
    press(Key::Up);
    idle(1);
    press(Key::Z);  // play, with the game track due 1.3 s on
    idle(10);
    hold(Key::X, true);  // pause, still before the track
    hold(Key::X, false);
    idle(3);
    press(Key::C);  // play again
    idle(5);
    press(Key::Z);  // an umbrella
    idle(35);
    script.emplace_back([](Rig& r) { r.g.player1.health = 0; });  // game over
    idle(10);
    press(Key::Z);  // retry
    idle(3);
    hold(Key::X, true);
    hold(Key::X, false);
    press(Key::R);  // back to the title, the title track due 0.9 s on
    idle(35);
    press(Key::Escape);

    std::set<Scene> seen;
    std::map<Scene, int> musicCalls;
    std::map<Scene, int> eventCalls;
    int pass = 0;
    for (const auto& before : script) {
        ++pass;
        before(whole);
        before(steps);
        const Scene scene = whole.g.gameState;
        ASSERT_EQ(steps.g.gameState, scene);
        whole.log.clear();
        dw::pass(whole.g);
        const Log got = whole.log;
        const Steps want = stepByStep(steps);
        ASSERT_EQ(got, want.all()) << "pass " << pass << " in " << dw::sceneName(scene) << "; the pass called"
                                   << show(got) << "\nits steps, in order, call\n music:" << show(want.music)
                                   << "\n frame:" << show(want.frame) << "\n events:" << show(want.events)
                                   << "\n present:" << show(want.present) << "\n wait:" << show(want.wait);
        // The present is the last thing shown, then the pass waits.
        ASSERT_EQ(want.present, Log{"window.present"});
        ASSERT_EQ(want.wait, Log{"clock.waitFrame"});
        seen.insert(scene);
        musicCalls[scene] += static_cast<int>(want.music.size());
        eventCalls[scene] += static_cast<int>(want.events.size()) - 1;
    }
    EXPECT_FALSE(whole.g.gameOn);
    EXPECT_EQ(seen,
              (std::set<Scene>{Scene::splash, Scene::help, Scene::game, Scene::paused, Scene::gameOver}));
    // The passes compared held calls in the steps whose order is checked:
    // the music rules read the clock or start a track in the title, in play
    // and in pause, and keys did something after the frame in each scene.
    for (const Scene s : {Scene::splash, Scene::game, Scene::paused}) {
        EXPECT_GT(musicCalls[s], 0) << dw::sceneName(s);
    }
    for (const Scene s : {Scene::splash, Scene::help, Scene::game, Scene::paused, Scene::gameOver}) {
        EXPECT_GT(eventCalls[s], 0) << dw::sceneName(s);
    }
}

}  // namespace
