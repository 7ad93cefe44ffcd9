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

// What the lookup does with each engine row, worked out once: the switch it follows.
struct RowRule
{
    enum Kind : unsigned char
    {
        Plain,
        Time,      // synced or free envelope time: a = the sync row
        Curve,     // segment from row a to row b
        Rate,      // LFO rate: a = the sync row
        Modulation // a = slot, b = field
    };
    Kind kind = Plain;
    unsigned char a = 0;
    unsigned char b = 0;
};

struct RowRules
{
    RowRule rules[X7Synth::EngineRowCount];

    RowRules()
    {
        const int times[][2] = {{19, 18}, {37, 57}, {41, 57}, {45, 57}, {50, 57},
                                {61, 81}, {65, 81}, {69, 81}, {74, 81}};
        for (const auto& t : times)
            rules[t[0]] = {RowRule::Time, static_cast<unsigned char>(t[1]), 0};
        const int curves[][3] = {{39, 36, 40}, {43, 40, 44}, {47, 44, 48},
                                 {63, 60, 64}, {67, 64, 68}, {71, 68, 72}};
        for (const auto& c : curves)
            rules[c[0]] = {RowRule::Curve, static_cast<unsigned char>(c[1]),
                           static_cast<unsigned char>(c[2])};
        rules[89] = {RowRule::Rate, 88, 0};
        rules[99] = {RowRule::Rate, 98, 0};
        for (int r = X7Synth::FirstModulationRow;
             r < X7Synth::FirstModulationRow + 5 * X7Synth::ModulationSlots; ++r) {
            const int offset = r - X7Synth::FirstModulationRow;
            rules[r] = {RowRule::Modulation, static_cast<unsigned char>(offset / 5),
                        static_cast<unsigned char>(offset % 5)};
        }
    }
};

const RowRules kRules;

} // namespace

// Every form of every engine row, the table's own first where it is one of them.
class X7Synth::EngineForms
{
public:
    static constexpr int MaxForms = 5;

    EngineForms()
    {
        for (int r = 0; r < X7Synth::EngineRowCount; ++r) {
            const wzParameterType* types[MaxForms] = {UnitTables::X7SynthEngine.rows[r].type};
            int n = 1;
            const RowRule& rule = kRules.rules[r];
            switch (rule.kind) {
            case RowRule::Time:
                types[n++] = &syncedTime;
                break;
            case RowRule::Curve:
                types[n++] = &fallingCurve;
                break;
            case RowRule::Rate:
                types[n++] = &noteValues;
                break;
            case RowRule::Modulation:
                if (rule.b == 2) {
                    n = 0;
                    for (const wzParameterType* t : {static_cast<const wzParameterType*>(&bipolar),
                                                     static_cast<const wzParameterType*>(&amountFactor),
                                                     static_cast<const wzParameterType*>(&amountFade),
                                                     static_cast<const wzParameterType*>(&amountSteps),
                                                     static_cast<const wzParameterType*>(&amountTime)})
                        types[n++] = t;
                } else if (rule.b == 3) {
                    types[0] = &destinations;
                } else if (rule.b == 4) {
                    types[0] = &bipolar;
                    types[n++] = &pitchDepth;
                }
                break;
            case RowRule::Plain:
                break;
            }
            m_count[r] = static_cast<unsigned char>(n);
            for (int f = 0; f < n; ++f) {
                m_rows[r][f] = UnitTables::X7SynthEngine.rows[r];
                m_rows[r][f].index = X7Synth::unitIndex(r);
                m_rows[r][f].type = types[f];
            }
        }
    }

    // The form of the row with the type; the first form for a type the row never takes.
    const wzParameterDescription* form(int r, const wzParameterType* type) const
    {
        for (int f = 0; f < m_count[r]; ++f)
            if (m_rows[r][f].type == type)
                return &m_rows[r][f];
        return &m_rows[r][0];
    }

private:
    wzParameterDescription m_rows[X7Synth::EngineRowCount][MaxForms] = {};
    unsigned char m_count[X7Synth::EngineRowCount] = {};
};

const X7Synth::EngineForms& X7Synth::engineForms()
{
    static const EngineForms forms;
    return forms;
}

X7Synth::X7Synth(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& ownRows)
    : wzDSP(parent, streamInfo), m_own(ownRows), m_forms(engineForms()), m_lastOwnRow{}
{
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
        const int modifier = modifierType ? modifierType->stepIndex(engineValue(first + 1)) : 0;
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
        const int destination = destinations.stepIndex(engineValue(first + 3));
        return destination == PitchDestination ? static_cast<const wzParameterType*>(&pitchDepth) : &bipolar;
    }
    default:
        return tableType;
    }
}

const wzParameterType* X7Synth::engineRowType(int r)
{
    const wzParameterType* tableType = UnitTables::X7SynthEngine.rows[r].type;
    const RowRule& rule = kRules.rules[r];
    switch (rule.kind) {
    case RowRule::Time:
        return engineValue(rule.a) >= 0.5f ? &syncedTime : tableType;
    case RowRule::Curve:
        return engineValue(rule.b) < engineValue(rule.a) ? &fallingCurve : tableType;
    case RowRule::Rate:
        return engineValue(rule.a) >= 0.5f ? &noteValues : tableType;
    case RowRule::Modulation:
        return modulationSlotType(rule.a, rule.b);
    case RowRule::Plain:
        break;
    }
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
    const int r = index - OwnRowsBefore;
    return m_forms.form(r, engineRowType(r));
}
