#include "FilterGroup.h"

#include "tables/UnitTables.h"

#include <dsp/wzParameterType.h>

namespace {

wzParameterTypeInt legatoInterval("%+d", nullptr, -24, 24, 12);
wzParameterTypeInt heldNotes("%d", nullptr, 0, 10);
wzParameterTypeInt keyswitch("%d", nullptr, 1, 32, 10);

// Condition list entries ("Key|Velocity|...|Keyswitch") whose ranges are counted.
constexpr int LegatoInterval = 6;
constexpr int HeldNotes = 7;
constexpr int Keyswitch = 15;

const wzParameterType* const kRangeTypes[] = {&legatoInterval, &heldNotes, &keyswitch};

int formOf(int condition)
{
    switch (condition) {
    case LegatoInterval:
        return 0;
    case HeldNotes:
        return 1;
    case Keyswitch:
        return 2;
    default:
        return -1;
    }
}

int rangeRow(int condition, int bound)
{
    return FilterGroup::FirstConditionRow + FilterGroup::ConditionStride * condition + 1 + bound;
}

} // namespace

FilterGroup::FilterGroup(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    for (int c = 0; c < Conditions; ++c)
        for (int bound = 0; bound < 2; ++bound)
            for (int form = 0; form < CountedForms; ++form) {
                wzParameterDescription& row = m_ranges[c][bound][form];
                row = UnitTables::FilterGroup.rows[rangeRow(c, bound)];
                row.type = kRangeTypes[form];
            }
    installUnitTable(*this, UnitTables::FilterGroup);
}

const wzParameterDescription* FilterGroup::parameterInfo(int index)
{
    const int offset = index - FirstConditionRow;
    const int bound = offset % ConditionStride - 1;
    if (offset >= 0 && offset < Conditions * ConditionStride && (bound == 0 || bound == 1)) {
        const int c = offset / ConditionStride;
        const int conditionRow = FirstConditionRow + ConditionStride * c;
        const wzParameterType* list = UnitTables::FilterGroup.rows[conditionRow].type;
        const int form = list ? formOf(list->toIndex(value(conditionRow))) : -1;
        if (form >= 0)
            return &m_ranges[c][bound][form];
    }
    return X7MidiPart::parameterInfo(index);
}
