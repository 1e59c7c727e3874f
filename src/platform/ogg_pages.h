// A check that an Ogg file is whole: the decoder opens a stream cut short
// without complaint and would only stop early while playing it.
#pragma once

#include <cstddef>
#include <string>

namespace dw {

// Why the bytes are not a whole Ogg stream (every page complete, the last
// one closing the stream); empty when they are.
std::string oggIncompleteReason(const unsigned char* bytes, std::size_t count);

}  // namespace dw
