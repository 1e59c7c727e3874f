// Falling umbrellas that add to the stock when caught.
#pragma once

namespace dw {

struct Game;

struct extraUmbrella {
    extraUmbrella(Game& g, int type_);
    void move(Game& g);
    void render(Game& g) const;

    int type;
    double xpos;
    double initxpos;
    double xvel;
    double ypos;
    double yvel;
    double g;
    int spriteno;

    // Only the top-left quarter of the picture catches.
    static constexpr int boxSize = 16;
};

// A pickup is made when the spawn draw falls below this (1/128).
inline constexpr double PICKUPCHANCE = 0.0078125;

// The play frame's pickup step: the spawn test, the first pickup's move and
// draw, and the emptying of the list once it has fallen out of the window.
void updatePickups(Game& g);
// The play frame's catch test over the list as it stood when it began.
void catchPickups(Game& g);

}  // namespace dw
