#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/AntiAliasedClipper.h"
#include "dsp/units/blocks/Ramp.h"

// Pre-shaping, drive, slope-following gain riding, an anti-aliased hard clip with optional
// folding ("Soft", "Wrap"), DC removal, a high cut and a dry/wet mix; mono (summed) or stereo.
class Distortion : public X7Effect
{
public:
    explicit Distortion(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float driveTarget() const { return m_drive.target; }
    float modeAmount() const { return m_mode.current; }
    float highCutTarget() const { return m_highCut.target; }

private:
    struct Chain
    {
        float s1 = 0.0f, s2 = 0.0f, env = 0.0f, prev = 0.0f, dc = 0.0f, low = 0.0f;
        AntiAliasedClipper clipper;
    };
    void apply(int index);
    float fold(float c, float j) const;
    float run(Chain& ch, float in, float j, bool folding);

    Ramp m_mix, m_pre, m_bias, m_drive, m_mode, m_output, m_highCut;
    Chain m_chain[2];
    float m_k600 = 0.0f, m_envRate = 0.0f, m_slope = 0.0f, m_dcRate = 0.0f;
    bool m_changed = false;
    bool m_reset = true;
    bool m_stereo = false;
};
