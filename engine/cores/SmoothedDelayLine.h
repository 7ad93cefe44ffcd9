#pragma once

#include "engine/cores/ParameterSmoother.h"

// A stereo feedback delay over the memory of a DspBufferPair, with smoothed
// feedback and dry gain and an 18 ms linear crossfade whenever the length changes.
class SmoothedDelayLine
{
public:
    void prepare(float sampleRate);
    // The channel pair of a DspBufferPair; not owned.
    void setMemory(float** memory) { m_memory = memory; }

    void processFrame(float* outLeft, float* outRight, float inLeft, float inRight);
    // Writes a block of input as it is (no feedback, no read) and steps the two smoothers per
    // frame: the memory keeps recording while the delay is not heard.
    void record(const float* left, const float* right, int frames);
    // Forgets the echo: write index 0, the fed-back samples 0 and the frames that delays up to
    // reach frames (at least the current ones) can read zeroed; only that window, so that it is
    // cheap enough for the audio thread.
    void clearTail(int reach);

    // In frames, 0 to DspBufferPair::Frames − 1; taken when no crossfade runs.
    int targetDelay() const { return m_targetDelay; }
    void setTargetDelay(int frames);
    float delayTime() const { return m_delayTime; }
    void setDelayTime(float ms) { m_delayTime = ms; }
    int delay() const { return m_delay; }
    int previousDelay() const { return m_previousDelay; }
    float crossfadePosition() const { return m_crossfadePosition; }
    float crossfadeIncrement() const { return m_crossfadeIncrement; }
    int writeIndex() const { return m_writeIndex; }

    ParameterSmoother feedback;
    ParameterSmoother dryGain;

private:
    float m_sampleRate = 44100.0f;
    int m_delay = 0;
    int m_previousDelay = 0;
    int m_targetDelay = 0;
    float m_delayTime = 500.0f;
    float m_lastLeft = 0.0f;
    float m_lastRight = 0.0f;
    float m_crossfadePosition = -1.0f;
    float m_crossfadeIncrement = 0.0f;
    int m_writeIndex = 0;
    float** m_memory = nullptr;
};
