#pragma once
// Random: the game's single seeded generator, so headless runs repeat exactly.
#include <cstdint>

namespace skarvel {

// The game's random numbers: one seeded generator, so headless runs repeat exactly.
class Random {
public:
    static void InitState(uint32_t seed);
    // Uniform in [min, max], both ends included.
    static float Range(float min, float max);
    // Uniform in [min, max): the upper end is excluded; returns min when max <= min.
    static int Range(int min, int max);
    // Uniform in [0, 1].
    static float value();
    static uint32_t NextUInt();
};

}  // namespace skarvel
