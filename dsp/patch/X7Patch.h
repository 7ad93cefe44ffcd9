#pragma once

#include <dsp/wzDSP.h>
#include <types/UnitParameterTypes.h>

#include <atomic>

// A patch: the part tree's root node with its own parameters (levels, sends, tuning, zones,
// the six smart knobs and two LFOs). The lookup shows the LFO rates as note values while an
// LFO is synced, an LFO depth in semitones while it modulates pitch, and each smart knob as its
// display mode asks. Every form of those rows is the patch's own, built with it and never
// changed afterwards; a lookup only picks one.
class X7Patch : public wzDSP
{
public:
    static constexpr int PublicCount = 73;
    static constexpr int ParameterCount = 129;
    static constexpr int SmartKnobs = 6;
    static constexpr int FirstSmartKnobRow = 41;
    static constexpr int FirstKnobDisplayRow = 87;

    explicit X7Patch(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

    // What smart knob k (0..5) controls; a null unit clears it. Shown in the knob's value mode.
    void setSmartKnobTarget(int knob, veyPlugin::IDSPInterface* unit, int index);

private:
    enum KnobForm
    {
        KnobPercent,
        KnobBipolar,
        KnobValue,
        KnobForms
    };
    wzParameterTypeMacroKnobDisplay m_knobDisplay[SmartKnobs];
    // Rows that change type: the knobs, the LFO rates and depths (table form first).
    wzParameterDescription m_knobRows[SmartKnobs][KnobForms];
    wzParameterDescription m_lfoRows[4][2];
    std::atomic<veyPlugin::IDSPInterface*> m_knobUnit[SmartKnobs] = {};
    std::atomic<int> m_knobIndex[SmartKnobs] = {};
};
