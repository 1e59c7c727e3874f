// Checks of an Ogg file before the decoder opens it: it must be whole (the
// decoder opens a stream cut short without complaint and would only stop
// early while playing it), and each Vorbis stream in it must have a rate
// the game can play (the mixer converts from whatever the header says, and
// at 1 Hz that took half a gigabyte for a track of 600 KB).
#pragma once

#include <cstddef>
#include <string>

namespace dw {

// Why the bytes are not a whole Ogg stream (every page complete, the last
// one closing the stream); empty when they are.
std::string oggIncompleteReason(const unsigned char* bytes, std::size_t count);

// Why the Vorbis streams of a whole Ogg file are not ones the game plays:
// "not an Ogg Vorbis stream" when no page opens one, or the sample rate of
// one outside 8000 to 192000 Hz (a file may chain several, each with a
// header of its own). Empty when every one is in bounds.
std::string vorbisFormatRefusal(const unsigned char* bytes, std::size_t count);

}  // namespace dw
