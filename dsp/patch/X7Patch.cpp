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
    for (int k = 0; k < SmartKnobs; ++k) {
        const wzParameterType* types[KnobForms] = {&percent, &bipolar, &m_knobDisplay[k]};
        for (int f = 0; f < KnobForms; ++f) {
            m_knobRows[k][f] = table.rows[FirstSmartKnobRow + k];
            m_knobRows[k][f].type = types[f];
        }
    }
    for (int l = 0; l < 2; ++l) {
        for (int f = 0; f < 2; ++f) {
            m_lfoRows[2 * l][f] = table.rows[kLfo[l].rate];
            m_lfoRows[2 * l + 1][f] = table.rows[kLfo[l].depth];
        }
        m_lfoRows[2 * l][1].type = &noteValues;
        m_lfoRows[2 * l + 1][1].type = &semitones;
    }
    installUnitTable(*this, table);
}

void X7Patch::setSmartKnobTarget(int knob, veyPlugin::IDSPInterface* unit, int index)
{
    if (knob < 0 || knob >= SmartKnobs)
        return;
    m_knobIndex[knob].store(index, std::memory_order_relaxed);
    m_knobUnit[knob].store(unit, std::memory_order_release);
}

const wzParameterDescription* X7Patch::parameterInfo(int index)
{
    const wzParameterDescription* base = wzDSP::parameterInfo(index);
    if (!base)
        return nullptr;
    if (index >= FirstSmartKnobRow && index < FirstSmartKnobRow + SmartKnobs) {
        const int k = index - FirstSmartKnobRow;
        const wzParameterType* modeType = UnitTables::X7Patch.rows[FirstKnobDisplayRow + k].type;
        const int mode = modeType ? modeType->toIndex(value(FirstKnobDisplayRow + k)) : 1;
        if (mode == 1)
            return &m_knobRows[k][KnobPercent];
        if (mode == 2)
            return &m_knobRows[k][KnobBipolar];
        veyPlugin::IDSPInterface* unit = m_knobUnit[k].load(std::memory_order_acquire);
        if (!unit)
            return &m_knobRows[k][KnobPercent];
        // The text request that follows reads the target stored here.
        const int target = m_knobIndex[k].load(std::memory_order_relaxed);
        m_knobDisplay[k].setTarget(unit, target, unit->getParameterValue(target));
        return &m_knobRows[k][KnobValue];
    }
    for (int l = 0; l < 2; ++l) {
        if (index == kLfo[l].rate)
            return &m_lfoRows[2 * l][value(kLfo[l].sync) >= 0.5f ? 1 : 0];
        if (index == kLfo[l].depth) {
            const wzParameterType* destinationType = UnitTables::X7Patch.rows[kLfo[l].destination].type;
            const bool pitch =
                destinationType && destinationType->toIndex(value(kLfo[l].destination)) == PitchDestination;
            return &m_lfoRows[2 * l + 1][pitch ? 1 : 0];
        }
    }
    return base;
}
