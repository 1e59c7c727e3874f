/*
 * Compares the scene before and after each pass to follow a run from start to game over; a resume
 * from pause continues the same run.
 */
#include "run_watch.h"

#include <ctime>

namespace dw {

void RunWatch::before() {
    marks_.take(g_, cues_);
}

void RunWatch::after() {
    const Scene now = g_.gameState;
    if (now == Scene::game && marks_.scene != Scene::game && marks_.scene != Scene::paused) {
        // Start or Retry: a run begins.
        current_ = {};
    }
    // The scene before the pass decides, so the pass that ends in death counts too.
    if (marks_.scene == Scene::game) {
        ++current_.passes;
    }
    current_.umbrellas += marks_.caught(g_, cues_);
    if (now == Scene::gameOver && marks_.scene != Scene::gameOver) {
        current_.points = g_.player1.points;
        current_.health = g_.player1.health;
        current_.at = static_cast<long long>(std::time(nullptr));
        finished_.push_back(current_);
    }
}

}  // namespace dw
