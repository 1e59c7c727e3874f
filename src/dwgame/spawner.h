#pragma once

namespace dw {

struct Game;

void spawnDrops(Game& g);

}  // namespace dw
