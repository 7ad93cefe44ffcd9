#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

#include <atomic>

// Resonant four-pole ladder (LP24, LP18, LP12, BP, HP) run at twice the rate and brought back
// by an allpass half-band decimator, with a Fat drive into the resonance, an envelope and an
// LFO (free or synced) on the cutoff. A mode change crossfades through every mode between.
// While synced, the LfoRate row shows note values; each instance answers for its own setting.
class VintageFilter : public X7Effect
{
public:
    // Cycles per beat of each entry of the note-value list, longest first.
    static const float CyclesPerBeat[16];

    explicit VintageFilter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    const wzParameterDescription* parameterInfo(int index) override;

    int currentMode() const { return m_mode; }
    float blend() const { return m_R; }
    float lfoPhase() const { return m_phase; }
    int controlPeriod() const { return m_c; }

private:
    void applyAll();
    void applyRate();

    UnitRow m_row8;

    int m_targetMode = 0, m_mode = 0;
    float m_R = 0.0f;
    float m_cutTarget = 0.0f, m_cut = 0.0f, m_w = 0.45f, m_wInc = 0.0f;
    float m_r = 0.5f, m_fat = 1.0f, m_envDepth = 0.0f, m_attack = 0.0f, m_release = 0.0f;
    float m_lfoDepth = 0.0f, m_lfoInc = 0.0f, m_cyclesX2 = 2.0f;
    bool m_sync = false;
    struct Channel
    {
        float p = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        float a0 = 0.0f, a1 = 0.0f, dc = 0.0f;
    } m_ch[2];
    float m_tracker = 0.0f, m_trackerCoef = 0.0f, m_acc = 1e-4f, m_env = 1e-4f;
    int m_countdown = 1, m_c = 22;
    float m_phase = 0.0f;
    float m_outTarget = 1.0f, m_out = 1.0f;
    float m_dcCoef = 0.0f;
};
