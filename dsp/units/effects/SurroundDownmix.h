#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/Ramp.h"

// Levels and widths of the six channels, and switches that fold the rear pair, the centre and
// the LFE into the front pair. The layout bits of the block flags follow what it leaves.
class SurroundDownmix : public X7Effect
{
public:
    explicit SurroundDownmix(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

private:
    void apply(int index);

    // Gains L, R, front width, gains Ls, Rs, rear width, gains C, LFE.
    Ramp m_v[8];
    float m_output = 1.0f;
    bool m_rearDown = true;
    bool m_centreDown = true;
    bool m_lfeDown = true;
    bool m_changed = false;
};
