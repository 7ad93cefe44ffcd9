#pragma once

#include <dsp/wzDSP.h>

struct wzUnitTable;

// The common base of the two polyphonic synthesisers (Sampler, SuperAnalog): three rows of
// their own, the 192 shared engine rows, and a fourth row of their own at the end. The lookup
// shows some engine rows with the type that fits the unit's current settings (synced envelope
// and LFO times, curve direction, modulation slots). Every form an engine row can take is
// built once as a row of its own that never changes; a lookup only picks the form this unit's
// values call for, so two synthesisers with different settings never see each other's types,
// no lookup writes what another thread reads, and a row pointer stays valid.
class X7Synth : public wzDSP
{
public:
    static constexpr int OwnRowsBefore = 3;
    static constexpr int EngineRowCount = 192;
    static constexpr int ParameterCount = 196;
    static constexpr int PublicCount = 189;
    static constexpr int FirstModulationRow = 106;
    static constexpr int ModulationSlots = 16;

    // Unit index of an engine row.
    static constexpr int unitIndex(int engineRow) { return engineRow + OwnRowsBefore; }

    X7Synth(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& ownRows);

    const wzParameterDescription* parameterInfo(int index) override;

protected:
    // The type a field of modulation slot (0..15) shows: 0 source, 1 modifier, 2 amount,
    // 3 destination, 4 depth.
    virtual const wzParameterType* modulationSlotType(int slot, int field);

private:
    float engineValue(int engineRow) const { return value(unitIndex(engineRow)); }
    const wzParameterType* engineRowType(int engineRow);

    class EngineForms;
    // Built on first use, shared by every synthesiser, never changed afterwards.
    static const EngineForms& engineForms();

    const wzUnitTable& m_own;
    const EngineForms& m_forms;
    wzParameterDescription m_lastOwnRow;
};
