/*
 * Reads one kind of value from the MIDI stream, bends it through a four-point curve with optional
 * random spread and smoothing, and writes it back to the same kind or to another one. midiEvent
 * reduces an event to a code and a value from 0 to 1, sets m_target and m_smoothed, and then, by
 * m_convert, either rewrites the event through passWritten or builds a new one through emit.
 * process moves m_smoothed towards m_target between events, so both sides share these two fields.
 * Events of other kinds pass through untouched.
 */
#include "dsp/units/midi/MidiTransformer.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the list step of the input and output parameters, so the order must match those
// lists. The plain numbers are controller numbers, which emit puts into the second byte of a 0xB0
// message.
constexpr int kCodes[9] = {MidiTransformer::NotePitch,
                           MidiTransformer::NoteVelocity,
                           MidiTransformer::PitchBend,
                           MidiTransformer::Aftertouch,
                           1,
                           7,
                           64,
                           66,
                           67};

int stepOf(int index, float v)
{
    const wzParameterType* type = UnitTables::MidiTransformer.rows[index].type;
    // The type's offset is taken off again, so the steps count from zero.
    return type ? type->toIndex(v) - type->indexOffset() : 0;
}

int codeOf(int index, float v)
{
    return kCodes[std::clamp(stepOf(index, v), 0, 8)];
}

int toByte(float w)
{
    // Rounds to nearest: 0.5 gives 64.
    return std::clamp(static_cast<int>(127.0f * w + 0.5f), 0, 127);
}

int32_t readInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float readFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

MidiTransformer::MidiTransformer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MidiTransformer);
    // The rate has to be known before the parameters are applied, because the smoothing step is
    // computed from it.
    if (streamInfo && streamInfo->sampleRate() > 0.0f)
        m_sampleRate = streamInfo->sampleRate();
    for (int i = 0; i < UnitTables::MidiTransformer.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
}

void MidiTransformer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    switch (index) {
    case 0:
        m_inputCode = codeOf(index, v);
        break;
    case 1:
        m_randomDepth = v * 0.5f;
        break;
    case 2:
        m_smoothOn = v >= 0.01f;
        // The largest change per frame. At 0.1 and 44100 Hz it is 1 / 44101, so a full sweep takes
        // about a second; the 1 in the divisor keeps the step at or below 1.
        m_smoothStep = 1.0f / (1.0f + 100.0f * v * v * m_sampleRate);
        break;
    case 3:
        m_convert = std::clamp(stepOf(index, v), 0, 3);
        break;
    case 4:
        m_outputCode = codeOf(index, v);
        break;
    default:
        if (index >= 5 && index <= 12) {
            // Points are stored as x, y pairs from index 5: index 8 is the y of point 1.
            const int point = (index - 5) / 2;
            ((index - 5) % 2 == 0 ? m_x : m_y)[point] = std::clamp(v, 0.0f, 1.0f);
        }
        break;
    }
}

bool MidiTransformer::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPart::setStreamInfo(info);
    if (streamInfo() && streamInfo()->sampleRate() > 0.0f)
        m_sampleRate = streamInfo()->sampleRate();
    // Recomputes the smoothing step for the new rate along with the other fields.
    for (int i = 0; i < UnitTables::MidiTransformer.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

const void* MidiTransformer::getChunk(uint32_t id, int& size)
{
    if (id == MeterChunk) {
        // Two floats: the last value read, then the last value written.
        size = 8;
        return m_meter;
    }
    if (id == LastEventChunk) {
        const int type = m_lastStatus & 0xF0;
        if (m_lastStatus == 0x10 || (type == 0x90 && m_lastData2 > 0)) {
            // The pitch shown includes the offset word that a 0x10 note start carries.
            const int note = m_lastData1 + (m_lastStatus == 0x10 ? m_lastOffset : 0);
            std::snprintf(m_text, sizeof m_text, "Note %d, vel = %d", note, m_lastData2);
        } else if (type == 0x80 || type == 0x90) {
            std::snprintf(m_text, sizeof m_text, "Note Off %d", m_lastData1);
        } else if (m_lastStatus == 0x30) {
            const float bend01 = m_lastBend * 0.5f + 0.5f;
            // Scales -1 to 1 onto the 14-bit bend range, with 0 in the middle: 0.5 * 16383 -
            // 8191.5 = 0.
            std::snprintf(m_text, sizeof m_text, "Pitch Bend = %d",
                          static_cast<int>(bend01 * 16383.0f - 8191.5f));
        } else if (type == 0xE0) {
            std::snprintf(m_text, sizeof m_text, "Pitch Bend = %d", m_lastData1 + 128 * m_lastData2 - 8192);
        } else if (type == 0xB0) {
            std::snprintf(m_text, sizeof m_text, "Controller %d = %d", m_lastData1, m_lastData2);
        } else if (type == 0xD0) {
            std::snprintf(m_text, sizeof m_text, "Aftertouch = %d", m_lastData1);
        } else {
            m_text[0] = 0;
        }
        size = static_cast<int>(std::strlen(m_text)) + 1;
        return m_text;
    }
    size = 0;
    return nullptr;
}

float MidiTransformer::curve(float v) const
{
    const int k = v < m_x[1] ? 0 : v < m_x[2] ? 1 : 2;
    const float width = m_x[k + 1] - m_x[k];
    // Points may coincide or be out of order; the segment then yields its left y instead of
    // dividing by zero or a negative width. Otherwise it is linear: from (0, 0) to (0.5, 1), 0.25
    // gives 0.5.
    if (!(width > 0.0f))
        return m_y[k];
    return m_y[k] + (m_y[k + 1] - m_y[k]) * (v - m_x[k]) / width;
}

float MidiTransformer::randomOffset()
{
    // A 31-bit linear congruential step, as the C generator's range: [-1, 1).
    m_random = m_random * 1103515245u + 12345u;
    // The factor is 2 to the power -30, which spreads 31 bits over a span of two before 1 is taken
    // off.
    return static_cast<float>((m_random >> 1) & 0x7FFFFFFFu) * 9.313225746154785e-10f - 1.0f;
}

int MidiTransformer::passWritten(const uint8_t* event, int size, int t, float w)
{
    // Works on a copy, so the caller's event stays as it came; size must not exceed 32.
    uint8_t copy[32] = {};
    std::memcpy(copy, event, static_cast<size_t>(size));
    const int n = toByte(w);
    if (t == NotePitch) {
        // The key byte is kept and the offset makes up the difference: key 60 with w at 0.5 gives
        // 64 - 60 = 4.
        const int32_t offset = n - copy[1];
        std::memcpy(copy + 4, &offset, 4);
    } else if (t == PitchBend) {
        if (copy[0] == 0x30) {
            const float bend = 2.0f * w - 1.0f;
            std::memcpy(copy + 4, &bend, 4);
        } else {
            // A MIDI bend has no float field: the value goes into its two data bytes.
            const int b = std::clamp(static_cast<int>(std::lround(w * 16383.0f)), 0, 16383);
            // Low seven bits first, as MIDI orders them. The centre 0.5 rounds to 8192, which
            // gives bytes 0 and 64.
            copy[1] = static_cast<uint8_t>(b & 0x7F);
            copy[2] = static_cast<uint8_t>(b >> 7);
        }
    } else if (t == Aftertouch) {
        copy[1] = static_cast<uint8_t>(n);
    } else {
        copy[2] = static_cast<uint8_t>(n);
    }
    m_meter[1] = w;
    return X7MidiPart::midiEvent(copy);
}

void MidiTransformer::emit(int t, float s)
{
    uint8_t e[32] = {};
    const int n = toByte(s);
    if (t == Aftertouch) {
        e[0] = 0xD0;
        e[1] = static_cast<uint8_t>(n);
    } else if (t == PitchBend) {
        e[0] = 0x30;
        // A built bend borrows its data bytes and trailing word from the last events recorded in
        // midiEvent.
        e[1] = m_lastData1;
        e[2] = m_lastData2;
        const float bend = 2.0f * s - 1.0f;
        std::memcpy(e + 4, &bend, 4);
        std::memcpy(e + 8, &m_lastWord, 4);
    } else if (t == NotePitch || t == NoteVelocity) {
        e[0] = 0x10;
        // A note made from another kind of value has one free quantity; the other is fixed, key 60
        // for velocity and velocity 80 for pitch.
        e[1] = static_cast<uint8_t>(t == NotePitch ? n : 60);
        e[2] = static_cast<uint8_t>(t == NotePitch ? 80
                                                   : std::clamp(static_cast<int>(126.0f * s + 1.5f), 1, 127));
        const float gain = 1.0f;
        const uint32_t word = 1;
        std::memcpy(e + 12, &gain, 4);
        std::memcpy(e + 16, &word, 4);
    } else {
        e[0] = 0xB0;
        e[1] = static_cast<uint8_t>(t);
        e[2] = static_cast<uint8_t>(n);
    }
    m_meter[1] = s;
    X7MidiPart::midiEvent(e);
}

int MidiTransformer::midiEvent(const uint8_t* e)
{
    if (!e)
        return 0;
    const int status = e[0];
    const int type = status & 0xF0;
    // The number of bytes passWritten may copy; the longer 0x10 and 0x30 records raise it.
    int size = 3;
    int code = -1;
    bool noteKind = false;
    float value = 0.0f;
    if (status == 0x10) {
        size = 32;
        noteKind = true;
    } else if (status == 0x30) {
        size = 12;
        code = PitchBend;
        m_lastBend = readFloat(e + 4);
        std::memcpy(&m_lastWord, e + 8, 4);
        value = m_lastBend * 0.5f + 0.5f;
    } else if (type == 0xB0) {
        code = e[1];
        value = e[2] / 127.0f;
    } else if (type == 0xD0) {
        code = Aftertouch;
        value = e[1] / 127.0f;
    } else if (type == 0xE0) {
        const int b = e[1] + 128 * e[2];
        code = PitchBend;
        // The halves are scaled separately so that 8192 is exactly 0.5. The upper one reaches 1 at
        // 16256, which is 127 * 128, so a bend with a zero low byte can still get to the top.
        value = b > 16256   ? 1.0f
                : b <= 8192 ? 0.5f + (b - 8192) * 0.5f / 8192.0f
                            : 0.5f + (b - 8192) * 0.5f / 8064.0f;
    } else {
        // Leaves before the last-event fields are touched, so these keep describing the last
        // recognised event.
        return X7MidiPart::midiEvent(e);
    }
    m_lastStatus = static_cast<uint8_t>(status);
    m_lastData1 = e[1];
    m_lastData2 = e[2];
    m_lastOffset = noteKind ? readInt(e + 4) : 0;

    // A note carries both of its values; each side reads the one its code names.
    auto noteValue = [&](int c) {
        return c == NotePitch ? (e[1] + readInt(e + 4)) / 127.0f : (e[2] - 1) / 126.0f;
    };
    const bool isIn =
        noteKind ? (m_inputCode == NotePitch || m_inputCode == NoteVelocity) : code == m_inputCode;
    const bool isOut =
        noteKind ? (m_outputCode == NotePitch || m_outputCode == NoteVelocity) : code == m_outputCode;
    if (isIn) {
        const float v = noteKind ? noteValue(m_inputCode) : value;
        m_meter[0] = v;
        // The outer points also act as a gate on the input range.
        if (v < m_x[0] || v > m_x[3])
            return 1; // outside the curve: dropped
        m_target = std::clamp(curve(v) + m_randomDepth * randomOffset(), 0.0f, 1.0f);
        // With smoothing on, m_smoothed keeps its present value here and process carries it on to
        // the target.
        if (!m_smoothOn)
            m_smoothed = m_target;
        // The input event is consumed, and the newly built one takes its place.
        if (m_convert == ConvertOn) {
            emit(m_outputCode, m_smoothed);
            return 1;
        }
        if (m_convert == ConvertOff)
            return passWritten(e, size, m_inputCode, m_smoothed);
    }
    // In the replace and offset modes the input event only updates the value and goes on; the
    // value takes effect when an event of the output kind comes by.
    if (isOut && m_convert == ConvertReplace)
        return passWritten(e, size, m_outputCode, m_smoothed);
    if (isOut && m_convert == ConvertOffset) {
        const float own =
            noteKind ? (m_outputCode == NotePitch ? e[1] / 127.0f : noteValue(m_outputCode)) : value;
        // A value of 0.5 leaves the event as it is: 0.75 adds 0.5, so an own value of 0.2 becomes
        // 0.7.
        return passWritten(e, size, m_outputCode, std::clamp(2.0f * m_smoothed - 1.0f + own, 0.0f, 1.0f));
    }
    return X7MidiPart::midiEvent(e);
}

void MidiTransformer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    X7MidiPart::process(inputs, outputs, frames, flags, offset);
    if (!m_smoothOn || m_smoothed == m_target || frames <= 0)
        return;
    const float step = static_cast<float>(frames) * m_smoothStep;
    // Snaps to the target when it is within one step, so the value cannot swing around it and the
    // early return above ends the stream of events.
    if (std::fabs(m_target - m_smoothed) <= step)
        m_smoothed = m_target;
    else
        m_smoothed += m_target > m_smoothed ? step : -step;
    // Replace and offset give -1, as their value waits for an output event. Notes are left out
    // below, since emitting one per block would keep starting notes.
    const int t = m_convert == ConvertOff ? m_inputCode : m_convert == ConvertOn ? m_outputCode : -1;
    if (t >= 0 && t != NotePitch && t != NoteVelocity)
        emit(t, m_smoothed);
}
