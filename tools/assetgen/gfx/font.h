// The game's own pixel font: 5-pixel-wide glyphs, 7 rows above the baseline and
// 2 for descenders, spaced proportionally.
#pragma once

#include "gfx/canvas.h"

#include <string_view>

namespace assetgen::gfx {

// Characters beyond ASCII that the help screen needs.
inline constexpr char kArrowLeft = '\x01';
inline constexpr char kArrowRight = '\x02';
inline constexpr char kArrowUp = '\x03';
inline constexpr char kArrowDown = '\x04';
inline constexpr char kDotlessI = '\x05';  // the title puts raindrops on its i's

inline constexpr int kGlyphRows = 9;  // cell height in font pixels
inline constexpr int kCapHeight = 7;  // rows from the top to the baseline

bool hasGlyph(char c);
int textWidth(std::string_view text, int scale, bool bold = false);

struct TextStyle {
    int scale = 1;
    Rgba top = rgb(255, 255, 255);     // fill at the top of the capitals...
    Rgba bottom = rgb(255, 255, 255);  // ...shading to this at the baseline
    Rgba shadow = kClear;              // drop shadow, offset by shadowOffset pixels
    int shadowOffset = 1;
    Rgba outline = kClear;  // 1-pixel ring around every font pixel block
    bool bold = false;      // stems two font pixels wide, for headings
};

// Draws text with its top-left at (x, y); returns the x after the last glyph.
int drawText(Canvas& c, int x, int y, std::string_view text, const TextStyle& style);
// Same, centred on column cx.
int drawTextCentred(Canvas& c, int cx, int y, std::string_view text, const TextStyle& style);

}  // namespace assetgen::gfx
