// A sheet of animation frames: loaded once, frames cut out as pictures of
// their own.
#pragma once

#include "image.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace dw {

// The three forms of a colour key: absent, a colour, or -1 for "the colour of
// the frame's own top-left pixel".
class ColorKey {
public:
    enum class Kind { None, Color, TopLeft };

    ColorKey() = default;
    ColorKey(Uint8 r, Uint8 g, Uint8 b) : kind_(Kind::Color), color_{r, g, b, 255} {}
    ColorKey(SDL_Color c) : kind_(Kind::Color), color_(c) {}  // NOLINT: a colour is a key
    ColorKey(int minusOne);                                   // NOLINT: -1 is a key form of its own

    Kind kind() const { return kind_; }
    SDL_Color color() const { return color_; }

private:
    Kind kind_ = Kind::None;
    SDL_Color color_{0, 0, 0, 255};
};

class spritesheet {
public:
    // Reads `filename` and converts it to `format`, the window's pixel
    // format. Throws MediaError (status 1, the sheet line for stdout) when the
    // picture cannot be read.
    spritesheet(const std::string& filename, const SDL_PixelFormat* format);

    Image image_at(SDL_Rect rectangle, ColorKey colorkey = {}) const;
    std::vector<Image> images_at(const std::vector<SDL_Rect>& rects, ColorKey colorkey = {}) const;
    std::vector<Image> load_strip(SDL_Rect rect, int image_count, ColorKey colorkey = {}) const;

    Image sheet;
};

}  // namespace dw
