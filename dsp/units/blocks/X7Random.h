#pragma once

#include <cstdint>

// The units' random source: uniform floats from a 31-bit generator. The C library's rand()
// takes a lock, which the audio thread must never wait on; this one is a lock-free
// linear-congruential step on one shared word (a lost update between two threads only
// repeats a value, which no caller depends on).
float x7RandomUnit();    // [0, 1)
float x7RandomBipolar(); // [-1, 1)
// |normal| x scale by the polar method, from the same source; a result above 1 is replaced by a
// fresh uniform draw, so the value is always in [0, 1].
float x7GaussianRandom(float scale);
// Restarts the sequence, for tests that want the same grains twice.
void x7RandomSeed(uint32_t seed);

// A unit's own sequence (xorshift32): no state shared with other units, and a seed that a test
// can set to hear the same choices twice.
class X7RandomSource
{
public:
    explicit X7RandomSource(uint32_t seed) : m_state(seed ? seed : 1u) {}
    void seed(uint32_t value) { m_state = value ? value : 1u; }
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }           // [0, 1)
    float bipolar() { return static_cast<float>(next() >> 8) * (2.0f / 16777216.0f) - 1.0f; } // [-1, 1)

private:
    uint32_t m_state;
};
