#pragma once

#include "units/X7MidiPart.h"

// A layer of child parts whose loudness follows up to three conditions. A condition's range
// rows show the condition's own units where they are counts: semitones for the legato
// interval, notes held, and keyswitch numbers; other conditions keep their percentages.
class FilterGroup : public X7MidiPart
{
public:
    static constexpr int Conditions = 3;
    static constexpr int ConditionStride = 7;
    static constexpr int FirstConditionRow = 1; // then Range Low and Range High

    explicit FilterGroup(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    static constexpr int CountedForms = 3;
    // Per condition, its low and high rows in each counted form; built with the unit and never
    // changed, so a lookup only picks one.
    wzParameterDescription m_ranges[Conditions][2][CountedForms];
};
