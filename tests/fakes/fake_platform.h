// The fake side of the seam: a clock set by hand, scripted events and held
// keys, and a mixer that records every cue.
#pragma once

#include "dwgame/game.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/sdl_platform.h"
#include "platform/steady_now.h"
#include "platform/window.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dwtest {

class FakeClock : public dw::Clock {
public:
    double nowValue = 1'800'000'000.0;
    std::uint64_t ticksValue = 1000;
    // Each frame wait moves both clocks on by this much.
    std::uint64_t frameMs = 33;
    int waits = 0;

    double now() override { return steady_ ? steady_->now() : nowValue; }
    // From here on `now` is read as the real clock reads it: `nowValue`
    // stands for the system's wall clock, read once now, and `ticksValue`
    // for the monotonic clock that moves it on.
    void useSteadyNow() {
        steady_.emplace([this] { return nowValue; },
                        [this] { return static_cast<double>(ticksValue) / 1000.0; });
    }
    std::uint64_t ticks() override { return ticksValue; }
    void startFrameClock() override {}
    void waitFrame() override {
        ++waits;
        advanceMs(frameMs);
    }
    void advanceMs(std::uint64_t ms) {
        ticksValue += ms;
        nowValue += static_cast<double>(ms) / 1000.0;
    }

private:
    std::optional<dw::SteadyNow> steady_;
};

class FakeInput : public dw::Input {
public:
    std::deque<dw::Event> queue;
    dw::KeyState held;

    std::vector<dw::Event> events() override {
        std::vector<dw::Event> out(queue.begin(), queue.end());
        queue.clear();
        return out;
    }
    dw::KeyState keyboard() override { return held; }
};

// One thing the game asked of the mixer.
struct Cue {
    std::string what;   // "effect", "open", "play", "playOnce", "fadeout"
    std::string name;   // the file name for effects and tracks
    double at;          // the fake wall clock when it came
    std::string scene;  // the scene at that moment
    bool operator==(const Cue& o) const { return what == o.what && name == o.name; }
};

class FakeMixer : public dw::Mixer {
public:
    explicit FakeMixer(FakeClock& clock) : clock_(clock) {}

    std::vector<std::string> loaded;
    std::vector<Cue> cues;
    // Files that fail to open as if missing.
    std::set<std::string> missing;
    // Set by Session, so each cue tells the scene it came in.
    const dw::Game* game = nullptr;

    void open() override {}
    Effect loadEffect(const std::string& path) override {
        if (missing.count(baseName(path))) {
            throw dw::MediaError("Couldn't open " + path);
        }
        loaded.push_back(baseName(path));
        return static_cast<Effect>(loaded.size() - 1);
    }
    void openMusic(const std::string& path) override {
        if (missing.count(baseName(path))) {
            throw dw::MediaError("Couldn't open '" + path + "'");
        }
        current_ = baseName(path);
        record("open", current_);
    }
    void playEffect(Effect e) override { record("effect", loaded.at(static_cast<std::size_t>(e))); }
    void playMusic(bool loopForever) override { record(loopForever ? "play" : "playOnce", current_); }
    void fadeOutMusic(int ms) override { record("fadeout", std::to_string(ms)); }

    // The effect names played, in order, since the last take.
    std::vector<std::string> takeEffects() {
        std::vector<std::string> out;
        for (std::size_t i = taken_; i < cues.size(); ++i) {
            if (cues[i].what == "effect") {
                out.push_back(cues[i].name);
            }
        }
        taken_ = cues.size();
        return out;
    }
    std::vector<Cue> since(std::size_t from) const {
        return {cues.begin() + static_cast<std::ptrdiff_t>(std::min(from, cues.size())), cues.end()};
    }

private:
    void record(const std::string& what, const std::string& name) {
        cues.push_back({what, name, clock_.now(), game ? dw::sceneName(game->gameState) : ""});
    }
    // The game joins a folder and a name with the system's own separator.
    static std::string baseName(const std::string& p) {
        const auto slash = p.find_last_of("/\\");
        return slash == std::string::npos ? p : p.substr(slash + 1);
    }
    FakeClock& clock_;
    std::string current_;
    std::size_t taken_ = 0;
};

// A whole game on the dummy video driver with the fake seam: start-up from
// the generated res/, then passes driven like a session. The media library
// is the test process's own (tests/main.cpp).
class Session {
public:
    explicit Session(bool start = true);

    FakeClock clock;
    FakeInput input;
    FakeMixer mixer{clock};
    // The real window, on the dummy video driver.
    dw::SdlWindow window;
    dw::Platform platform{clock, input, mixer, window};
    dw::Game g{platform};
    std::vector<dw::DrawRecord> draws;

    void press(dw::Key k) { input.queue.push_back(dw::Event::keyDown(k)); }
    void closeWindow() { input.queue.push_back(dw::Event::quit()); }
    void hold(dw::Key k) { input.held.set(k, true); }
    void release(dw::Key k) { input.held.set(k, false); }
    // One pass; `draws` then holds what that pass drew.
    void pass();
    void passes(int n) {
        for (int i = 0; i < n; ++i) {
            pass();
        }
    }
    // Passes until `done` holds, at most `maxPasses`; true when it held.
    template <class Pred>
    bool passUntil(int maxPasses, Pred done) {
        for (int i = 0; i < maxPasses; ++i) {
            if (done()) {
                return true;
            }
            pass();
        }
        return done();
    }
    // The opacity at which a picture was drawn in the last pass, -1 if not drawn.
    int drawnOpacity(const std::string& name) const;
    bool drawn(const std::string& name) const { return drawnOpacity(name) >= 0; }
};

}  // namespace dwtest
