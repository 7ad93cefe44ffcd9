/*
 * Listens for pedal and controller movements and plays a note for each press or release while
 * still passing the controller event on to the children. midiEvent compares each value with the
 * one stored at the last switch, and process advances the sample clock that gives the speed.
 * Parameter changes fill m_values and raise a flag, which process answers with an all-notes-off.
 * process also plays the user pair of notes from the trigger parameter.
 */
#include "dsp/units/midi/ControllerToNote.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cstdlib>
#include <cstring>

namespace {

// Pedals in the order examined: sostenuto, soft, sustain, then the user controller.
constexpr int kSustain = 0, kSostenuto = 1, kSoft = 2, kUser = 3;

} // namespace

ControllerToNote::ControllerToNote(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ControllerToNote);
    for (int i = 0; i < 10; ++i)
        setParameterValue(i, getParameterValue(i));
    // The loop above raised the flag; clearing it keeps the first block from sending an
    // all-notes-off.
    m_mappingChanged = false;
}

void ControllerToNote::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    if (index < 0 || index >= 10)
        return;
    v = getParameterValue(index);
    const wzParameterType* type = UnitTables::ControllerToNote.rows[index].type;
    // Parameters 0 to 8 hold the notes and the user controller; parameter 9 is a plain switch and
    // leaves the mapping alone.
    m_values[index] = index == 9 ? (v > 0.5f) : type ? type->toIndex(v) : 0;
    if (index <= 8)
        m_mappingChanged = true;
}

bool ControllerToNote::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPart::setStreamInfo(info);
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    std::memset(m_lastValue, 0, sizeof m_lastValue);
    std::memset(m_stamp, 0, sizeof m_stamp);
    if (wzStreamInfo* s = streamInfo())
        if (s->sampleRate() > 0.0f)
            m_sampleRate = s->sampleRate();
    for (int i = 0; i < 10; ++i)
        setParameterValue(i, getParameterValue(i));
    m_trigger = false;
    m_mappingChanged = false;
    return ok;
}

void ControllerToNote::sendOff(int note)
{
    if (note < 0 || note > 127)
        return;
    const uint8_t off[3] = {0x90, static_cast<uint8_t>(note), 0};
    X7MidiPart::midiEvent(off);
}

void ControllerToNote::sendNote(int note, int velocity, bool onRelease)
{
    if (note < 0 || note > 127)
        return;
    uint8_t event[32] = {PartEvent::kEventSliceTrigger, static_cast<uint8_t>(note),
                         static_cast<uint8_t>(velocity)};
    const float gain = 1.0f;
    std::memcpy(event + 12, &gain, 4);
    // This word marks a note played by an upward movement of the pedal.
    const int32_t word = onRelease ? 1 : 0;
    std::memcpy(event + 16, &word, 4);
    X7MidiPart::midiEvent(event);
}

int ControllerToNote::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    if ((event[0] & 0xF0) != 0xB0)
        return X7MidiPart::midiEvent(event);
    const int controller = event[1];
    int pedal;
    if (controller == 66)
        pedal = kSostenuto;
    else if (controller == 67)
        pedal = kSoft;
    else if (controller == 64)
        pedal = kSustain;
    else if (controller == m_values[6])
        pedal = kUser;
    else
        return X7MidiPart::midiEvent(event);
    // The down and up notes of each pedal, as the parameters order them.
    static const int kDown[4] = {0, 2, 4, 7};
    static const int kUp[4] = {1, 3, 5, 8};
    const int value = event[2] & 0x7F;
    const int32_t elapsed = m_samples - m_stamp[pedal];
    // The stamp moves with every event of the pedal, so the elapsed time runs from the previous
    // event and not from the previous switch.
    m_stamp[pedal] = m_samples;
    const bool pressed = (value & 64) != 0;
    const int last = m_lastValue[pedal];
    if (pressed != ((last & 64) != 0)) {
        sendOff(m_values[pressed ? kUp[pedal] : kDown[pedal]]);
        int velocity = 64;
        // Velocity stays at 64 after an end position (0 or 127) or when both events fall in one
        // block. Otherwise, a move from 100 to 40 in 4410 samples at 44100 Hz gives 60 * 0.1 *
        // 44100 / 4410 = 60.
        if (elapsed > 0 && last != 0 && last != 127) {
            const double t = std::abs(last - value) * 0.1 * m_sampleRate / elapsed;
            velocity = t > 127.0 ? 127 : t < 1.0 ? 1 : static_cast<int>(t);
        }
        sendNote(m_values[pressed ? kDown[pedal] : kUp[pedal]], velocity, !pressed);
        m_lastValue[pedal] = value;
    }
    return X7MidiPart::midiEvent(event);
}

void ControllerToNote::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // Sounding notes are ended here once per block, however many parameters changed.
    if (m_mappingChanged) {
        m_mappingChanged = false;
        const uint8_t off[3] = {0xB0, 123, 0};
        midiEvent(off);
    }
    const bool trigger = m_values[9] != 0;
    if (trigger != m_trigger) {
        m_trigger = trigger;
        if (!trigger)
            sendOff(m_values[7]);
        sendNote(m_values[trigger ? 7 : 8], 64, !trigger);
    }
    m_samples += frames;
    (void)inputs;
    processChildren(outputs, frames, flags, offset);
}
