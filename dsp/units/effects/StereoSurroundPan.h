#pragma once

#include "dsp/units/effects/SurroundPanner.h"

// Places the two channels of a stereo signal as two sources in the five-speaker field by
// width, left/right and front/rear position, centre level and divergence, adding to what the
// surround, centre and LFE channels already hold.
class StereoSurroundPan : public SurroundPanner
{
public:
    explicit StereoSurroundPan(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

protected:
    void applyOwn(int index) override;
    void targets(float* out) override;
    void mixFrame(float** in, float** out, int k) override;

private:
    float m_W = 50.0f, m_P = 0.0f, m_F = 0.0f, m_centre = 100.0f, m_Y = 1.0f;
};
