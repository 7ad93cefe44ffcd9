#pragma once

#include <cstdint>

// The units' random source: uniform floats from a 31-bit generator. The C library's rand()
// takes a lock, which the audio thread must never wait on; this one is a lock-free
// linear-congruential step on one shared word (a lost update between two threads only
// repeats a value, which no caller depends on).
float x7RandomUnit();    // [0, 1)
float x7RandomBipolar(); // [-1, 1)
// Restarts the sequence, for tests that want the same grains twice.
void x7RandomSeed(uint32_t seed);
