// The patch's MIDI: messages queued for the audio thread, notes played into the parts by
// key and velocity zone, and part events broadcast.

#include "dsp/patch/X7Patch.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7PatchDetail.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/tables/UnitTables.h"

#include <cstring>

// Takes three-byte messages from a ring that queueMidi fills and flushPendingState drains, after
// it has dealt with pending structure, routing, release and sound-off requests. playQueued sends
// an entry either straight to one part or through midiEvent to takeMidiEvent, which answers
// keyswitches, bend, RPNs and linked controllers itself and passes the rest on. Notes are weighted
// by the two zones and handed out by deliverNote, other messages by forward, both walking
// top-level parts only. The held-note record follows the keys throughout and is published under a
// sequence counter for readers on other threads.
float X7Patch::zoneGain(int note, int velocity) const
{
    return keyZoneWeight(note, m_keyWindow.low, m_keyWindow.high, m_keyWindow.lowRecip,
                         m_keyWindow.highRecip) *
           keyZoneWeight(velocity, m_velWindow.low, m_velWindow.high, m_velWindow.lowRecip,
                         m_velWindow.highRecip);
}

// One slot stays empty so that equal indexes mean an empty ring: it holds MidiRingSize - 1
// messages. The write index is loaded and stored without a compare, so only one thread may queue
// at a time. Three bytes are read from message whatever its type.
bool X7Patch::queueMidi(const uint8_t* message)
{
    const uint32_t w = m_ringWrite.load(std::memory_order_relaxed);
    const uint32_t next = (w + 1) % MidiRingSize;
    // Full: refused, so that the queue never overruns what the render side has yet to play.
    if (next == m_ringRead.load(std::memory_order_acquire))
        return false;
    std::memcpy(m_ring[w], message, 3);
    // The release store makes the copied bytes visible before the new index; flushPendingState
    // pairs it with an acquire load.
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
            // Only the upper half of the source counts. Source 1.0 with depth 0.0 adds 0.5, depth
            // 0.5 adds nothing and depth 1.0 takes 0.5 away.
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
    // playQueued moves this controller 120 to the filter's channel, and takeMidiEvent then clears
    // the held notes and forwards it. It runs before the ring is read, so notes still queued sound
    // after it.
    if (m_soundOffPending.exchange(false, std::memory_order_acq_rel)) {
        const uint8_t soundOff[3] = {0xB0, 0x78, 0x00};
        playQueued(soundOff);
    }
    uint32_t r = m_ringRead.load(std::memory_order_relaxed);
    const uint32_t w = m_ringWrite.load(std::memory_order_acquire);
    for (; r != w; r = (r + 1) % MidiRingSize)
        playQueued(m_ring[r]);
    // Stored after the last entry has been played, so the writer cannot overwrite a slot still
    // being read.
    m_ringRead.store(r, std::memory_order_release);
    publishHeldNotes();
}

// Key 0 is m_keyswitchStart, with 32 keys in all: from a start of 24, note 30 is key 6. Velocity 0
// is a release. Returns 0 outside the range, for a key without links or name, and when the hold is
// busy.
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

// A first byte below the part count names a part, followed by note and velocity; anything else is
// a MIDI status. The two stay apart while there are at most 128 parts.
void X7Patch::playQueued(const uint8_t* entry)
{
    uint8_t m[3] = {entry[0], entry[1], entry[2]};
    if (m[0] >= m_partCount) {
        // With filter 5, 0x93 becomes 0x94, or takeMidiEvent would refuse it.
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
    // A release goes to the part before mute, zone and input are looked at, so a note begun
    // earlier can still end.
    if (m[2] == 0) {
        m_held.remove(m[1]);
        if (r->takesMidi && r->unit)
            r->unit->processMidi(x7Event(m), 0);
        return;
    }
    // Recorded before the tests below, so the record shows keys down even when they make no sound.
    m_held.add(m[1]);
    if (m_inputDisabled.load(std::memory_order_relaxed) || m_silenced.load(std::memory_order_relaxed))
        return;
    const float gain = zoneGain(m[1], m[2]);
    if (gain < 0.001f || !r->takesMidi || r->muted || !r->unit)
        return;
    uint8_t record[kNoteRecordBytes] = {};
    fillNoteRecord(record, m[1], m[2], m_transpose, gain);
    r->unit->processMidi(x7Event(record), 0);
}

// Each step skips a part's descendants: counts of 2, 0, 0, 0 visit elements 0 and 3. An empty
// record ends the walk.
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
        // forward has no solo test, so a note-off still reaches an unmuted part whose note began
        // before another was soloed.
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

// Sends 12 bytes: a leading 48, both bend ranges, a zero, then bend and transpose as floats. Muted
// parts and those that take no MIDI get it too, so their tuning stays current.
void X7Patch::broadcastPartEvent()
{
    uint8_t record[12] = {48, static_cast<uint8_t>(step(BendRangeUp)),
                          static_cast<uint8_t>(step(BendRangeDown)), 0};
    // Step 12 means no transpose: step 15 gives 3, and a fine tune shown as 50 adds 0.5.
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

// Returns 0 for numbers other than 0 and 1, including the 0x3fff that means none selected. A bend
// range of 12 is stored as 0.5, and 24 or more as 1.0. Fine tune 64 gives 0.5.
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

// The caller holds the links. A release of a defined key also returns 1 but changes nothing.
// Velocity 1 sends 0.0 and 127 sends 1.0; key 0 is stored as 1/32, key 31 as 1.0.
int X7Patch::keyswitchHeld(int k, int velocity)
{
    if (!m_keyswitch[k] && m_keyNames[k].empty())
        return 0;
    if (velocity > 0) {
        setParameterValue(CurrentKeyswitch, static_cast<float>(k + 1) / 32.0f);
        if (m_keyswitch[k])
            applySource(m_keyswitch[k], (velocity - 1) / 126.0f);
    }
    return 1;
}

void X7Patch::publishHeldNotes()
{
    if (m_held.changeCount == m_heldPublished)
        return;
    m_heldPublished = m_held.changeCount;
    // The stored layout is that of a 32-bit host, whose first word held the object's type
    // pointer; it is kept as 0 so that every field sits where readers expect it.
    uint8_t bytes[HeldNotesChunkSize];
    const int32_t words[3] = {0, m_held.changeCount, std::min(std::max(m_held.count, 0), 128)};
    std::memcpy(bytes, words, sizeof words);
    std::memcpy(bytes + sizeof words, m_held.notes, sizeof m_held.notes);
    // Odd while the words are being written, even again at the end: a reader that sees an odd
    // number, or a different one after copying, has to read again. Only one thread may write.
    const uint32_t sequence = m_heldSequence.load(std::memory_order_relaxed);
    m_heldSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int w = 0; w < HeldNotesWords; ++w) {
        uint32_t word;
        std::memcpy(&word, bytes + 4 * w, 4);
        m_heldWords[w].store(word, std::memory_order_relaxed);
    }
    m_heldSequence.store(sequence + 2, std::memory_order_release);
}

// Returns 1 when taken, even if no part sounds, and 0 for null, system messages, another channel,
// or a note-on while input is off.
int X7Patch::takeMidiEvent(const uint8_t* m)
{
    commitPendingParts();
    if (!m)
        return 0;
    const int status = m[0];
    if (status >= 0xF0)
        return 0;
    if (m_channelFilter > 0 && (status & 0x0F) != m_channelFilter - 1)
        return 0;
    ++m_midiActivity;
    const int type = status & 0xF0;
    // Played keys select keyswitches when the patch lets MIDI do so; queued notes were offered
    // on their way in when it does not, so no note is offered twice. The note still plays.
    const bool note = type == 0x80 || type == 0x90;
    const int velocity = type == 0x90 ? m[2] : 0;
    if (note && noteInLearnMode(m[1], velocity)) {
        if (velocity > 0)
            m_held.add(m[1]);
        else
            m_held.remove(m[1]);
        return 1;
    }
    if (note && m_keyswitchMidiEnable)
        keyswitchNote(m[1], velocity);
    if (type == 0x90 && m[2] > 0) {
        m_held.add(m[1]);
        if (m_inputDisabled || m_silenced)
            return 0;
        const float gain = zoneGain(m[1], m[2]);
        if (gain < 0.001f)
            return 1;
        uint8_t record[kNoteRecordBytes] = {};
        fillNoteRecord(record, m[1], m[2], m_transpose, gain);
        deliverNote(record);
        return 1;
    }
    if (type == 0x80 || type == 0x90) {
        m_held.remove(m[1]);
        forward(m);
        return 1;
    }
    if (type == 0xE0) {
        const int v = m[1] + 128 * m[2];
        // Centre 8192 gives 0, and 0 gives -1. The upper half is divided by 8064 so that 16256, a
        // high byte of 127 with a low byte of 0, already gives 1.0; 12224 gives 0.5.
        m_pitchBend = v > 16256 ? 1.0f : v <= 8192 ? (v - 8192) / 8192.0f : (v - 8192) / 8064.0f;
        broadcastPartEvent();
        driveSource(CCSource, 128, m_pitchBend);
        driveSource(CCSource, 129, std::max(m_pitchBend, 0.0f));
        driveSource(CCSource, 130, std::max(-m_pitchBend, 0.0f));
        return 1;
    }
    if (type == 0xD0 && controllerLinked(131)) {
        driveSource(CCSource, 131, m[1] / 127.0f);
        return 1;
    }
    if (type == 0xB0) {
        switch (m[1]) {
        case 38:
            return 1;
        case 96:
        case 97:
            m_dataEntry = std::min(127, std::max(0, m_dataEntry + (m[1] == 96 ? 1 : -1)));
            applyRpn(m_rpn, m_dataEntry);
            return 1;
        case 98:
        case 99:
            // Deselects the RPN, so that data entry meant for an NRPN does not change bend range
            // or tuning. The message still goes to the parts.
            m_rpn = 0x3fff;
            break;
        case 100:
            m_rpn = (m_rpn & ~0x7f) | m[2];
            return 1;
        case 101:
            m_rpn = (m_rpn & 0x7f) | (m[2] << 7);
            return 1;
        case 6:
            m_dataEntry = m[2];
            applyRpn(m_rpn, m_dataEntry);
            break;
        case 120:
        case 123:
            m_held.clear();
            break;
        case 121: {
            // Reset all controllers: the patch plays the resting values to itself.
            const uint8_t ch = static_cast<uint8_t>(m_channelFilter > 0 ? m_channelFilter - 1 : 0);
            const uint8_t resets[7][3] = {{uint8_t(0xB0 | ch), 1, 0},    {uint8_t(0xB0 | ch), 64, 0},
                                          {uint8_t(0xB0 | ch), 66, 0},   {uint8_t(0xB0 | ch), 67, 0},
                                          {uint8_t(0xB0 | ch), 11, 127}, {uint8_t(0xD0 | ch), 0, 0},
                                          {uint8_t(0xE0 | ch), 0, 64}};
            // Each takes the same path as a received message; none is a 121, so this does not
            // repeat. Bend bytes 0 and 64 make 8192, the centre.
            for (const auto& r : resets)
                midiEvent(r);
            m_rpn = 0x3fff;
            return 1;
        }
        case 126:
        case 127:
            setParameterValue(MonoMode, m[1] == 126 ? 1.0f : 0.5f);
            [[fallthrough]];
        case 124:
        case 125: {
            // A mode change also ends all notes: controller 123 clears the held record and is
            // forwarded in place of the mode message.
            const uint8_t off[3] = {static_cast<uint8_t>(0xB0 | (status & 0x0F)), 123, 0};
            midiEvent(off);
            return 1;
        }
        default:
            if (controllerReceived(m[1], m[2] / 127.0f))
                return 1;
            break;
        }
    }
    forward(m);
    return 1;
}
