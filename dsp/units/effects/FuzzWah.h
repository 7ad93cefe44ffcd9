#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/AntiAliasedClipper.h"
#include "dsp/units/blocks/Ramp.h"

// A fuzz and a wah in either order, each with its own mix and an on/off crossfade. The wah
// sweeps by the pedal plus a tempo-synced LFO or the input's envelope. The modulation rate
// shows note values while the LFO modulates and a percentage for the envelope.
class FuzzWah : public X7Effect
{
public:
    explicit FuzzWah(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void reset() override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    const wzParameterDescription* parameterInfo(int index) override;
    // 'PTCC' switches the modulation to the envelope.
    bool setChunk(uint32_t id, const void* data, int size) override;

    bool fuzzActive() const { return m_fuzzActive; }
    bool wahActive() const { return m_wahActive; }
    float wahMix() const { return m_wahMix.current; }
    float wahCoefficient() const { return m_c2; }

private:
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void tick();
    float fuzz(float sum);
    float wah(int ch, float x);
    float pedalCoefficient(float pos) const;
    float pedalDamping(float pos) const;

    UnitRow m_modRate;
    bool m_fuzzOn = false, m_wahOn = true, m_fuzzActive = false, m_wahActive = true, m_fuzzFirst = true;
    Ramp m_mix, m_fuzzMix, m_wahMix, m_output, m_pre, m_tone;
    float m_bias = -0.125f;
    AntiAliasedClipper m_clipper{0.375f};
    float m_e1 = 0.0f, m_env = 0.0f, m_band = 0.0f, m_low = 0.0f, m_dc = 0.0f;
    float m_wb[2] = {}, m_wl[2] = {}, m_xp[2] = {}, m_tr[2] = {};
    float m_c1 = 0.0f, m_c2 = 0.0f, m_damping = 1.0f;
    float m_comp = 0.0f, m_compStep = 0.0f, m_M = 0.0f;
    float m_minDamping = 1.0f, m_maxDamping = 1.0f;
    bool m_highPass = false;
    float m_P = 0.178f, m_trackRate = 0.0f;
    float m_minCoefficient = 0.0f, m_logRange = 0.0f, m_depth = 0.0f;
    bool m_envMode = false;
    float m_phase = 0.0f, m_increment = 0.0f, m_cyclesPerBeat = 1.0f, m_beatsPerCycle = 1.0f;
    float m_decay = 0.0f, m_S = 0.0f;
    float m_hpLo = 0.0f, m_hpBp = 0.0f, m_peak = 0.0f, m_fast = 0.0f, m_slow = 0.0f;
    int m_countdown = 0;
    float m_r1250 = 0.0f, m_r315 = 0.0f, m_r14000 = 0.0f, m_r40 = 0.0f;
};
