/*
 * Moves and draws falling drops and the splashes that replace them. Play hands each entity to
 * moveEntity and then renderEntity, which forward to whichever type the variant holds; drops
 * reseed the shared generator before they draw from it.
 */
#include "rain.h"

#include "game.h"

namespace dw {

Drop::Drop(Game& game, double xpos_, int type_, double ypos_)
    : type(type_), xpos(xpos_), initxpos(type_ > 0 ? xpos_ + 5 : xpos_), ypos(ypos_) {
    game.rng.seed(seedA(game));
    // Gives a fall acceleration from 0.4 up to 1.1; drops built under an equal seed fall alike.
    g = 0.4 + 0.7 * game.rng.uniform();
}

void Drop::move(Game& game) {
    // 1. The new speed moves the drop.
    yvel += g;
    ypos += yvel;
    // 2.
    if (type > 0) {
        if (type == 1) {
            // A spring about initxpos: from x = 0 with centre 5, successive moves give 5, 10, 10,
            // 5, 0, 0, and then repeat.
            xvel -= (xpos - initxpos);
        } else if (type == 2) {
            game.rng.seed(seedC(game));
            const double u = game.rng.uniform();
            xvel -= 0.6 * u * (xpos - initxpos);
        }
        xpos += xvel;
    }
    // 3. Each drop reads the clock for itself.
    if (game.animTick()) {
        spriteno = (spriteno + 1) % static_cast<int>(game.enem_ss.size());
    }
}

void Drop::render(Game& game) const {
    game.screen->draw(game.enem_ss[static_cast<std::size_t>(spriteno)], xpos, ypos);
}

Scatter::Scatter(Game& game, double xpos_, double ypos_) : xpos(xpos_), ypos(ypos_) {
    game.mixer.playEffect(game.sfxSplish2);
}

void Scatter::move(Game&) {}

void Scatter::render(Game& game) {
    // Past the last frame nothing is drawn, though the entity keeps its slot in the list.
    if (game.animTick()) {
        ++spriteno;
    }
    const int frames = static_cast<int>(game.scatter_ss.size());
    if (spriteno == -1) {
        game.screen->draw(game.scatter_ss.back(), xpos, ypos);
    } else if (spriteno >= 0 && spriteno < frames) {
        game.screen->draw(game.scatter_ss[static_cast<std::size_t>(spriteno)], xpos, ypos);
    }
}

double entityY(const RainEntity& e) {
    return std::visit([](const auto& x) { return x.ypos; }, e);
}

void moveEntity(Game& g, RainEntity& e) {
    std::visit([&g](auto& x) { x.move(g); }, e);
}

void renderEntity(Game& g, RainEntity& e) {
    std::visit([&g](auto& x) { x.render(g); }, e);
}

}  // namespace dw
