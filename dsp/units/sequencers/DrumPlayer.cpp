/*
 * Plays stored phrases from one octave of trigger keys, each key driving its own pad. A pad keeps
 * itself going by a chain: playEvent() queues the next event of its phrase, and dispatchDueEvent()
 * sounds it when due and calls playEvent() again while the pad is playing. The queued record
 * carries the pad number as a tag, which ties it back to the pad. Pad positions hold the beat at
 * the start of the block and move on once the block is processed.
 */
#include "dsp/units/sequencers/DrumPlayer.h"

#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// The phrase files and their names follow the parameter chunks.
constexpr uint32_t kFirstPhraseChunk = 4;

const double kSwingGrids[4] = {0.125, 0.25, 0.5, 1.0};

// Clamps to 0..count - 1, which keeps the swing grid lookup in bounds; a row without a type gives
// 0.
int indexOf(int parameter, float v, int count)
{
    const wzParameterType* type = UnitTables::DrumPlayer.rows[parameter].type;
    const int i = type ? type->toIndex(v) : 0;
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}

} // namespace

DrumPlayer::DrumPlayer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DrumPlayer);
    for (int i = 0; i <= 3; ++i)
        setParameterValue(i, getParameterValue(i));
    readStream();
}

void DrumPlayer::readStream()
{
    wzStreamInfo* info = streamInfo();
    // Without a usable tempo the previous timing stays in force.
    if (!info || !(info->tempo() > 0.0) || !(info->beatsPerSample() > 0.0))
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    m_samplesPerBeat = info->samplesPerBeat();
    m_beatsPerSample = info->beatsPerSample();
    m_barBeats = x7FoldBar(info->barLength(), m_barBeats);
}

void DrumPlayer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    switch (index) {
    case 0: {
        m_latch = v > 0.5f;
        bool any = false;
        for (const Pad& p : m_pads)
            any = any || p.playing;
        // Turning latch off stops the pads when no trigger key is held; while one is still down,
        // nothing stops here.
        if (any && !m_latch && m_triggerKeys.count == 0)
            stopPad(-1);
        break;
    }
    case 1:
        // Index 3 gives keys 36 to 47. The base is a multiple of 12, which lets midiEvent() find
        // the pad with key % 12.
        m_triggerBase = 12 * indexOf(index, v, 10);
        break;
    case 2:
        m_swingDepth = v;
        break;
    case 3:
        m_swingGrid = kSwingGrids[indexOf(index, v, 4)];
        break;
    default:
        break;
    }
}

bool DrumPlayer::setChunk(uint32_t id, const void* data, int size)
{
    if (PhraseBank::holdsChunk(id, kFirstPhraseChunk))
        return m_bank.setChunk(id, kFirstPhraseChunk, data, size, true, m_barBeats);
    if (id == x7Tag("X7pc"))
        return X7MidiPartArp::setChunk(id, data, size);
    return false;
}

const void* DrumPlayer::getChunk(uint32_t id, int& size)
{
    return m_bank.chunk(id, kFirstPhraseChunk, size);
}

bool DrumPlayer::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i <= 3; ++i)
        setParameterValue(i, getParameterValue(i));
    readStream();
    // Waiting events were timed with the old stream's figures, so no pad plays on across the
    // change.
    stopPad(-1);
    return ok;
}

void DrumPlayer::tempoChanged(unsigned flags)
{
    readStream();
    if (flags & 2u)
        stopPad(-1);
}

void DrumPlayer::stopPad(int k)
{
    if (k < 0) {
        for (Pad& p : m_pads) {
            p.playing = false;
            p.sounding.clear();
        }
        const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
        scheduleEvents(flush);
        // Controller 123 is MIDI's All Notes Off.
        const uint8_t off[3] = {0xB0, 123, 0};
        X7MidiPart::midiEvent(off);
        return;
    }
    Pad& p = m_pads[k];
    p.playing = false;
    // dispatchDueEvent() sounds a queued start without looking at the playing flag, so clearing
    // that flag alone would not silence the pad.
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(k)};
    scheduleEvents(cancel);
    for (int i = 0; i < p.sounding.count; ++i) {
        const uint8_t off[3] = {0x80, p.sounding.notes[i], 0};
        X7MidiPart::midiEvent(off);
    }
    p.sounding.clear();
}

void DrumPlayer::playEvent(int k, int offset)
{
    const PhraseList* list = m_bank.list(k);
    if (!list || list->events.empty())
        return;
    Pad& pad = m_pads[k];
    const int count = static_cast<int>(list->events.size());
    // The phrase may have been replaced by a shorter one since the last event.
    if (pad.eventIndex < 0 || pad.eventIndex >= count)
        pad.eventIndex = 0;
    const PhraseEvent& e = list->events[static_cast<size_t>(pad.eventIndex)];
    const double t = e.time() + m_swingDepth * x7SwingOffset(e.time(), m_swingGrid);
    double p = pad.position + offset * m_beatsPerSample;
    // A position past the event means waiting for the next time round. In a 4-beat loop at 3.5
    // with the next event at 0, p becomes -0.5, leaving half a beat, or 11025 frames at 22050 per
    // beat.
    if (p > t) {
        pad.position -= list->loopLength;
        p -= list->loopLength;
    }
    int32_t due = framesFor((t - p) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    // The wait was counted from offset; adding it back makes the time run from the start of the
    // block.
    due += offset;
    uint8_t record[44] = {};
    const int32_t tag = k;
    // Time and tag lie at different places in the two kinds of record, and both layouts must agree
    // with what dispatchDueEvent() reads.
    if (e.bytes[0] == 0x10) {
        std::memcpy(record, e.bytes, 32);
        std::memcpy(record + 32, &due, 4);
        std::memcpy(record + 36, &tag, 4);
    } else {
        record[0] = PartEvent::kEventDelayedMidi;
        record[1] = 0x80;
        record[2] = e.bytes[1];
        record[3] = e.bytes[2];
        std::memcpy(record + 8, &due, 4);
        std::memcpy(record + 12, &tag, 4);
    }
    queueEvent(record);
    pad.eventIndex = (pad.eventIndex + 1) % count;
}

void DrumPlayer::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    int32_t tag = -1;
    if (event[0] == PartEvent::kEventSliceTrigger) {
        std::memcpy(&tag, event + 36, 4);
        if (tag >= 0 && tag < NumPads) {
            m_pads[tag].sounding.add(event[1]);
            X7MidiPart::midiEvent(event);
        }
    } else if (event[0] == PartEvent::kEventDelayedMidi) {
        std::memcpy(&tag, event + 12, 4);
        if (event[1] == 0x80 && tag >= 0 && tag < NumPads) {
            X7MidiPart::midiEvent(event + 1);
            m_pads[tag].sounding.remove(event[2]);
        }
    }
    // The tag stays -1 for an event of another kind, which therefore continues no phrase.
    if (tag >= 0 && tag < NumPads && m_pads[tag].playing)
        playEvent(tag, offset);
}

int DrumPlayer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const uint8_t status = event[0];
    const int kind = status & 0xF0;
    const bool start = status == PartEvent::kEventSliceTrigger || kind == 0x90;
    const bool end = kind == 0x80;
    if (!start && !end)
        return status >= 0x80 ? X7MidiPart::midiEvent(event) : X7MidiPartArp::midiEvent(event);
    const int key = event[1];
    if (key < m_triggerBase || key > m_triggerBase + 11)
        return X7MidiPart::midiEvent(event);
    const int k = key % 12;
    Pad& pad = m_pads[k];
    // A start with velocity 0 falls through and counts as a release.
    if (start && event[2] > 0) {
        m_triggerKeys.add(key);
        if (pad.playing)
            return 1;
        pad.playing = true;
        pad.eventIndex = 0;
        pad.position = 0.0;
        playEvent(k, 0);
        return 1;
    }
    m_triggerKeys.remove(key);
    if (!m_latch && pad.playing)
        stopPad(k);
    return 1;
}

void DrumPlayer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    m_bank.blockStarted();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    // Has to follow the base class's processing: playEvent() adds the offset inside the block to
    // the position at its start, so moving on earlier would count these frames twice.
    for (Pad& p : m_pads)
        p.position += frames * m_beatsPerSample;
}
