#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>

struct wzUnitTable;

namespace reverb {

// What the algorithmic reverbs share whatever their channel count: the parameter rows, the
// controls that reach the core and the diffuser, the reflection/tail blend and the dry/wet
// gains. A unit adds its input spread, its output width and its own channel routing.
template <class Core, class Diffuser> class ReverbUnit : public X7Effect
{
public:
    void setParameterValue(int index, float value) override;

    int capacity() const { return m_capacity; }
    const Core& core() const { return m_core; }
    const Diffuser& diffuser() const { return m_diffuser; }

protected:
    enum Row
    {
        PreDelay,
        ERGain,
        RoomSize,
        RTimeMain,
        RTimeHigh,
        RTFreqHigh,
        HighCut,
        Mix,
        InWidth,
        ERType,
        ERSpread,
        ReverbDelay,
        Density,
        Ambience,
        RTimeLow,
        RTFreqLow,
        OutWidth,
    };

    // Per-block increments of the dry and wet gains.
    struct MixSteps
    {
        float dry;
        float wet;
    };

    ReverbUnit(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table);

    // Applies the shared rows, then hands every row to applyOwn.
    void apply(int index);
    virtual void applyOwn(int index, float x) = 0;
    // Re-applies every row for a new rate with the guards closed and jumps the gains to
    // their targets.
    void restart();
    // 'X7zz': limits the decay in force only; the stored values stay.
    void limitDecay();
    bool moving() const { return m_core.guard().moving() || m_diffuser.guard().moving(); }
    // Blends the tail with this block's reflections (when the taps rendered it) in place in
    // feed, ramping both gains; returns the dry/wet increments for the output loop.
    MixSteps blend(float* const* feed, const float* const* refl, int channels, int frames, bool reflections);

    const wzUnitTable& m_table;
    int m_capacity = 0;
    Core m_core;
    Diffuser m_diffuser;

    // Written by the control side, read once per block.
    std::atomic<float> m_dryTarget{1.0f}, m_wetTarget{0.0f};
    std::atomic<float> m_reflTarget{0.0f}, m_tailTarget{0.0f};
    std::atomic<float> m_outE{1.0f}, m_outD{0.0f};
    std::atomic<float> m_cutK{0.0f}, m_cutQ{0.0f};
    std::atomic<float> m_timeMain{0.5f}, m_timeLow{0.5f}, m_timeHigh{0.5f};

    // Audio side.
    float m_dry = 1.0f, m_wet = 0.0f, m_refl = 0.0f, m_tail = 0.0f;

private:
    float frequency(int index) const;
    void updateDecay();
};

} // namespace reverb
