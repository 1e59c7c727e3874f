// The player character and its steps within a play frame.
#pragma once

#include "constants.h"

namespace dw {

struct Game;

struct Player {
    int health = 100;
    int xpos = STARTX;
    int ypos = STARTY;
    int xvel = 6;
    int yvel = 6;
    int isHit = 0;
    int points = 0;
    int umbrellas = 6;
    int isArmed = 0;

    static constexpr int boxSize = 32;

    void reset();
};

void stunExpiry(Game& g);
void drawPlayer(Game& g);
void armingExpiry(Game& g);
void movePlayer(Game& g);
// The game scene's Z handler (the Arm transition).
void arm(Game& g);

}  // namespace dw
