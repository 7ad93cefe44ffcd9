#include "FilterTapDelay.h"

#include "units/NoteValueTypes.h"

#include <types/UnitParameterTypes.h>

namespace {
wzParameterTypeFloat pitchDepth("%+.2f", nullptr, -12.0f, 12.0f);
constexpr int PitchMode = 5; // "Off|Sine|Square|S&H|Saw|Pitch"
} // namespace

FilterTapDelay::FilterTapDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_delay(UnitTables::FilterTapDelay, 1, &NoteValues::shortestFirst),
      m_feedbackDelay(UnitTables::FilterTapDelay, 3, &NoteValues::shortestFirstLinked),
      m_modDepth(UnitTables::FilterTapDelay, 8, &pitchDepth)
{
    installUnitTable(*this, UnitTables::FilterTapDelay);
}

const wzParameterDescription* FilterTapDelay::parameterInfo(int index)
{
    const bool synced = value(0) >= 0.5f;
    if (index == 1)
        return m_delay.show(synced);
    if (index == 3)
        return m_feedbackDelay.show(synced);
    if (index == 8) {
        const wzParameterType* mode = UnitTables::FilterTapDelay.rows[6].type;
        const bool pitch = mode && mode->toIndex(value(6)) == PitchMode;
        return m_modDepth.show(pitch);
    }
    return X7Effect::parameterInfo(index);
}
