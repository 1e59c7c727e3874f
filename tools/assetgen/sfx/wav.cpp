/*
 * Builds a whole mono 16-bit WAV image in memory, a 44-byte header followed by the samples, then
 * writes it to disk in one call. The byte helpers append to the same buffer, so the order of calls
 * is the file layout.
 */
#include "sfx/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace assetgen {
namespace {

// RIFF is little-endian whatever the host is.
void put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v & 0xff));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

void putTag(std::vector<unsigned char>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

}  // namespace

bool writeWav(const std::string& path, const std::vector<float>& samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> b;
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    // This size leaves out the tag and size field before it: 44 - 8 = 36 header bytes plus the
    // data.
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<std::uint32_t>(rate));
    put32(b, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
    put16(b, 2);                                     // bytes per frame
    put16(b, 16);
    putTag(b, "data");
    put32(b, dataBytes);
    for (float s : samples) {
        // Scaling by 32767 keeps +1.0 inside int16 range; -1.0 becomes -32767. The casts below
        // keep the two's complement bits, so -1 is stored as ff ff.
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put16(b, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
    }

    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace assetgen
