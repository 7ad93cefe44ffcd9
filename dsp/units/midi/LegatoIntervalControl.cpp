/*
 * Routes note starts to a child chosen by the distance from the note now sounding, and delays the
 * release of the note being replaced. midiEvent keeps the held records in m_stack, the sounding
 * pitch in m_currentNote and its child in m_partOfNote. When a note is replaced, scheduleNoteOff
 * moves that child number into m_delayed, and process counts it down and splits the block at the
 * frame where the release is due. The numbering in partFor, the names in getChunk and the child
 * count behind m_layoutValid have to agree; while the count does not fit, partFor answers child 0.
 */
#include "dsp/units/midi/LegatoIntervalControl.h"

#include "dsp/patch/X7PartTable.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int stepOf(int index, float v)
{
    const wzParameterType* type = UnitTables::LegatoIntervalControl.rows[index].type;
    return type ? type->toIndex(v) : 0;
}

} // namespace

LegatoIntervalControl::LegatoIntervalControl(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    // -1 means that no child is sounding the note; the array has no initialiser of its own.
    std::fill(std::begin(m_partOfNote), std::end(m_partOfNote), -1);
    installUnitTable(*this, UnitTables::LegatoIntervalControl);
    for (int i = 0; i < UnitTables::LegatoIntervalControl.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
}

void LegatoIntervalControl::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Read back, so that the fields follow the stored value rather than the argument.
    v = getParameterValue(index);
    switch (index) {
    case 0:
        m_waitMs = stepOf(index, v);
        break;
    case 1:
        m_extraLow = v >= 0.5f;
        break;
    case 2:
        m_extraHigh = v >= 0.5f;
        break;
    case 3:
        // Kept at or below zero, as m_up is kept at or above it: the interval count and the
        // arithmetic in partFor rely on these signs.
        m_down = std::min(0, stepOf(index, v));
        break;
    case 4:
        m_up = std::max(0, stepOf(index, v));
        break;
    default:
        return;
    }
    // One child per interval from m_down to m_up, with the zero step standing for the normal
    // child, plus the two optional extras. With -5, 5 and both extras that is 11 + 2 = 13.
    m_layoutValid = m_childCount == (m_up - m_down + 1) + m_extraLow + m_extraHigh;
}

void LegatoIntervalControl::countChildren()
{
    const X7PartSlot* own = ownEntry();
    int n = 0;
    if (own)
        for (int i = 1; i <= own->descendants; i += own[i].descendants + 1)
            ++n;
    m_childCount = n;
    m_layoutValid = m_childCount == (m_up - m_down + 1) + m_extraLow + m_extraHigh;
}

bool LegatoIntervalControl::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPart::setStreamInfo(info);
    // The sounding note, the held stack, the child map and the delayed list refer to one another,
    // so they are cleared together.
    m_currentNote = -1;
    m_stackCount = 0;
    for (int i = 0; i < UnitTables::LegatoIntervalControl.publicCount; ++i)
        setParameterValue(i, getParameterValue(i));
    std::fill(std::begin(m_partOfNote), std::end(m_partOfNote), -1);
    std::fill(std::begin(m_delayed), std::end(m_delayed), Delayed{});
    m_delayedCount = 0;
    if (streamInfo() && streamInfo()->sampleRate() > 0.0f)
        m_sampleRate = streamInfo()->sampleRate();
    return true;
}

bool LegatoIntervalControl::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("X7pc")) {
        X7MidiPart::setChunk(id, data, size);
        countChildren();
        return true;
    }
    return false;
}

const void* LegatoIntervalControl::getChunk(uint32_t id, int& size)
{
    if (id == 7) {
        size = 1;
        // Points into the unit, like the name below, whose buffer is rewritten by the next
        // request.
        return &m_layoutValid;
    }
    if (id == 6) {
        const int p = m_lastPart;
        // Mirrors partFor's numbering. With -5, 5 and both extras, 0 is normal, 1 extra down, 2 to
        // 6 are -5 to -1, 7 to 11 are +1 to +5, and 12 is extra up.
        const int firstDown = m_extraLow ? 2 : 1;
        const int firstUp = firstDown - m_down;
        if (p < 0)
            m_name[0] = '\0';
        else if (m_extraLow && p == 1)
            std::snprintf(m_name, sizeof m_name, "Extra Down Interv.");
        else if (p >= firstDown && p < firstUp)
            std::snprintf(m_name, sizeof m_name, "Interval %d", m_down + (p - firstDown));
        else if (p >= firstUp && p < firstUp + m_up)
            std::snprintf(m_name, sizeof m_name, "Interval +%d", 1 + (p - firstUp));
        else if (m_extraHigh && p == firstUp + m_up)
            std::snprintf(m_name, sizeof m_name, "Extra Up Interv.");
        else
            std::snprintf(m_name, sizeof m_name, "Normal");
        size = 100;
        return m_name;
    }
    size = 0;
    return nullptr;
}

int LegatoIntervalControl::partFor(int a, int b) const
{
    if (!m_layoutValid || a == b)
        return 0;
    const int i = a - b;
    int f;
    // f takes out the slot of the extra low child when there is none. An interval of -5 with
    // m_down at -5 gives child 2 with the extra and child 1 without it.
    if (m_extraLow) {
        if (i < m_down)
            return 1;
        f = 0;
    } else {
        if (i < m_down)
            return 0;
        f = 1;
    }
    // Upward intervals add 1 instead of 2 because the zero step has no slot in the row. With
    // m_down at -5 and f at 0, -1 gives 6 and +1 gives 7.
    if (i < 0)
        return i - f - m_down + 2;
    if (i <= m_up)
        return i - f - m_down + 1;
    return m_extraHigh ? m_up - m_down + 2 - f : 0;
}

int LegatoIntervalControl::effectiveNote(const uint8_t* event)
{
    int32_t offset;
    std::memcpy(&offset, event + 4, 4);
    // The offset word comes from the sender: summed wide, so that no value overflows.
    const int64_t note = static_cast<int64_t>(event[1]) + offset;
    // The clamp also makes the result a valid index into the 128-entry note arrays.
    return static_cast<int>(std::min<int64_t>(127, std::max<int64_t>(0, note)));
}

void LegatoIntervalControl::sendTo(int child, const uint8_t* event)
{
    const X7PartSlot* own = ownEntry();
    if (!own || child < 0)
        return;
    int k = 0;
    for (int i = 1; i <= own->descendants; i += own[i].descendants + 1, ++k) {
        if (k != child)
            continue;
        const X7PartRecord* r = own[i].record;
        // An empty or muted slot still uses up its child number; the event is simply not
        // delivered.
        if (r && r->unit && !r->muted)
            r->unit->processMidi(x7Event(event), 0);
        return;
    }
}

void LegatoIntervalControl::push(const uint8_t* event)
{
    // A note held again moves to the top.
    pop(event[1]);
    if (m_stackCount >= 128)
        return;
    std::memcpy(m_stack[m_stackCount++], event, 32);
}

const uint8_t* LegatoIntervalControl::pop(int note)
{
    // Finds the raw key byte, closes the gap and returns the new top, even when the note was not
    // held. With 60, 64, 67 held, pop(64) returns the record of 67.
    for (int i = 0; i < m_stackCount; ++i) {
        if (m_stack[i][1] != note)
            continue;
        for (int k = i; k + 1 < m_stackCount; ++k)
            std::memcpy(m_stack[k], m_stack[k + 1], 32);
        --m_stackCount;
        break;
    }
    return m_stackCount > 0 ? m_stack[m_stackCount - 1] : nullptr;
}

void LegatoIntervalControl::scheduleNoteOff(int x)
{
    if (x < 0 || x > 127 || m_partOfNote[x] < 0)
        return;
    const int part = m_partOfNote[x];
    // The child now belongs to the delayed entry, so scheduling the same note again does nothing
    // until it has been started anew.
    m_partOfNote[x] = -1;
    // Once per note: a second entry could only be skipped later and would fill the list.
    if (m_delayed[x].pending)
        return;
    // The wait is turned into frames: 50 ms at 44100 Hz is 2205.
    m_delayed[x] = {part, static_cast<int>(m_waitMs * m_sampleRate * 0.001f), true};
    if (m_delayedCount < 127)
        m_delayedList[m_delayedCount++] = x;
    else {
        const uint8_t off[32] = {0x80, static_cast<uint8_t>(x), 0};
        sendTo(part, off); // no room to wait: off at once rather than hang
    }
}

void LegatoIntervalControl::cancelNoteOff(int x)
{
    if (x < 0 || x > 127)
        return;
    m_delayed[x].pending = false;
    int o = 0;
    // Compacts in place and keeps the order of the other entries.
    for (int i = 0; i < m_delayedCount; ++i)
        if (m_delayedList[i] != x)
            m_delayedList[o++] = m_delayedList[i];
    m_delayedCount = o;
}

int LegatoIntervalControl::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    // The children may not have been counted yet, so this tries once more; with none, the event is
    // consumed.
    if (m_childCount == 0) {
        countChildren();
        if (m_childCount == 0)
            return 1;
    }
    if ((event[0] & 0xF0) == 0x10) {
        push(event);
        const int c = effectiveNote(event);
        const int b = m_currentNote;
        int p = 0;
        // A first note, or the same pitch struck again, plays child 0, and no delayed release is
        // set up for it.
        if (b >= 0 && b != c) {
            scheduleNoteOff(b);
            p = partFor(c, b);
        } else if (b >= 0) {
            p = partFor(c, b);
        }
        m_lastPart = p;
        m_currentNote = c;
        m_partOfNote[c] = p;
        // The release was still waiting on the very child chosen now, so dropping it lets the note
        // continue instead of starting it twice. A release waiting on another child stays in the
        // list.
        if (m_delayed[c].pending && m_delayed[c].part == p) {
            cancelNoteOff(c); // still sounding there
            return 1;
        }
        sendTo(p, event);
        return 1;
    }
    if ((event[0] & 0xF0) == 0x80 || (event[0] & 0xF0) == 0x90) {
        const int x = event[1];
        const uint8_t* next = pop(x);
        // No key is held any more: the sounding note is released at once, without the wait.
        if (!next) {
            if (x == m_currentNote) {
                const int p = m_partOfNote[x];
                m_partOfNote[x] = -1;
                m_currentNote = -1;
                cancelNoteOff(x);
                if (p >= 0) {
                    m_lastPart = -1;
                    sendTo(p, event);
                }
            }
            return X7MidiPart::midiEvent(event);
        }
        uint8_t held[32];
        // next points into m_stack, whose rows move with later pushes and pops, so the record is
        // copied.
        std::memcpy(held, next, sizeof held);
        const int d = effectiveNote(held);
        // A key that was not sounding went up, so the sounding note stays as it is.
        if (d == m_currentNote)
            return X7MidiPart::midiEvent(event);
        if (m_currentNote >= 0)
            scheduleNoteOff(m_currentNote);
        // Falls back to the newest held note as a legato step from the released one. With the -5
        // to 5 layout and both extras, holding 60 and 64 and releasing 64 gives interval -4, so 60
        // starts on child 3.
        const int p = partFor(d, m_currentNote);
        m_lastPart = p;
        m_currentNote = d;
        m_partOfNote[d] = p;
        if (m_delayed[d].pending && m_delayed[d].part == p)
            cancelNoteOff(d);
        else
            sendTo(p, held);
        return X7MidiPart::midiEvent(event);
    }
    return X7MidiPart::midiEvent(event);
}

void LegatoIntervalControl::process(float**, float** outputs, int frames, int* flags, int offset)
{
    int pos = 0;
    // Handles the due releases in time order, rendering up to each. With 64 frames and countdowns
    // of 20 and 50, the children render 20, 30 and then 14 frames.
    while (m_delayedCount > 0) {
        int best = -1;
        int soonest = 1000000;
        for (int i = 0; i < m_delayedCount; ++i) {
            const Delayed& d = m_delayed[m_delayedList[i]];
            if (d.pending && d.countdown < soonest) {
                soonest = d.countdown;
                best = i;
            }
        }
        if (best < 0)
            break;
        const int end = std::min(std::max(soonest, pos), frames);
        if (end > pos) {
            processChildren(outputs, end - pos, flags, offset + pos);
            pos = end;
        }
        // A release due exactly at the block's end waits too; its countdown becomes 0 and it goes
        // out before the next block's first frame.
        if (soonest >= frames)
            break;
        const int note = m_delayedList[best];
        Delayed& d = m_delayed[note];
        // Taken off the list before the release is sent, so that the next pass cannot pick it
        // again.
        d.pending = false;
        for (int i = best; i + 1 < m_delayedCount; ++i)
            m_delayedList[i] = m_delayedList[i + 1];
        --m_delayedCount;
        if (d.part >= 0) {
            const uint8_t off[32] = {0x80, static_cast<uint8_t>(note), 0};
            sendTo(m_layoutValid ? d.part : 0, off);
        }
    }
    if (pos < frames)
        processChildren(outputs, frames - pos, flags, offset + pos);
    // What remains lies beyond this block: a countdown of 100 after 64 frames becomes 36.
    for (int i = 0; i < m_delayedCount; ++i)
        m_delayed[m_delayedList[i]].countdown -= frames;
}
