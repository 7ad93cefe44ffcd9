#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

// The hold rate's modulator: stepped once per control tick, values in 0..1.
struct DecimatorLfo
{
    float phase = 0.0f;
    float increment = 0.0f;
    float random = 0.0f;
    float difference = 0.0f;
    int shape = 0;

    float next();
};

// Sample-and-hold rate reduction and bit reduction with noise, clipping and rectification.
// The hold period follows an LFO and an envelope follower; the anti-alias path filters
// before and after the hold with cutoffs that follow the hold rate.
// While synced, the LfoRate row shows note values; each instance answers for its own setting.
class Decimator : public X7Effect
{
public:
    explicit Decimator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float holdPeriod() const { return m_hold; }
    const DecimatorLfo& lfo() const { return m_lfo; }

private:
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void controlTick();
    float newValue(int channel, float x, float r);

    UnitRow m_row9;
    int m_controlCountdown = 1;
    int m_controlPeriod = 35;
    float m_peak = 0.0f, m_envelope = 0.0f;
    float m_attack = 0.0f, m_release = 0.0f, m_envDepth = 0.0f;
    float m_lfoDepth = 0.0f;
    bool m_sync = false;
    float m_cyclesPerBeat = 1.0f;
    float m_mixTarget = 1.0f, m_mix = 1.0f;
    float m_grid = 100.0f;
    float m_levels = 65536.0f, m_step = 1.0f / 65536.0f;
    float m_rectifyTarget = 0.0f, m_rectify = 0.0f;
    float m_clipTarget = 1.0f, m_clip = 1.0f, m_makeup = 0.5f;
    float m_noise = 0.0f;
    float m_holdCountdown = 0.5f;
    float m_hold = 1.0f, m_logBase = 0.0f, m_longest = 109.0f;
    float m_held[2] = {}, m_previous[2] = {}, m_lastQuantised[2] = {}, m_dc[2] = {};
    float m_dcRate = 0.0f;
    float m_pre = 3.2f, m_post = 3.2f;
    bool m_antiAlias = false;
    float m_preState[2][4] = {}, m_postState[2][4] = {};
    float m_ring[2][16] = {};
    int m_ringIndex = 0;
    float m_integrated[2] = {};
    DecimatorLfo m_lfo;
};
