// The short account a headless replay prints, gathered from outside the
// game's logic: from the state between passes and from the effects played.
#pragma once

#include "game.h"
#include "platform/platform.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dw {

// Passes every cue on and counts the effects by what was played.
class CueCounter : public Mixer {
public:
    explicit CueCounter(Mixer& inner) : inner_(inner) {}
    void open() override { inner_.open(); }
    Effect loadEffect(const std::string& path) override { return inner_.loadEffect(path); }
    void openMusic(const std::string& path) override { inner_.openMusic(path); }
    void playEffect(Effect effect) override;
    void playMusic(bool loopForever) override { inner_.playMusic(loopForever); }
    void fadeOutMusic(int ms) override { inner_.fadeOutMusic(ms); }

    int played(Effect effect) const;

private:
    Mixer& inner_;
    std::map<Effect, int> played_;
};

// A stable hash of the pixels of a surface, row by row without the padding.
std::uint64_t surfaceHash(SDL_Surface* s);

struct ReplaySummary {
    std::uint64_t passes = 0;
    std::uint64_t playedMs = 0;
    std::vector<Scene> visited;
    int sceneChanges = 0;
    int points = 0;
    int health = 0;
    int stock = 0;
    int hits = 0;
    int caught = 0;
    std::uint64_t windowHash = 0;

    // A few lines, each ending in a newline.
    std::string text() const;
};

// Watches one game pass by pass; the game's mixer must be `cues`.
// The state a watch keeps from before a pass, and what the pass caught.
struct PassMarks {
    Scene scene = Scene::none;
    int health = 0;
    int stock = 0;
    int arms = 0;

    void take(const Game& g, const CueCounter& cues);
    // Umbrellas caught in the pass since take().
    int caught(const Game& g, const CueCounter& cues) const;
};

class SummaryWatch {
public:
    SummaryWatch(Game& g, const CueCounter& cues);
    // Call around every pass.
    void before();
    void after();
    ReplaySummary summary(std::uint64_t passes, std::uint64_t playedMs) const;

private:
    Game& g_;
    const CueCounter& cues_;
    ReplaySummary s_;
    PassMarks marks_;
};

}  // namespace dw
