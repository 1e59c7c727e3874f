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

struct PngSize {
    std::uint32_t width;
    std::uint32_t height;
};

// The largest picture accepted: the game draws nothing larger than its
// 640 × 480 window, so twice that each way is room enough, and a picture
// decoded stays within 1280 × 960 × 4 bytes (4.7 MB).
inline constexpr PngSize kLargestPicture{1280, 960};
// The largest window icon: the display server takes it whole in one request
// (a 4096 × 4096 one ends the game with an X error), and desktop icons come
// no larger than 256 × 256.
inline constexpr PngSize kLargestIcon{256, 256};

// The width and height from the first 24 bytes of a PNG file: the signature
// and the header chunk. Nothing when the bytes are not such a start.
std::optional<PngSize> pngDeclaredSize(const unsigned char* bytes, std::size_t count);

// Why the bytes are not a whole PNG file (the signature, then chunks that
// fit the file with matching checksums, up to the end chunk); empty when
// they are. Says nothing of the pixel data inside.
std::string pngDamageReason(const unsigned char* bytes, std::size_t count);

// Reads and decodes the PNG file at `path`. Throws MediaError with the
// reason alone (no file name) when it cannot be read (see pack_file.h), is
// larger than `largest` ("picture too large (W × H, at most W × H)"), is
// damaged or cannot be decoded.
SurfacePtr loadPngFile(const std::string& path, PngSize largest = kLargestPicture);

}  // namespace dw
