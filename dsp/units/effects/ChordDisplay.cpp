/*
 * Names the chord in the signal while passing the audio through. The process method sums left and
 * right, filters and decimates the sum, and fills two overlapping windowed frames; each full frame
 * that is loud enough goes to analyse. There a spectrum is folded into twelve pitch classes and
 * matched against major and minor templates. The resulting text is published through an atomic
 * counter, and forwardToObserver prints it when the counter has moved.
 */
#include "dsp/units/effects/ChordDisplay.h"

#include "dsp/patch/X7Debug.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Weights are relative to the strongest pitch class, and offset is how many semitones that class
// lies above the root. In the second row the strongest is the major third: with E on top, C (8 up)
// and G (3 up) complete C major. Rows 0 to 2 are major and 3 to 5 minor, which analyse relies on.
struct Template
{
    int offset;
    float weight[12];
};
const Template kTemplates[6] = {
    {0, {1.1f, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}}, {4, {1, 0, 0, 1, 0, 0, 0, 0, 1.1f, 0, 0, 0}},
    {7, {1, 0, 0, 0, 0, 1.1f, 0, 0, 0, 1, 0, 0}}, {0, {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
    {3, {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}},    {7, {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
};

// In-place transform of n complex values stored as real, imaginary pairs; n must be a power of
// two. The first loop puts the values into bit-reversed order (for n = 8, 1 swaps with 4), which
// the butterflies need.
void fft(float* x, int n)
{
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
    }
    for (int size = 2; size <= n; size <<= 1) {
        const double angle = -2.0 * 3.14159265358979 / size;
        const float wr = static_cast<float>(std::cos(angle)), wi = static_cast<float>(std::sin(angle));
        for (int start = 0; start < n; start += size) {
            float cr = 1.0f, ci = 0.0f;
            for (int k = 0; k < size / 2; ++k) {
                const int a = start + k, b = a + size / 2;
                const float tr = x[2 * b] * cr - x[2 * b + 1] * ci;
                const float ti = x[2 * b] * ci + x[2 * b + 1] * cr;
                x[2 * b] = x[2 * a] - tr;
                x[2 * b + 1] = x[2 * a + 1] - ti;
                x[2 * a] += tr;
                x[2 * a + 1] += ti;
                const float nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

} // namespace

ChordDisplay::ChordDisplay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    // A base constructor cannot reach this override, so the window, filter and frames are set up
    // here.
    ChordDisplay::setStreamInfo(streamInfo);
}

bool ChordDisplay::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // Rounds to the decimation that comes closest to 8 kHz: 48000 Hz gives 6 and 8000 Hz, 44100 Hz
    // gives 6 and 7350 Hz.
    m_factor = static_cast<int>(std::floor(sampleRate() / 8000.0f + 0.5f));
    if (m_factor < 1)
        m_factor = 1;
    m_rate = sampleRate() / static_cast<float>(m_factor);
    m_filter.reset();
    m_filter.setFrequency(0.47 / m_factor);
    for (int k = 0; k < FrameSize; ++k)
        m_window[k] = 0.5f - 0.5f * std::cos(6.2831853f * static_cast<float>(k) / FrameSize);
    std::memset(&m_a, 0, sizeof m_a);
    std::memset(&m_b, 0, sizeof m_b);
    // Starting half a frame ahead makes the two windows overlap by half, so a note faded by one
    // window's edge is near the middle of the other.
    m_b.position = FrameSize / 2;
    m_countdown = m_factor;
    return true;
}

void ChordDisplay::analyse(Frame& frame)
{
    fft(frame.data, FrameSize);
    for (int j = 0; j < 820; ++j)
        m_magnitude[j] = std::hypot(frame.data[2 * j], frame.data[2 * j + 1]);
    for (float& c : m_chroma)
        c = 0.0f;
    // Scaling by the rate keeps the lowest bin used near the same frequency, whatever the
    // decimated rate.
    const int lowest = static_cast<int>(std::floor(143360.0f / m_rate + 0.5f));
    for (int j = lowest < 1 ? 1 : lowest; j < 820; ++j) {
        const float f = static_cast<float>(j) * m_rate / FrameSize;
        // Twelve classes per octave, with C as 0 and each note centred in its semitone: 440 Hz
        // gives 69.5, floored to 69, and 69 % 12 = 9 is A.
        int c = static_cast<int>(std::floor(17.31234f * std::log(f) - 35.8763f)) % 12;
        c = c < 0 ? c + 12 : c;
        // The product with the bins one and two octaves below favours pitches that have energy
        // there too and holds down lone overtones.
        m_chroma[c] += m_magnitude[j] * m_magnitude[j / 2] * m_magnitude[j / 4];
    }
    int t = 0;
    for (int c = 1; c < 12; ++c)
        if (m_chroma[c] > m_chroma[t])
            t = c;
    int best = 0;
    float bestSum = -1.0f;
    for (int m = 0; m < 6; ++m) {
        float sum = 0.0f;
        for (int k = 0; k < 12; ++k)
            sum += kTemplates[m].weight[k] * m_chroma[(t + k) % 12];
        if (sum > bestSum) {
            bestSum = sum;
            best = m;
        }
    }
    float top = 0.0f;
    for (float c : m_chroma)
        top = c > top ? c : top;
    if (top > 0.0f)
        for (float& c : m_chroma)
            c /= top;
    const int ready = m_lineReady.load(std::memory_order_relaxed);
    char* out = m_line[(ready + 1) & 1];
    int n = 0;
    // After scaling the largest class to 1, each value prints as one digit from 0 to 9: 0.36 has
    // the root 0.6 and shows as 5.
    for (int c = 0; c < 12; ++c)
        n += std::snprintf(out + n, 48 - n, "%.0f", 9.0f * std::sqrt(m_chroma[c]));
    const int root = (t - kTemplates[best].offset + 12) % 12;
    if (best >= 3)
        std::snprintf(out + n, 48 - n, " %s%c", kNames[root], 'm');
    else
        std::snprintf(out + n, 48 - n, " %s", kNames[root]);
    // The text went into the line not currently shown; the release store pairs with the acquire in
    // forwardToObserver, so a reader that sees the new count also sees the text.
    m_lineReady.store(ready + 1, std::memory_order_release);
    m_frames.fetch_add(1, std::memory_order_relaxed);
}

void ChordDisplay::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || !inputs[0] || !inputs[1])
        return;
    for (int c = 0; c < 2; ++c)
        if (outputs[c] && outputs[c] != inputs[c])
            std::memcpy(outputs[c] + offset, inputs[c] + offset,
                        sizeof(float) * static_cast<std::size_t>(frames));
    const float* l = inputs[0] + offset;
    const float* r = inputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        const float v = m_filter.process(l[i] + r[i] + 1e-8f);
        if (--m_countdown > 0)
            continue;
        m_countdown = m_factor;
        for (Frame* f : {&m_a, &m_b}) {
            f->data[2 * f->position] = m_window[f->position] * v;
            // The transform left its results in the frame, so the imaginary parts must be zeroed
            // again.
            f->data[2 * f->position + 1] = 0.0f;
            f->peak = std::fabs(v) > f->peak ? std::fabs(v) : f->peak;
            if (++f->position >= FrameSize) {
                // A frame that never rose above 0.001 is dropped, and the last chord stays
                // published.
                if (f->peak > 0.001f)
                    analyse(*f);
                f->position = 0;
                f->peak = 0.0f;
            }
        }
    }
}

void ChordDisplay::forwardToObserver()
{
    const int ready = m_lineReady.load(std::memory_order_acquire);
    if (ready != m_printed) {
        m_printed = ready;
        char text[48];
        std::memcpy(text, m_line[ready & 1], sizeof text);
        text[sizeof text - 1] = 0;
        x7DebugPrintf(X7DebugLevel::Always, "%s", text);
    }
    X7Effect::forwardToObserver();
}
