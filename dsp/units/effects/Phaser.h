#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

// First-order all-pass chains per channel, their coefficient swept on a log scale between
// 100 Hz and 10 kHz once per control period and ramped in between; feedback through a low cut.
// While synced, the Rate row shows note values; each instance answers for its own setting.
class Phaser : public X7Effect
{
public:
    static constexpr int MaxStages = 8;

    explicit Phaser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void reset() override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    int controlPeriod() const { return m_period; }
    float phase() const { return m_phase; }
    float phaseIncrement() const { return m_increment; }
    float leftCoefficient() const { return m_a[0]; }

private:
    enum Smoothed
    {
        Wet,
        Dry,
        Mix,
        Feedback,
        Count
    };
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    float lockedPhase() const;
    float shape(float u) const;
    void controlStep(float increment);

    UnitRow m_row1;
    int m_period = 16;
    float m_inversePeriod = 1.0f / 16.0f;
    int m_countdown = 1;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    bool m_sync = false;
    float m_cyclesFactor = 2.0f;
    float m_syncOffset = 0.0f;
    int m_poles = 2;
    float m_span = 0.0f, m_base = 0.0f;
    float m_shape = 0.0f;
    float m_offsetTarget = 2.0f, m_offset = 2.0f;
    float m_a[2] = {}, m_da[2] = {};
    float m_target[Count] = {}, m_value[Count] = {};
    // Previous input and output of each stage, per channel: two chains of up to 8 stages
    // (the 2- and 4-pole forms run a second chain of the same length in the loop).
    float m_sPrev[2][MaxStages] = {}, m_yPrev[2][MaxStages] = {};
    float m_fb[2] = {}, m_low[2] = {};
    float m_lowCut = 0.0f;
};
