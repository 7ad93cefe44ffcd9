/*
 * Builds and frees the records and tables that describe a patch's parts. createUnit fills a record
 * from the registry, initValues then sizes its slots from that unit, and normaliseDescendantCounts
 * fits the subtree sizes of a whole array. The destructors release the units and delete the
 * records marked as owned.
 */
#include "dsp/patch/X7PartTable.h"

#include "dsp/patch/UnitRegistry.h"

#include <dsp/framework/wzDSP.h>

#include <vector>

X7PartRecord::~X7PartRecord()
{
    if (unit)
        unit->release();
    delete[] name;
    delete[] values;
}

void X7PartRecord::initValues()
{
    delete[] values;
    numParams = unit ? unit->parameterCount(false) : 0;
    values = new X7ValueSlot[static_cast<std::size_t>(numParams) + 2];
    for (int i = 0; i < numParams; ++i)
        values[i].value = unit->getParameterValue(i);
    values[muteSlot()].value = muted ? 1.0f : 0.0f;
    values[soloSlot()].value = soloed ? 1.0f : 0.0f;
}

X7PartTable::X7PartTable(int partCount)
    : size(partCount < 0 ? 1 : partCount + 1), elements(new X7PartSlot[size])
{
}

X7PartTable::~X7PartTable()
{
    for (int i = size - 1; i >= 0; --i)
        if (elements[i].owned)
            delete elements[i].record;
    delete[] elements;
}

void normaliseDescendantCounts(X7PartSlot* slots, int count)
{
    struct Level
    {
        int start;
        int span;
    };
    // The outer level starts at -1, so its end, -1 + count, is the last index.
    std::vector<Level> levels{{-1, count}};
    for (int i = 0; i < count; ++i) {
        const Level& enclosing = levels.back();
        // Read before push_back below, which may move the levels and leave the reference dangling.
        const int end = enclosing.start + enclosing.span;
        const X7PartRecord* record = slots[i].record;
        const int category = record ? record->category : Effect;
        if (category == MidiContainer) {
            int d = slots[i].descendants;
            if (d < 0)
                d = 0;
            // With a container at 0 owning 3 elements, end is 3: an inner container at 2 asking
            // for 4 is cut to 1.
            if (i + d > end)
                d = end - i;
            slots[i].descendants = d;
            levels.push_back({i, d});
        } else if (category == MidiChain) {
            slots[i].descendants = end - i;
        }
        // Several levels can end at the same element, so all of them are closed before the next
        // one is looked at.
        while (levels.size() > 1 && levels.back().start + levels.back().span < i + 1)
            levels.pop_back();
    }
}

void createUnit(X7PartRecord& record, const char* typeName, vey::INode* parent, wzStreamInfo* streamInfo)
{
    if (!typeName)
        return;
    const X7UnitRegistry::Entry* entry = X7UnitRegistry::instance().find(typeName);
    if (!entry)
        return;
    wzDSP* unit = x7RunCreator(*entry, parent, streamInfo);
    if (!unit)
        return;
    record.typeName = entry->name;
    record.unit = unit;
    record.category = entry->kind;
    record.takesMidi = X7UnitRegistry::takesMidi(entry->kind);
    record.midiPart = X7UnitRegistry::isMidiPart(entry->kind);
}
