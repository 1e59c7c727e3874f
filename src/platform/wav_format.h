// Sizing an effect from its WAVE header before the media library reads it:
// the library decodes an effect whole and converts it to the mixer's rate at
// once, reserving what the header promises, so a 1 MB file declared at 1 Hz
// would take gigabytes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace dw {

// The sample rates a sound may have, effect or track: the generator makes
// 44100 Hz, and sound cards play 8000 to 192000.
inline constexpr std::uint32_t kLowestRate = 8000;
inline constexpr std::uint32_t kHighestRate = 192000;

// "sample rate N Hz (8000 to 192000 Hz accepted)" when `rate` is outside
// them; empty when it is inside.
std::string sampleRateRefusal(std::uint32_t rate);

// The most one effect may take in memory. The media library converts an
// effect as 32-bit floats, at its own rate and then at the mixer's, in one
// block that it keeps as the effect's samples: 8 MB is 11.9 s of 44100 Hz,
// where the longest the generator makes (2 s, mono) takes 1.4 MB.
inline constexpr std::uint64_t kMaxEffectBytes = std::uint64_t{8} << 20;

// The mixer's output: its rate, channels and bytes per sample.
struct MixerFormat {
    std::uint32_t rate;
    std::uint32_t channels;
    std::uint32_t sampleBytes;
};

struct WavFormat {
    std::uint16_t tag;  // the encoding; an extensible file's subformat
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint64_t dataBytes;  // what its data chunk holds within the file
};

// The format and data size of the WAVE file `rw` reads from where it stands.
// Throws MediaError with the reason when the header gives none ("not a
// WAVE file", ...). Leaves the stream anywhere.
WavFormat readWavFormat(SDL_RWops* rw);

// What the effect takes in memory for `mixer` at most: decoded, or as the
// floats of its conversion, whichever is more.
std::uint64_t effectMemoryBytes(const WavFormat& wav, const MixerFormat& mixer);

// Why the effect is not one the game plays: its rate, or "sound too long (N
// MB in memory, at most 8 MB)"; empty when it is.
std::string effectRefusal(const WavFormat& wav, const MixerFormat& mixer);

}  // namespace dw
