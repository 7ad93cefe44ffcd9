#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/Ramp.h"

// A 2x2 gain matrix: per input a level, a pan position and a polarity toward each output.
class StereoPanTrim : public X7Effect
{
public:
    explicit StereoPanTrim(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // Left->left, left->right, right->left, right->right, as they will sound once settled.
    float targetGain(int i) const { return m_gain[i].target; }

private:
    void applyInput(int input);

    Ramp m_gain[4];
    bool m_changed = false;
};
