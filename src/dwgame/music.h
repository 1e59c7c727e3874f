// The music rules: each group of scenes starts its track after a silence
// counted from the last fade-out.
#pragma once

namespace dw {

struct Game;

void titleRule(Game& g);
void gameRule(Game& g);
void gameOverRule(Game& g);

// Fades the music out over 500 ms and starts the silence.
void musicFadeOut(Game& g);

}  // namespace dw
