#pragma once

#include <cmath>

// a at t = 0, b at t = 1, slightly concave: its slope at 0 is 1.2 times its slope at 1.
inline float x7ExpBlend(float a, float b, float t)
{
    return a + (b - a) * (1.2f - std::pow(1.2f, 1.0f - t)) / 0.2f;
}
