// One frame of play: its order of steps, the hit boxes and the status lines.
#pragma once

#include "image.h"

#include <string>

namespace dw {

struct Game;

struct Box {
    int x;
    int y;
    int w;
    int h;

    // Grows the width by dx and the height by dy about the same centre.
    Box inflate(int dx, int dy) const;
    bool overlaps(const Box& o) const;
};

Box playerBox(const Game& g);
Box entityBox(double xpos, double ypos, int size);

Image hud(Game& g, const std::string& text, double num);
void playFrame(Game& g);

}  // namespace dw
