// The rain spawner: when drops appear and which slots they take.
#pragma once

namespace dw {

struct Game;

void spawnDrops(Game& g);

}  // namespace dw
