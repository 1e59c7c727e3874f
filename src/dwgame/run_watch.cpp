#include "run_watch.h"

#include <algorithm>
#include <ctime>

namespace dw {

void RunWatch::before() {
    scene_ = g_.gameState;
    health_ = g_.player1.health;
    stock_ = g_.player1.umbrellas;
    arms_ = cues_.played(g_.sfxArms);
}

void RunWatch::after() {
    const Scene now = g_.gameState;
    if (now == Scene::game && scene_ != Scene::game && scene_ != Scene::paused) {
        // Start or Retry: a run begins.
        current_ = {};
    }
    if (scene_ == Scene::game) {
        ++current_.passes;
        // Caught as the summary counts them: the stock less the umbrellas opened.
        if (g_.player1.health <= health_) {
            const int opened = cues_.played(g_.sfxArms) - arms_;
            current_.umbrellas += std::max(0, g_.player1.umbrellas - stock_ + opened);
        }
    }
    if (now == Scene::gameOver && scene_ != Scene::gameOver) {
        current_.points = g_.player1.points;
        current_.health = g_.player1.health;
        current_.at = static_cast<long long>(std::time(nullptr));
        finished_.push_back(current_);
    }
}

}  // namespace dw
