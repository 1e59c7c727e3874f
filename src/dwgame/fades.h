// The cross-fade between scene pictures, kept in the pictures' opacity and
// the two fade markers.
#pragma once

#include "scene.h"

namespace dw {

struct Game;
class Image;

// Lowers and draws `img` while `state` fades out; otherwise puts it back to 255.
void fadeout(Game& g, Scene state, Image& img);
// Raises `img` while `state` fades in.
void fadein(Game& g, Scene state, Image& img);

// The fades every scene frame begins with: fadeout for every other scene in
// the order of `states`, then fadein for the current one.
void sceneFades(Game& g, Scene current);

}  // namespace dw
