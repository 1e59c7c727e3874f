#include "player.h"

#include "game.h"

namespace dw {

void Player::reset() {
    health = 100;
    isHit = 0;
    points = 0;
    xpos = STARTX;
    ypos = STARTY;
    umbrellas = 6;
    isArmed = 0;
}

void arm(Game& g) {
    if (g.player1.umbrellas > 0) {
        g.player1.umbrellas -= 1;
        g.mixer.playEffect(g.sfxArms);
        g.player1.isArmed = 1;
    }
    // Open times do not add up: every Z restarts the four seconds.
    g.timeWhenArmed = g.now();
}

}  // namespace dw
