/*
 * Keeps the lists of links through which controllers, knobs, keyswitches, drum pads and auto lanes
 * move parameters, and drives, pauses, learns, reads and removes those links. One lock guards the
 * lists. Entry points that must not wait try for it through a LinkHold; if it is taken they park
 * their value in an atomic slot, and the holder plays the parked values as its hold ends. An edit
 * sets m_linksEdited, so that the same ending renews the bit mask of linked controllers. Links
 * dropped while learning go on a retired stack, which freeRetiredLinks empties later.
 */
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/patch/X7Xml.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Where the number starts in a document's source text, by group.
constexpr int kNumberOffset[X7Patch::SourceGroups] = {2, 4, 9, 7, 8};

bool hasNameTable(int group)
{
    return group == X7Patch::CCSource || group == X7Patch::EditSource || group == X7Patch::KeyswitchSource;
}

// The second letter alone tells the groups apart: "CC7" gives C, "Edit3" d, "Keyswitch2" e,
// "DrumPad1" r, "AutoLane4" u. Case matters, and the rest of the word is not checked.
int groupOfSecondLetter(char c)
{
    switch (c) {
    case 'C':
        return X7Patch::CCSource;
    case 'd':
        return X7Patch::EditSource;
    case 'e':
        return X7Patch::KeyswitchSource;
    case 'r':
        return X7Patch::DrumPadSource;
    case 'u':
        return X7Patch::AutoLaneSource;
    default:
        return -1;
    }
}

} // namespace

constexpr int X7Patch::SourceCounts[SourceGroups];

X7Patch::LinkHold::LinkHold(X7Patch& patch, Mode mode) : m_patch(patch)
{
    if (mode == Try)
        m_state = patch.m_linkLock.tryLock();
    else
        m_state = patch.m_linkLock.lock() ? 1 : 0;
}

X7Patch::LinkHold::~LinkHold()
{
    // Only state 1 obliges this hold to play what was deferred and to unlock. With any other state
    // the lock is left as it was found.
    if (m_state != 1)
        return;
    // Whatever another thread deferred meanwhile is played before the hold goes; one that
    // comes after this look waits for the next holder (the next block at the latest). One
    // look, not until none is left: a render side that defers while this plays would keep
    // the holder here for good.
    if (m_patch.m_deferred.exchange(false, std::memory_order_acq_rel))
        m_patch.playDeferred();
    // Comes after playDeferred, because a deferred controller may complete a learn there and edit
    // the links. It must also come before the unlock, while nobody else can change the lists the
    // mask is read from.
    if (m_patch.m_linksEdited) {
        m_patch.m_linksEdited = false;
        m_patch.updateLinkedControllers();
    }
    m_patch.m_linkLock.unlock();
}

// Flattens group and index into one position in m_deferredDrive by adding up the counts of the
// groups before. playDeferred walks the same layout with a running base, so the two must stay in
// step.
int X7Patch::sourceBase(int group)
{
    int base = 0;
    for (int g = 0; g < group && g < SourceGroups; ++g)
        base += SourceCounts[g];
    return base;
}

// The value is stored before the flag, and the flag with release order, so a holder that sees the
// flag also sees the value. A slot keeps just the latest value: 0.2 and then 0.7 during one hold
// play as 0.7.
void X7Patch::defer(std::atomic<float>& slot, float x)
{
    slot.store(x, std::memory_order_relaxed);
    m_deferred.store(true, std::memory_order_release);
}

// Must run under the hold, since it walks the links and calls the held variants. NothingDeferred
// is a NaN; exchanging it in empties a slot as it is read, so no value plays twice.
void X7Patch::playDeferred()
{
    for (int i = 0; i < ParameterCount; ++i) {
        const float x = m_deferredParameter[i].exchange(NothingDeferred, std::memory_order_relaxed);
        if (!std::isnan(x))
            setParameterHeld(i, x);
    }
    for (int cc = 0; cc < SourceCounts[CCSource]; ++cc) {
        const float x = m_deferredController[cc].exchange(NothingDeferred, std::memory_order_relaxed);
        if (!std::isnan(x))
            receiveController(cc, x);
    }
    for (int g = 0, base = 0; g < SourceGroups; base += SourceCounts[g], ++g) {
        for (int s = 0; s < SourceCounts[g]; ++s) {
            const float x = m_deferredDrive[base + s].exchange(NothingDeferred, std::memory_order_relaxed);
            if (std::isnan(x))
                continue;
            // The list is looked up now and not when the value was parked: the edit that made it
            // wait may have removed the links.
            if (g == KeyswitchSource)
                keyswitchHeld(s, static_cast<int>(x));
            else if (X7Assignment* list = *sourceSlot(g, s))
                applySource(list, x);
        }
    }
    // Here -1 means nothing waits, while 0 and 1 are the paused state to set on every link of the
    // lane.
    for (int n = 0; n < SourceCounts[AutoLaneSource]; ++n) {
        const int paused = m_deferredPause[n].exchange(-1, std::memory_order_relaxed);
        if (paused >= 0)
            for (X7Assignment* a = m_autoLane[n]; a; a = a->next)
                a->paused = paused != 0;
    }
}

// One bit per controller: number 74 is bit 10 of word 2. The mask lets controllerReceived answer
// when it cannot get the hold and so may not look at the lists.
void X7Patch::updateLinkedControllers()
{
    uint32_t words[5] = {};
    for (int cc = 0; cc < SourceCounts[CCSource]; ++cc)
        if (m_cc[cc])
            words[cc / 32] |= 1u << (cc % 32);
    for (int w = 0; w < 5; ++w)
        m_linkedControllers[w].store(words[w], std::memory_order_relaxed);
}

bool X7Patch::controllerLinked(int cc) const
{
    return (m_linkedControllers[cc / 32].load(std::memory_order_relaxed) >> (cc % 32)) & 1u;
}

// The slot's address is found without the hold, but the list head behind it is read only once the
// hold is there. The null check also keeps the position in m_deferredDrive in range.
void X7Patch::driveSource(int group, int index, float x)
{
    X7Assignment** list = sourceSlot(group, index);
    if (!list)
        return;
    LinkHold hold(*this, LinkHold::Try);
    if (!hold.held()) {
        defer(m_deferredDrive[sourceBase(group) + index], x);
        return;
    }
    if (*list)
        applySource(*list, x);
}

void X7Patch::pauseSource(int group, int index, bool paused)
{
    if (group != AutoLaneSource || index < 0 || index >= SourceCounts[AutoLaneSource])
        return;
    LinkHold hold(*this, LinkHold::Try);
    if (!hold.held()) {
        m_deferredPause[index].store(paused ? 1 : 0, std::memory_order_relaxed);
        m_deferred.store(true, std::memory_order_release);
        return;
    }
    for (X7Assignment* a = m_autoLane[index]; a; a = a->next)
        a->paused = paused;
}

// Returns the address of the list head, not the first link, so that callers can also replace or
// empty the list. The order of heads has to match the group numbers.
X7Assignment** X7Patch::sourceSlot(int group, int index)
{
    if (group < 0 || group >= SourceGroups || index < 0 || index >= SourceCounts[group])
        return nullptr;
    X7Assignment** heads[SourceGroups] = {m_cc, m_edit, m_keyswitch, m_drumPad, m_autoLane};
    return &heads[group][index];
}

X7Assignment* const* X7Patch::sourceList(int group, int index) const
{
    return const_cast<X7Patch*>(this)->sourceSlot(group, index);
}

void X7Patch::retireLinks(X7Assignment* list)
{
    if (!list)
        return;
    X7Assignment* tail = list;
    while (tail->next)
        tail = tail->next;
    X7Assignment* head = m_retiredLinks.load(std::memory_order_relaxed);
    // A failed exchange loads the current head again, so the tail is tied to it anew on each
    // round. The chain goes onto the stack in one piece, with its order kept.
    do {
        tail->next = head;
    } while (!m_retiredLinks.compare_exchange_weak(head, list, std::memory_order_acq_rel));
}

void X7Patch::freeRetiredLinks()
{
    delete m_retiredLinks.exchange(nullptr, std::memory_order_acq_rel);
}

// Relative links sit in two lists at once: the source's, through next, and the target slot's,
// through nextInChain. This leaves the second one only; the caller deals with the first.
void X7Patch::unlinkFromSlot(X7Assignment* a, bool reapplyTarget)
{
    if (a->mode != X7Assignment::Relative || !a->target)
        return;
    X7ValueSlot* slot = slotOf(*a->target, a->targetIndex);
    if (!slot)
        return;
    for (X7Assignment** link = &slot->assignments; *link; link = &(*link)->nextInChain) {
        if (*link == a) {
            *link = a->nextInChain;
            break;
        }
    }
    a->nextInChain = nullptr;
    if (reapplyTarget)
        reapply(*a->target, a->targetIndex);
}

// Reads one link element and returns 1 if it became a link or a source name, 0 if it was dropped.
// The fields are gathered first, in any order, and the hold is taken only for the change to the
// lists.
int X7Patch::readAssign(const X7XmlNode* node, X7PartRecord& record, bool markInactive)
{
    if (!node)
        return 0;
    auto* a = new X7Assignment;
    a->target = &record;
    int group = -1;
    int index = -1;
    bool sourceValid = false;
    const char* sourceText = "";
    const char* destText = "";
    const char* name = nullptr;
    bool sourceValueGiven = false;
    float sourceValue = 0.5f;
    const bool isPart = record.unit != this;
    for (const X7XmlNode* c = node->firstChild; c; c = c->next) {
        const char* v = c->value;
        if (xmlNameEqualsNoCase(c->name, "Source")) {
            sourceText = v ? v : "";
            const int g = v && v[0] ? groupOfSecondLetter(v[1]) : -1;
            if (g < 0) {
                // An unknown group only spoils a source already chosen.
                if (group >= 0)
                    sourceValid = false;
                continue;
            }
            group = g;
            const int offset = kNumberOffset[g];
            // Controllers count from 0 and the other groups from 1: "CC7" gives index 7, "Edit3"
            // index 2. With no number the group's count stands in, which is out of range for a
            // controller and the last source of any other group.
            int number = SourceCounts[g];
            if (std::strlen(v) > static_cast<std::size_t>(offset)) {
                char* end = nullptr;
                const long parsed = std::strtol(v + offset, &end, 10);
                // Checked while still a long, so that a huge number cannot wrap into a valid index
                // when it is narrowed to int.
                if (end != v + offset)
                    number = parsed < -1000000 || parsed > 1000000 ? -1 : static_cast<int>(parsed);
            }
            index = g == CCSource ? number : number - 1;
            sourceValid = index >= 0 && index < SourceCounts[g];
        } else if (xmlNameEqualsNoCase(c->name, "Dest")) {
            destText = v ? v : "";
            a->targetIndex = X7Assignment::NoDest;
            if (!v)
                continue;
            // For a part, "Mute" means the mute code even if a parameter has that name. For the
            // patch's own record the parameter lookup goes first and the code is the fallback.
            if (isPart && std::strcmp(v, "Mute") == 0) {
                a->targetIndex = MuteCode;
                continue;
            }
            const int found = record.unit ? record.unit->findParameter(v, 0) : -1;
            if (found >= 0)
                a->targetIndex = static_cast<uint32_t>(found);
            else if (std::strcmp(v, "Mute") == 0)
                a->targetIndex = MuteCode;
            else if (std::strcmp(v, "Solo") == 0)
                a->targetIndex = SoloCode;
        } else if (xmlNameEqualsNoCase(c->name, "Name")) {
            name = v;
        } else if (xmlNameEqualsNoCase(c->name, "Mode")) {
            a->mode = X7Assignment::modeFromText(v, a->mode);
        } else if (xmlNameEqualsNoCase(c->name, "Min")) {
            a->min = 0.0f;
            if (v)
                x7ParseNumber(v, a->min);
        } else if (xmlNameEqualsNoCase(c->name, "Max")) {
            a->max = 1.0f;
            if (v)
                x7ParseNumber(v, a->max);
        } else if (xmlNameEqualsNoCase(c->name, "Active")) {
            a->enabled = x7TextIsTrue(v);
        } else if (xmlNameEqualsNoCase(c->name, "SourceValue")) {
            sourceValue = 0.5f;
            if (v)
                x7ParseNumber(v, sourceValue);
            sourceValueGiven = true;
        }
    }
    // A drum pad link needs no Dest, and its mode is fixed whatever the document says.
    if (sourceValid && group == DrumPadSource) {
        a->targetIndex = 0;
        a->mode = X7Assignment::DrumPad;
    }
    if (sourceValueGiven && group != AutoLaneSource)
        a->value = sourceValue;
    const char* indent = isPart ? "  " : "";
    LinkHold hold(*this, LinkHold::Wait);
    m_linksEdited = true;
    X7Assignment** list = sourceValid ? sourceSlot(group, index) : nullptr;
    if (list && (group == DrumPadSource || a->targetIndex != X7Assignment::NoDest)) {
        // With markInactive, the first link on a controller keeps the state the document gave it;
        // a further link there, or one in any other group, goes in disabled.
        if (markInactive && (group != CCSource || *list))
            a->enabled = false;
        addAssignment(*list, a);
        x7DebugPrintf(X7DebugLevel::Loading, "%s  Assign %s to %s%s", indent, sourceText, destText, "");
        return 1;
    }
    // No usable Dest but a Name: the element names the source. The new link object is not needed
    // then, and a list that starts with a temporary link is cleared.
    if (list && hasNameTable(group) && name) {
        if (*list && (*list)->temporary) {
            detachAssignments(*list);
            delete *list;
            *list = nullptr;
        }
        std::string& stored = group == CCSource     ? m_ccNames[index]
                              : group == EditSource ? m_knobNames[index]
                                                    : m_keyNames[index];
        stored = name;
        x7DebugPrintf(X7DebugLevel::Loading, "  %s name = %s", sourceText, name);
        delete a;
        return 1;
    }
    delete a;
    x7DebugPrintf(X7DebugLevel::Always, "%s  Assign %s to %s%s", indent, sourceText, destText, " - failed!");
    return 0;
}

// Takes ownership. A link still waiting is replaced and deleted; one that the render side has
// already taken was exchanged out there, so it cannot be deleted twice. Null cancels the learn.
void X7Patch::setPendingLearn(X7Assignment* assignment)
{
    delete m_pendingLearn.exchange(assignment, std::memory_order_acq_rel);
}

void X7Patch::setLearnOptions(bool exclusive, bool replace)
{
    m_learnExclusive.store(exclusive, std::memory_order_relaxed);
    m_learnReplace.store(replace, std::memory_order_relaxed);
}

// The caller must hold the links. Replaced links leave their slots' chains before they are
// retired, otherwise a slot would still point at them once they are freed.
void X7Patch::placeLearned(X7Assignment*& list, X7Assignment* learned)
{
    m_linksEdited = true;
    if (list && m_learnReplace.load(std::memory_order_relaxed)) {
        X7Assignment* old = list;
        list = nullptr;
        for (X7Assignment* a = old; a; a = a->next)
            unlinkFromSlot(a, false);
        retireLinks(old);
    }
    if (!list)
        list = learned;
    else
        list->append(learned);
    if (learned->mode == X7Assignment::Relative && learned->target) {
        if (X7ValueSlot* slot = slotOf(*learned->target, learned->targetIndex)) {
            learned->nextInChain = slot->assignments;
            slot->assignments = learned;
        }
    }
    if (learned->target)
        reapply(*learned->target, learned->targetIndex);
}

// True means the learn has used up the key. The release is tested before the learn mode, so it is
// still swallowed if learning was switched off while the key was down.
bool X7Patch::noteInLearnMode(int note, int velocity)
{
    if (note < 0 || note > 127)
        return false;
    // The release of a key that was learned is the learn's too: it must not end a note that
    // never sounded.
    if (velocity == 0) {
        if (!m_learnedKeys[note])
            return false;
        m_learnedKeys[note] = false;
        return true;
    }
    if (!m_learnMode.load(std::memory_order_relaxed))
        return false;
    // With a start note of 36, note 38 gives k = 2 and is reported below as 3, the same number a
    // document writes in "Keyswitch3".
    const int k = note - m_keyswitchStart;
    if (k < 0 || k > 31)
        return false;
    // While the control side holds the links the key plays, and the link waits for the next.
    LinkHold hold(*this, LinkHold::Try);
    if (!hold.held())
        return false;
    X7Assignment* learned = m_pendingLearn.exchange(nullptr, std::memory_order_acq_rel);
    if (!learned)
        return false;
    learned->next = nullptr;
    placeLearned(m_keyswitch[k], learned);
    m_lastLearnedKeyswitch.store(k + 1, std::memory_order_relaxed);
    m_learnedKeys[note] = true;
    return true;
}

// The answer is true if the controller has links and SendAllCCsToParts is below 0.5.
bool X7Patch::controllerReceived(int cc, float x)
{
    if (cc < 0 || cc >= SourceCounts[CCSource])
        return false;
    LinkHold hold(*this, LinkHold::Try);
    if (!hold.held()) {
        // The holder learns and drives with it; the answer is the links' as of the last edit.
        defer(m_deferredController[cc], x);
        return controllerLinked(cc) && value(SendAllCCsToParts) < 0.5f;
    }
    return receiveController(cc, x);
}

// Needs the hold and a cc in range; controllerReceived and playDeferred see to both. A pending
// learn is placed before the list is driven, so the message that teaches the link also moves its
// target.
bool X7Patch::receiveController(int cc, float x)
{
    if (X7Assignment* learned = m_pendingLearn.exchange(nullptr, std::memory_order_acq_rel)) {
        learned->next = nullptr;
        if (m_learnExclusive.load(std::memory_order_relaxed)) {
            bool removed = false;
            // An exclusive learn removes the links to the same target from the controller lists;
            // those of other groups stay. head is a reference into m_cc, so its distance from m_cc
            // is the controller's number.
            for (X7Assignment*& head : m_cc) {
                bool removedHere = false;
                for (X7Assignment** link = &head; *link;) {
                    X7Assignment* a = *link;
                    if (a->target != learned->target || a->targetIndex != learned->targetIndex) {
                        link = &a->next;
                        continue;
                    }
                    *link = a->next;
                    a->next = nullptr;
                    unlinkFromSlot(a, true);
                    retireLinks(a);
                    removedHere = true;
                }
                // A controller that lost its last link loses its name; named ones without
                // links keep theirs.
                if (removedHere && !head)
                    m_ccNames[&head - m_cc].clear();
                removed = removed || removedHere;
            }
            if (removed && learned->target) {
                const int dest = static_cast<int>(learned->targetIndex);
                // A part's own observer is told first, then the patch's. The test against this
                // keeps the patch's observer from hearing it twice.
                if (learned->target->unit && learned->target->unit != this)
                    if (wzObserver* o = learned->target->unit->observer())
                        o->notify(learned->target->unit, 133, dest, 0.0f, 0, 0);
                if (wzObserver* o = observer())
                    o->notify(this, 133, dest, 0.0f, 0, 0);
            }
        }
        placeLearned(m_cc[cc], learned);
        m_lastLearned.store(cc + 1, std::memory_order_relaxed);
    }
    bool consumed = false;
    if (X7Assignment* list = m_cc[cc]) {
        applySource(list, x);
        consumed = value(SendAllCCsToParts) < 0.5f;
    }
    m_lastController.index = cc;
    m_lastController.value = x;
    ++m_lastController.count;
    return consumed;
}

// Deletes at once instead of retiring and does not touch the slots' chains. The caller must
// therefore keep the render side out and have cleared those chains beforehand.
int X7Patch::deleteLinksTo(const std::function<bool(const X7PartRecord&)>& dies)
{
    int deleted = 0;
    for (int g = 0; g < SourceGroups; ++g) {
        for (int s = 0; s < SourceCounts[g]; ++s) {
            for (X7Assignment** link = sourceSlot(g, s); *link;) {
                X7Assignment* a = *link;
                if (a->target && dies(*a->target)) {
                    *link = a->next;
                    a->next = nullptr;
                    delete a;
                    ++deleted;
                } else {
                    link = &a->next;
                }
            }
        }
    }
    return deleted;
}

void X7Patch::removeAssignmentsOf(int partIndex)
{
    const X7PartRecord* constRecord = part(partIndex);
    if (!constRecord)
        return;
    // The render side walks none of these links while this hold lasts: they go at once.
    LinkHold hold(*this, LinkHold::Wait);
    m_linksEdited = true;
    X7PartRecord& record = *const_cast<X7PartRecord*>(constRecord);
    // Every slot lets go of its offset links, mute and solo included: the links are freed
    // below, and a slot must not keep pointing at them.
    if (record.values)
        for (int i = 0; i < record.numParams + 2; ++i)
            record.values[i].assignments = nullptr;
    const wzDSP* unit = record.unit;
    deleteLinksTo([unit](const X7PartRecord& target) { return target.unit == unit; });
    for (int k = 0; k < SmartKnobs; ++k)
        if (m_knobUnit[k].load(std::memory_order_relaxed) == unit)
            setSmartKnobTarget(k, nullptr, 0);
    // If the current keyswitch is left with neither links nor a name, the selection goes back to
    // 0.
    const int current = m_settings.currentKeyswitch;
    if (current >= 0 && current < 32 && !m_keyswitch[current] && m_keyNames[current].empty())
        setParameterValue(CurrentKeyswitch, 0.0f);
}
