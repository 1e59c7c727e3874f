// The runs that reach the game-over screen, gathered from outside the
// game's logic, as the summary is: from the state between passes and the
// effects played.
#pragma once

#include "game.h"
#include "summary.h"

#include <string>
#include <vector>

namespace dw {

struct FinishedRun {
    int points = 0;
    // Passes spent in play (not paused), 30 a second.
    int passes = 0;
    int health = 0;
    int umbrellas = 0;
    // When it reached the game-over screen, in seconds since 1970 (UTC).
    long long at = 0;
};

class RunWatch {
public:
    // The game's mixer must be `cues`.
    RunWatch(Game& g, const CueCounter& cues) : g_(g), cues_(cues) {}
    // Call around every pass.
    void before();
    void after();
    // Each run that reached the game-over screen, in order.
    const std::vector<FinishedRun>& finished() const { return finished_; }

private:
    Game& g_;
    const CueCounter& cues_;
    PassMarks marks_;
    FinishedRun current_;
    std::vector<FinishedRun> finished_;
};

}  // namespace dw
