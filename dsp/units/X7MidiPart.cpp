/*
 * Routes MIDI through a flat table of part slots, renders a part's children through the patch, and
 * keeps a time-ordered queue for pattern sequencers. A part gets its slot through setChunk; until
 * then nothing is routed or rendered. X7MidiPartArp puts a queue in front of the routing:
 * midiEvent stores timed records, and process cuts the block at their due times, rendering up to
 * an event before handing it on. Due times count frames from the start of the current block.
 */
#include "dsp/units/X7MidiPart.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"

#include <QDebug>
#include <QString>

#include <cstring>

// Appends, so the list stays in the order pressed. A note outside 0 to 127, a note already held or
// a full list leaves both the list and changeCount as they are.
void HeldNotes::add(int note)
{
    if (note < 0 || note > 127 || holds(note) || count >= 128)
        return;
    notes[count++] = static_cast<uint8_t>(note);
    ++changeCount;
}

void HeldNotes::remove(int note)
{
    for (int i = 0; i < count; ++i) {
        if (notes[i] == note) {
            // Closes the gap so that the order survives: removing index 1 of 4 moves 2 bytes,
            // removing the last moves none.
            std::memmove(notes + i, notes + i + 1, static_cast<std::size_t>(count - i - 1));
            --count;
            ++changeCount;
            return;
        }
    }
}

void HeldNotes::clear()
{
    count = 0;
    ++changeCount;
}

bool HeldNotes::holds(int note) const
{
    for (int i = 0; i < count; ++i)
        if (notes[i] == note)
            return true;
    return false;
}

X7MidiPart::X7MidiPart(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    m_patch = x7PatchOf(parent);
    if (m_patch) {
        int size = 0;
        const void* solo = m_patch->getChunk(136, size);
        // Keeps the pointer, not the value, so midiEvent reads the solo state as it is at the time
        // of the event. The byte must therefore outlive the part.
        if (solo && size == 1)
            m_soloActive = static_cast<const uint8_t*>(solo);
    }
}

bool X7MidiPart::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("X7pc")) {
        (void)size;
        // The release store pairs with the acquire load in ownEntry: a thread that sees the new
        // slot also sees the table contents written before it.
        m_ownEntry.store(static_cast<const X7PartSlot*>(data), std::memory_order_release);
        return true;
    }
    return false;
}

namespace {

bool deliverable(const X7PartSlot& child)
{
    return child.record && child.record->unit && child.record->takesMidi;
}

} // namespace

int X7MidiPart::midiEvent(const uint8_t* event)
{
    const X7PartSlot* own = ownEntry();
    if (!own)
        return 0;
    const bool soloActive = m_soloActive && *m_soloActive;
    const int end = own->descendants;
    // Slots lie in depth-first order, a part followed by its descendants, so adding descendants +
    // 1 jumps to the next sibling. With 4 descendants and a first child that has 2 of its own, i
    // goes 1, 4, then 5 and stops.
    for (int i = 1; i <= end; i += own[i].descendants + 1) {
        const X7PartSlot& child = own[i];
        if (!deliverable(child))
            continue;
        const X7PartRecord& r = *child.record;
        // Mute is tested before solo: a muted chain still hands the event to its children, while
        // another muted part swallows it.
        if (r.muted) {
            if (r.category == MidiChain)
                forwardIntoBypassedPart(&child, event);
            continue;
        }
        // During a solo, containers get the event without being soloed themselves, so that parts
        // below them stay reachable.
        if (soloActive && !r.soloed && r.category != MidiContainer)
            continue;
        r.unit->processMidi(x7Event(event), 0);
    }
    return 1;
}

// Calls itself for muted chains inside muted chains, so the depth follows the nesting of the
// table. Such a chain needs no unit, since its slots alone are walked.
void X7MidiPart::forwardIntoBypassedPart(const X7PartSlot* element, const uint8_t* event)
{
    const int end = element->descendants;
    for (int i = 1; i <= end; i += element[i].descendants + 1) {
        const X7PartSlot& child = element[i];
        const X7PartRecord* r = child.record;
        if (!r || !r->takesMidi)
            continue;
        if (!r->muted) {
            if (r->unit)
                r->unit->processMidi(x7Event(event), 0);
        } else if (r->category == MidiChain) {
            forwardIntoBypassedPart(&child, event);
        }
    }
}

void X7MidiPart::process(float**, float** outputs, int frames, int* flags, int offset)
{
    processChildren(outputs, frames, flags, offset);
}

void X7MidiPart::processChildren(float** buffers, int frames, int* flags, int offset)
{
    const X7PartSlot* own = ownEntry();
    if (!own || !m_patch)
        return;
    const int end = own->descendants;
    for (int i = 1; i <= end; i += own[i].descendants + 1)
        m_patch->processPart(buffers, frames, flags, offset, &own[i]);
}

X7MidiPartArp::X7MidiPartArp(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    std::memset(m_queue, 0, sizeof m_queue);
    std::memset(m_order, 0, sizeof m_order);
    emptyQueue();
}

namespace {

// How many bytes queueEvent may read from a sender's record; 0 marks a kind that is not queued.
// The largest, 44, must fit the 48-byte copy in dispatchDueEvent.
int copySize(uint8_t kind)
{
    switch (kind) {
    case PartEvent::kEventSliceTrigger:
        return 44;
    case PartEvent::kEventSlicePitch:
        return 20;
    case PartEvent::kEventDelayedMidi:
        return 16;
    case PartEvent::kEventTimedPrivate:
        return 24;
    default:
        return 0;
    }
}

int dueOffset(uint8_t kind)
{
    switch (kind) {
    case PartEvent::kEventCancelled:
    case PartEvent::kEventTimedPrivate:
        return 4;
    case PartEvent::kEventSliceTrigger:
        return 32;
    case PartEvent::kEventSlicePitch:
        return 12;
    case PartEvent::kEventDelayedMidi:
        return 8;
    default:
        return -1;
    }
}

int tagOffset(uint8_t kind)
{
    switch (kind) {
    case PartEvent::kEventSliceTrigger:
        return 36;
    case PartEvent::kEventSlicePitch:
        return 16;
    case PartEvent::kEventDelayedMidi:
        return 12;
    case PartEvent::kEventTimedPrivate:
        return 8;
    default:
        return -1;
    }
}

int32_t readWord(const uint8_t* p, int at)
{
    int32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

void writeWord(uint8_t* p, int at, int32_t v)
{
    std::memcpy(p + at, &v, sizeof v);
}

// A cancelled event keeps its place and due time, so the ring stays sorted; it is dropped when its
// turn comes. The due time must be read before the kind byte changes, because its offset depends
// on the kind: a slice trigger's moves from 32 to 4.
void cancel(uint8_t* slot)
{
    const int32_t due = X7MidiPartArp::dueTime(slot);
    slot[0] = PartEvent::kEventCancelled;
    writeWord(slot, 4, due);
}

// Matches status 0x80 exactly, thus note-offs on the first channel; a note-on with velocity 0 does
// not count.
bool isNoteOff(const uint8_t* slot)
{
    return slot[0] == PartEvent::kEventDelayedMidi && slot[1] == 0x80;
}

} // namespace

int32_t X7MidiPartArp::dueTime(const uint8_t* slot)
{
    const int at = dueOffset(slot[0]);
    return at < 0 ? 0 : readWord(slot, at);
}

int X7MidiPartArp::midiEvent(const uint8_t* event)
{
    // Byte 0 values 0x80 and 0xA0 mean queue records here, not MIDI status. Due events go to the
    // base class's midiEvent instead, or they would be queued again.
    switch (event[0]) {
    case PartEvent::kEventSliceTrigger:
    case PartEvent::kEventSlicePitch:
    case PartEvent::kEventDelayedMidi:
    case PartEvent::kEventTimedPrivate:
        queueEvent(event);
        return 1;
    case PartEvent::kEventQueueControl:
        return scheduleEvents(event);
    default:
        return X7MidiPart::midiEvent(event);
    }
}

void X7MidiPartArp::emptyQueue()
{
    m_readIndex = 0;
    m_numEvents = 0;
    m_freeCount = QueueSize;
    // The free list is a stack filled backwards, so storage slot 0 is handed out first. Free and
    // queued slots together make QueueSize.
    for (int i = 0; i < QueueSize; ++i)
        m_free[i] = static_cast<uint16_t>(QueueSize - 1 - i);
}

void X7MidiPartArp::queueEvent(const uint8_t* event)
{
    const int size = copySize(event[0]);
    if (size == 0)
        return;
    const int countBefore = m_numEvents;
    incrementAndLimitNumEvents();
    uint16_t storage;
    if (countBefore == QueueSize) {
        // A full ring: the new event takes the earliest one's place.
        storage = m_order[m_readIndex];
        // The head moves on while the count stays 512, leaving 511 sorted events. The free list is
        // empty here and must not be popped.
        m_readIndex = (m_readIndex + 1) % QueueSize;
    } else {
        storage = m_free[--m_freeCount];
    }
    const int queued = m_numEvents - 1; // events already in order
    std::memcpy(m_queue[storage], event, static_cast<std::size_t>(size));
    const int32_t due = dueTime(event);
    if (event[0] == PartEvent::kEventSliceTrigger)
        m_lastTriggerTime = due;
    // Sorted insertion: after every event due at or before it.
    int low = 0;
    // Binary search for the first event due later, so equal times keep their order of arrival:
    // with 0, 100, 100, 200 queued, a new 100 gets low = 3.
    int high = queued;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (dueTime(slotAt(mid)) <= due)
            low = mid + 1;
        else
            high = mid;
    }
    const int first = (m_readIndex + low) % QueueSize;
    const int last = (m_readIndex + queued) % QueueSize;
    if (first <= last) {
        std::memmove(&m_order[first + 1], &m_order[first],
                     sizeof(uint16_t) * static_cast<std::size_t>(last - first));
    } else {
        // The range wraps, so entries move singly from the back, before they can be overwritten.
        // With the head at 510, 4 queued and low = 1, positions 2, 1 and 0 take from 1, 0 and 511.
        for (int i = queued; i > low; --i)
            m_order[(m_readIndex + i) % QueueSize] = m_order[(m_readIndex + i - 1) % QueueSize];
    }
    m_order[first] = storage;
}

void X7MidiPartArp::incrementAndLimitNumEvents()
{
    if (++m_numEvents > QueueSize) {
        m_numEvents = QueueSize;
        // Logged from the maintenance step: the audio thread never logs.
        m_overflows.fetch_add(1, std::memory_order_relaxed);
    }
}

void X7MidiPartArp::forwardToObserver()
{
    // Reads and zeroes the count in one step, so an overflow added meanwhile by the audio thread
    // is kept for the next report.
    const int overflows = m_overflows.exchange(0, std::memory_order_relaxed);
    for (int i = 0; i < overflows; ++i)
        qWarning() << "void X7MidiPartArp::incrementAndLimitNumEvents()"
                   << "Buffersize exceeded; Buffersize:" << QString::number(QueueSize);
    X7MidiPart::forwardToObserver();
}

int X7MidiPartArp::scheduleEvents(const uint8_t* control)
{
    const int command = control[1];
    // Read as signed, so a byte of 0xFF matches tag -1.
    const int a = static_cast<int8_t>(control[2]);
    if (command == 0) {
        emptyQueue();
        return 1;
    }
    if (command > 8)
        return 1;
    for (int i = 0; i < m_numEvents; ++i) {
        uint8_t* s = slotAt(i);
        const uint8_t kind = s[0];
        const bool timed = kind == PartEvent::kEventSliceTrigger || kind == PartEvent::kEventSlicePitch ||
                           kind == PartEvent::kEventTimedPrivate;
        const bool delayed = kind == PartEvent::kEventDelayedMidi;
        switch (command) {
        case 1:
            if ((timed || delayed) && readWord(s, tagOffset(kind)) == a)
                cancel(s);
            break;
        // Note-offs survive, so that notes already started still end. Command 4 also sets their
        // due time to 0.
        case 2:
        case 4:
            if (timed || (delayed && !isNoteOff(s)))
                cancel(s);
            else if (command == 4 && isNoteOff(s))
                writeWord(s, 8, 0);
            break;
        case 3:
            if (isNoteOff(s) && s[2] == a)
                cancel(s);
            break;
        case 5:
            if (isNoteOff(s) && s[2] == a && dueTime(s) >= m_lastTriggerTime)
                cancel(s);
            break;
        case 6:
        case 7:
            if (timed)
                cancel(s);
            else if (command == 7 && isNoteOff(s))
                writeWord(s, 8, 0);
            break;
        case 8:
            if (delayed && readWord(s, 12) == a)
                cancel(s);
            break;
        default:
            break;
        }
    }
    return 1;
}

bool X7MidiPartArp::takeHeadEvent(uint8_t* out)
{
    if (m_numEvents <= 0)
        return false;
    const uint16_t storage = m_order[m_readIndex];
    std::memcpy(out, m_queue[storage], SlotSize);
    m_readIndex = (m_readIndex + 1) % QueueSize;
    --m_numEvents;
    m_free[m_freeCount++] = storage;
    if (m_numEvents == 0)
        m_readIndex = 0;
    return true;
}

void X7MidiPartArp::dispatchDueEvent(int)
{
    if (m_numEvents <= 0)
        return;
    const uint16_t storage = m_order[m_readIndex];
    // Copied out first: the receiver may queue new events into the ring.
    uint8_t event[48];
    std::memcpy(event, m_queue[storage], sizeof event);
    m_readIndex = (m_readIndex + 1) % QueueSize;
    --m_numEvents;
    m_free[m_freeCount++] = storage;
    if (m_numEvents == 0)
        m_readIndex = 0; // an empty ring starts over, so that insertions seldom wrap
    switch (event[0]) {
    case PartEvent::kEventSliceTrigger:
    case PartEvent::kEventSlicePitch:
        X7MidiPart::midiEvent(event);
        break;
    case PartEvent::kEventDelayedMidi:
        // Only MIDI goes out: a delayed record whose first byte is no status (a damaged pattern)
        // would reach the children as a record of another kind.
        if (event[1] >= 0x80)
            X7MidiPart::midiEvent(event + 1);
        break;
    default:
        break;
    }
}

void X7MidiPartArp::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (m_numEvents == 0) {
        processChildren(outputs, frames, flags, offset);
    } else {
        int f = 0;
        int64_t e = dueTime(slotAt(0));
        for (;;) {
            // An overdue event gives g below f and is sent at f without rendering. With 256 frames
            // and events at 100 and 300: render to 100, dispatch, render to 256, leave; 300 then
            // becomes 44.
            int g = static_cast<int>(e < frames ? e : frames);
            if (f < g)
                processChildren(outputs, g - f, flags, offset + f);
            else
                g = f;
            if (e >= frames)
                break;
            dispatchDueEvent(g);
            // The head is read afresh because the receiver may have queued events for this same
            // block. The large number for an empty queue lets the rest of the block be rendered.
            e = m_numEvents > 0 ? dueTime(slotAt(0)) : 99999999;
            f = g;
        }
    }
    // What is left moves to the next block's time base, cancelled events included, or the order
    // would break.
    for (int i = 0; i < m_numEvents; ++i) {
        uint8_t* s = slotAt(i);
        const int at = dueOffset(s[0]);
        if (at >= 0)
            writeWord(s, at, readWord(s, at) - frames);
    }
    if (m_lastTriggerTime > 0)
        m_lastTriggerTime -= frames;
}
