#pragma once

#include "dsp/units/X7Effect.h"

// A test tone that steps through the eight channels, one second each, then one second of
// silence: channel k sounds at (k + 1) x 250 Hz so that a listener can tell them apart.
class SurroundTester : public X7Effect
{
public:
    explicit SurroundTester(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    int step() const { return m_step; }

private:
    int m_counter = 0;
    int m_period = 44100;
    int m_step = 0;
    float m_phase = 0.0f;
};
