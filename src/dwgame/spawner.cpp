#include "spawner.h"

#include "game.h"

namespace dw {

namespace {

// A drop at a random column: the column is drawn before the kind.
Drop randomColumnDrop(Game& g) {
    const int x = newDropX(g);
    const int type = coin(g);
    return Drop(g, x, type);
}

// A drop aimed at the player's left edge.
Drop playerColumnDrop(Game& g) {
    const int x = g.player1.xpos;
    const int type = coin(g);
    return Drop(g, x, type);
}

}  // namespace

void spawnDrops(Game& g) {
    // 1. The period shrinks by 1/512 of itself every play frame.
    g.dropFPS -= g.dropFPS * 0.001953125;

    // 2. A whole period of 0 cannot be ticked: start over, spawning nothing.
    const int p = static_cast<int>(g.dropFPS);
    if (p == 0) {
        g.dropFPS = initdropFPS;
        return;
    }

    // 3.
    if (!g.tick(static_cast<std::uint64_t>(p))) {
        return;
    }

    // 4. Appends come in pairs, so the list goes from 256 to 258.
    if (g.drops.size() <= static_cast<std::size_t>(MAXDROPS)) {
        g.drops.emplace_back(randomColumnDrop(g));
        g.drops.emplace_back(playerColumnDrop(g));
        return;
    }

    // 5. Recycle the last slot whose entity has left the window; with none,
    // the slot of the previous overwrite, even if that drop is still falling.
    for (std::size_t i = 0; i < g.drops.size(); ++i) {
        if (entityY(g.drops[i]) > HEIGHT) {
            g.j = static_cast<int>(i);
        }
    }
    const auto slot = static_cast<std::size_t>(g.j);
    g.drops[slot] = randomColumnDrop(g);
    if (g.j < MAXDROPS - 1 && g.tick(static_cast<std::uint64_t>(g.dropFPS * 5))) {
        g.drops[slot + 1] = playerColumnDrop(g);
    }
}

}  // namespace dw
