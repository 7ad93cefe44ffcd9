#pragma once

#include "engine/cores/ParameterSmoother.h"
#include "engine/cores/SmoothedDelayLine.h"

// Two delay lines and six gains driven by a four-step cycle of half-second steps.
class DJFxDelayPair
{
public:
    void prepare(float sampleRate);
    // One sample of the gain cycle.
    void stepSequence();

    float level() const { return m_level; }
    void setLevel(float level) { m_level = level; }
    int step() const { return m_step; }
    int counter() const { return m_counter; }
    int stepLength() const { return m_stepLength; }
    float sampleRate() const { return m_sampleRate; }

    ParameterSmoother gains[6];
    SmoothedDelayLine lineA;
    SmoothedDelayLine lineB;

private:
    float m_sampleRate = 44100.0f;
    float m_level = 1.0f;
    int m_step = 0;
    int m_counter = 0;
    int m_stepLength = 22050;
};
