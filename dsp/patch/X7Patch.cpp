#include "X7Patch.h"

#include "tables/UnitTables.h"

namespace {

wzParameterTypeString noteValues("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16");
wzParameterTypeBiSquared semitones("%+.2f", "semi", -12.0f, 12.0f);
wzParameterTypePercent percent;
wzParameterTypeFloat bipolar("%+.0f", "%", -100.0f, 100.0f);

// LFO rows: rate, its sync switch, depth, its destination ("-|Pitch|..."; 1 is Pitch).
struct LfoRows
{
    int rate;
    int sync;
    int depth;
    int destination;
};
constexpr LfoRows kLfo[2] = {{50, 49, 59, 58}, {63, 62, 72, 71}};
constexpr int PitchDestination = 1;

} // namespace

X7Patch::X7Patch(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_knobDisplay{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f},
                                               {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}
{
    const wzUnitTable& table = UnitTables::X7Patch;
    for (int k = 0; k < SmartKnobs; ++k)
        m_knobRows[k] = table.rows[FirstSmartKnobRow + k];
    for (int l = 0; l < 2; ++l) {
        m_lfoRows[2 * l] = table.rows[kLfo[l].rate];
        m_lfoRows[2 * l + 1] = table.rows[kLfo[l].depth];
    }
    installUnitTable(*this, table);
}

void X7Patch::setSmartKnobTarget(int knob, veyPlugin::IDSPInterface* unit, int index)
{
    if (knob < 0 || knob >= SmartKnobs)
        return;
    m_knobUnit[knob] = unit;
    m_knobIndex[knob] = index;
}

const wzParameterDescription* X7Patch::parameterInfo(int index)
{
    const wzParameterDescription* base = wzDSP::parameterInfo(index);
    if (!base)
        return nullptr;
    auto show = [](wzParameterDescription& row, const wzParameterType* type) {
        if (row.type != type)
            row.type = type;
        return &row;
    };
    if (index >= FirstSmartKnobRow && index < FirstSmartKnobRow + SmartKnobs) {
        const int k = index - FirstSmartKnobRow;
        const wzParameterType* modeType = UnitTables::X7Patch.rows[FirstKnobDisplayRow + k].type;
        const int mode = modeType ? modeType->toIndex(getParameterValue(FirstKnobDisplayRow + k)) : 1;
        if (mode == 1)
            return show(m_knobRows[k], &percent);
        if (mode == 2)
            return show(m_knobRows[k], &bipolar);
        if (!m_knobUnit[k])
            return show(m_knobRows[k], &percent);
        m_knobDisplay[k].setTarget(m_knobUnit[k], m_knobIndex[k],
                                   m_knobUnit[k]->getParameterValue(m_knobIndex[k]));
        return show(m_knobRows[k], &m_knobDisplay[k]);
    }
    for (int l = 0; l < 2; ++l) {
        if (index == kLfo[l].rate)
            return show(m_lfoRows[2 * l], getParameterValue(kLfo[l].sync) >= 0.5f ? &noteValues : base->type);
        if (index == kLfo[l].depth) {
            const wzParameterType* destinationType = UnitTables::X7Patch.rows[kLfo[l].destination].type;
            const bool pitch =
                destinationType &&
                destinationType->toIndex(getParameterValue(kLfo[l].destination)) == PitchDestination;
            return show(m_lfoRows[2 * l + 1], pitch ? &semitones : base->type);
        }
    }
    return base;
}
