// Where the game's 640x480 picture goes in a drawable, and the copies that
// enlarge it there: by a whole factor, or filling the room with sharp pixels
// (each game pixel a block of whole pixels, the blocks differing by at most one).
#pragma once

#include "settings.h"

#include <SDL.h>

#include <vector>

namespace dw {

struct Placement {
    // The whole factor; for a filled picture, its smallest block side.
    int factor = 1;
    bool fill = false;
    SDL_Rect dst{0, 0, 0, 0};
};

// The largest whole factor that fits (at least 1), centred; a window smaller
// than the picture shows its middle.
Placement placePicture(int drawableW, int drawableH);
// The largest 4:3 size that fits, centred; never under 1x, so a drawable
// smaller than the picture is placed as by placePicture.
Placement fillPicture(int drawableW, int drawableH);
// By the chosen scaling; Auto fills where the whole factor would leave the
// picture under three quarters of the drawable's height.
Placement placeFor(int drawableW, int drawableH, Scaling scaling);

// The largest whole factor whose window fits inside w x h (at least 1).
int largestScale(int w, int h);
// The usable part of `display` (the picture's own size when it cannot be asked).
SDL_Point usableDisplaySize(int display);
// The largest whole factor whose window fits the usable part of `display`.
int fittingScale(int display);

// For each of `to` pixels in a row (or column), the one of `from` it shows:
// every source pixel gets to / from pixels, rounded down or up.
std::vector<int> blockMap(int from, int to);

// Copies `src` enlarged by `factor` with its top-left corner at (x, y) of
// `dst`, clipped to `dst`; both surfaces 32 bits a pixel.
void scaleCopy(const SDL_Surface* src, SDL_Surface* dst, int factor, int x, int y);
// Copies `src` stretched over `to` by the block maps, clipped to `dst`; both
// surfaces 32 bits a pixel, `to` no smaller than `src`.
void fillCopy(const SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& to);

}  // namespace dw
