#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// While synced, the delay and feedback-delay rows show note values; in Pitch mode the modulation depth shows
// semitones.
class FilterTapDelay : public X7Effect
{
public:
    explicit FilterTapDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_delay;
    UnitRow m_feedbackDelay;
    UnitRow m_modDepth;
};
