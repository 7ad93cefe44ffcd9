/*
 * Each strike is stamped with a running frame count and stored by key number, so a later press of
 * the pedal can work out how far the note would have decayed. process() moves that clock,
 * midiEvent() writes the strikes and follows the pedal, and pedalPressed() builds new note starts
 * from strikes whose keys are still in the held list. The decay rates come from apply(), which
 * must run whenever a parameter changes.
 */
#include "dsp/units/midi/SustainResonance.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
enum Row
{
    TimeToLevel,
    TimeToVelocity,
    TimeKeytrack,
    SlowDelay,
    SlowDecay,
    Rows
};
} // namespace

SustainResonance::SustainResonance(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SustainResonance);
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void SustainResonance::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case TimeToLevel:
        // Rates are per second and negative. At x = 0.5 this gives -exp(-2.17), about -0.11, used
        // as an exponent; the velocity rate below is then -1 step per second.
        m_levelRate = -std::exp(9.22f * x - 6.78f);
        break;
    case TimeToVelocity:
        m_velocityRate = -std::exp(9.22f * x - 4.61f);
        break;
    case TimeKeytrack:
        // Full keytrack is close to ln 2 / 12, so ageing doubles in speed per octave above key 60
        // and halves per octave below.
        m_keytrack = 0.05775f * x;
        break;
    case SlowDelay:
        m_slowDelay = 10.0f * x * x;
        break;
    case SlowDecay:
        m_slowDecay = x * x;
        break;
    default:
        break;
    }
}

void SustainResonance::setParameterValue(int index, float value)
{
    X7MidiPart::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        apply(index);
}

bool SustainResonance::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPart::setStreamInfo(info);
    // Old strikes can stay in the array, since they are read only through the held list, which is
    // emptied along with the clock.
    m_clock = 0;
    m_held.clear();
    m_pedal = false;
    const wzStreamInfo* s = streamInfo();
    const float rate = s ? s->sampleRate() : 0.0f;
    if (rate > 0.0f)
        m_inverseRate = 1.0f / rate;
    return ok;
}

void SustainResonance::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (frames > 0)
        m_clock += static_cast<uint32_t>(frames);
    X7MidiPart::process(inputs, outputs, frames, flags, offset);
}

void SustainResonance::pedalPressed()
{
    for (int i = 0; i < m_held.count; ++i) {
        const int n = m_held.notes[i];
        const Strike& s = m_strikes[n];
        // Unsigned subtraction keeps the age right when the clock wraps once between strike and
        // press.
        float t = static_cast<float>(m_clock - s.time) * m_inverseRate *
                  std::exp(m_keytrack * static_cast<float>(n - 60));
        // Velocity falls in a straight line: struck at 100 with rate -1, it is 70 after 30
        // seconds. A key that reaches 0 is not re-sent.
        const int velocity = static_cast<int>(m_velocityRate * t + static_cast<float>(s.velocity));
        if (velocity <= 0)
            continue;
        // Past the delay, time counts only in part: delay 2, decay 0.25 and t = 6 give 3. This
        // comes after the velocity, which uses the unbent time.
        if (t > m_slowDelay)
            t = m_slowDelay + m_slowDecay * (t - m_slowDelay);
        const float level = std::exp(m_levelRate * t) * s.level;
        uint8_t note[32] = {PartEvent::kEventSliceTrigger, static_cast<uint8_t>(n),
                            static_cast<uint8_t>(velocity > 127 ? 127 : velocity)};
        std::memcpy(note + 4, &s.semitones, 4);
        std::memcpy(note + 8, &s.fine, 4);
        std::memcpy(note + 12, &level, 4);
        X7MidiPart::midiEvent(note);
    }
}

int SustainResonance::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const uint8_t kind = event[0] & 0xF0;
    if (kind == PartEvent::kEventSliceTrigger || kind == PartEvent::kEventNoteStart) {
        const int n = event[1] & 0x7F;
        m_held.add(n);
        Strike& s = m_strikes[n];
        s.time = m_clock;
        s.velocity = event[2];
        std::memcpy(&s.semitones, event + 4, 4);
        std::memcpy(&s.fine, event + 8, 4);
        std::memcpy(&s.level, event + 12, 4);
        if (m_pedal)
            X7MidiPart::midiEvent(event);
        return 1;
    }
    // A release only ends the key's part in later presses; it is not passed on, so a ringing note
    // lasts until the pedal lifts.
    if (kind == 0x80 || kind == 0x90) {
        m_held.remove(event[1] & 0x7F);
        return 1;
    }
    if (kind == 0xB0) {
        if (event[1] == 64) {
            const bool down = event[2] >= 64;
            // Only a change of state acts, so a pedal sending 70, then 90, does not strike the
            // keys twice.
            if (down != m_pedal) {
                m_pedal = down;
                if (down) {
                    pedalPressed();
                } else {
                    const uint8_t allOff[3] = {static_cast<uint8_t>(0xB0 | (event[0] & 0x0F)), 123, 0};
                    X7MidiPart::midiEvent(allOff);
                }
            }
        } else if (event[1] == 120 || event[1] == 123) {
            m_held.clear();
        }
    }
    X7MidiPart::midiEvent(event);
    return 1;
}
