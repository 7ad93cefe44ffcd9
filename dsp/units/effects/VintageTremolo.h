#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

// Tremolo and auto-pan: a lagged cubic sine or a square gate with its own open and close
// speeds, free or locked to the song position. The electric piano embeds one too.
// While synced, the Rate row shows note values; each instance answers for its own setting.
class VintageTremolo : public X7Effect
{
public:
    static constexpr int SyncRow = 1;
    static constexpr int RateRow = 2;

    explicit VintageTremolo(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float phase() const { return m_phase; }
    float gain(int channel) const { return m_gain[channel]; }

private:
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void recomputeRate();

    UnitRow m_row2;
    float m_depth = 0.75f, m_sineDepth = 0.975f;
    bool m_sync = false, m_square = true;
    float m_phase = 1.0f, m_increment = 0.0f;
    float m_cyclesPerBeat = 2.0f;
    float m_syncPhase = 1.0f;
    float m_modeOffset = 0.0f;
    float m_duty = 0.58f, m_rise = 0.0f, m_fall = 0.0f;
    float m_gain[2] = {1.0f, 1.0f};
};
