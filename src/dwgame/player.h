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

    // Leaves xvel, yvel and every program-wide variable alone.
    void reset();
};

// The blink periods, worked in real numbers and cut to whole ones.
inline constexpr int ARMEDBLINK = static_cast<int>(FPS / (SFPS / 2.0));       // 6
inline constexpr int STUNBLINK = static_cast<int>(FPS / (3.0 * SFPS / 4.0));  // 4
// The armed frames are taller by this much and drawn higher by it.
inline constexpr int ARMEDRISE = 9;

// A remainder in [0, m), also for a negative v.
constexpr int wrap(int v, int m) {
    return ((v % m) + m) % m;
}

void stunExpiry(Game& g);
void drawPlayer(Game& g);
void armingExpiry(Game& g);
// Walks from the keyboard state read earlier in the frame.
void movePlayer(Game& g);
// The game scene's Z handler (the Arm transition).
void arm(Game& g);

}  // namespace dw
