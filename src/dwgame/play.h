// One frame of play: its order of steps, the hit boxes and the status lines.
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dw {

struct Game;

// A rectangle of whole pixels for hit tests; it never wraps.
struct Box {
    int x;
    int y;
    int w;
    int h;

    // Grows the width by dx and the height by dy about the same centre.
    Box inflate(int dx, int dy) const;
    // True when the intersection has a positive width and height.
    bool overlaps(const Box& o) const;
};

// The player's base box, 32 × 32 at its place.
Box playerBox(const Game& g);
// A size × size box at a real position cut toward zero.
Box entityBox(double xpos, double ypos, int size);

// One status line, "text: num" with num cut to a whole number, in the status
// font in black with no anti-aliasing.
Image hud(Game& g, const std::string& text, double num);
// The same line as status line `line` of the screen, which renders it again
// only when its text changes.
const Image& statusLine(Game& g, std::size_t line, const std::string& text, double num);
// The points rule: a point on each play frame a whole ten milliseconds after
// init_time.
bool scoresPoint(std::uint64_t ticks, std::uint64_t init_time);
// The drop collisions against the player's place after this frame's move.
void dropCollisions(Game& g);
void playFrame(Game& g);

}  // namespace dw
