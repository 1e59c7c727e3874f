#include "pickups.h"

#include "game.h"
#include "play.h"

namespace dw {

extraUmbrella::extraUmbrella(Game& game, int type_) : type(type_) {
    xpos = newDropX(game);
    initxpos = xpos;
    xvel = 0;
    if (type > 0) {
        // The swing starts at rest at its left end.
        initxpos = initxpos + 50;
    }
    ypos = 0;
    yvel = 0;
    // Nothing is drawn after this seed: the next unseeded draw takes its
    // first number.
    game.rng.seed(seedA(game));
    g = 0.1;
    spriteno = 1;
}

void extraUmbrella::move(Game& game) {
    yvel = yvel + g;
    ypos = ypos + yvel;
    if (type == 1) {
        xvel = xvel - 0.07 * (xpos - initxpos);
        xpos = xpos + xvel;
    }
    if (game.animTick()) {
        const std::vector<Image>& frames = type == 0 ? game.item_ss0 : game.item_ss1;
        spriteno = (spriteno + 1) % static_cast<int>(frames.size());
    }
}

void extraUmbrella::render(Game& game) const {
    const std::vector<Image>& frames = type == 0 ? game.item_ss0 : game.item_ss1;
    game.screen->draw(frames[static_cast<std::size_t>(spriteno)], xpos, ypos);
}

void updatePickups(Game& g) {
    // 1. No seed of its own: the draw continues whatever was seeded last.
    if (g.rng.uniform() < PICKUPCHANCE) {
        const int kind = g.rng.uniform() < 0.5 ? 1 : 0;
        g.extraUmbrellas.emplace_back(g, kind);
    }
    // 2. Only the first pickup ever falls; the others wait unseen at their
    // spawn place until the list is emptied.
    if (!g.extraUmbrellas.empty()) {
        extraUmbrella& first = g.extraUmbrellas.front();
        first.move(g);
        first.render(g);
        if (first.ypos > HEIGHT) {
            g.extraUmbrellas.clear();
        }
    }
}

void catchPickups(Game& g) {
    const Box catcher = playerBox(g).inflate(-8, -8);
    // Emptying the list does not end the walk over what it held.
    const std::vector<extraUmbrella> walked = g.extraUmbrellas;
    for (const extraUmbrella& u : walked) {
        if (entityBox(u.xpos, u.ypos, extraUmbrella::boxSize).overlaps(catcher)) {
            g.player1.umbrellas += 1;
            g.extraUmbrellas.clear();
        }
    }
}

}  // namespace dw
