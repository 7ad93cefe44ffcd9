/*
 * Records the mono sum in a ring and, on request, reduces the stretch before the last rising zero
 * crossing to scaled minimum and maximum pairs. process fills the ring and notes where each
 * crossing falls; setChunk walks backwards from that mark and fills the caller's points from right
 * to left. Anchoring to the crossing keeps a steady wave still on the display.
 */
#include "dsp/units/effects/Oscilloscope.h"

#include <cmath>

namespace {
int16_t toPoint(float v)
{
    // Clamped while still a float, since converting an out-of-range value to int16_t is undefined.
    const float f = std::floor(v);
    return static_cast<int16_t>(f > 32767.0f ? 32767.0f : f < -32768.0f ? -32768.0f : f);
}
} // namespace

Oscilloscope::Oscilloscope(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    Oscilloscope::setStreamInfo(streamInfo);
}

bool Oscilloscope::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        X7Effect::setStreamInfo(info);
    int n = static_cast<int>(sampleRate() * 0.25f);
    m_ring.resizeAndClear(n < 1 ? 1 : n);
    m_write = 0;
    m_previous = 0.0f;
    m_crossing = 0.0f;
    return true;
}

void Oscilloscope::process(float** inputs, float**, int frames, int* flags, int offset)
{
    if (!inputs || !flags || frames <= 0 || !inputs[0] || !inputs[1] || m_ring.empty())
        return;
    const float* l = inputs[0] + offset;
    const float* r = inputs[1] + offset;
    float* ring = m_ring.data();
    const int n = m_ring.length();
    for (int i = 0; i < frames; ++i) {
        const float c = l[i] + r[i];
        // Adds the fraction of a sample at which the line between both values meets zero: from -1
        // to 3 it is 0.25.
        if (c > 0.0f && c * m_previous <= 0.0f)
            m_crossing = m_previous / (m_previous - c) + static_cast<float>(m_write);
        ring[m_write] = c + m_previous;
        m_write = m_write + 1 < n ? m_write + 1 : 0;
        m_previous = c;
    }
}

bool Oscilloscope::setChunk(uint32_t id, const void* data, int size)
{
    if (id != 0 || size != static_cast<int>(sizeof(DrawRecord)) || !data)
        return false;
    const DrawRecord* record = static_cast<const DrawRecord*>(data);
    if (record->count <= 0 || !record->points)
        return false;
    const int points = record->count < MaxPoints ? record->count : MaxPoints;
    // Points per sample: 240 points at 48 kHz spread over 960 samples give 0.25, so each pair
    // covers four samples.
    float b = static_cast<float>(points) / (0.02f * sampleRate());
    if (b > 1.0f)
        b = 1.0f;
    const float* ring = m_ring.data();
    const int n = m_ring.length();
    int i = static_cast<int>(m_crossing);
    i = i < 0 ? 0 : i >= n ? n - 1 : i;
    float acc = 0.0f, lo = 10.0f, hi = -10.0f, peak = 0.0f;
    // Bounded by the ring: a tiny b never walks more than the ring holds.
    for (int k = points - 1, walked = 0; k >= 0 && walked < n; ++walked) {
        const float v = ring[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        acc += b;
        if (acc >= 1.0f) {
            acc -= 1.0f;
            m_store[k][0] = lo;
            m_store[k][1] = hi;
            peak = std::fmax(peak, std::fmax(std::fabs(lo), hi));
            --k;
            lo = 10.0f;
            hi = -10.0f;
        }
        i = i > 0 ? i - 1 : n - 1;
    }
    // Both branches give 32760 at a peak of 1. Quieter signals are enlarged but stay visibly
    // smaller, a peak of 0.05 reaching about 17199, and the 0.05 avoids a division by zero in
    // silence.
    const float s = peak > 1.0f ? 32760.0f / peak : 34398.0f / (peak + 0.05f);
    for (int k = 0; k < points; ++k) {
        record->points[2 * k] = toPoint(s * m_store[k][0]);
        record->points[2 * k + 1] = toPoint(s * m_store[k][1]);
    }
    return true;
}
