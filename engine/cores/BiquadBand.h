#pragma once

// One second-order section in direct form I with its stereo states. The feedback
// coefficients are stored negated, so every term is added.
struct BiquadBand
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float leftX1 = 0.0f, leftX2 = 0.0f, rightX1 = 0.0f, rightX2 = 0.0f;
    float leftY1 = 0.0f, leftY2 = 0.0f, rightY1 = 0.0f, rightY2 = 0.0f;

    float left(float x)
    {
        const float y = b0 * x + b1 * leftX1 + b2 * leftX2 + a1 * leftY1 + a2 * leftY2;
        leftX2 = leftX1;
        leftX1 = x;
        leftY2 = leftY1;
        leftY1 = y;
        return y;
    }
    float right(float x)
    {
        const float y = b0 * x + b1 * rightX1 + b2 * rightX2 + a1 * rightY1 + a2 * rightY2;
        rightX2 = rightX1;
        rightX1 = x;
        rightY2 = rightY1;
        rightY1 = y;
        return y;
    }
    void clearStates()
    {
        leftX1 = leftX2 = rightX1 = rightX2 = 0.0f;
        leftY1 = leftY2 = rightY1 = rightY2 = 0.0f;
    }
};
