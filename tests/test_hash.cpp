/*
 * Checks the 32-bit and 64-bit FNV-1a hashes against known answers, first in one go and then
 * carried on over two pieces, and checks the fixed-width text of a 64-bit value. Both hash tests
 * walk the same table and read its strings as bytes.
 */
#include "platform/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

// The span only borrows the string's bytes, so the string must outlive it. The closing null is not
// part of it.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The known answers published with FNV's reference code.
struct Vector {
    std::string input;
    std::uint32_t fnv32;
    std::uint64_t fnv64;
};

const std::vector<Vector>& vectors() {
    static const std::vector<Vector> v{
        {"", 0x811c9dc5u, 0xcbf29ce484222325ull},
        {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
        {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
        {"chongo was here!\n", 0xd49930d5u, 0x46810940eff5f915ull},
    };
    return v;
}

TEST(Fnv1a, GivesThePublishedAnswers) {
    for (const Vector& v : vectors()) {
        SCOPED_TRACE(v.input);
        EXPECT_EQ(dw::fnv1a32(bytesOf(v.input)), v.fnv32);
        EXPECT_EQ(dw::fnv1a64(bytesOf(v.input)), v.fnv64);
    }
}

TEST(Fnv1a, CarriedOnOverPiecesIsTheHashOfTheWhole) {
    for (const Vector& v : vectors()) {
        const std::span<const std::uint8_t> all = bytesOf(v.input);
        // Runs up to and including the size, so either piece may be empty: "foobar" is cut in
        // seven ways. The hash of the first piece is passed as the start of the second.
        for (std::size_t cut = 0; cut <= all.size(); ++cut) {
            SCOPED_TRACE(v.input + " cut at " + std::to_string(cut));
            EXPECT_EQ(dw::fnv1a32(all.subspan(cut), dw::fnv1a32(all.first(cut))), v.fnv32);
            EXPECT_EQ(dw::fnv1a64(all.subspan(cut), dw::fnv1a64(all.first(cut))), v.fnv64);
        }
    }
}

TEST(Hex64, IsSixteenLowerCaseDigits) {
    EXPECT_EQ(dw::hex64(0), "0000000000000000");
    EXPECT_EQ(dw::hex64(0x0123456789abcdefull), "0123456789abcdef");
    EXPECT_EQ(dw::hex64(0x85944171f73967e8ull), "85944171f73967e8");
    EXPECT_EQ(dw::hex64(~0ull), "ffffffffffffffff");
}

}  // namespace
