// The five scene frames, the key chain and the transitions between scenes.
#pragma once

#include "platform/platform.h"

namespace dw {

struct Game;

// Runs the frame of the current scene.
void sceneFrame(Game& g);
// Runs the key chain on one event.
void keyChain(Game& g, const Event& e);

// The transitions, each with every effect in its order.
void menuMove(Game& g);
void start(Game& g);
void openHelp(Game& g);
void closeHelp(Game& g);
void death(Game& g);
void pause(Game& g);
void resume(Game& g);
void quitToTitle(Game& g);
void gameOverKey(Game& g);
void retry(Game& g);
void quit(Game& g);

}  // namespace dw
