#pragma once

#include <cstdint>

// A one-pole glide from the current value to a target, stepped once per sample.
// It snaps to the target once within max(2 ulp of the target, 1 % of the distance
// it had when the target was set). A NaN target never settles.
class ParameterSmoother
{
public:
    ParameterSmoother() = default;

    void setTarget(float target);
    // One sample: the gliding step, or nothing once settled.
    void invokeCallback() { (this->*m_step)(); }
    // `samples` steps at once; nothing once settled.
    void advance(int samples)
    {
        for (int i = 0; i < samples && !m_settled; ++i)
            glideStep();
    }

    // Sets value and target at once, settled.
    void resetTo(float value);
    // Rate and coefficient for the glide time.
    void prepare(float sampleRate);

    float value() const { return m_value; }
    float target() const { return m_target; }
    float threshold() const { return m_threshold; }
    bool isSettled() const { return m_settled != 0; }
    float coefficient() const { return m_coefficient; }
    void setCoefficient(float coefficient) { m_coefficient = coefficient; }
    int64_t glideTimeMs() const { return m_glideTimeMs; }
    void setGlideTimeMs(int64_t ms) { m_glideTimeMs = ms; }
    float sampleRate() const { return m_sampleRate; }

private:
    void idleStep() {}
    void glideStep();

    void (ParameterSmoother::*m_step)() = &ParameterSmoother::glideStep;
    float m_value = 0.0f;
    float m_target = 0.0f;
    float m_threshold = 0.0f;
    uint8_t m_settled = 1;
    float m_coefficient = 1.0f / 441.0f;
    int64_t m_glideTimeMs = 10;
    float m_sampleRate = 44100.0f;
};
