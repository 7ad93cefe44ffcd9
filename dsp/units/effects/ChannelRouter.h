#pragma once

#include "dsp/units/X7Effect.h"

// Each of the six outputs takes any input channel or silence; works in place for any
// permutation, and keeps the layout bits true to the groups it fills.
class ChannelRouter : public X7Effect
{
public:
    explicit ChannelRouter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // 0 silence, 1..6 input channels 0..5, per output L, R, Ls, Rs, C, LFE.
    int source(int output) const { return m_source[output]; }

private:
    void apply(int index);

    int m_source[6] = {1, 2, 3, 4, 5, 6};
};
