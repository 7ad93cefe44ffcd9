// The patch's part table: parts published and retired, their parameters and links, and
// parts built from a patch document.

#include "dsp/patch/X7Patch.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/tables/UnitTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// 0..1, a NaN as 0 (what the unit's own store makes of it): min/max alone keep a NaN.
float unitRange(float v)
{
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}

// True means the prefix matched, digits or not: "CCName74" gives 74, "CCName" and "CCName-2" give
// -1, so callers check the range. Case matters here, unlike in xmlNameEqualsNoCase. Without a
// match number is left alone.
bool isPrefixed(const char* name, const char* prefix, int& number)
{
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0)
        return false;
    const char* digits = name + n;
    number = -1;
    if (*digits >= '0' && *digits <= '9')
        number = std::atoi(digits);
    return true;
}

} // namespace

// --- part table --------------------------------------------------------------------------

void X7Patch::publishPartArray(X7PartTable* table)
{
    // Under the hold the render side is not half way through taking a table over: the one
    // this replaces is still pending, not current, when it is freed.
    LinkHold hold(*this, LinkHold::Wait);
    // The retired slot is emptied first, since commitPendingParts takes no new table while it is
    // full.
    freeRetiredPartArrays();
    deletePartTable(m_pending.exchange(table, std::memory_order_acq_rel));
}

// The render side's half of the hand-over: pending becomes current and the old current becomes
// retired. With nothing pending, a busy hold or a full retired slot it changes nothing, and a
// later call tries again.
void X7Patch::commitPendingParts()
{
    if (!m_pending.load(std::memory_order_acquire))
        return;
    // New parts may set their own parameters as they learn their element ('X7pc'), which
    // walks their links: while the control side holds them, the next call takes the table.
    LinkHold hold(*this, LinkHold::Try);
    if (!hold.held())
        return;
    // Read again under the hold: publishPartArray may have replaced and freed the table seen
    // above.
    X7PartTable* pending = m_pending.load(std::memory_order_acquire);
    if (!pending)
        return;
    // The audio thread never frees, and the retired slot holds one table: until the control
    // side has freed the last one the pending table waits (only this side fills the slot).
    if (m_retired.load(std::memory_order_acquire))
        return;
    // Current first, then no longer pending: a reader of the newest table that finds none
    // pending finds this one current, never the table it replaces.
    X7PartTable* old = m_current.exchange(pending, std::memory_order_acq_rel);
    m_pending.store(nullptr, std::memory_order_release);
    if (old) {
        // The parts that leave give their voices back here, before the table is handed back:
        // the control side destroys them later, and the pool's lists are this side's own.
        for (int i = 0; i < old->size; ++i) {
            // A part in both tables goes on sounding; only those missing from the new one lose
            // their voices.
            const X7PartRecord* r = old->elements[i].record;
            if (r && !pending->holds(r))
                giveBackVoices(r->unit);
        }
        m_retired.store(old, std::memory_order_release);
    }
    // Parts kept from the old table are told as well, because the slot they knew is freed with
    // that table.
    for (int i = 0; i < pending->size; ++i)
        if (X7PartRecord* r = pending->elements[i].record)
            if (r->unit)
                r->unit->setChunk(x7Tag("X7pc"), &pending->elements[i], 12);
}

void X7Patch::freeRetiredPartArrays()
{
    deletePartTable(m_retired.exchange(nullptr, std::memory_order_acq_rel));
}

void X7Patch::deletePartTable(X7PartTable* table)
{
    if (!table)
        return;
    // A link may still name a record the table owns (a part replaced again before the render side
    // took the first replacement over, whose links were made for it): it goes with the record,
    // under the hold, so that no controller walks into a freed part.
    bool owns = false;
    for (int i = 0; i < table->size && !owns; ++i)
        owns = table->elements[i].owned && table->elements[i].record;
    if (owns) {
        LinkHold hold(*this, LinkHold::Wait);
        const int deleted = deleteLinksTo([table](const X7PartRecord& target) {
            for (int i = 0; i < table->size; ++i)
                if (table->elements[i].owned && table->elements[i].record == &target)
                    return true;
            return false;
        });
        if (deleted)
            m_linksEdited = true;
    }
    delete table;
}

const X7PartTable* X7Patch::newestTable() const
{
    if (const X7PartTable* pending = m_pending.load(std::memory_order_acquire))
        return pending;
    return m_current.load(std::memory_order_acquire);
}

// setState keeps m_partCount at 0 while it builds, so a part cannot be had by index until the load
// is done. Null means no such part.
const X7PartRecord* X7Patch::part(int index) const
{
    const X7PartTable* table = newestTable();
    return table && index >= 0 && index < m_partCount && index < table->size ? table->elements[index].record
                                                                             : nullptr;
}

bool X7Patch::setPartAttribute(int index, uint32_t code, float value)
{
    const X7PartRecord* record = part(index);
    if (!record)
        return false;
    // The records are the patch's own; part() only hands them out read-only.
    setPartParameter(const_cast<X7PartRecord&>(*record), code, value);
    return true;
}

// Counts children too, unlike the walks for MIDI, and stops at the first empty slot. Returns -1
// when the unit is not found.
int X7Patch::indexOfPart(const wzDSP* unit) const
{
    const X7PartTable* table = newestTable();
    if (!table)
        return -1;
    for (int i = 0; i < table->size && table->elements[i].record; ++i)
        if (table->elements[i].record->unit == unit)
            return i;
    return -1;
}

// applySource and reapply come here with the hold already taken, so the hold has to nest.
void X7Patch::setPartParameter(X7PartRecord& record, uint32_t index, float v)
{
    // The control side, or the render side within a hold (a link's target).
    LinkHold hold(*this, LinkHold::Wait);
    setPartParameterHeld(record, index, v);
}

// The values array has numParams entries, then one for mute and one for solo. Null means that the
// index is a hidden row of the unit, which has no slot, or that the part has no values.
X7ValueSlot* X7Patch::slotOf(X7PartRecord& record, uint32_t index)
{
    if (!record.values)
        return nullptr;
    if (index < static_cast<uint32_t>(record.numParams))
        return &record.values[index];
    if (index == MuteCode)
        return &record.values[record.muteSlot()];
    if (index == SoloCode)
        return &record.values[record.soloSlot()];
    return nullptr;
}

// Stores the base value over itself so that the link offsets are added afresh.
void X7Patch::reapply(X7PartRecord& record, uint32_t index)
{
    X7ValueSlot* slot = slotOf(record, index);
    if (!slot)
        return;
    if (record.unit == this && index < static_cast<uint32_t>(PublicCount)) {
        setParameterValue(static_cast<int>(index), slot->value); // adds the slot's offsets
    } else {
        setPartParameter(record, index, slot->value);
    }
}

// Takes the assignment over, or ignores null. Each one is in up to two lists: next strings
// together the links of one source, nextInChain the Relative links that act on one target slot.
void X7Patch::addAssignment(X7Assignment*& list, X7Assignment* a)
{
    if (!a)
        return;
    LinkHold hold(*this, LinkHold::Wait);
    m_linksEdited = true;
    if (!list) {
        list = a;
    } else if (list->temporary) {
        // A list that was never applied is a temporary one: the new assignment replaces it.
        detachAssignments(list);
        delete list;
        list = a;
    } else {
        list->append(a);
    }
    // Joins the head of the target's chain and is applied at once. A fresh link's 0.5 over a 0..1
    // range offsets the target by nothing until its source moves.
    if (a->mode == X7Assignment::Relative && a->target) {
        if (X7ValueSlot* slot = slotOf(*a->target, a->targetIndex)) {
            a->nextInChain = slot->assignments;
            slot->assignments = a;
            reapply(*a->target, a->targetIndex);
        }
    }
}

// To be called before links are deleted: setPartParameterHeld walks the slot chains and would
// follow a freed link. Only Relative links are in such chains. Targets are not set again here, so
// they keep their present value until next written.
void X7Patch::detachAssignments(X7Assignment* list)
{
    LinkHold hold(*this, LinkHold::Wait);
    for (X7Assignment* a = list; a; a = a->next) {
        if (a->mode != X7Assignment::Relative || !a->target)
            continue;
        X7ValueSlot* slot = slotOf(*a->target, a->targetIndex);
        if (!slot)
            continue;
        for (X7Assignment** link = &slot->assignments; *link; link = &(*link)->nextInChain) {
            if (*link == a) {
                *link = a->nextInChain;
                break;
            }
        }
    }
}

// x runs from 0 to 1, and a negative x is a release. Zero could not mean release, as keyswitchHeld
// sends 0 for a press of velocity 1. Each link turns x into a target value by its mode; paused
// links and links without a target are passed over.
void X7Patch::applySource(X7Assignment* list, float x)
{
    // Re-entered on the render side; the control side (a test, a knob) waits for it.
    LinkHold hold(*this, LinkHold::Wait);
    for (X7Assignment* a = list; a; a = a->next) {
        if (!a->target || a->paused)
            continue;
        // A Relative link never overwrites the base value: it keeps x, and reapply adds the
        // offset. A disabled one keeps its old x.
        if (a->mode == X7Assignment::Relative) {
            if (a->enabled) {
                a->value = x;
                a->temporary = false;
            }
            reapply(*a->target, a->targetIndex);
            continue;
        }
        if (!a->enabled)
            continue;
        a->temporary = false;
        // -1 marks that the mode sets nothing, as after the release of a Toggle.
        float v = -1.0f;
        switch (a->mode) {
        case X7Assignment::Absolute:
            // With min 0.2 and max 0.8, x 0.5 gives 0.5; a min above the max turns the direction
            // round.
            v = a->min + x * (a->max - a->min);
            a->value = x;
            break;
        case X7Assignment::Switch:
            v = x < 0.5f ? a->min : a->max;
            break;
        case X7Assignment::Current:
            if (x >= 0.0f) {
                v = a->max;
                a->value = 1.0f;
            }
            break;
        case X7Assignment::Trigger:
            // The release clears the link's state only; the target stays at max.
            if (x >= 0.0f) {
                v = a->max;
                a->value = 1.0f;
            } else {
                a->value = 0.0f;
            }
            break;
        case X7Assignment::Toggle:
            if (x >= 0.0f) {
                // From any other state (a fresh link holds 0.5) the first press turns it on.
                a->value = a->value == 1.0f ? 0.0f : 1.0f;
                v = a->value == 1.0f ? a->max : a->min;
            }
            break;
        case X7Assignment::Held:
            // Unlike Trigger, the release also puts the target back to min.
            v = x < 0.0f ? a->min : a->max;
            a->value = x < 0.0f ? 0.0f : 1.0f;
            break;
        case X7Assignment::Velocity:
            if (x < 0.0f) {
                a->value = 0.0f;
            } else {
                v = a->min + x * (a->max - a->min);
                a->value = 1.0f;
            }
            break;
        default:
            v = x;
            break;
        }
        if (v == -1.0f)
            continue;
        if (a->target->unit == this && a->targetIndex < static_cast<uint32_t>(ParameterCount))
            setParameterValue(static_cast<int>(a->targetIndex), v);
        else
            setPartParameter(*a->target, a->targetIndex, v);
    }
}

// Public rows, mute and solo read back as base values, without link offsets; hidden rows ask the
// unit. An index with no part gives 0.
float X7Patch::getPartParameter(int index, uint32_t id)
{
    const X7PartRecord* r = part(index);
    if (!r)
        return 0.0f;
    if (id < static_cast<uint32_t>(r->numParams))
        return r->values[id].value;
    if (id == MuteCode)
        return r->values[r->muteSlot()].value;
    if (id == SoloCode)
        return r->values[r->soloSlot()].value;
    return r->unit ? r->unit->getParameterValue(static_cast<int>(id)) : 0.0f;
}

// --- documents ---------------------------------------------------------------------------

int X7Patch::setParameterFromNode(X7PartRecord& record, const X7XmlNode* node, int& hint)
{
    wzDSP* unit = record.unit;
    if (!unit || !node || !node->name)
        return 0;
    // The search is given the row after the last match, which suits documents that list rows in
    // order; a hint of -1 stands for no match yet.
    const int index = unit->findParameter(node->name, hint + 1);
    if (index < 0)
        return 0;
    hint = index;
    const wzParameterDescription* row = unit->parameterInfo(index);
    if (!row)
        return 0;
    const char* text = node->value;
    if (const wzParameterType* type = row->type) {
        float v = row->defaultValue;
        int names = 0;
        type->valueNames(names);
        // Named steps are read by name, unnamed steps as a whole number counted from indexOffset,
        // and other rows as a plain number. With an offset of 1, "3" becomes index 4. Missing text
        // gives the default for a plain number and the first step for an unnamed one.
        if (type->steps() > 0 && names > 0)
            v = type->fromText(text, row->defaultValue);
        else if (type->steps() > 0)
            v = type->fromIndex(type->indexOffset() + (text ? std::atoi(text) : 0));
        else if (text)
            x7ParseNumber(text, v);
        if (index < record.numParams && record.values)
            record.values[index].value = v;
        if (unit == this)
            setParameterValue(index, v);
        else
            setPartParameter(record, static_cast<uint32_t>(index), v);
        x7DebugPrintf(X7DebugLevel::Loading, "  %s = %s (%.4f)", node->name, text ? text : "", v);
        return 1;
    }
    bool handled;
    if (row->kind == wzParameterDescription::TextKind) {
        handled = unit->setChunk(static_cast<uint32_t>(index), text ? text : "",
                                 text ? static_cast<int>(std::strlen(text)) + 1 : 0);
    } else {
        const std::size_t length = text ? std::strlen(text) : 0;
        if (length < 2) {
            handled = unit->setChunk(static_cast<uint32_t>(index), nullptr, 0);
        } else {
            std::string bytes(length / 2, '\0');
            // Unsigned, so that a byte outside the digits and letters decodes without a shift
            // of a negative value.
            auto nibble = [](char c) {
                const unsigned code = static_cast<unsigned char>(c);
                return code > '9' ? code - 55 : code - '0';
            };
            // Two hex digits make a byte: "4A" gives 4 and 10, so 0x4A. Lower case works as well,
            // since 'a' gives 42, whose low four bits are 10, and the cast and the mask drop the
            // rest. An odd last digit is ignored.
            for (std::size_t i = 0; i + 1 < length; i += 2)
                bytes[i / 2] = static_cast<char>(
                    static_cast<unsigned char>((nibble(text[i]) << 4) | (nibble(text[i + 1]) & 0x0f)));
            handled =
                unit->setChunk(static_cast<uint32_t>(index), bytes.data(), static_cast<int>(bytes.size()));
        }
    }
    if (!handled)
        return 0;
    x7DebugPrintf(X7DebugLevel::Loading, "  %s = %s", node->name, text ? text : "");
    return 1;
}

// Fills the slot under the cursor and moves the cursor on only when a unit was made, so a failed
// part leaves no gap: walks stop at the first empty slot. Attributes come first and make the unit;
// child elements then set its parameters and links.
void X7Patch::createPart(const X7XmlNode* element, X7PartSlot*& cursor)
{
    auto* record = new X7PartRecord;
    const char* typeValue = nullptr;
    const char* pendingId = nullptr;
    const X7XmlNode* c = element->firstChild;
    for (; c && c->isAttribute && c->value; c = c->next) {
        if (xmlNameEqualsNoCase(c->name, "Name")) {
            delete[] record->name;
            record->name = new char[std::strlen(c->value) + 1];
            std::strcpy(record->name, c->value);
        } else if (xmlNameEqualsNoCase(c->name, "Type")) {
            typeValue = c->value;
            if (record->unit)
                continue;
            ::createUnit(*record, c->value, this, streamInfo());
            if (!record->unit)
                continue;
            // An id ahead of Type waits here until there is a unit to name.
            if (pendingId)
                record->unit->setName(pendingId);
            record->initValues();
            // The slot's address is final already: setState sizes the table before the first part
            // is made.
            record->unit->setChunk(x7Tag("X7pc"), cursor, 12);
            record->unit->setChunk(x7Tag("X7ps"), &m_settings, sizeof m_settings);
        } else if (xmlNameEqualsNoCase(c->name, "id")) {
            if (record->unit)
                record->unit->setName(c->value);
            else
                pendingId = c->value;
        } else if (xmlNameEqualsNoCase(c->name, "Mute") || xmlNameEqualsNoCase(c->name, "Solo")) {
            if (record->unit)
                setPartParameter(*record, xmlNameEqualsNoCase(c->name, "Mute") ? MuteCode : SoloCode,
                                 x7TextIsTrue(c->value) ? 1.0f : 0.0f);
        } else if (xmlNameEqualsNoCase(c->name, "Children")) {
            // Walks step by descendants + 1, so -1 would never move on; negatives count as 0.
            cursor->descendants = std::max(0, std::atoi(c->value));
        } else {
            x7DebugPrintf(X7DebugLevel::Loading, "  ignored attribute: %s = %s", c->name, c->value);
        }
    }
    const char* partName = record->name ? record->name : "";
    if (!record->unit) {
        x7DebugPrintf(X7DebugLevel::Always, "  failed to create %s \"%s\"", typeValue ? typeValue : "",
                      partName);
        x7DebugPrintf(X7DebugLevel::Always, " ");
        // The slot is used again for the next part, which must not inherit this count.
        cursor->descendants = 0;
        delete record;
        return;
    }
    cursor->record = record;
    cursor->owned = true;
    ++cursor;
    x7DebugPrintf(X7DebugLevel::Loading, "  created %s \"%s\"", typeValue, partName);
    int hint = -1;
    for (; c; c = c->next) {
        if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Assign")) {
            readAssign(c, *record, false);
            continue;
        }
        if (!setParameterFromNode(*record, c, hint))
            x7DebugPrintf(X7DebugLevel::Loading, "  ignored: %s = %s", c->name, c->value ? c->value : "");
    }
    x7DebugPrintf(X7DebugLevel::Loading, " ");
}

// Loads in one of two ways. A full load makes the part table and is refused once one exists; a
// parameters-only load leaves parts and links alone. Returns 0 for no text, an existing table, a
// failed parse or a wrong root; a single unknown entry is logged and does not fail the load.
int X7Patch::setState(const char* text, int length, bool parametersOnly)
{
    x7DebugPrintf(X7DebugLevel::Loading, "patch setState:");
    if (!text || length <= 0)
        return 0;
    if (!parametersOnly && newestTable()) {
        x7DebugPrintf(X7DebugLevel::Always, "X7Patch::setState should not be called if parts already exist!");
        return 0;
    }
    X7XmlNode* root = x7ParseDocument(text, static_cast<std::size_t>(length));
    if (!root)
        return 0;
    if (!xmlNameEqualsNoCase(root->name, "X7Patch")) {
        delete root;
        return 0;
    }
    // These survive a parameters-only load: read before the reset and written back at the end,
    // over whatever the document says.
    static const int kKept[] = {Mute, Solo, Level, Pan, OutputBus, MidiChannel, MidiBus, 76};
    float kept[8] = {};
    X7PartSlot* cursor = nullptr;
    X7PartTable* table = nullptr;
    if (parametersOnly) {
        for (int k = 0; k < 8; ++k)
            kept[k] = value(kKept[k]);
        // Rows the document leaves out go to their defaults instead of keeping the last patch's
        // values.
        for (int i = 0; i <= SoloSafe; ++i)
            if (std::find(std::begin(kKept), std::end(kKept), i) == std::end(kKept))
                if (const wzParameterDescription* row = wzDSP::parameterInfo(i))
                    setParameterValue(i, row->defaultValue);
    } else {
        m_partCount = 0;
        int parts = 0;
        for (const X7XmlNode* c = root->firstChild; c; c = c->next)
            if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Part"))
                ++parts;
        // Parts are counted beforehand because slots must not move: the cursor points into the
        // table and each unit is given its slot's address.
        table = new X7PartTable(parts);
        publishPartArray(table);
        cursor = table->elements;
    }
    int hint = -1;
    for (const X7XmlNode* c = root->firstChild; c; c = c->next) {
        int n = -1;
        if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Part")) {
            if (!parametersOnly)
                createPart(c, cursor);
        } else if (xmlNameEqualsNoCase(c->name, "id")) {
            if (c->value)
                setName(c->value);
        } else if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Assign")) {
            // Links belong to the structure, which a parameters-only load leaves alone.
            if (!parametersOnly)
                readAssign(c, m_own, false);
        } else if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7System")) {
            for (const X7XmlNode* s = c->firstChild; s; s = s->next) {
                if (xmlNameEqualsNoCase(s->name, "Debug")) {
                    // No value gives 0, text that is not a number gives 0xFFFF, and "12" gives 12.
                    uint32_t mask = 0;
                    if (s->value) {
                        char* end = nullptr;
                        const long parsed = std::strtol(s->value, &end, 10);
                        mask = end != s->value ? static_cast<uint32_t>(parsed) : 0xFFFF;
                    }
                    x7SetDebugMask(mask);
                    x7DebugPrintf(X7DebugLevel::Always, "  Enabled X7 debug text output (level %d)",
                                  static_cast<int>(mask));
                } else if (xmlNameEqualsNoCase(s->name, "FactoryPatch") && s->value &&
                           (std::strcmp(s->value, "1") == 0 || std::strcmp(s->value, "2") == 0)) {
                    if (auto* instance = dynamic_cast<X7Instance*>(parentDsp())) {
                        const int note = instance->keyswitchStart(s->value[0] == '2');
                        const wzParameterType* type = UnitTables::X7Patch.rows[KeyswitchStartNote].type;
                        const int first = type->indexOffset();
                        const int steps = type->steps();
                        // Scales the note to 0..1: with first 0 and 96 steps, note 48 gives 0.5.
                        // Notes outside take the nearer end, and with 0 steps one of the first two
                        // cases holds, so nothing is divided by zero.
                        const float v = note <= first           ? 0.0f
                                        : note >= first + steps ? 1.0f
                                                                : float(note - first) / float(steps);
                        setParameterValue(KeyswitchStartNote, v);
                    }
                }
            }
        } else if (isPrefixed(c->name, "CCName", n)) {
            // 0 to 127 are controllers; 128 to 130 are the bend sources and 131 channel pressure,
            // as takeMidiEvent drives them.
            if (n >= 0 && n <= 131 && c->value) {
                LinkHold hold(*this, LinkHold::Wait);
                m_ccNames[n] = c->value;
            }
        } else if (isPrefixed(c->name, "KnobName", n)) {
            if (n >= 1 && n <= 6 && c->value) {
                LinkHold hold(*this, LinkHold::Wait);
                // A name that only repeats the knob's number is stored as empty: "3" for
                // KnobName3.
                const bool justNumber = c->value[0] == char('0' + n) && c->value[1] == '\0';
                m_knobNames[n - 1] = justNumber ? std::string() : std::string(c->value);
            }
        } else if (isPrefixed(c->name, "KeyName", n)) {
            if (n >= 1 && n <= 32 && c->value) {
                LinkHold hold(*this, LinkHold::Wait);
                if (!*c->value && !m_keyswitch[n - 1] && step(80) == n - 1)
                    setParameterValue(80, 0.0f);
                m_keyNames[n - 1] = c->value;
            }
        } else if (!c->isAttribute || c->value) {
            if (!setParameterFromNode(m_own, c, hint))
                x7DebugPrintf(X7DebugLevel::Loading, "  ignored: %s = %s", c->name, c->value ? c->value : "");
        }
    }
    if (parametersOnly) {
        for (int k = 0; k < 8; ++k)
            setParameterValue(kKept[k], kept[k]);
    } else {
        // Only parts that were made count: five elements with one failure give 4. From here part()
        // hands them out.
        m_partCount = static_cast<int>(cursor - table->elements);
        if (m_partTableEnabled && !m_partTable.load(std::memory_order_acquire))
            buildPartParameterTable();
    }
    delete root;
    return 1;
}

// A null unit or one that uses no voices is left alone, as the cast gives null for both.
void X7Patch::giveBackVoices(wzDSP* unit)
{
    if (auto* user = dynamic_cast<X7VoiceUser*>(unit))
        user->releaseAllVoices();
}

void X7Patch::giveBackAllVoices()
{
    if (const X7PartTable* table = currentTable())
        for (int i = 0; i < table->size; ++i)
            if (const X7PartRecord* r = table->elements[i].record)
                giveBackVoices(r->unit);
}

// The caller must have the hold, since the link chain is walked here. v is the base value: it is
// stored as it comes, the offsets are added to the copy, and the unit gets the sum, held to 0..1.
void X7Patch::setPartParameterHeld(X7PartRecord& record, uint32_t index, float v)
{
    const int n = record.numParams;
    int slot;
    if (index < static_cast<uint32_t>(n))
        slot = static_cast<int>(index);
    else if (index == MuteCode)
        slot = n;
    else if (index == SoloCode)
        slot = n + 1;
    else {
        // The unit's hidden rows take normalised values too: an automation lane or a document
        // must not hand them a value outside 0..1 or a NaN.
        if (record.unit)
            record.unit->setParameterValue(static_cast<int>(index), unitRange(v));
        return;
    }
    if (!record.values)
        return;
    record.values[slot].value = v;
    // Each Relative link moves the value by -1 to 1. Over a 0..1 range, a link at 0.75 adds 0.5,
    // taking a base of 0.3 to 0.8; at 0.5 it adds nothing.
    for (const X7Assignment* a = record.values[slot].assignments; a; a = a->nextInChain)
        v += 2.0f * (a->min + a->value * (a->max - a->min)) - 1.0f;
    if (slot < n) {
        if (record.unit)
            record.unit->setParameterValue(slot, unitRange(v));
        return;
    }
    (slot == n ? record.muted : record.soloed) = v >= 0.5f;
    // Mute and solo live in the record, not the unit, so the observer is told here, with the code
    // and not the slot number.
    if (record.unit)
        if (wzObserver* o = record.unit->observer())
            o->notify(record.unit, 1, static_cast<int>(index), v, 0, 0);
}
