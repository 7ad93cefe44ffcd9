#include "DrumModule.h"

#include "tables/UnitTables.h"

#include <types/UnitParameterTypes.h>

namespace {

wzParameterTypeCutBoost cutBoost15(15.0f);
wzParameterTypeExp frequency40To16k("Hz", nullptr, 40.0f, 16000.0f);
wzParameterTypeExp quality("Hz", nullptr, 0.5f, 10.0f);
wzParameterTypeExp frequency20To20k("Hz", nullptr, 20.0f, 20000.0f);
wzParameterTypePercent percent;
wzParameterTypeFloat slope("%+.1f", "dB/oct", -12.0f, 12.0f);
wzParameterTypeBiPercent bipolar;
wzParameterTypeFloat drive("%.1f", "dB", 0.0f, 40.0f);
wzParameterTypeExp shortTime("s", nullptr, 0.00001f, 0.1f);
wzParameterTypeExp releaseTime("s", nullptr, 0.01f, 10.0f);
wzParameterTypeFloat threshold("%+.1f", "dB", -60.0f, 0.0f);
wzParameterTypeLfoRate rate("Hz", 0.01f, 20.0f);
wzParameterTypeFloat amount("%.0f", "%", 0.0f, 200.0f);
wzParameterTypeExp sampleRate("Hz", nullptr, 100.0f, 20000.0f);
wzParameterTypeFloat bits("%.2f", nullptr, 1.0f, 16.0f);

struct SlotEntry
{
    float defaultValue;
    const char* label;
    const wzParameterType* type;
};

// Per effect type of a slot ("None|EQ|Para EQ|Filter|Limiter|Comp|Gate|Autopan|Phaser|Clip|
// Tube|Crush|Ring Mod"), its parameters p1..p6; entries without a type keep the blank row.
const SlotEntry kSlotEntries[13][DrumModule::SlotParameters] = {
    {},
    {{0.5f, "Low", &cutBoost15},
     {0.5f, "High", &cutBoost15},
     {0.5f, "Mid", &cutBoost15},
     {0.5f, "M Freq", &frequency40To16k}},
    {{0.5f, "Gain", &cutBoost15}, {0.5f, "Freq", &frequency40To16k}, {0.5f, "Q", &quality}},
    {{0.5f, "Freq", &frequency20To20k},
     {0.5f, "Reso", &percent},
     {0.0f, "Slope", &slope},
     {0.5f, "Env", &bipolar}},
    {{0.5f, "Drive", &drive},
     {0.5f, "Level", &percent},
     {0.25f, "Attack", &shortTime},
     {0.25f, "Release", &shortTime}},
    {{0.5f, "Drive", &drive},
     {0.5f, "Level", &percent},
     {0.5f, "Attack", &shortTime},
     {0.5f, "Release", &releaseTime}},
    {{0.5f, "Thresh", &threshold},
     {1.0f, "Range", &bipolar},
     {0.01f, "Attack", &shortTime},
     {0.5f, "Release", &releaseTime}},
    {{0.5f, "Rate", &rate}, {0.5f, "Depth", &amount}, {0.0f, "Trem", &amount}, {0.5f, "Width", &amount}},
    {{0.5f, "Rate", &rate}, {0.5f, "Depth", &percent}, {0.5f, "Center", &percent}, {0.5f, "Color", &percent}},
    {{0.5f, "Drive", &drive}, {1.0f, "Tone", &percent}, {0.5f, "Level", &amount}, {0.0f, "Thru", &percent}},
    {{0.5f, "Drive", &drive},
     {1.0f, "Tone", &percent},
     {0.5f, "Level", &amount},
     {0.5f, "X-over", &frequency40To16k}},
    {{0.75f, "Rate", &sampleRate},
     {0.0f, "Random", &percent},
     {0.5f, "Bits", &bits},
     {1.0f, "Mix", &percent}},
    {{0.5f, "Freq", &frequency40To16k},
     {0.0f, "F Mod", &percent},
     {0.0f, "Noise", &percent},
     {1.0f, "Mix", &percent}},
};
constexpr int kEffectTypes = static_cast<int>(sizeof(kSlotEntries) / sizeof(kSlotEntries[0]));

// For each row of a pad block: slot * 8 + parameter of an effect-slot parameter row, or -1.
struct SlotMap
{
    signed char entries[DrumModule::PadRows];

    SlotMap()
    {
        for (int offset = 0; offset < DrumModule::PadRows; ++offset) {
            const int inSlots = offset - DrumModule::FirstSlotOffset;
            const int p = inSlots % DrumModule::SlotStride - 1;
            const bool slotRow = inSlots >= 0 && inSlots < DrumModule::Slots * DrumModule::SlotStride &&
                                 p >= 0 && p < DrumModule::SlotParameters;
            entries[offset] =
                static_cast<signed char>(slotRow ? (inSlots / DrumModule::SlotStride) * 8 + p : -1);
        }
    }
};

const SlotMap kSlotMap;

} // namespace

// Every slot parameter row in the form of every effect type.
class DrumModule::SlotForms
{
public:
    SlotForms()
    {
        const wzUnitTable& table = UnitTables::DrumModule;
        for (int pad = 0; pad < DrumModule::Pads; ++pad)
            for (int slot = 0; slot < DrumModule::Slots; ++slot)
                for (int p = 0; p < DrumModule::SlotParameters; ++p) {
                    const wzParameterDescription& blank =
                        table.rows[DrumModule::slotTypeRow(pad, slot) + 1 + p];
                    for (int effect = 0; effect < kEffectTypes; ++effect) {
                        const SlotEntry& entry = kSlotEntries[effect][p];
                        const bool typed = effect > 0 && entry.type;
                        wzParameterDescription& row = m_rows[pad][slot][p][effect];
                        row = blank;
                        row.defaultValue = typed ? entry.defaultValue : 0.5f;
                        row.label = typed ? entry.label : "";
                        row.type = typed ? entry.type : blank.type;
                    }
                }
    }

    const wzParameterDescription* form(int pad, int slot, int p, int effect) const
    {
        return &m_rows[pad][slot][p][effect > 0 && effect < kEffectTypes ? effect : 0];
    }

private:
    wzParameterDescription m_rows[DrumModule::Pads][DrumModule::Slots][DrumModule::SlotParameters]
                                 [kEffectTypes];
};

namespace {

const DrumModule::SlotForms& slotForms()
{
    static const DrumModule::SlotForms forms;
    return forms;
}

} // namespace

DrumModule::DrumModule(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_forms(slotForms())
{
    installUnitTable(*this, UnitTables::DrumModule);
}

const wzParameterDescription* DrumModule::parameterInfo(int index)
{
    const int offset = index - FirstPadRow;
    if (offset < 0 || offset >= Pads * PadRows)
        return wzDSP::parameterInfo(index);
    const int pad = offset / PadRows;
    const int slotAndParameter = kSlotMap.entries[offset % PadRows];
    if (slotAndParameter < 0)
        return wzDSP::parameterInfo(index);
    const int slot = slotAndParameter / 8;
    const int p = slotAndParameter % 8;

    const int typeRow = slotTypeRow(pad, slot);
    const wzParameterType* slotType = UnitTables::DrumModule.rows[typeRow].type;
    return m_forms.form(pad, slot, p, slotType ? slotType->stepIndex(value(typeRow)) : 0);
}
