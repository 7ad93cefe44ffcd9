#pragma once

#include "dsp/units/blocks/X7SampleBuffer.h"

// Staggered windowed frames: every input sample enters each frame; when a frame is full it is
// transformed, handed to processSpectrum, transformed back, and overlap-added into the output.
class OverlapFFT
{
public:
    static constexpr int MaxFrames = 4;

    virtual ~OverlapFFT() = default;

    // Sizes the window and frames for n points (allocates only when n changes), then clears
    // and staggers `frames` frames (1 to 4).
    void prepareFrames(int n, int frames);
    // One sample in, one overlap-added sample out.
    float processSample(float x);

    int frameSize() const { return m_n; }

protected:
    virtual void processSpectrum(float* bins, int n) = 0;

private:
    int m_n = 0;
    int m_frames = 0;
    FloatBuffer m_window;
    FloatBuffer m_buffers[MaxFrames];
    int m_positions[MaxFrames] = {};
};
