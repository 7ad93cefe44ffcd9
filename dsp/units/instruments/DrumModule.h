#pragma once

#include <dsp/wzDSP.h>

// Sixteen pads of two sample layers with three effect slots each. A slot's six parameter rows
// show the label, default and type of the effect chosen in the slot's type row. Each of those
// rows exists once per effect, built on first use and never changed; a lookup only picks the
// one the slot's current effect calls for, so drum modules never show each other's effects
// and no lookup writes a row that another thread reads.
class DrumModule : public wzDSP
{
public:
    static constexpr int Pads = 16;
    static constexpr int FirstPadRow = 5;
    static constexpr int PadRows = 81;
    static constexpr int Slots = 3;
    static constexpr int SlotParameters = 6;
    // Offsets inside a pad block: the type row of slot s is at 11 + 8 s, its parameters follow.
    static constexpr int FirstSlotOffset = 11;
    static constexpr int SlotStride = 8;

    explicit DrumModule(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

    // Row index of a slot's type row (pad 0..15, slot 0..2).
    static int slotTypeRow(int pad, int slot)
    {
        return FirstPadRow + PadRows * pad + FirstSlotOffset + SlotStride * slot;
    }

    class SlotForms;

private:
    const SlotForms& m_forms;
};
