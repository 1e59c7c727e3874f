/*
 * Hashes bytes by xor then multiply with unsigned wraparound, so passing each result on as the
 * next `h` gives the same value as hashing the pieces joined.
 */
#include "hash.h"

#include <array>
#include <cstdio>

namespace dw {

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h) {
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes, std::uint32_t h) {
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x01000193u;
    }
    return h;
}

std::string hex64(std::uint64_t v) {
    // Sixteen digits and the terminating null.
    std::array<char, 17> buf{};
    std::snprintf(buf.data(), buf.size(), "%016llx", static_cast<unsigned long long>(v));
    return buf.data();
}

}  // namespace dw
