// The status font built into the game, made at build time from a free
// monospaced font; its licence is installed beside the game.
#pragma once

#include <cstddef>

namespace dw {

extern const unsigned char kDefaultFont[];
extern const std::size_t kDefaultFontSize;

}  // namespace dw
