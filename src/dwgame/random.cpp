#include "random.h"

#include "game.h"

#include <cmath>

namespace dw {

void Rng::seed(std::uint32_t s) {
    engine_.seed(s);
    lastSeed = s;
    ++seeds;
    drawsSinceSeed = 0;
}

double Rng::uniform() {
    // 53 random bits from two outputs, so every double step of [0, 1) can
    // occur; a fixed formula, unlike the library distributions, whose output
    // differs between standard libraries.
    const auto a = static_cast<std::uint32_t>(engine_() >> 5);
    const auto b = static_cast<std::uint32_t>(engine_() >> 6);
    ++drawsSinceSeed;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

namespace {

std::uint32_t positionTerm(const Game& g) {
    const auto mod = [](int v, int m) { return ((v % m) + m) % m; };
    return static_cast<std::uint32_t>(mod(g.player1.xpos, WIDTH) + mod(g.player1.ypos, HEIGHT));
}

}  // namespace

std::uint32_t seedA(Game& g) {
    return static_cast<std::uint32_t>(
        std::trunc(g.now() + g.player1.xpos + g.player1.ypos));
}

std::uint32_t seedB(Game& g) {
    // Round half to even, the default rounding mode's nearbyint.
    const double r = std::nearbyint(123.0 * g.now());
    return static_cast<std::uint32_t>(std::fmod(r, 7.0)) + positionTerm(g);
}

std::uint32_t seedC(Game& g) {
    // A real remainder, with no rounding before it.
    const double r = std::fmod(123.0 * g.now(), 7.0);
    return static_cast<std::uint32_t>(std::trunc(r)) + positionTerm(g);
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
