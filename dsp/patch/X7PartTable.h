#pragma once

#include <atomic>
#include <cstdint>

class wzDSP;
struct wzStreamInfo_;
class wzStreamInfo;

namespace vey {
class INode;
}

// What the patch does with a part's unit, by the unit's registered type.
enum X7UnitCategory : int32_t
{
    // A MIDI part owning the number of following parts its "Children" count gives.
    MidiContainer = 0,
    // A MIDI processor owning all following parts up to the end of its container.
    MidiChain = 1,
    Instrument = 2,
    // An audio effect that also takes MIDI.
    MidiEffect = 3,
    // An audio unit without MIDI input (every other effect and the plain part).
    Effect = 4,
};

struct X7Assignment;

// A part parameter's base value (before modulation) and the assignments that target it.
struct X7ValueSlot
{
    float value = 0.0f;
    X7Assignment* assignments = nullptr;
};

// One part of a patch: its unit, names, value slots (then mute and solo) and render state.
struct X7PartRecord
{
    X7PartRecord() = default;
    ~X7PartRecord();
    X7PartRecord(const X7PartRecord&) = delete;
    X7PartRecord& operator=(const X7PartRecord&) = delete;

    // Sizes the value slots from the unit: one per value parameter, then mute and solo.
    void initValues();
    int muteSlot() const { return numParams; }
    int soloSlot() const { return numParams + 1; }

    wzDSP* unit = nullptr;
    // The registry's own string.
    const char* typeName = nullptr;
    char* name = nullptr;
    // Render state of the part's on/off crossfade: 0 active, 1 fading, 2 bypassed,
    // 3 bypassed and reset. fadeGain is the dry share of the output.
    // Set by the render side; the maintenance step resets a bypassed part (2) and marks it 3.
    std::atomic<int32_t> fadeState{3};
    float fadeGain = 1.0f;
    int32_t numParams = 0;
    X7ValueSlot* values = nullptr;
    int32_t category = Effect;
    bool muted = false;
    bool soloed = false;
    bool takesMidi = false;
    bool midiPart = false;
};

using X7PartEntry = X7PartRecord;

// One element of a part table. The table is in pre-order: a part's subtree follows it, as
// many elements as its descendant count; the next sibling of element e is at
// e + descendants + 1.
struct X7PartSlot
{
    X7PartRecord* record = nullptr;
    bool owned = true;
    int32_t descendants = 0;
};

// The parts of a patch: one element more than parts, the last a terminator (null record).
// Built on the control side; the audio thread only reads it.
struct X7PartTable
{
    explicit X7PartTable(int partCount);
    ~X7PartTable();
    X7PartTable(const X7PartTable&) = delete;
    X7PartTable& operator=(const X7PartTable&) = delete;

    // Whether the table has an element for the record.
    bool holds(const X7PartRecord* record) const;

    int size; // elements, terminator included
    X7PartSlot* elements;
};

// Keeps descendant counts inside the enclosing container after an edit: a container's count
// is cut at the end of its own container, a chain owns every later part of its container.
void normaliseDescendantCounts(X7PartSlot* slots, int count);

// Unit creation by registered type name: fills unit, type name, category and the MIDI flags
// of the record. A name that is not registered, or a creator that refuses (a unit that needs
// a patch parent given none), leaves the record as it was (unit null).
void createUnit(X7PartRecord& record, const char* typeName, vey::INode* parent, wzStreamInfo* streamInfo);
