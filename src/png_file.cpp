#include "png_file.h"

#include "pack_file.h"
#include "platform/errors.h"

#include <SDL_image.h>
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace dw {

namespace {

constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t crc32(const unsigned char* p, std::size_t n) {
    std::uint32_t crc = 0xffffffffU;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    return crc ^ 0xffffffffU;
}

struct RwCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

// The whole file, read through the media library so that its reasons are
// the ones given.
std::vector<unsigned char> readWhole(const std::string& path) {
    const std::unique_ptr<SDL_RWops, RwCloser> rw(packFileStream(path));
    std::vector<unsigned char> bytes;
    // Room for the whole file at once: grown a block at a time, the copy
    // would hold the old room and the new, half as much again.
    const Sint64 size = SDL_RWsize(rw.get());
    if (size > 0) {
        bytes.reserve(static_cast<std::size_t>(std::min<Sint64>(size, kMaxPackFileBytes + 1)));
    }
    std::array<unsigned char, 65536> block{};
    SDL_ClearError();
    for (;;) {
        const std::size_t got = SDL_RWread(rw.get(), block.data(), 1, block.size());
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (bytes.size() > kMaxPackFileBytes) {
            throw MediaError("file too large (over " + std::to_string(kMaxPackFileBytes >> 20) + " MB)");
        }
    }
    if (bytes.empty() && *SDL_GetError() != '\0') {
        throw MediaError(SDL_GetError());
    }
    return bytes;
}

// Keeps standard error shut for its life. The PNG decoder under the media
// library prints its complaints there ("libpng error: ...") before the
// library gives its own reason, which the game's one line then carries.
class DecoderQuiet {
public:
    DecoderQuiet();
    ~DecoderQuiet();
    DecoderQuiet(const DecoderQuiet&) = delete;
    DecoderQuiet& operator=(const DecoderQuiet&) = delete;

private:
    int saved_ = -1;
};

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// The Windows and browser decoders print nothing.
DecoderQuiet::DecoderQuiet() = default;
DecoderQuiet::~DecoderQuiet() {
    static_cast<void>(saved_);
}
#else
DecoderQuiet::DecoderQuiet() {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return;
    }
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) {
        ::dup2(null, STDERR_FILENO);
    }
    ::close(null);
}

DecoderQuiet::~DecoderQuiet() {
    if (saved_ >= 0) {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
}
#endif

// Moves the chunks the decoder draws from to the front of `bytes`, a whole
// undamaged file, and returns their length: the critical ones and the transparency.
// The others (text, colour profiles, times) would only be copied again by
// the decoder, a 60 MB text chunk twice over.
std::size_t keepDrawnChunks(unsigned char* bytes, std::size_t count) {
    std::size_t to = kSignature.size();
    for (std::size_t at = kSignature.size(); count - at >= 12;) {
        const std::size_t chunk = bigEndian32(bytes + at) + std::size_t{12};
        const unsigned char* type = bytes + at + 4;
        const bool end = std::memcmp(type, "IEND", 4) == 0;
        // A lower-case first letter marks a chunk a decoder may skip.
        if ((type[0] & 0x20U) == 0 || std::memcmp(type, "tRNS", 4) == 0) {
            std::memmove(bytes + to, bytes + at, chunk);
            to += chunk;
        }
        at += chunk;
        if (end) {
            break;
        }
    }
    return to;
}

}  // namespace

std::optional<PngSize> pngDeclaredSize(const unsigned char* bytes, std::size_t count) {
    static constexpr std::array<unsigned char, 8> ihdr{0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (count < 24 || std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0 ||
        std::memcmp(bytes + 8, ihdr.data(), ihdr.size()) != 0) {
        return std::nullopt;
    }
    return PngSize{bigEndian32(bytes + 16), bigEndian32(bytes + 20)};
}

std::string pngDamageReason(const unsigned char* bytes, std::size_t count) {
    if (count < kSignature.size() || std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0) {
        return "not a PNG file";
    }
    std::size_t at = kSignature.size();
    while (count - at >= 12) {
        const std::size_t length = bigEndian32(bytes + at);
        if (length > count - at - 12) {
            return "file cut short in a chunk at byte " + std::to_string(at);
        }
        if (crc32(bytes + at + 4, length + 4) != bigEndian32(bytes + at + 8 + length)) {
            return "damaged chunk at byte " + std::to_string(at);
        }
        const bool end = std::memcmp(bytes + at + 4, "IEND", 4) == 0;
        at += length + 12;
        if (end) {
            return {};
        }
    }
    return "file cut short: no end chunk";
}

SurfacePtr loadPngFile(const std::string& path, PngSize largest) {
    std::vector<unsigned char> bytes = readWhole(path);
    const auto size = pngDeclaredSize(bytes.data(), bytes.size());
    if (size && (size->width > largest.width || size->height > largest.height)) {
        throw MediaError("picture too large (" + std::to_string(size->width) + " \u00d7 " +
                         std::to_string(size->height) + ", at most " + std::to_string(largest.width) +
                         " \u00d7 " + std::to_string(largest.height) + ")");
    }
    if (const std::string why = pngDamageReason(bytes.data(), bytes.size()); !why.empty()) {
        throw MediaError(why);
    }
    bytes.resize(keepDrawnChunks(bytes.data(), bytes.size()));
    // Only the PNG decoder is asked, so no other decoder sees our files.
    SurfacePtr s;
    if (SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()))) {
        const DecoderQuiet quiet;
        s.reset(IMG_LoadTyped_RW(rw, 1, "PNG"));
    }
    if (!s) {
        throw MediaError(SDL_GetError());
    }
    return s;
}

}  // namespace dw
