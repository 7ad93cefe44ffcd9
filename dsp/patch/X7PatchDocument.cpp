/*
 * Writes parts and the whole patch as XML, applies such documents to parts, and edits the table of
 * parts. An edit parses the text and builds a record first, then takes a base table, copies it
 * with the change into a new one, moves the ownership of the records and publishes the result
 * through finishEdit. The render side may still be using the old table, so which table owns a
 * record decides when that record can go. Writing runs under a LinkHold, because learning on the
 * render side can change links and names meanwhile.
 */
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/patch/X7Xml.h"

#include <dsp/framework/wzParameterType.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Indexed by source group. The length of each word has to match the number offsets that readAssign
// uses.
const char* const kSourceFormats[X7Patch::SourceGroups] = {"CC%d", "Edit%d", "Keyswitch%d", "DrumPad%d",
                                                           "AutoLane%d"};

struct TreeDeleter
{
    void operator()(X7XmlNode* node) const { delete node; }
};
using Tree = std::unique_ptr<X7XmlNode, TreeDeleter>;

// The bound leaves out the mute and solo slots, which lie past numParams, and any parameter of the
// unit that has no slot.
bool hasLinks(const X7PartRecord& record, int i)
{
    return record.values && i < record.numParams && record.values[i].assignments;
}

// Searches the lists of every source for links to this record's unit, so the caller must hold the
// links. Temporary links are not written. Returns the last element added, or last itself if there
// was none, for the caller to go on from.
X7XmlNode* writeAssignments(X7Patch& patch, const X7PartRecord& record, X7XmlNode* last)
{
    char number[64];
    for (int g = 0; g < X7Patch::SourceGroups; ++g) {
        for (int s = 0; s < X7Patch::SourceCounts[g]; ++s) {
            for (const X7Assignment* a = patch.sources(g, s); a; a = a->next) {
                if (!a->target || a->target->unit != record.unit || a->temporary)
                    continue;
                X7XmlNode* element = X7XmlNode::addElementf(last, "X7Assign", nullptr);
                last = element;
                // Mirrors readAssign: controller 74 is written "CC74", but index 2 of the knobs is
                // "Edit3", since the reader subtracts one there.
                X7XmlNode* at = X7XmlNode::appendAttributef(element, "Source", kSourceFormats[g],
                                                            g == X7Patch::CCSource ? s : s + 1);
                // Drum pad links carry no Dest; readAssign sets their target index itself.
                if (g != X7Patch::DrumPadSource) {
                    const char* dest = nullptr;
                    if (a->targetIndex == X7Patch::MuteCode)
                        dest = "Mute";
                    else if (a->targetIndex == X7Patch::SoloCode)
                        dest = "Solo";
                    else if (a->targetIndex < 0x10000u && record.unit)
                        if (const wzParameterDescription* row =
                                record.unit->parameterInfo(static_cast<int>(a->targetIndex)))
                            dest = row->name;
                    if (dest)
                        at = X7XmlNode::addAttribute(at, "Dest", dest);
                }
                // Min, Max and Active are written only where they differ from 0, 1 and enabled.
                if (a->min != 0.0f)
                    at = X7XmlNode::addAttribute(at, "Min", x7NumberText(number, a->min));
                if (a->max != 1.0f)
                    at = X7XmlNode::addAttribute(at, "Max", x7NumberText(number, a->max));
                if (!a->enabled)
                    at = X7XmlNode::addAttribute(at, "Active", "0");
                if (const char* mode = X7Assignment::modeName(a->mode)) {
                    at = X7XmlNode::addAttribute(at, "Mode", mode);
                    // The comparison relies on the order of the modes: one added after Current
                    // gets its SourceValue written too.
                    if (a->mode == X7Assignment::Relative || a->mode >= X7Assignment::Current)
                        at = X7XmlNode::addAttribute(at, "SourceValue", x7NumberText(number, a->value));
                }
            }
        }
    }
    return last;
}

} // namespace

// Adds the unit's parameters and then its links after the given node, and returns the new last
// node so that the caller can go on from there. A record without a unit adds nothing.
X7XmlNode* x7WritePartParameters(X7Patch& patch, X7PartRecord& record, X7XmlNode* after, bool writeAll)
{
    wzDSP* unit = record.unit;
    if (!unit)
        return after;
    // The slots' links and the links' values, as the render side leaves them.
    X7Patch::LinkHold hold(patch, X7Patch::LinkHold::Wait);
    X7XmlNode* last = after;
    const int total = unit->parameterCount(true);
    char text[wzParameterType::TextSize > 64 ? wzParameterType::TextSize : 64];
    for (int i = 0; i < total; ++i) {
        const wzParameterDescription* row = unit->parameterInfo(i);
        if (!row || !row->name)
            continue;
        const bool linked = hasLinks(record, i);
        // A slot with relative links gives its own value, not what the unit reports, which those
        // links may have shifted. Otherwise the offset would be saved as part of the value and
        // added again on loading.
        const float v = linked ? record.values[i].value : unit->getParameterValue(i);
        if (const wzParameterType* type = row->type) {
            // A value at its default is left out, except when everything is wanted, when links
            // hang on it, or when the parameter lies past numParams.
            if (!writeAll && i < record.numParams && !linked && v == row->defaultValue)
                continue;
            // Stepped types write the step's name if they have names, otherwise its index less the
            // offset: index 5 with an offset of 2 is written as 3. Types without steps write the
            // plain number.
            int names = 0;
            type->valueNames(names);
            if (type->steps() > 0 && names > 0)
                type->toText(text, v);
            else if (type->steps() > 0)
                std::snprintf(text, sizeof text, "%d", type->toIndex(v) - type->indexOffset());
            else
                x7NumberText(text, v);
            last = X7XmlNode::add(last, row->name, text, 0);
            continue;
        }
        // A parameter without a type is a block of data, fetched as a chunk: text as it is,
        // anything else as two hex digits a byte, so the byte 0x3F becomes "3F".
        int size = 0;
        const auto* data = static_cast<const char*>(unit->getChunk(static_cast<uint32_t>(i), size));
        if (data && size > 0) {
            std::string value;
            if (row->kind == wzParameterDescription::TextKind) {
                value.assign(data, static_cast<std::size_t>(size));
                value.resize(std::strlen(value.c_str())); // up to a terminator inside the data
            } else {
                static const char digits[] = "0123456789ABCDEF";
                value.reserve(static_cast<std::size_t>(size) * 2);
                for (int b = 0; b < size; ++b) {
                    const auto byte = static_cast<unsigned char>(data[b]);
                    value += digits[byte >> 4];
                    value += digits[byte & 15];
                }
            }
            last = X7XmlNode::add(last, row->name, value.c_str(), 0);
        } else if (writeAll) {
            last = X7XmlNode::add(last, row->name, nullptr, 0);
        }
    }
    return writeAssignments(patch, record, last);
}

// --- part editing ------------------------------------------------------------------------

X7PartTable* X7Patch::takeBase(X7PartTable*& taken)
{
    // Not while the render side takes the pending table over: the base would be the table it
    // is leaving.
    LinkHold hold(*this, LinkHold::Wait);
    freeRetiredPartArrays();
    // A table still pending has not reached the render side, so the next edit builds on it and
    // replaces it. The caller passes it on to finishEdit, which deletes it. With nothing pending
    // the current table is the base and taken stays null.
    taken = m_pending.exchange(nullptr, std::memory_order_acq_rel);
    return taken ? taken : m_current.load(std::memory_order_acquire);
}

// Publishes the new table and disposes of the taken one. Say the current table holds A and B, and
// the taken one A, B and C. Removing A hands its ownership to the current table, as A may still be
// rendered; removing C leaves it with the taken table, because the current one does not have it.
void X7Patch::finishEdit(X7PartTable* table, X7PartTable* taken, bool structural)
{
    // A record that leaves with the taken table may still be rendered from the current one:
    // that table takes it over, and it goes when the render side hands that table back. No
    // table is pending here, so the current one cannot change meanwhile.
    if (X7PartTable* current = taken ? m_current.load(std::memory_order_acquire) : nullptr) {
        for (int i = 0; i < taken->size; ++i) {
            X7PartSlot& slot = taken->elements[i];
            if (!slot.owned || !slot.record || table->holds(slot.record))
                continue;
            for (int j = 0; j < current->size; ++j) {
                if (current->elements[j].record == slot.record) {
                    current->elements[j].owned = true;
                    slot.owned = false;
                    break;
                }
            }
        }
    }
    publishPartArray(table);
    if (structural) {
        m_changed.store(true, std::memory_order_relaxed);
        m_structureChanges.fetch_add(1, std::memory_order_relaxed);
    }
    delete taken;
}

// Builds a record with its unit from a part element, or returns null if the element has no type or
// the unit cannot be created. The value slots are set up before the document is applied, which
// writes into them.
X7PartRecord* X7Patch::newRecordFrom(const X7XmlNode* root, int flags, bool applyId)
{
    const char* typeName = x7PartTypeAndName(root, nullptr);
    if (!typeName)
        return nullptr;
    auto* record = new X7PartRecord;
    ::createUnit(*record, typeName, this, streamInfo());
    if (!record->unit) {
        x7DebugPrintf(X7DebugLevel::Always, "  failed to create %s \"\"", typeName);
        delete record;
        return nullptr;
    }
    record->initValues();
    // If the low byte of flags is zero, readAssign is told to mark the links inactive.
    applyPartElement(root, *record, (flags & 0xff) != 0, applyId);
    record->unit->setStreamInfo(streamInfo());
    record->unit->setChunk(x7Tag("X7ps"), &m_settings, sizeof m_settings);
    return record;
}

namespace {

// Null for empty text, for a root other than X7Part and for a part without a type, so callers may
// use the type name unchecked.
Tree parsePart(const char* text, int length)
{
    if (!text || length <= 0)
        return nullptr;
    Tree root(x7ParseDocument(text, static_cast<std::size_t>(length)));
    if (!root || !xmlNameEqualsNoCase(root->name, "X7Part") || !x7PartTypeAndName(root.get(), nullptr))
        return nullptr;
    return root;
}

} // namespace

// An index equal to the part count appends. The text is parsed and the record built before the
// table is touched, so a failure up to there leaves the parts as they were.
int X7Patch::insertPart(int index, const char* text, int length, int flags)
{
    if (index < 0 || index > m_partCount)
        return 0;
    Tree root = parsePart(text, length);
    if (!root)
        return 0;
    X7PartRecord* record = newRecordFrom(root.get(), flags, true);
    if (!record)
        return 0;
    X7PartTable* taken = nullptr;
    X7PartTable* base = takeBase(taken);
    auto* table = new X7PartTable(m_partCount + 1);
    for (int i = 0; i < index; ++i) {
        table->elements[i].record = base->elements[i].record;
        table->elements[i].descendants = base->elements[i].descendants;
        // A part whose descendants reach up to the new index gains one: part 0 with 2 descendants
        // covers parts 1 and 2, so an insertion at 2 makes it 3, while one at 3 leaves it at 2.
        if (i + base->elements[i].descendants >= index)
            ++table->elements[i].descendants;
    }
    table->elements[index].record = record;
    for (int i = index; i < m_partCount; ++i) {
        table->elements[i + 1].record = base->elements[i].record;
        table->elements[i + 1].descendants = base->elements[i].descendants;
    }
    normaliseDescendantCounts(table->elements, m_partCount + 1);
    // The old records live on in the new table, so the base gives up all of them. The base can be
    // null while there are no parts yet.
    for (int i = 0; base && i < base->size; ++i)
        base->elements[i].owned = false;
    ++m_partCount;
    finishEdit(table, taken, true);
    const char* name = nullptr;
    x7PartTypeAndName(root.get(), &name);
    // Waits until the table is published, because setPartName finds the record by its index. The
    // name points into the parsed tree and is copied there.
    if (name)
        setPartName(index, name);
    return 1;
}

int X7Patch::replacePart(int index, const char* text, int length, int flags, bool applyId)
{
    if (index < 0 || index >= m_partCount)
        return 0;
    // Has to come first: the old record is found by its index, which leads to the new one after
    // the edit.
    removeAssignmentsOf(index);
    Tree root = parsePart(text, length);
    if (!root)
        return 0;
    X7PartRecord* record = newRecordFrom(root.get(), flags, applyId);
    if (!record)
        return 0;
    X7PartTable* taken = nullptr;
    X7PartTable* base = takeBase(taken);
    auto* table = new X7PartTable(m_partCount);
    for (int i = 0; i < m_partCount; ++i) {
        table->elements[i].record = i == index ? record : base->elements[i].record;
        table->elements[i].descendants = base->elements[i].descendants;
        // The replaced record alone stays with the base table; the others now belong to the new
        // one.
        base->elements[i].owned = i == index;
    }
    finishEdit(table, taken, true);
    const char* name = nullptr;
    x7PartTypeAndName(root.get(), &name);
    if (name)
        setPartName(index, name);
    return 1;
}

int X7Patch::removePart(int index)
{
    if (index < 0 || index >= m_partCount)
        return 0;
    removeAssignmentsOf(index);
    X7PartTable* taken = nullptr;
    X7PartTable* base = takeBase(taken);
    auto* table = new X7PartTable(m_partCount - 1);
    for (int i = 0, o = 0; i < m_partCount; ++i) {
        if (i == index)
            continue;
        table->elements[o].record = base->elements[i].record;
        int d = base->elements[i].descendants;
        // Ancestors of the removed part lose one: part 0 with 2 descendants drops to 1 when part 2
        // goes.
        if (i < index && i + d >= index)
            --d;
        table->elements[o].descendants = d;
        ++o;
    }
    normaliseDescendantCounts(table->elements, m_partCount - 1);
    for (int i = 0; i < base->size; ++i)
        base->elements[i].owned = i == index;
    --m_partCount;
    finishEdit(table, taken, false);
    return 1;
}

// Resets the unit, then applies the children in document order. Links are added to those already
// there, so a caller that wants them replaced removes the old ones first.
void X7Patch::applyPartElement(const X7XmlNode* node, X7PartRecord& record, bool keepActive, bool applyId)
{
    wzDSP* unit = record.unit;
    if (!unit || !node)
        return;
    unit->resetToDefaults();
    const int total = unit->parameterCount(true);
    // Copies the reset values into the record's slots through setPartParameter, so that slots and
    // unit agree before the document changes some of them.
    for (int i = 0; i < total; ++i)
        if (const wzParameterDescription* row = unit->parameterInfo(i))
            if (row->type)
                setPartParameter(record, static_cast<uint32_t>(i), unit->getParameterValue(i));
    int hint = -1;
    for (const X7XmlNode* c = node->firstChild; c; c = c->next) {
        if (c->isAttribute) {
            x7DebugPrintf(X7DebugLevel::Loading, "  %s = %s", c->name, c->value ? c->value : "");
            if (applyId && xmlNameEqualsNoCase(c->name, "id") && c->value)
                unit->setName(c->value);
        } else if (xmlNameEqualsNoCase(c->name, "X7Assign")) {
            readAssign(c, record, !keepActive);
        } else if (!setParameterFromNode(record, c, hint)) {
            x7DebugPrintf(X7DebugLevel::Loading, "  ignored: %s = %s", c->name, c->value ? c->value : "");
        }
    }
}

int X7Patch::applyPartDocument(int index, const char* text, int length, int flags, bool applyId)
{
    const X7PartRecord* constRecord = part(index);
    if (!constRecord)
        return 0;
    Tree root = parsePart(text, length);
    if (!root)
        return 0;
    const char* name = nullptr;
    const char* type = x7PartTypeAndName(root.get(), &name);
    // The document must be for the same type of part, compared exactly and with case. Nothing has
    // been changed up to here.
    if (!constRecord->typeName || std::strcmp(type, constRecord->typeName) != 0)
        return 0;
    if (name && (flags & 1))
        setPartName(index, name);
    // A document that brings links replaces the part's own: applied twice, a preset would
    // otherwise double its relative offsets.
    if (root->child("X7Assign", false))
        removeAssignmentsOf(index);
    applyPartElement(root.get(), *const_cast<X7PartRecord*>(constRecord), true, applyId);
    return 1;
}

// Unlike applyPartDocument this does not reset the unit: parameters the document leaves out keep
// their values, and its links are skipped. The id is taken only with bit 0 of flags.
int X7Patch::setPartParameters(int index, const char* text, int length, int flags)
{
    const X7PartRecord* constRecord = part(index);
    if (!constRecord)
        return 0;
    X7PartRecord& record = *const_cast<X7PartRecord*>(constRecord);
    Tree root = parsePart(text, length);
    if (!root)
        return 0;
    const char* name = nullptr;
    const char* type = x7PartTypeAndName(root.get(), &name);
    if (!record.typeName || std::strcmp(type, record.typeName) != 0)
        return 0;
    if (name)
        setPartName(index, name);
    int hint = -1;
    for (const X7XmlNode* c = root->firstChild; c; c = c->next) {
        if (c->isAttribute) {
            if ((flags & 1) && xmlNameEqualsNoCase(c->name, "id") && c->value && record.unit)
                record.unit->setName(c->value);
            continue;
        }
        if (xmlNameEqualsNoCase(c->name, "X7Assign"))
            continue;
        if (!setParameterFromNode(record, c, hint))
            x7DebugPrintf(X7DebugLevel::Loading, "  ignored: %s = %s", c->name, c->value ? c->value : "");
    }
    return 1;
}

void X7Patch::setPartName(int index, const char* name)
{
    const X7PartRecord* constRecord = part(index);
    if (!constRecord || !name)
        return;
    auto& record = *const_cast<X7PartRecord*>(constRecord);
    // The copy is made first, as name may be the record's own present name. The old text is freed
    // after the observer has been told, so a pointer to it stays good until then.
    char* copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    char* old = record.name;
    record.name = copy;
    if (wzObserver* o = observer())
        o->notify(this, 131, index, 0.0f, 0, 0);
    delete[] old;
}

void X7Patch::setPartDescendants(int index, int descendants)
{
    X7PartTable* table = const_cast<X7PartTable*>(newestTable());
    // The descendants must fit behind the part: of 4 parts, the one at index 1 may have at most 2.
    if (!table || index < 0 || descendants < 0 || index + descendants >= m_partCount)
        return;
    table->elements[index].descendants = descendants;
}

wzDSP* X7Patch::partUnit(int index) const
{
    const X7PartRecord* r = part(index);
    return r ? r->unit : nullptr;
}

// A unit that belongs to a part is set through its record, so that the value slot follows; any
// other unit is set directly.
void X7Patch::setUnitParameter(wzDSP* unit, int index, float v)
{
    if (!unit)
        return;
    const int p = indexOfPart(unit);
    if (p >= 0)
        setPartParameter(*const_cast<X7PartRecord*>(part(p)), static_cast<uint32_t>(index), v);
    else
        unit->setParameterValue(index, v);
}

// The returned text is not kept here and is the caller's to free with delete[]. Null with size 0
// means there is no such part or it has no unit.
char* X7Patch::getPartDocument(int index, int& size, bool writeAll)
{
    size = 0;
    const X7PartRecord* constRecord = part(index);
    if (!constRecord || !constRecord->unit)
        return nullptr;
    X7PartRecord& record = *const_cast<X7PartRecord*>(constRecord);
    X7XmlNode root("X7Part", nullptr, false);
    X7XmlNode* at = X7XmlNode::appendAttributef(&root, "Version", "1.0");
    at = X7XmlNode::addAttribute(at, "Type", record.typeName);
    if (record.name)
        at = X7XmlNode::addAttribute(at, "Name", record.name);
    const std::string id = record.unit->name();
    if (!id.empty())
        at = X7XmlNode::addAttribute(at, "id", id.c_str());
    x7WritePartParameters(*this, record, at, writeAll);
    std::size_t length = 0;
    char* text = x7WriteXmlDocument(&root, length, "UTF-8");
    size = static_cast<int>(length);
    return text;
}

// The text belongs to the patch and is valid until the next call, which frees it.
const char* X7Patch::writeDocument(int& size)
{
    X7Patch& patch = *this;
    // The render side's learning changes the links and the controllers' names.
    LinkHold hold(*this, LinkHold::Wait);
    X7XmlNode root("X7Patch", nullptr, false);
    X7XmlNode* last = X7XmlNode::appendAttributef(&root, "Version", "1.0");
    const std::string id = patch.name();
    if (!id.empty())
        last = X7XmlNode::addAttribute(last, "id", id.c_str());
    const X7PartTable* table = patch.newestTable();
    for (int i = 0; table && i < table->size; ++i) {
        const X7PartSlot& slot = table->elements[i];
        if (!slot.record || !slot.record->unit)
            break;
        X7PartRecord& r = *slot.record;
        X7XmlNode* element = X7XmlNode::addElementf(last, "X7Part", nullptr);
        last = element;
        X7XmlNode* at = X7XmlNode::appendAttributef(element, "Type", "%s", r.typeName ? r.typeName : "");
        if (r.name)
            at = X7XmlNode::addAttribute(at, "Name", r.name);
        if (r.values && r.values[r.muteSlot()].value >= 0.5f)
            at = X7XmlNode::addAttribute(at, "Mute", "On");
        if (r.values && r.values[r.soloSlot()].value >= 0.5f)
            at = X7XmlNode::addAttribute(at, "Solo", "On");
        if (slot.descendants != 0)
            at = X7XmlNode::addAttributef(at, "Children", "%d", slot.descendants);
        const std::string partId = r.unit->name();
        if (!partId.empty())
            at = X7XmlNode::addAttribute(at, "id", partId.c_str());
        // at is the element's last attribute, so the parameters land inside the part. last stays
        // on the element itself, which makes the next part its sibling.
        x7WritePartParameters(patch, r, at, false);
    }
    last = x7WritePartParameters(patch, patch.ownRecord(), last, false);
    // Names go out as X7Assign elements without a Dest, which readAssign takes as the name of the
    // source. Controllers are numbered from 0, knobs and keyswitches from 1.
    auto nameElement = [&](const char* format, int number, const std::string& name) {
        if (name.empty())
            return;
        last = X7XmlNode::addElementf(last, "X7Assign", nullptr);
        X7XmlNode* at = X7XmlNode::appendAttributef(last, "Source", format, number);
        X7XmlNode::addAttribute(at, "Name", name.c_str());
    };
    for (int cc = 0; cc < X7Patch::SourceCounts[X7Patch::CCSource]; ++cc)
        nameElement("CC%d", cc, patch.ccName(cc));
    for (int k = 1; k <= X7Patch::SmartKnobs; ++k)
        nameElement("Edit%d", k, patch.knobName(k));
    for (int k = 1; k <= 32; ++k)
        nameElement("Keyswitch%d", k, patch.keyName(k));
    std::size_t length = 0;
    char* text = x7WriteXmlDocument(&root, length, "UTF-8");
    delete[] m_document;
    m_document = text;
    size = text ? static_cast<int>(length) : 0;
    return text;
}
