/*
 * Measures the samples between note records and decides, for each one in the key range, whether
 * the stored alternative restarts, moves on or stays. setParameterValue() turns the rows into
 * sample counts, limits and flags, process() advances the elapsed time by whole blocks, and
 * midiEvent() compares the two. The result, m_current, leaves as a zone number in a copy of the
 * note or as the choice of one child. Other methods force a restart on the next note in range by
 * setting m_elapsed to m_maxSamples.
 */
#include "dsp/units/midi/AlternationControl.h"

#include "dsp/patch/X7PartTable.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
wzParameterTypeString noteValues("64|32T|64D|32|16T|32D|16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4");
// Beats of each note value above.
const double kBeats[19] = {1.0 / 16, 1.0 / 12, 3.0 / 32, 1.0 / 8, 1.0 / 6, 3.0 / 16, 1.0 / 4,
                           1.0 / 3,  3.0 / 8,  1.0 / 2,  2.0 / 3, 3.0 / 4, 1.0,      4.0 / 3,
                           3.0 / 2,  2.0,      8.0 / 3,  3.0,     4.0};

int stepOf(int index, float v)
{
    const wzParameterType* type = UnitTables::AlternationControl.rows[index].type;
    return type ? type->toIndex(v) : 0;
}
} // namespace

AlternationControl::AlternationControl(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo), m_minTime(UnitTables::AlternationControl, 0, &noteValues),
      m_maxTime(UnitTables::AlternationControl, 1, &noteValues)
{
    installUnitTable(*this, UnitTables::AlternationControl);
    // Running the rows through the setter fills the derived members; rows 8 and 9 work out the
    // times again once their sync flags are known.
    for (int i = 0; i < UnitTables::AlternationControl.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
}

const wzParameterDescription* AlternationControl::parameterInfo(int index)
{
    if (index == 0)
        return m_minTime.show(value(8) >= 0.5f);
    if (index == 1)
        return m_maxTime.show(value(9) >= 0.5f);
    return X7MidiPart::parameterInfo(index);
}

int AlternationControl::firstAlternation() const
{
    // Called on the audio thread: never the C library's locking rand().
    return m_firstAlt < 8 ? m_firstAlt : std::min(10, static_cast<int>(x7RandomUnit() * 11.0f));
}

// For v from 0 to 1, unsynced times grow exponentially: 1 ms to 1 s for row 0, 0.3 s to 30 s for
// row 1. At 44100 Hz, 0.5 gives 1394 and about 132300 samples. Synced times pick a note value,
// index 12 being one beat; without stream info a beat lasts half a second.
int AlternationControl::samplesOf(int index, float v) const
{
    wzStreamInfo* info = streamInfo();
    const double rate = info && info->sampleRate() > 0.0f ? info->sampleRate() : 44100.0;
    const bool synced = index == 0 ? m_syncMin : m_syncMax;
    if (synced) {
        const int i = noteValues.toIndex(v);
        const double perBeat = info ? info->samplesPerBeat() : rate / 2.0;
        return std::isfinite(perBeat) ? static_cast<int>(perBeat * kBeats[i < 0 ? 0 : i > 18 ? 18 : i]) : 0;
    }
    if (index == 0)
        return v < 0.01f ? 0 : static_cast<int>(rate * 0.001 * std::pow(1000.0, v));
    return static_cast<int>(rate * 0.3 * std::pow(100.0, v));
}

void AlternationControl::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    switch (index) {
    case 0:
        m_minSamples = samplesOf(0, v);
        break;
    case 1:
        m_maxSamples = samplesOf(1, v);
        break;
    case 2:
    case 3:
        (index == 2 ? m_firstAlt : m_numAlt) = stepOf(index, v);
        m_elapsed = m_maxSamples;
        m_current = firstAlternation();
        break;
    case 4:
        if (stepOf(index, v) == 1) {
            m_elapsed = m_maxSamples;
            m_current = firstAlternation();
        }
        break;
    case 5:
        m_toParts = stepOf(index, v) == 1;
        break;
    case 6:
        // Both limits are stored one outside the range, so the strict comparisons in midiEvent()
        // include the chosen keys.
        m_loLimit = stepOf(index, v) - 1;
        break;
    case 7:
        m_hiLimit = stepOf(index, v) + 1;
        break;
    case 8:
    case 9: {
        (index == 8 ? m_syncMin : m_syncMax) = v >= 0.5f;
        const int time = index - 8;
        // The stored value stays but means something else under the new flag, so its sample count
        // is derived again.
        setParameterValue(time, getParameterValue(time));
        // The time row now shows another kind of value.
        if (wzObserver* o = observer())
            o->notify(this, 2, time, getParameterValue(time), 0, 0);
        break;
    }
    default:
        break;
    }
}

bool AlternationControl::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPart::setStreamInfo(info);
    for (int i = 0; i < UnitTables::AlternationControl.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
    // Set after the loop because rows 8 and 9 may change m_maxSamples after row 3 has copied it.
    m_elapsed = m_maxSamples;
    m_current = firstAlternation();
    return true;
}

bool AlternationControl::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("X7pc")) {
        X7MidiPart::setChunk(id, data, size);
        // Zero makes the next note sent to parts count the children again.
        m_childCount = 0;
        return true;
    }
    return false;
}

const void* AlternationControl::getChunk(uint32_t id, int& size)
{
    if (id == 11) {
        size = 4;
        return &m_current;
    }
    size = 0;
    return nullptr;
}

void AlternationControl::sendTo(int child, const uint8_t* event)
{
    const X7PartSlot* own = ownEntry();
    if (!own)
        return;
    int k = 0;
    // Slots lie in tree order, so skipping a child's descendants lands on its sibling: a child at
    // 1 with two descendants is followed by one at 4.
    for (int i = 1; i <= own->descendants; i += own[i].descendants + 1, ++k) {
        if (k != child)
            continue;
        const X7PartRecord* r = own[i].record;
        if (r && r->unit && !r->muted)
            r->unit->processMidi(x7Event(event), 0);
        return;
    }
}

int AlternationControl::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    if ((event[0] & 0xF0) != 0x10)
        return X7MidiPart::midiEvent(event);
    int32_t offset;
    std::memcpy(&offset, event + 4, 4);
    const int n = event[1] + offset;
    // Notes outside the range still go out with the current alternative, but neither advance it
    // nor restart the clock.
    if (n > m_loLimit && n < m_hiLimit) {
        if (m_elapsed >= m_maxSamples) {
            m_elapsed = 0;
            m_current = firstAlternation();
        } else if (m_elapsed >= m_minSamples) {
            ++m_current;
            // With m_firstAlt 2 and m_numAlt 3 the alternatives run 2, 3, 4, 2. Notes before the
            // minimum time leave m_elapsed running, so that time counts from the last change.
            if (m_numAlt != 0 && m_current >= m_numAlt + m_firstAlt)
                m_current = m_firstAlt;
            m_elapsed = 0;
        }
    }
    if (m_toParts) {
        if (m_childCount == 0) {
            const X7PartSlot* own = ownEntry();
            for (int i = 1; own && i <= own->descendants; i += own[i].descendants + 1)
                ++m_childCount;
            if (m_childCount == 0)
                return 1;
        }
        sendTo(m_current % m_childCount, event);
        return 1;
    }
    // The zone number travels in the note record; the caller's record is left as it was.
    uint8_t note[32];
    std::memcpy(note, event, sizeof note);
    const int32_t zone = m_current + 1;
    std::memcpy(note + 28, &zone, 4);
    return X7MidiPart::midiEvent(note);
}

void AlternationControl::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // The count stops growing near 2^30, so a long pause cannot overflow the int.
    if (m_elapsed < 0x3fffffff)
        m_elapsed += frames;
    X7MidiPart::process(inputs, outputs, frames, flags, offset);
}
