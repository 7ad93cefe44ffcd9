#pragma once

#include <cmath>

// A parameter value that moves to its target over a block, by a fixed per-sample step chosen
// at the block start: the smoothing every unit shares, so that a knob turn never clicks.
struct Ramp
{
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;

    // Chooses the step for this block; false (and the target reached at once) when the step
    // would be too small to matter, so that a settled value costs nothing.
    bool begin(float smoothing)
    {
        step = (target - current) * smoothing;
        if (std::fabs(step) < 1e-6f) {
            current = target;
            step = 0.0f;
            return false;
        }
        return true;
    }
    void snap()
    {
        current = target;
        step = 0.0f;
    }
    float next() { return current += step; }
};
