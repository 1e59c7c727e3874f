// The names a board shows.
#pragma once

#include <optional>
#include <string>

namespace dw::board {

// Puts `name` in Unicode's NFC and checks it: 1 to 16 characters, each a
// letter, a digit, a space, '-' or '_', and not one of the board's reserved
// names (in any case). The reason when it is refused.
std::optional<std::string> refuseName(std::string& name);

}  // namespace dw::board
