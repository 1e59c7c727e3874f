#include "random.h"

#include "game.h"

#include <cmath>
#include <cstdint>

namespace dw {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// A clock reading can be anything a recording holds (NaN, an infinity, a year
// past 2106), and a conversion out of range is undefined. This is the one the
// x86 build has always made: the whole part modulo 2^32, and 0 where there
// is no whole part of 64 bits.
std::uint32_t wholePart(double v) {
    if (!(std::fabs(v) < 0x1p63)) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

std::uint32_t positionTerm(const Game& g) {
    return static_cast<std::uint32_t>(wrap(g.player1.xpos, WIDTH) + wrap(g.player1.ypos, HEIGHT));
}

}  // namespace

// xoshiro256** filled by splitmix64: kind-2 drops reseed on every move, so a
// seed has to cost a handful of multiplies, not a 624-word table.
void Rng::seed(std::uint32_t s) {
    std::uint64_t x = s;
    for (std::uint64_t& w : s_) {
        w = splitmix64(x);
    }
    lastSeed = s;
    ++seeds;
    drawsSinceSeed = 0;
    if (trace) {
        trace->push_back({RngUse::Kind::seed, s, 0.0});
    }
}

double Rng::uniform() {
    const std::uint64_t out = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    // The top 53 bits, so every double step of [0, 1) can occur and 1 never.
    const double u = static_cast<double>(out >> 11) * 0x1.0p-53;
    ++drawsSinceSeed;
    if (trace) {
        trace->push_back({RngUse::Kind::draw, lastSeed, u});
    }
    return u;
}

std::uint32_t seedA(Game& g) {
    return wholePart(g.now() + g.player1.xpos + g.player1.ypos);
}

std::uint32_t seedB(Game& g) {
    // nearbyint in the default rounding mode sends an exact half to the even
    // neighbour.
    const double r = std::nearbyint(123.0 * g.now());
    const double first = std::fmod(std::fmod(r, 7.0) + 7.0, 7.0);
    return wholePart(first) + positionTerm(g);
}

std::uint32_t seedC(Game& g) {
    // The remainder is taken on the real product, with no rounding before it.
    const double r = std::fmod(123.0 * g.now(), 7.0);
    const double first = r < 0 ? r + 7.0 : r;
    return wholePart(first) + positionTerm(g);
}

int newDropX(Game& g) {
    g.rng.seed(seedB(g));
    return static_cast<int>(WIDTH * g.rng.uniform());
}

int coin(Game& g) {
    g.rng.seed(seedA(g));
    if (g.rng.uniform() < 0.4) {
        return 1;
    }
    if (g.rng.uniform() > 0.6) {
        return 2;
    }
    return 0;
}

}  // namespace dw
