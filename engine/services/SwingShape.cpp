#include "engine/services/SwingShape.h"

#include <cmath>

float swingShape(float position)
{
    // Bits 0x3DAAAA9F: a hair below one twelfth, which the stored patterns rely on.
    constexpr float c = 0x1.55553ep-4f;
    const float y = std::fmod(position, 0.5f);
    const int k = static_cast<int>(4.0f * y);
    if (k == 0)
        return (y * c) * 4.0f;
    if (k == 1)
        return std::fma(-(y - 0.25f), 4.0f, 1.0f) * c;
    return 0.0f;
}
