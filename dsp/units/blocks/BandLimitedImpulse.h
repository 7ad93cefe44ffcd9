#pragma once

// A band-limited impulse for oscillators that smooth their waveform steps: a 16-tap windowed
// sinc at 64 phases, tap-major (tap k, phase j at 64 k + j) with one more float so that phases
// interpolate across a tap boundary. Its maximum is at tap 8, phase 0; the taps of every
// phase sum to 0.9751.
namespace blit {
constexpr int Taps = 16, Phases = 64;
const float* kernel();
} // namespace blit

// Adds height times the kernel at fractional offset f (0..1) into the 16-float ring from start.
void addBandLimitedImpulse(float* ring, int start, float f, float height);
