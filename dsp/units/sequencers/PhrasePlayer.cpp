/*
 * Plays a stored phrase in a loop for the keys in m_playKeys. The queue holds one phrase event at
 * a time: playEvent queues the event at m_eventIndex, one copy per playing key for notes, and
 * dispatchDueEvent sends the copies on and calls playEvent again when the queue runs empty.
 * m_position is the phrase position in beats at the start of the block, and process moves it on
 * only after the block has been handled. midiEvent starts, extends and ends playing, while restart
 * and stop flush the queue before they change course.
 */
#include "dsp/units/sequencers/PhrasePlayer.h"

#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// The phrase files and their names follow the parameter chunks.
constexpr uint32_t kFirstPhraseChunk = 5;

// Swing grid lengths in beats, picked by the index of parameter 4.
const double kSwingGrids[4] = {0.125, 0.25, 0.5, 1.0};
// Notes are queued with their key, 0 to 127, as tag. Controllers, bends and silent marks carry -1
// instead, which is no key's tag.
constexpr int kPlaceholderTag = -1;

} // namespace

// The loop sends the stored values through setParameterValue once, so that the members derived
// from them agree with the parameters from the start.
PhrasePlayer::PhrasePlayer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PhrasePlayer);
    for (int i = 0; i <= 4; ++i)
        setParameterValue(i, getParameterValue(i));
    readStream();
}

// Without a positive tempo and beat rate the previous values stay, at first those of 120 beats per
// minute at 44100 Hz. The bar length is used only when a phrase file is loaded; phrases already in
// the bank keep their loop length.
void PhrasePlayer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info || !(info->tempo() > 0.0) || !(info->beatsPerSample() > 0.0))
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    m_samplesPerBeat = info->samplesPerBeat();
    m_beatsPerSample = info->beatsPerSample();
    m_barBeats = x7FoldBar(info->barLength(), 4.0);
}

const PhraseList* PhrasePlayer::current() const
{
    // Index 12 of the list names no phrase: it plays nothing.
    return m_currentPhrase >= 0 && m_currentPhrase < PhraseBank::Count ? m_bank.list(m_currentPhrase)
                                                                       : nullptr;
}

// The value is read back after the base class has stored it, so the members follow the stored
// value and not the argument.
void PhrasePlayer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const wzParameterType* type = index <= 4 ? UnitTables::PhrasePlayer.rows[index].type : nullptr;
    switch (index) {
    case 0:
        m_latch = v > 0.5f;
        // With Latch off only keys still down may go on. The playing keys are rebuilt from the
        // held ones, which drops those that sounded through Latch alone, and with no key down
        // playing ends.
        if (m_playing && !m_latch) {
            if (m_heldKeys.count == 0)
                stop();
            m_playKeys.clear();
            for (int i = 0; i < m_heldKeys.count; ++i)
                m_playKeys.add(m_heldKeys.notes[i]);
        }
        break;
    case 1: {
        int phrase = type ? type->toIndex(v) : 0;
        // One index past the last phrase is allowed and stands for no phrase; restart then finds
        // no list and stops.
        phrase = phrase < 0 ? 0 : phrase > PhraseBank::Count ? PhraseBank::Count : phrase;
        if (phrase != m_currentPhrase) {
            m_currentPhrase = phrase;
            // The new phrase carries on from the old one's position, which restart folds into the
            // new loop length.
            if (m_playing)
                restart(m_position);
        }
        break;
    }
    case 2:
        m_polyphonic = v > 0.5f;
        break;
    case 3:
        m_swingDepth = v;
        break;
    case 4: {
        int i = type ? type->toIndex(v) : 0;
        m_swingGrid = kSwingGrids[i < 0 ? 0 : i > 3 ? 3 : i];
        break;
    }
    default:
        break;
    }
}

// Phrases are loaded with their controllers and bends. A file set while its phrase plays causes no
// restart: playEvent fetches the list afresh and goes back to event 0 if its index no longer fits.
bool PhrasePlayer::setChunk(uint32_t id, const void* data, int size)
{
    if (PhraseBank::holdsChunk(id, kFirstPhraseChunk))
        return m_bank.setChunk(id, kFirstPhraseChunk, data, size, false, m_barBeats);
    if (id == x7Tag("X7pc"))
        return X7MidiPartArp::setChunk(id, data, size);
    return false;
}

const void* PhrasePlayer::getChunk(uint32_t id, int& size)
{
    return m_bank.chunk(id, kFirstPhraseChunk, size);
}

bool PhrasePlayer::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i <= 4; ++i)
        setParameterValue(i, getParameterValue(i));
    readStream();
    stop();
    return ok;
}

// An event already queued keeps its frame count; the new tempo counts from the next playEvent on.
// Positions are kept in beats and need no conversion.
void PhrasePlayer::tempoChanged(unsigned flags)
{
    readStream();
    if (flags & 2u)
        stop();
}

// m_playing is cleared first so that nothing dispatched from here on queues another phrase event.
// The held and playing keys are left alone; callers clear them where needed.
void PhrasePlayer::stop()
{
    m_playing = false;
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    // Controller 123 is MIDI's all notes off. It stands in for the note-offs that were just
    // flushed from the queue.
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    m_sounding.clear();
    // The children return to the live bend.
    uint8_t bend[20] = {};
    std::memcpy(bend, m_inputBend, sizeof m_inputBend);
    bend[0] = PartEvent::kEventSlicePitch;
    X7MidiPart::midiEvent(bend);
}

// Moves the phrase to beat x and, while playing, queues the event that follows. An empty or absent
// phrase stops the player instead.
void PhrasePlayer::restart(double x)
{
    const PhraseList* list = current();
    if (!list || list->events.empty()) {
        stop();
        return;
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const double length = list->loopLength;
    if (x > length || x < 0.0) {
        x = std::fmod(x, length);
        if (x < 0.0)
            x += length;
    }
    m_position = x;
    const int count = static_cast<int>(list->events.size());
    m_eventIndex = -1;
    for (int i = 0; i < count; ++i)
        if (list->events[static_cast<size_t>(i)].time() > m_position - 0.001) {
            m_eventIndex = i;
            break;
        }
    // Nothing is left before the loop end, so the next event is the first one of the next round.
    // The position goes back by one loop: with length 4 and x = 3.9 it becomes -0.1, and an event
    // at 0 falls due 0.1 beats later.
    if (m_eventIndex < 0) {
        m_eventIndex = 0;
        m_position -= length;
    }
    if (m_playing)
        playEvent(0);
}

// A phrase note 38 played by key 60 becomes 62. The two record kinds keep their fields in
// different places: a note start has due and tag at bytes 32 and 36, a delayed MIDI message has
// them at 8 and 12 with the message itself in bytes 1 to 3.
void PhrasePlayer::queueNote(const PhraseEvent& e, int key, int32_t due, bool on)
{
    // Keys and phrase notes may shift a note out of the MIDI range: that copy is not sent.
    const int note = e.bytes[1] - 36 + key;
    if (note < 0 || note > 127)
        return;
    uint8_t record[44] = {};
    const int32_t tag = key;
    if (on) {
        std::memcpy(record, e.bytes, 32);
        record[1] = static_cast<uint8_t>(note);
        std::memcpy(record + 32, &due, 4);
        std::memcpy(record + 36, &tag, 4);
    } else {
        record[0] = PartEvent::kEventDelayedMidi;
        record[1] = 0x80;
        record[2] = static_cast<uint8_t>(note);
        record[3] = e.bytes[2];
        std::memcpy(record + 8, &due, 4);
        std::memcpy(record + 12, &tag, 4);
    }
    queueEvent(record);
}

// Queues the event at m_eventIndex and moves the index on. offset is the frame within the block at
// which the call happens. At least one record must be queued here, because the next event is asked
// for only when a queued one has been dispatched.
void PhrasePlayer::playEvent(int offset)
{
    const PhraseList* list = current();
    if (!list || list->events.empty()) {
        stop();
        return;
    }
    const int count = static_cast<int>(list->events.size());
    if (m_eventIndex < 0 || m_eventIndex >= count)
        m_eventIndex = 0;
    const PhraseEvent& e = list->events[static_cast<size_t>(m_eventIndex)];
    const double t = e.time() + m_swingDepth * x7SwingOffset(e.time(), m_swingGrid);
    double p = m_position + offset * m_beatsPerSample;
    // The event lies behind the position, as happens when the index has wrapped to the start, so
    // the position moves back one loop. With length 4, a position of 3.5 and an event at 0, p
    // becomes -0.5 and the wait is half a beat.
    if (p > t) {
        m_position -= list->loopLength;
        p -= list->loopLength;
    }
    int32_t due = framesFor((t - p) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    // The wait was measured from offset, while due counts from the start of the block.
    due += offset;
    const int before = numEvents();
    uint8_t record[44] = {};
    switch (e.bytes[0]) {
    case 0x10:
    case 0x80:
        // The keys are read at this moment, so a key added in mid-phrase joins with the next event
        // queued.
        for (int i = 0; i < m_playKeys.count; ++i)
            queueNote(e, m_playKeys.notes[i], due, e.bytes[0] == 0x10);
        break;
    case 0xB0:
        record[0] = PartEvent::kEventDelayedMidi;
        record[1] = 0xB0;
        record[2] = e.bytes[1];
        record[3] = e.bytes[2];
        std::memcpy(record + 8, &due, 4);
        std::memcpy(record + 12, &kPlaceholderTag, 4);
        queueEvent(record);
        break;
    case 0x30:
        std::memcpy(record, e.bytes, 12);
        std::memcpy(record + 12, &due, 4);
        std::memcpy(record + 16, &kPlaceholderTag, 4);
        queueEvent(record);
        break;
    default:
        break;
    }
    if (numEvents() == before) {
        // Nothing of this event sounds (no key, or every copy out of range): a silent mark
        // keeps the phrase's clock going.
        record[0] = PartEvent::kEventTimedPrivate;
        std::memset(record + 1, 0, sizeof record - 1);
        std::memcpy(record + 4, &due, 4);
        std::memcpy(record + 8, &kPlaceholderTag, 4);
        queueEvent(record);
    }
    m_eventIndex = (m_eventIndex + 1) % count;
}

// Sends the head record to the instrument and keeps account of sounding notes. The next phrase
// event is queued only when no record is left, so the copies of one event for several keys all go
// out before the phrase moves on.
void PhrasePlayer::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    switch (event[0]) {
    case PartEvent::kEventSlicePitch: {
        float value, live;
        std::memcpy(&value, event + 4, 4);
        std::memcpy(&live, m_inputBend + 4, 4);
        // Phrase bend and live bend add up and are held to -1..1: 0.7 and 0.5 give 1. The bend
        // ranges are the live ones, not those stored with the phrase.
        value += live;
        value = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
        event[1] = m_inputBend[1];
        event[2] = m_inputBend[2];
        std::memcpy(event + 4, &value, 4);
        std::memcpy(event + 8, m_inputBend + 8, 4);
        X7MidiPart::midiEvent(event);
        break;
    }
    case PartEvent::kEventDelayedMidi:
        // The plain MIDI message starts one byte into the record, after the event type.
        X7MidiPart::midiEvent(event + 1);
        if (event[1] == 0x80)
            m_sounding.remove(event[2]);
        break;
    case PartEvent::kEventSliceTrigger: {
        X7MidiPart::midiEvent(event);
        const int note = event[1];
        int32_t key;
        std::memcpy(&key, event + 36, 4);
        m_sounding.add(note);
        // Remembers which key produced the note, so that releasing this key can end it. If two
        // keys lead to the same note, the later trigger owns it.
        m_noteKey[note & 0x7F] = static_cast<uint8_t>(key & 0x7F);
        break;
    }
    default:
        break;
    }
    if (numEvents() == 0 && m_playing)
        playEvent(offset);
}

// Key starts come as note-ons or as events 0x10 to 0x1F, and either kind with velocity 0 counts as
// a release. Keys are used up here; what is neither key nor bend goes on to the instrument
// unchanged.
int PhrasePlayer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const uint8_t status = event[0];
    const bool start = (status >= 0x10 && status <= 0x1F) || (status & 0xF0) == 0x90;
    const bool end = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && event[2] == 0);
    if (start && event[2] > 0) {
        int key = event[1];
        if (status != 0x90) {
            int32_t shift = 0;
            if (status < 0x80)
                std::memcpy(&shift, event + 4, 4);
            key = static_cast<int>((static_cast<int64_t>(key) + shift) & 0xFF);
        }
        // Keys above 127 fit no note table below: such a key is not taken.
        if (key > 127)
            return 1;
        // In mono mode only the newest key plays, but the older ones stay in m_heldKeys and keep
        // the phrase running until they are released.
        if (!m_polyphonic)
            m_playKeys.clear();
        m_heldKeys.add(key);
        m_playKeys.add(key);
        // A key arriving within the first 0.05 beats starts the phrase again, so the keys of a
        // slightly spread chord all get its first event. A later key joins the running phrase.
        if (m_position < 0.05 || !m_playing) {
            m_position = 0.0;
            m_playing = true;
            m_eventIndex = 0;
            restart(0.0);
        }
        return 1;
    }
    if (end || (start && event[2] == 0)) {
        const int key = event[1];
        m_heldKeys.remove(key);
        // With Latch the key stays in m_playKeys, so in poly mode further keys add to those
        // already latched.
        if (m_latch)
            return 1;
        m_playKeys.remove(key);
        if (m_heldKeys.count > 0) {
            // Other keys go on, so only this key's share ends: its queued records are cancelled by
            // tag and its sounding notes get their note-offs here.
            const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(key)};
            scheduleEvents(cancel);
            // Runs backwards because remove takes entries out of the list being walked.
            for (int i = m_sounding.count - 1; i >= 0; --i) {
                const int note = m_sounding.notes[i];
                if (m_noteKey[note] != key)
                    continue;
                const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0};
                X7MidiPart::midiEvent(off);
                m_sounding.remove(note);
            }
        } else {
            m_playKeys.clear();
            stop();
        }
        return 1;
    }
    if (status >= 0x30 && status <= 0x3F) {
        // Kept so that later phrase bends can be added to it and stop can bring it back. The event
        // must be at least 12 bytes long.
        std::memcpy(m_inputBend, event, sizeof m_inputBend);
        return X7MidiPart::midiEvent(event);
    }
    return X7MidiPart::midiEvent(event);
}

void PhrasePlayer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // Must come before any list is fetched in this block: it tells the bank that lists replaced
    // earlier are no longer in use here.
    m_bank.blockStarted();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    // Moved on after the block, because playEvent adds its own offset to the position at the
    // block's start.
    m_position += frames * m_beatsPerSample;
}
