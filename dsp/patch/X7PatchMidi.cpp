// The patch's MIDI: messages queued for the audio thread, notes played into the parts by
// key and velocity zone, and part events broadcast.

#include "dsp/patch/X7Patch.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7PatchDetail.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/tables/UnitTables.h"

#include <cstring>

float X7Patch::zoneGain(int note, int velocity) const
{
    return keyZoneWeight(note, m_keyWindow.low, m_keyWindow.high, m_keyWindow.lowRecip,
                         m_keyWindow.highRecip) *
           keyZoneWeight(velocity, m_velWindow.low, m_velWindow.high, m_velWindow.lowRecip,
                         m_velWindow.highRecip);
}

bool X7Patch::queueMidi(const uint8_t* message)
{
    const uint32_t w = m_ringWrite.load(std::memory_order_relaxed);
    const uint32_t next = (w + 1) % MidiRingSize;
    // Full: refused, so that the queue never overruns what the render side has yet to play.
    if (next == m_ringRead.load(std::memory_order_acquire))
        return false;
    std::memcpy(m_ring[w], message, 3);
    m_ringWrite.store(next, std::memory_order_release);
    m_changed.store(true, std::memory_order_relaxed);
    return true;
}

void X7Patch::flushPendingState()
{
    m_changed.store(false, std::memory_order_relaxed);
    const int structure = m_structureChanges.load(std::memory_order_relaxed);
    if (structure != m_structureSeen) {
        m_structureSeen = structure;
        broadcastPartEvent();
    }
    const int routing = m_routingChanges.load(std::memory_order_relaxed);
    if (routing != m_routingSeen) {
        m_routingSeen = routing;
        float pitch = 0.0f;
        const int kinds[2] = {m_settings.mod1DestKind, m_settings.mod2DestKind};
        for (int m = 0; m < 2; ++m) {
            if (kinds[m] != 6)
                continue;
            const float source = value(m == 0 ? Mod1Source : Mod2Source);
            if (source > 0.5f)
                pitch += 2.0f * (source - 0.5f) * (0.5f - value(m == 0 ? Mod1Depth : Mod2Depth));
        }
        m_settings.staticPitch = pitch;
        m_settings.mod1Aux = kinds[0] == 5 ? (m_settings.mod1Sources[0] == 10 ? 4 : 3) : 0;
        m_settings.mod2Aux = kinds[1] == 5 ? (m_settings.mod2Sources[0] == 8 ? 4 : 3) : 0;
        sendToParts(x7Tag("X7ps"), &m_settings, sizeof m_settings, true);
    }
    if (m_releasePending.exchange(false, std::memory_order_relaxed)) {
        const uint8_t channel = static_cast<uint8_t>(m_channelFilter > 0 ? m_channelFilter - 1 : 0);
        // Bounded by the record's size; each note leaves the record here, whatever the input
        // does with the note-off.
        for (int guard = 0; m_held.count > 0 && guard < 128; ++guard) {
            const uint8_t note = m_held.notes[m_held.count - 1];
            m_held.remove(note);
            const uint8_t off[3] = {static_cast<uint8_t>(0x80 | channel), note, 64};
            midiEvent(off);
        }
        // On the patch's own channel: its channel filter would refuse channel 1, and the parts
        // get it with the channel cleared either way.
        const uint8_t sustainOff[3] = {static_cast<uint8_t>(0xB0 | channel), 0x40, 0x00};
        midiEvent(sustainOff);
    }
    if (m_soundOffPending.exchange(false, std::memory_order_acq_rel)) {
        const uint8_t soundOff[3] = {0xB0, 0x78, 0x00};
        playQueued(soundOff);
    }
    uint32_t r = m_ringRead.load(std::memory_order_relaxed);
    const uint32_t w = m_ringWrite.load(std::memory_order_acquire);
    for (; r != w; r = (r + 1) % MidiRingSize)
        playQueued(m_ring[r]);
    m_ringRead.store(r, std::memory_order_release);
    publishHeldNotes();
}

int X7Patch::keyswitchNote(int note, int velocity)
{
    const int k = note - m_keyswitchStart;
    if (k < 0 || k > 31)
        return 0;
    LinkHold hold(*this, LinkHold::Try);
    if (!hold.held()) {
        // Only a press selects: the holder plays it.
        if (velocity > 0)
            defer(m_deferredDrive[sourceBase(KeyswitchSource) + k], static_cast<float>(velocity));
        return 0;
    }
    return keyswitchHeld(k, velocity);
}

void X7Patch::playQueued(const uint8_t* entry)
{
    uint8_t m[3] = {entry[0], entry[1], entry[2]};
    if (m[0] >= m_partCount) {
        if (m_channelFilter > 0 && m[0] >= 0x80 && m[0] < 0xF0)
            m[0] = static_cast<uint8_t>((m[0] & 0xF0) + m_channelFilter - 1);
        const int type = m[0] & 0xF0;
        if (!m_keyswitchMidiEnable && (type == 0x80 || type == 0x90))
            keyswitchNote(m[1], type == 0x80 ? 0 : m[2]);
        midiEvent(m);
        return;
    }
    const int partIndex = m[0];
    m[0] = static_cast<uint8_t>(0x90 + (m_channelFilter > 0 ? m_channelFilter - 1 : 0));
    commitPendingParts();
    const X7PartTable* table = currentTable();
    if (!table || partIndex >= m_partCount || partIndex >= table->size || m_midiBus == 8)
        return;
    const X7PartRecord* r = table->elements[partIndex].record;
    if (!r)
        return;
    ++m_midiActivity;
    if (m[2] == 0) {
        m_held.remove(m[1]);
        if (r->takesMidi && r->unit)
            r->unit->processMidi(x7Event(m), 0);
        return;
    }
    m_held.add(m[1]);
    if (m_inputDisabled.load(std::memory_order_relaxed) || m_silenced.load(std::memory_order_relaxed))
        return;
    const float gain = zoneGain(m[1], m[2]);
    if (gain < 0.001f || !r->takesMidi || r->muted || !r->unit)
        return;
    uint8_t record[kNoteRecordBytes] = {};
    record[0] = 16;
    record[1] = m[1];
    record[2] = m[2];
    const int32_t transpose = m_transpose;
    std::memcpy(record + 4, &transpose, 4);
    std::memcpy(record + 12, &gain, 4);
    r->unit->processMidi(x7Event(record), 0);
}

void X7Patch::deliverNote(const uint8_t* record)
{
    const X7PartTable* table = currentTable();
    if (!table)
        return;
    for (int i = 0; i < table->size && table->elements[i].record; i += table->elements[i].descendants + 1) {
        const X7PartSlot& slot = table->elements[i];
        const X7PartRecord& r = *slot.record;
        if (!r.unit || !r.takesMidi)
            continue;
        if (r.muted) {
            if (r.category == MidiChain)
                X7MidiPart::forwardIntoBypassedPart(&slot, record);
            continue;
        }
        if (m_soloSeen && !r.soloed && r.category != MidiContainer)
            continue;
        r.unit->processMidi(x7Event(record), 0);
    }
}

void X7Patch::forward(const uint8_t* message)
{
    // Three bytes of MIDI, in a record as long as a note record, so that a part that reads the
    // record form reads zeros, never past the end.
    uint8_t m[kNoteRecordBytes] = {static_cast<uint8_t>(message[0] & 0xF0), message[1], message[2]};
    const X7PartTable* table = currentTable();
    if (!table)
        return;
    for (int i = 0; i < table->size && table->elements[i].record; i += table->elements[i].descendants + 1) {
        const X7PartSlot& slot = table->elements[i];
        const X7PartRecord& r = *slot.record;
        if (!r.unit || !r.takesMidi)
            continue;
        if (!r.muted)
            r.unit->processMidi(x7Event(m), 0);
        else if (r.category == MidiChain)
            X7MidiPart::forwardIntoBypassedPart(&slot, m);
    }
}

int X7Patch::midiEventOnBus(const uint8_t* message, int bus, int)
{
    return bus == step(MidiBus) ? midiEvent(message) : 0;
}

int X7Patch::midiEvent(const uint8_t* m)
{
    const int taken = takeMidiEvent(m);
    publishHeldNotes();
    return taken;
}

void X7Patch::broadcastPartEvent()
{
    uint8_t record[12] = {48, static_cast<uint8_t>(step(BendRangeUp)),
                          static_cast<uint8_t>(step(BendRangeDown)), 0};
    const wzParameterType* live = UnitTables::X7Patch.rows[LiveTranspose].type;
    const float transpose =
        static_cast<float>(live->toIndex(value(LiveTranspose)) - live->indexOffset() - 12) +
        shown(FineTune) / 100.0f + shown(MasterFineTune) / 100.0f;
    std::memcpy(record + 4, &m_pitchBend, 4);
    std::memcpy(record + 8, &transpose, 4);
    const X7PartTable* table = currentTable();
    if (!table)
        return;
    for (int i = 0; i < table->size && table->elements[i].record; i += table->elements[i].descendants + 1)
        if (wzDSP* unit = table->elements[i].record->unit)
            unit->processMidi(x7Event(record), 0);
}

int X7Patch::applyRpn(int rpn, int v)
{
    if (rpn == 0) {
        const float range = v >= 25 ? 1.0f : v / 24.0f;
        setParameterValue(BendRangeUp, range);
        setParameterValue(BendRangeDown, range);
        return 1;
    }
    if (rpn == 1) {
        setParameterValue(FineTune, v / 128.0f);
        return 1;
    }
    return 0;
}
