// The one seedable generator, the three seed formulas, and the two draws
// built on them.
#pragma once

#include <cstdint>
#include <random>

namespace dw {

struct Game;

class Rng {
public:
    void seed(std::uint32_t s);
    // Next number of the sequence, evenly spread over [0, 1).
    double uniform();

    // Observations for tests and benchmarks; the game never reads them.
    std::uint32_t lastSeed = 0;
    std::uint64_t seeds = 0;
    std::uint64_t drawsSinceSeed = 0;

private:
    std::mt19937 engine_;
};

std::uint32_t seedA(Game& g);
std::uint32_t seedB(Game& g);
std::uint32_t seedC(Game& g);

int newDropX(Game& g);
int coin(Game& g);

}  // namespace dw
