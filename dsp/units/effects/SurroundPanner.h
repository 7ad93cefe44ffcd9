#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

// What the two surround panners share: the rotation (by hand, or automatic at a free or
// tempo-synced rate), the control-rate gain matrix ramped linearly across each control period,
// and the rows at the end of both tables (rear order, LFE level, rotate, auto, sync, rate).
// While synced, the Rate row shows note values; each instance answers for its own setting.
class SurroundPanner : public X7Effect
{
public:
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    const wzParameterDescription* parameterInfo(int index) override;

    float rotationPhase() const { return m_phase; }
    float phaseIncrement() const { return m_increment; }
    int controlPeriod() const { return m_period; }
    float gain(int i) const { return m_gain[i]; }

    // Crossfade law of the panners: 1 at 0, about 0.708 at 0.25, 0 from 1 on.
    static float crossfade(float u) { return u < 1.0f ? 1.0f - 1.225f * u + 0.225f * u * u : 0.0f; }
    // Gains of the five circle positions for position p and level g.
    static void rotation(float p, float g, float* out);

protected:
    static constexpr int MaxGains = 26;

    SurroundPanner(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table, int rearOrderRow,
                   int gainCount);
    // The row of the unit's own mapping; rows from the rear order on are the shared ones.
    virtual void applyOwn(int index) = 0;
    // Target gains at the current parameters and rotation phase: the matrix, LFE gain last.
    virtual void targets(float* out) = 0;
    // One frame through the current gains.
    virtual void mixFrame(float** in, float** out, int k) = 0;

    // The rotation offset of the rotate and auto rows (and the phase reset without auto).
    float rotationOffset();

    float m_gain[MaxGains] = {};
    float m_step[MaxGains] = {};
    bool m_rearSwapped = true;
    float m_lfeGain = 0.0f;

private:
    // Render side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void setGainsDirectly();

    UnitRow m_rate;
    const int m_first;
    const int m_gainCount;
    bool m_sync = false;
    bool m_changed = false;
    float m_cyclesTwice = 0.0f;
    float m_controlStep = 1.0f / 64.0f;
    int m_countdown = 1;
    int m_period = 64;
    float m_increment = 0.0f;
    float m_phase = 1.0f;
    float m_rotate = 0.0f;
    float m_auto = 0.0f;
};
