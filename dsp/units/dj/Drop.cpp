/*
 * Turns a live stereo signal into a dying tape stop. MIDI moves the state from Passing to
 * Dropping, process then records the incoming frames and reads them back at a shrinking speed, and
 * the state becomes Finished once the level is negligible or the buffer is full. The three
 * parameters become per-frame decay factors that depend on m_rate, so a new rate means applying
 * them again. setStreamInfo has to run before a drop can sound, since it gives the recording its
 * capacity.
 */
#include "dsp/units/dj/Drop.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

Drop::Drop(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Drop);
    m_rate = sampleRate();
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
}

void Drop::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    if (index < 0 || index >= totalCount())
        return;
    // Reads back what the base stored, so the factors follow the stored value rather than the
    // argument.
    const float x = value(index);
    const double rate = m_rate;
    switch (index) {
    case VolumeDropSpeed:
        // The time constant is about 37 ms at x = 0 and 2 s at x = 1, from rates of 0.5 * exp(4) =
        // 27.3 and 0.5 per second.
        m_volumeDecay = static_cast<float>(std::exp(-(0.5 / rate) * std::exp(4.0 - 4.0 * x)));
        break;
    case FilterDropSpeed: {
        // t is a half-life in seconds: x = 0.5 gives 10 * 0.3^3 = 0.27 s. Above 0.99 the filter
        // stays open; at 0 the division by t is avoided and the coefficient is zero after one
        // frame.
        const double t = 10.0 * std::pow(0.6 * x, 3.0);
        m_filterDecay = x > 0.99f || t <= 0.0 ? (x > 0.99f ? 1.0f : 0.0f)
                                              : static_cast<float>(std::pow(0.5, 1.0 / (rate * t)));
        break;
    }
    case PitchDropSpeed: {
        const double t = 100.0 * std::pow(double(x), 3.0);
        m_pitchDecay = x > 0.99f || t <= 0.0 ? (x > 0.99f ? 1.0f : 0.0f)
                                             : static_cast<float>(std::pow(0.5, 1.0 / (rate * t)));
        break;
    }
    default:
        break;
    }
}

const void* Drop::getChunk(uint32_t id, int& size)
{
    if (id == DoneChunk) {
        m_doneFlag = state() == Finished ? 1 : 0;
        size = 1;
        return &m_doneFlag;
    }
    size = 0;
    return nullptr;
}

bool Drop::setStreamInfo(wzStreamInfo* info)
{
    if (!info)
        return true;
    X7Effect::setStreamInfo(info);
    m_rate = sampleRate();
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    // Twenty seconds per channel, 882000 frames at 44100 Hz. The slowest volume decay would need
    // about 27.6 s, so the full buffer ends that drop first.
    m_capacity = static_cast<int>(m_rate * 20.0f);
    m_recordL.resizeAndClear(m_capacity);
    m_recordR.resizeAndClear(m_capacity);
    m_lastState.store(Passing, std::memory_order_relaxed);
    m_state.store(Passing, std::memory_order_relaxed);
    m_filterCoeff = m_gain = m_readRate = 1.0f;
    m_writeIndex.store(0, std::memory_order_relaxed);
    m_readPos = 0.0;
    m_filterL = m_filterR = m_lastL = m_lastR = 0.0f;
    return true;
}

void Drop::reset()
{
    m_state.store(Passing, std::memory_order_relaxed);
    m_gain = m_readRate = m_filterCoeff = 1.0f;
    // From 1.0 the first frame read is the current one, in slot 1, not the earlier frame in slot
    // 0. The speed is at most 1, so the position then stays within the recording.
    m_readPos = 1.0;
    m_writeIndex.store(0, std::memory_order_relaxed);
    m_filterL = m_filterR = 0.0f;
}

int Drop::midiEvent(const uint8_t* m)
{
    if (!m)
        return 0;
    const uint8_t status = m[0];
    const bool noteOn = status == 0x10 || status == 0x60 || status == 0x90;
    if (noteOn && m[2] != 0) {
        // A finished drop ignores new notes until a note-off, or a note-on with velocity 0, resets
        // it.
        if (state() != Finished)
            m_state.store(Dropping, std::memory_order_relaxed);
        return 1;
    }
    if (status == 0x80 || noteOn) {
        reset();
        return 1;
    }
    return 0;
}

bool Drop::processMidi(const X7MidiEvent* event, int)
{
    return event && midiEvent(event->bytes) != 0;
}

void Drop::process(float**, float** outputs, int frames, int*, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) {
        m_lastState.store(state(), std::memory_order_relaxed);
        return;
    }
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    int s = state();
    if (s == Passing) {
        // Kept so that a drop can place this frame in slot 0, ahead of its first recorded frame.
        m_lastL = l[frames - 1];
        m_lastR = r[frames - 1];
    } else if (s == Finished || m_capacity < 8) {
        for (int i = 0; i < frames; ++i)
            l[i] = r[i] = 0.0f;
        if (s != Finished)
            m_state.store(s = Finished, std::memory_order_relaxed);
    } else {
        int w = m_writeIndex.load(std::memory_order_relaxed);
        int last = m_lastState.load(std::memory_order_relaxed);
        float* recL = m_recordL.data();
        float* recR = m_recordR.data();
        for (int i = 0; i < frames; ++i) {
            if (s == Finished) {
                l[i] = r[i] = 0.0f;
                continue;
            }
            if (w < m_capacity - 4) {
                if (w == 0) {
                    recL[0] = m_lastL;
                    recR[0] = m_lastR;
                    recL[1] = l[i];
                    recR[1] = r[i];
                    w = 2;
                } else {
                    recL[w] = l[i];
                    recR[w] = r[i];
                    ++w;
                }
            } else {
                // A full recording ends the drop rather than overrun the buffer.
                s = Finished;
                l[i] = r[i] = 0.0f;
                continue;
            }
            int k = static_cast<int>(m_readPos);
            // Playback never outruns the recording while the speed stays at or below 1; a
            // position past it holds the newest frame.
            if (k > w - 1)
                k = w - 1;
            if (k < 0)
                k = 0;
            const float f = static_cast<float>(m_readPos - std::floor(m_readPos));
            const float uL = (1.0f - f) * recL[k] + f * recL[k + 1];
            const float uR = (1.0f - f) * recR[k] + f * recR[k + 1];
            m_readPos += m_readRate;
            // On the first dropping frame the low pass takes the input as its state, so it does
            // not glide in from old values.
            if (last != s) {
                m_filterL = uL;
                m_filterR = uR;
                last = s;
            } else {
                m_filterL += m_filterCoeff * (uL - m_filterL);
                m_filterR += m_filterCoeff * (uR - m_filterR);
            }
            l[i] = m_gain * m_filterL;
            r[i] = m_gain * m_filterR;
            m_gain *= m_volumeDecay;
            m_readRate *= m_pitchDecay;
            m_filterCoeff *= m_filterDecay;
        }
        // 1e-6 is -120 dB. The test runs once per block, so the tail goes on to the end of the
        // block.
        if (s == Dropping && m_gain < 1e-6f)
            s = Finished;
        m_writeIndex.store(w, std::memory_order_relaxed);
        m_state.store(s, std::memory_order_relaxed);
    }
    m_lastState.store(s, std::memory_order_relaxed);
}
