#include "X7Synth.h"

#include "tables/UnitTables.h"

#include <types/UnitParameterTypes.h>

namespace {

// The types the lookup switches to; the others are the engine rows' own.
X7EnvelopeTimeSync syncedTime("%.2f", "s", 0.0f, 800.0f);
wzParameterTypeFloat fallingCurve("%.0f", "%", 100.0f, -100.0f);
wzParameterTypeString noteValues("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16");
wzParameterTypeString
    destinations("-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|Filt Release|"
                 "Amp Attack|Amp Hold|Amp Decay|Amp Release|LFO 3 Rate|LFO 4 Rate|Bus A|Bus B|Detune");
wzParameterTypeSquared amountFactor("%.2f", "x", 1.0f, 10.0f);
wzParameterTypeString
    amountFade("1/2|2/2|1/3|2/3|3/3|1/4|2/4|3/4|4/4|1/5|2/5|3/5|4/5|5/5|1/6|2/6|3/6|4/6|5/6|6/6");
wzParameterTypeInt amountSteps("%d", "steps", 2, 32, 10);
ModMatrixRow::wzParameterTypeExpInf amountTime("s", 0.01f, 100.0f);
wzParameterTypeBiPercent bipolar("%+.1f");
wzParameterTypeBiSquared pitchDepth("%+.2f", "semi", -12.0f, 12.0f);

// Modifier list indices.
enum Modifier
{
    Scale = 35,
    Drive = 38,
    Wrap = 39,
    XFade = 40,
    Quantize = 43,
    SampleHold = 44,
    PeakHold = 50,
};
constexpr int PitchDestination = 2;

// Engine rows of the envelope times and the sync switch they follow.
struct TimeRow
{
    int row;
    int sync;
};
constexpr TimeRow kTimeRows[] = {{19, 18}, {37, 57}, {41, 57}, {45, 57}, {50, 57},
                                 {61, 81}, {65, 81}, {69, 81}, {74, 81}};

// Engine rows of the curves and the levels the segment runs between.
struct CurveRow
{
    int row;
    int from;
    int to;
};
constexpr CurveRow kCurveRows[] = {{39, 36, 40}, {43, 40, 44}, {47, 44, 48},
                                   {63, 60, 64}, {67, 64, 68}, {71, 68, 72}};

} // namespace

X7Synth::X7Synth(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& ownRows)
    : wzDSP(parent, streamInfo), m_own(ownRows), m_lastOwnRow{}
{
    for (int r = 0; r < EngineRowCount; ++r) {
        m_engineRows[r] = UnitTables::X7SynthEngine.rows[r];
        m_engineRows[r].index = unitIndex(r);
    }
    if (const wzParameterDescription* last = m_own.row(OwnRowsBefore)) {
        m_lastOwnRow = *last;
        m_lastOwnRow.index = ParameterCount - 1;
    }
    // The same defaults, in the same order, as filling the values from the rows one by one.
    initParameters(m_own.rows, m_own.rowCount, PublicCount, ParameterCount);
}

const wzParameterType* X7Synth::modulationSlotType(int slot, int field)
{
    const int first = FirstModulationRow + 5 * slot;
    const wzParameterType* tableType = UnitTables::X7SynthEngine.rows[first + field].type;
    switch (field) {
    case 2: {
        const wzParameterType* modifierType = UnitTables::X7SynthEngine.rows[first + 1].type;
        const int modifier = modifierType ? modifierType->toIndex(engineValue(first + 1)) : 0;
        if (modifier == Scale || modifier == Drive || modifier == Wrap)
            return &amountFactor;
        if (modifier == XFade)
            return &amountFade;
        if (modifier == Quantize)
            return &amountSteps;
        if (modifier >= SampleHold && modifier <= PeakHold)
            return &amountTime;
        return &bipolar;
    }
    case 3:
        return &destinations;
    case 4: {
        const int destination = destinations.toIndex(engineValue(first + 3));
        return destination == PitchDestination ? static_cast<const wzParameterType*>(&pitchDepth) : &bipolar;
    }
    default:
        return tableType;
    }
}

const wzParameterType* X7Synth::engineRowType(int r)
{
    const wzParameterType* tableType = UnitTables::X7SynthEngine.rows[r].type;
    for (const TimeRow& t : kTimeRows)
        if (t.row == r)
            return engineValue(t.sync) >= 0.5f ? &syncedTime : tableType;
    for (const CurveRow& c : kCurveRows)
        if (c.row == r)
            return engineValue(c.to) < engineValue(c.from) ? &fallingCurve : tableType;
    if (r == 89)
        return engineValue(88) >= 0.5f ? &noteValues : tableType;
    if (r == 99)
        return engineValue(98) >= 0.5f ? &noteValues : tableType;
    if (r >= FirstModulationRow && r < FirstModulationRow + 5 * ModulationSlots)
        return modulationSlotType((r - FirstModulationRow) / 5, (r - FirstModulationRow) % 5);
    return tableType;
}

const wzParameterDescription* X7Synth::parameterInfo(int index)
{
    if (index < 0 || index >= ParameterCount)
        return nullptr;
    if (index < OwnRowsBefore)
        return m_own.row(index);
    if (index == ParameterCount - 1)
        return m_lastOwnRow.name ? &m_lastOwnRow : nullptr;
    wzParameterDescription& row = m_engineRows[index - OwnRowsBefore];
    const wzParameterType* type = engineRowType(index - OwnRowsBefore);
    if (row.type != type)
        row.type = type;
    return &row;
}
