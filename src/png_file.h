// Reading a PNG file with checks of our own before the decoder sees it: a
// picture too large for the game is refused without reserving its memory,
// and a file cut short or damaged is refused with a reason, where the
// decoder would print its own complaint besides.
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dw {

// The largest width and height the game accepts; its own pictures are at
// most 640 × 480.
inline constexpr std::uint32_t kMaxPictureSide = 4096;

// The largest PNG file read; a picture of the largest accepted size,
// compressed, is far smaller.
inline constexpr std::size_t kMaxPngFileBytes = std::size_t{64} << 20;

struct PngSize {
    std::uint32_t width;
    std::uint32_t height;
};

// The width and height from the first 24 bytes of a PNG file: the signature
// and the header chunk. Nothing when the bytes are not such a start.
std::optional<PngSize> pngDeclaredSize(const unsigned char* bytes, std::size_t count);

// Why the bytes are not a whole PNG file (the signature, then chunks that
// fit the file with matching checksums, up to the end chunk); empty when
// they are. Says nothing of the pixel data inside.
std::string pngDamageReason(const unsigned char* bytes, std::size_t count);

// Reads and decodes the PNG file at `path`. Throws MediaError with the
// reason alone (no file name) when it cannot be read, is too large
// ("picture too large (W × H)", or a file over kMaxPngFileBytes), is damaged
// or cannot be decoded.
SurfacePtr loadPngFile(const std::string& path);

}  // namespace dw
