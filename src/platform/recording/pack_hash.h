#pragma once

#include <cstdint>
#include <string>

namespace dw {

// A hash of every asset file (kGameFiles, in its order)'s name, size and bytes under `resDir`; a missing
// file counts as missing, so a partial pack has a hash of its own. A file play
// would refuse unread (not a regular file, or too large) throws MediaError,
// "resDir/NAME: reason".
std::uint64_t assetPackHash(const std::string& resDir);

}  // namespace dw
