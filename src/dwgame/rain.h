// Raindrops and the splashes they leave: the rain entities of `drops`.
#pragma once

#include <variant>

namespace dw {

struct Game;

struct Drop {
    explicit Drop(Game& g, double xpos_ = 0, int type_ = 0, double ypos_ = 0);
    void move(Game& g);
    void render(Game& g) const;

    int type;
    double xpos;
    // Centre of the sideways swing; kinds above 0 start 5 to its left, which sets them moving.
    double initxpos;
    double xvel = 0;
    double ypos;
    double yvel = 0;
    // Added to yvel on each move, so the fall keeps speeding up.
    double g = 0;
    int spriteno = 1;
    int dmg = 5;

    static constexpr int boxSize = 16;
};

struct Scatter {
    Scatter(Game& g, double xpos_, double ypos_);
    void move(Game& g);
    void render(Game& g);

    double xpos;
    double ypos;
    // At -1 the last frame shows, until the first animation tick moves on to frame 0.
    int spriteno = -1;

    static constexpr int boxSize = 16;
};

using RainEntity = std::variant<Drop, Scatter>;

double entityY(const RainEntity& e);
void moveEntity(Game& g, RainEntity& e);
void renderEntity(Game& g, RainEntity& e);

}  // namespace dw
