#pragma once

#include <cstdint>
#include <map>

// One second-order section {b0, b1, b2, a1, a2}, a1 and a2 stored negated.
struct CrossoverSection
{
    float b0, b1, b2, a1, a2;
};

using CrossoverMap = std::map<uint32_t, CrossoverSection>;

// The isolator's crossover sections, computed at 44100 Hz with Q = 0.5 whatever the
// running rate: map 0 low-pass and map 1 high-pass at 100 … 800 Hz (the low
// crossover), map 2 low-pass and map 3 high-pass at ten times those (the high one).
// Built before main; read-only afterwards, from any thread.
const CrossoverMap& crossoverMap(int index);
