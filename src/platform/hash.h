// Stable hashes for files and pictures, the same on every machine. Each is
// carried on from `h`, so one hash can run over many pieces.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dw {

// FNV-1a, 64 and 32 bits.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h = 0xcbf29ce484222325ull);
std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes, std::uint32_t h = 0x811c9dc5u);
// Sixteen hex digits.
std::string hex64(std::uint64_t v);

}  // namespace dw
