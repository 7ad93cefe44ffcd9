#pragma once

#include "dsp/units/effects/SurroundPanner.h"

// Re-pans and rotates a five-channel field plus LFE: each speaker hears a mix of the five
// inputs from the rotation, three divergences, the LRC mix, the centre level (with a phantom
// centre in the front pair) and a master divergence. At the defaults it is the identity.
class SurroundPan : public SurroundPanner
{
public:
    explicit SurroundPan(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

protected:
    void applyOwn(int index) override;
    void targets(float* out) override;
    void mixFrame(float** in, float** out, int k) override;

private:
    float m_lrc = 1.0f, m_c = 1.0f, m_d = 1.0f, m_e = 1.0f, m_centre = 100.0f, m_master = 1.0f;
};
