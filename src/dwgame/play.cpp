#include "play.h"

#include "game.h"
#include "scenes.h"

namespace dw {

void playFrame(Game& g) {
    // 1. Death; the rest of the frame still runs.
    if (g.player1.health <= 0) {
        death(g);
    }
    // 2.
    g.draw(g.bg1, 0, 0);
}

}  // namespace dw
