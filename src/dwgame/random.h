// The one seedable generator, the three seed formulas, and the two draws
// built on them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace dw {

struct Game;

// One use of the generator: a seed with its value, or a draw with the number
// it gave.
struct RngUse {
    enum class Kind { seed, draw };
    Kind kind;
    std::uint32_t seed;
    double value;
};

class Rng {
public:
    // Restarts the sequence; the numbers after it depend on `s` alone.
    void seed(std::uint32_t s);
    // Next number of the sequence, evenly spread over [0, 1).
    double uniform();

    // Observations for tests and benchmarks; the game never reads them.
    std::uint32_t lastSeed = 0;
    std::uint64_t seeds = 0;
    std::uint64_t drawsSinceSeed = 0;
    std::vector<RngUse>* trace = nullptr;

private:
    std::array<std::uint64_t, 4> s_{1, 2, 3, 4};
};

// Whole seconds of now plus the player's place.
std::uint32_t seedA(Game& g);
// (123 × now rounded half to even) mod 7, plus the player's place.
std::uint32_t seedB(Game& g);
// The whole part of (123 × now) mod 7, plus the player's place.
std::uint32_t seedC(Game& g);

int newDropX(Game& g);
int coin(Game& g);

}  // namespace dw
