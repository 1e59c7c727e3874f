// Every file the game loads at start-up, in its order, prepared as the game
// draws and plays it.
#pragma once

#include <SDL_ttf.h>

#include <optional>
#include <string>

namespace dw {

struct Game;

// The file of the installed font that best matches `family`: the family
// itself when installed, otherwise the system's best stand-in. Nothing when
// no font is installed at all.
std::optional<std::string> findFont(const std::string& family);

// The status font from `file` at `size`; the font built into the game when
// there is no file or it cannot be opened as a font.
TTF_Font* openStatusFont(const std::optional<std::string>& file, int size);

// Loads the status font, then every other asset in order. Throws MediaError
// at the first one that cannot be read, its text "res/NAME: reason".
void loadAssets(Game& g);

}  // namespace dw
