#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/Ramp.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// A guitar and bass amplifier: two saturating stages with a drifting bias, a post clipper,
// a three-band tone stack, a cabinet (two combs, a mid filter, a resonant high roll-off and a
// resonant low cut) from eleven presets, and a short feedback loop. "Stereo" runs one amp and
// cabinet per channel on shared settings.
class AmpSimulator : public X7Effect
{
public:
    explicit AmpSimulator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'X7zz' opens the feedback loop until Feedback is set again.
    bool setChunk(uint32_t id, const void* data, int size) override;

    float preGain() const { return m_D.current; }
    float postGain() const { return m_E.current; }
    float levelCompensation() const { return m_F0; }
    bool clampEnabled() const { return m_clamp; }
    float feedbackGain() const { return m_feedback; }
    int comb1() const { return m_N1; }
    int comb2() const { return m_N2; }

    // Normalised values of rows 12 to 23 per cabinet.
    static const float Presets[11][12];

private:
    struct Amp
    {
        float t1 = -0.97014f, m = 0.0f, k = 0.0f, p = 0.0f, t2 = -0.48958f, a = 0.0f, dc = 0.0f;
        float bl = 0.0f, mb = 0.0f, ml = 0.0f, tb = 0.0f, tl = 0.0f;
    };
    struct Cabinet
    {
        float cb = 0.0f, cl = 0.0f, prev = 0.0f, hb = 0.0f, hl = 0.0f, lb = 0.0f, ll = 0.0f;
        FloatBuffer comb;
        int write = 0;
    };
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    // Control side: the chosen cabinet's preset into its rows.
    void loadCabinet();
    void prepare(bool loadPreset);
    float amp(Amp& a, float in);
    float cabinet(Cabinet& c, float tl);
    float coefficient(float hz) const;

    Ramp m_D, m_TB, m_E, m_H, m_out;
    float m_F0 = 256.0f;
    float m_bias = 0.1f, m_biasTarget = 0.1f;
    bool m_changed = false;
    bool m_stereo = false;
    float m_L = 0.0f, m_P5 = 0.0f, m_J = 0.0f;
    bool m_clamp = false;
    float m_bassFactor = 0.0f, m_kb = 0.0f, m_midFactor = 0.0f, m_km = 0.0f, m_kt = 0.0f;
    float m_kc = 0.0f, m_qm = 1.0f, m_midGain = 0.0f, m_midShelf = 0.0f;
    int m_N1 = 1, m_N2 = 1;
    float m_combMix = 0.0f, m_kh = 0.0f, m_dh = 1.0f, m_kl = 0.0f, m_ql = 1.0f;
    DelayBuffer m_fb;
    int m_fbWrite = 0;
    int m_fbDelay = 200;
    float m_fbFraction = 0.0f;
    float m_feedback = 0.0f;
    // Set on the control side: a restored patch's open loop, a cabinet's level taken at once.
    std::atomic<bool> m_feedbackOpen{false}, m_snapOutput{false};
    Amp m_amp[2];
    Cabinet m_cab[2];
};
