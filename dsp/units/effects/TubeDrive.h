#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/Ramp.h"

// Per channel: input emphasis, a biased fifth-order soft clipper, DC removal and a
// high-frequency tilt.
class TubeDrive : public X7Effect
{
public:
    explicit TubeDrive(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float outputTarget() const { return m_output.target; }
    float driveTarget() const { return m_drive.target; }

private:
    void apply(int index);

    Ramp m_drive, m_output, m_emphasis, m_tilt;
    float m_headroom = 24.0f;
    float m_reciprocal = 6.66667f / 24.0f;
    float m_m[2] = {}, m_dc[2] = {-0.21891f, -0.21891f}, m_t[2] = {};
    bool m_changed = false;
};
