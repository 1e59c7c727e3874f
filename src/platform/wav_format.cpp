/*
 * Walks a WAVE stream's chunks to its format and data size, then works out from them how much
 * memory the effect could take once decoded and converted. The WavFormat that readWavFormat fills
 * is what effectMemoryBytes and effectRefusal judge, with storedBits turning data bytes into
 * frames and decodedSampleBytes turning frames back into bytes. The sums are done in 64 bits,
 * because the header's 32-bit lengths grow when multiplied.
 */
#include "wav_format.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace dw {

namespace {

constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
constexpr std::uint16_t kExtensible = 0xfffe;

// Put together byte by byte, so neither the host's byte order nor alignment matters.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

bool readExactly(SDL_RWops* rw, unsigned char* into, std::size_t n) {
    return SDL_RWread(rw, into, 1, n) == n;
}

// The bits a sample takes in the file. Compressed encodings the decoder
// knows take at least 4 (ADPCM), so an unknown one is sized as that.
std::uint64_t storedBits(const WavFormat& wav) {
    switch (wav.tag) {
    case kPcm:
    // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 * 8 = 16. The floor of 8 keeps a header
    // claiming 0 bits from making the divisor in frames() zero.
    case kFloat: return std::max<std::uint64_t>(8, (std::uint64_t{wav.bits} + 7) / 8 * 8);
    case kALaw:
    case kMuLaw: return 8;
    default: return 4;
    }
}

// The bytes a sample takes once decoded: 8-bit stays 8-bit, the laws and
// ADPCM become 16-bit, anything wider or unknown is sized at 32 bits or more.
std::uint64_t decodedSampleBytes(const WavFormat& wav) {
    constexpr std::uint16_t kMsAdpcm = 0x0002;
    constexpr std::uint16_t kImaAdpcm = 0x0011;
    switch (wav.tag) {
    case kPcm: return wav.bits <= 8 ? 1 : wav.bits <= 16 ? 2 : std::max(4, (wav.bits + 7) / 8);
    case kALaw:
    case kMuLaw:
    case kMsAdpcm:
    case kImaAdpcm: return 2;
    default: return std::max(4, (wav.bits + 7) / 8);
    }
}

std::uint64_t frames(const WavFormat& wav) {
    // 400 data bytes of 16-bit stereo are 400 * 8 / (16 * 2) = 100 frames.
    return wav.channels == 0 ? 0 : wav.dataBytes * 8 / (storedBits(wav) * wav.channels);
}

}  // namespace

std::string sampleRateRefusal(std::uint32_t rate) {
    if (rate >= kLowestRate && rate <= kHighestRate) {
        return {};
    }
    return "sample rate " + std::to_string(rate) + " Hz (" + std::to_string(kLowestRate) + " to " +
           std::to_string(kHighestRate) + " Hz accepted)";
}

WavFormat readWavFormat(SDL_RWops* rw) {
    const Sint64 size = SDL_RWsize(rw);
    std::array<unsigned char, 12> riff{};
    if (!readExactly(rw, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        throw MediaError("not a WAVE file");
    }
    Sint64 at = SDL_RWtell(rw);
    std::optional<WavFormat> format;
    // Each turn moves `at` on by at least the 8 bytes of a chunk head, so the loop ends at a data
    // chunk or at a seek or read that fails.
    for (;;) {
        std::array<unsigned char, 8> head{};
        if (SDL_RWseek(rw, at, RW_SEEK_SET) < 0 || !readExactly(rw, head.data(), head.size())) {
            throw MediaError("WAVE file without a data chunk");
        }
        const std::uint32_t length = le32(head.data() + 4);
        at += 8;
        // The decoder takes the first format chunk and passes over others.
        if (std::memcmp(head.data(), "fmt ", 4) == 0 && !format) {
            std::array<unsigned char, 40> fmt{};
            // A longer format chunk is read only this far; the next seek goes by `length`, not by
            // what was read.
            const std::size_t want = std::min<std::size_t>(length, fmt.size());
            if (length < 16 || !readExactly(rw, fmt.data(), want)) {
                throw MediaError("WAVE format chunk cut short");
            }
            format = WavFormat{le16(fmt.data()), le16(fmt.data() + 2), le32(fmt.data() + 4),
                               le16(fmt.data() + 14), 0};
            // The subformat's tag sits at bytes 24 and 25, hence 26. A shorter chunk keeps
            // kExtensible, which is sized as an unknown encoding.
            if (format->tag == kExtensible && want >= 26) {
                format->tag = le16(fmt.data() + 24);
            }
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            if (!format) {
                throw MediaError("WAVE data before its format chunk");
            }
            const std::uint64_t inFile = size > at ? static_cast<std::uint64_t>(size - at) : 0;
            // A header may promise more than the file holds, so the smaller counts. When the
            // stream can't tell its size (negative), the promise stands.
            format->dataBytes = size < 0 ? length : std::min<std::uint64_t>(length, inFile);
            return *format;
        }
        // Chunks start on even bytes.
        at += static_cast<Sint64>(length) + (length & 1U);
    }
}

std::uint64_t effectMemoryBytes(const WavFormat& wav, const MixerFormat& mixer) {
    if (wav.rate == 0) {
        return 0;
    }
    const std::uint64_t in = frames(wav);
    // Rounded up, so a last partial frame is counted: 3 frames from 44100 to 22050 Hz give 2, not
    // 1.
    const std::uint64_t out = (in * mixer.rate + wav.rate - 1) / wav.rate;
    const std::uint64_t decoded = in * wav.channels * decodedSampleBytes(wav);
    // Floats, with the channels of the wider side, before and after the rate changes.
    const std::uint64_t converting =
        (in * std::max<std::uint64_t>(wav.channels, mixer.channels) + out * mixer.channels) * sizeof(float);
    return std::max(decoded, converting);
}

std::string effectRefusal(const WavFormat& wav, const MixerFormat& mixer) {
    // The rate goes first: a rate of 0 makes effectMemoryBytes return 0, which would pass the
    // limit below. Zero channels give 0 too, so they have their own check.
    if (std::string why = sampleRateRefusal(wav.rate); !why.empty()) {
        return why;
    }
    if (wav.channels == 0) {
        return "no channels";
    }
    const std::uint64_t takes = effectMemoryBytes(wav, mixer);
    if (takes > kMaxEffectBytes) {
        constexpr std::uint64_t mb = std::uint64_t{1} << 20;
        // Rounds up, so one byte over the limit reads as 9 MB and not as the 8 MB allowed.
        return "sound too long (" + std::to_string((takes + mb - 1) / mb) + " MB in memory, at most " +
               std::to_string(kMaxEffectBytes / mb) + " MB)";
    }
    return {};
}

}  // namespace dw
