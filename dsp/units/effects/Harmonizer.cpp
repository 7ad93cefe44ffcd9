/*
 * Plays transposed copies of the input for held MIDI notes. process() first writes the input to a
 * stereo delay line and feeds a low-passed, decimated mono copy to a ring, from which detect()
 * estimates the input's period. Each voice then crossfades between two read heads and starts a new
 * grain at a rate set by note, bend and period, while the reading speed sets the formants
 * separately. Notes claim voices in processMidi(); releasing one only sets its target to zero, and
 * process() returns it once it has faded. The line and ring run towards lower indices, so higher
 * ones are older.
 */
#include "dsp/units/effects/Harmonizer.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr float Ln2Over12 = 0.057762265f;
}

Harmonizer::Harmonizer(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Harmonizer);
    if (X7Patch* patch = x7PatchOf(parent))
        attachToPatch(&patch->voices());
    m_lowpass.reset();
    // A Hann window sampled between its end points, so no weight is zero.
    for (int i = 0; i < Window; ++i)
        m_window[i] = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i + 1) / float(Window + 1));
}

Harmonizer::~Harmonizer()
{
    releaseAllVoices();
}

float Harmonizer::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

bool Harmonizer::setStreamInfo(wzStreamInfo* info)
{
    // Voice heads index into the old delay line, so the voices have to go before it is resized.
    releaseAllVoices();
    X7Effect::setStreamInfo(info);
    const float rate = sampleRate();
    m_length = 2 * int(rate);
    m_line.resizeAndClear(m_length);
    m_write = m_length;
    m_decimationCountdown = m_detectionCountdown = 1;
    // Detection works at a reduced rate: 48 kHz gives a factor of 6, or 8000 Hz. The ring length
    // adds to the window the lags needed to reach 95 Hz, here 84.
    m_decimation = std::max(1, int(rate / 7200.0f));
    m_lowpass.setFrequency(1.0 / m_decimation);
    m_period = rate / 1800.0f;
    m_N = int(rate / (float(m_decimation) * 95.0f)) + Window;
    m_ring.resizeAndClear(2 * m_N);
    m_ringIndex = 0;
    m_correlation.resizeAndClear(std::max(1, m_N - Window + 1));
    markParameterChangesTaken();
    applyAll();
    const int block = m_streamInfo ? m_streamInfo->blockSize() : 0;
    // The largest change of the direct level per sample; the 1 / block term lets a full swing
    // finish within one block.
    m_smoothing = std::max(32.0f / rate, block > 0 ? 1.0f / float(block) : 0.0f);
    m_thruSmoothed = m_thru;
    return true;
}

void Harmonizer::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < 6)
        noteParameterChange();
}

void Harmonizer::applyAll()
{
    for (int i = 0; i < 6; ++i)
        apply(i);
}

void Harmonizer::apply(int index)
{
    const float v = getParameterValue(index);
    switch (index) {
    case 0:
        m_thru = v * v;
        break;
    case 3:
        m_formantShift = (24.0f * v - 12.0f) * Ln2Over12;
        break;
    case 4:
        m_keyFormant = v;
        break;
    case 5:
        m_testIncrement = 4000.0f * v * v / sampleRate();
        break;
    default:
        break;
    }
}

void Harmonizer::releaseVoice(X7Voice* voice, float*)
{
    // The voice stays linked and keeps sounding; process() fades it out and hands it back.
    voice->state = X7Voice::Released;
    voice->unitData<Voice>()->target = 0.0f;
}

bool Harmonizer::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    switch (e[0]) {
    case 0x10: {
        if (m_length <= 0)
            return true;
        X7Voice* v = allocateVoice(0, nullptr);
        if (!v)
            return true;
        v->note = e[1];
        v->state = X7Voice::Held;
        auto* d = v->unitData<Voice>();
        *d = Voice{};
        const float semis = float(e[1]) + float(NoteEvent::transpose(e)) + NoteEvent::fineTune(e) - 60.0f;
        // Note 60 without transposition gives 0.5 and an octave higher gives 1. The clamp and the
        // finite check keep a malformed event from producing an unusable ratio.
        d->ratio = 0.5f * std::exp2(std::isfinite(semis) ? std::clamp(semis, -96.0f, 96.0f) / 12.0f : 0.0f);
        // Before the first processed sample the write index still equals the length, which is not
        // a valid start for a head.
        const int at = m_write >= m_length ? 0 : m_write;
        d->first = d->second = d->start = {at, 0.0f};
        // Full velocity gives 0.5, which offsets the two reads that readHead() sums.
        d->target = float(std::min<int>(e[2], 127)) * 0.5f / 127.0f;
        // A time constant of 1/500 second, 2 ms, at any sample rate.
        d->coefficient = 500.0f / sampleRate();
        return true;
    }
    case 0x90:
    case 0x80:
        // Notes start with 0x10 here; both 0x80 and 0x90 release every voice holding the note. The
        // list can be walked directly because releaseVoice() does not unlink.
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->note == e[1])
                releaseVoice(v, nullptr);
        return true;
    case 0x30: {
        const float amount = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        // Upward and downward bends take their range from different bytes of the event.
        const float semis = NoteEvent::fineTune(e) + amount * float(amount > 0.0f ? e[1] : e[2]);
        m_bend = std::isfinite(semis) ? std::exp2(std::clamp(semis, -48.0f, 48.0f) / 12.0f) : 1.0f;
        return true;
    }
    case 0xB0:
        if (e[1] == 120 || e[1] == 123)
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                releaseVoice(v, nullptr);
        return true;
    default:
        return false;
    }
}

void Harmonizer::detect()
{
    const float* x = m_ring.data() + m_ringIndex;
    float E = 0.0f;
    for (int j = 0; j < Window; ++j) {
        m_scratch[j] = m_window[j] * x[j];
        E += m_scratch[j] * x[j];
    }
    // Dividing by the windowed energy makes the correlation independent of level. Silence gives a
    // gain of 0, so no peak is found.
    const float g = E > 0.0f ? 1.0f / E : 0.0f;
    float* r = m_correlation.data();
    float best = 0.0f, bestPosition = float(m_N - 86);
    bool seenNegative = false;
    const int last = m_N - 87;
    for (int k = 3; k <= last; ++k) {
        float sum = 0.0f;
        for (int j = 0; j < Window; ++j)
            sum += m_scratch[j] * x[j + k];
        r[k] = g * sum;
        // The hump around lag zero is not a period, so peaks count only after the correlation has
        // gone negative once.
        if (!seenNegative) {
            seenNegative = k > 3 && r[k] < 0.0f;
            continue;
        }
        if (k < 5 || !(r[k] < r[k - 1] && r[k - 1] > r[k - 2] && r[k - 1] > 0.7f * best))
            continue;
        // A parabola through three points refines the peak. Values of 0.6, 0.9 and 0.8 give d =
        // 0.2 and c = 0.4, so the peak lies 0.25 past the middle lag at a height of 0.9125.
        const float d = r[k] - r[k - 2];
        const float c = 2.0f * r[k - 1] - r[k] - r[k - 2];
        if (c <= 0.0f)
            continue;
        const float peak = r[k - 1] + d * d / (8.0f * c);
        const float position = float(k - 1) + 0.5f * d / c;
        const float clipped = std::min(peak, 1.0f);
        // Longer lags pay a penalty, because a multiple of the period correlates almost as well.
        // At twice the lag the score loses about 10 %, so an equal peak there does not win. The
        // unpenalised height is kept for later comparisons.
        const float score =
            best == 0.0f ? clipped : clipped * (1.0f - 0.15f * std::log(position / bestPosition));
        if (score > best) {
            best = clipped;
            bestPosition = position;
        }
    }
    if (best > 0.1f) {
        // The next detection waits one detected period, counted in decimated samples. Without a
        // clear peak the old period stays in use.
        m_detectionCountdown = std::max(MinPeriod, int(bestPosition));
        m_period = float(m_decimation) * bestPosition;
    } else {
        m_detectionCountdown = MinPeriod;
    }
}

void Harmonizer::readHead(Head& h, float f, float& l, float& r) const
{
    const float* line = m_line.data();
    l = r = 0.0f;
    // Two half steps per output sample are summed, not averaged, so f = 0.5 moves one frame per
    // sample.
    for (int step = 0; step < 2; ++step) {
        const float* a = line + h.index;
        l += a[0] + h.fraction * (a[2] - a[0]);
        r += a[1] + h.fraction * (a[3] - a[1]);
        h.fraction += f;
        while (h.fraction >= 1.0f) {
            h.fraction -= 1.0f;
            h.index += 2;
            if (h.index >= m_length)
                h.index = 0;
        }
    }
}

void Harmonizer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    const bool test = m_testIncrement > 0.0f;
    const bool haveInput = inputs && inputs[0] && inputs[1];
    const bool inputSilent = !test && (!haveInput || (flags && (*flags & InputSilent)));
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* line = m_line.data();
    float* ring = m_ring.data();
    for (int i = 0; i < frames; ++i) {
        float inL = 0.0f, inR = 0.0f;
        if (test) {
            m_testPhase += m_testIncrement;
            if (m_testPhase >= 1.0f)
                m_testPhase -= 1.0f;
            // The test tone replaces the input for everything that follows, including the delay
            // line and the pitch detection.
            inL = inR = 0.25f * std::sin(2.0f * float(M_PI) * m_testPhase);
        } else if (haveInput) {
            inL = inputs[0][offset + i];
            inR = inputs[1][offset + i];
        }
        m_write -= 2;
        if (m_write < 0)
            m_write += m_length;
        line[m_write] = inL;
        line[m_write + 1] = inR;
        if (m_write == 0) {
            // The guard frame behind the end mirrors the first, for interpolating reads.
            line[m_length] = inL;
            line[m_length + 1] = inR;
        }
        outL[i] = m_thruSmoothed * inL;
        outR[i] = m_thruSmoothed * inR;
        if (std::fabs(m_thru - m_thruSmoothed) < 0.0001f)
            m_thruSmoothed = m_thru;
        else
            m_thruSmoothed += m_thru > m_thruSmoothed ? std::min(m_smoothing, m_thru - m_thruSmoothed)
                                                      : -std::min(m_smoothing, m_thruSmoothed - m_thru);
        // The unequal weights leave a signal to detect even when the right channel is the exact
        // inverse of the left.
        const float low = m_lowpass.process((inL + 0.8f * inR + 1e-8f) * 0.5f);
        if (--m_decimationCountdown <= 0) {
            m_decimationCountdown = m_decimation;
            if (--m_ringIndex < 0)
                m_ringIndex = m_N - 1;
            // Each sample is stored twice, m_N apart, so detect() can read a full span from any
            // ring index without wrapping.
            ring[m_ringIndex] = ring[m_ringIndex + m_N] = low;
            if (--m_detectionCountdown <= 0)
                detect();
        }
    }
    if (test && flags)
        *flags &= ~InputSilent;

    for (X7Voice* v = voices; v;) {
        X7Voice* next = v->nextOfUser;
        auto& d = *v->unitData<Voice>();
        const float key = float(v->note - 60);
        const float f = 0.5f * std::exp(m_formantShift + m_keyFormant * Ln2Over12 * key);
        // At note 60 without bend this is 1 / period, one new grain per input period, which keeps
        // the pitch. Note 72 starts two per period and sounds an octave higher.
        const float increment = 2.0f * d.ratio * m_bend / std::max(m_period, 1.0f);
        const float target = v->state < X7Voice::Sustained ? 0.0f : d.target;
        // The write index of the block's end: grains start no newer than that.
        for (int i = 0; i < frames; ++i) {
            float l1, r1, l2, r2;
            readHead(d.first, f, l1, r1);
            readHead(d.second, f, l2, r2);
            d.grainPhase += increment;
            if (d.grainPhase >= 1.0f) {
                d.grainPhase -= 1.0f;
                // The grain that was fading in becomes the one fading out, and a new one takes its
                // place.
                d.first = d.second;
                int a2 = d.start.index - m_write;
                if (a2 < 0)
                    a2 += m_length;
                const float a = float(a2 / 2);
                // The start moves forward by the largest whole number of periods that still leaves
                // it behind the write index, so successive grains stay in phase. With a period of
                // 100, an age of 250 moves it by 200, and an age of exactly 200 by only 100.
                float m = std::floor(a / m_period) * m_period;
                if (m >= a)
                    m -= m_period;
                m = std::max(0.0f, m);
                Head s = d.start;
                s.index -= 2 * int(m);
                // The period is rarely a whole number of frames; the remainder goes into the
                // fraction, borrowing a frame when that turns negative.
                s.fraction -= m - float(int(m));
                if (s.fraction < 0.0f) {
                    s.fraction += 1.0f;
                    s.index -= 2;
                }
                while (s.index < 0)
                    s.index += m_length;
                d.start = d.second = s;
            }
            const float mixL = l1 + d.grainPhase * (l2 - l1);
            const float mixR = r1 + d.grainPhase * (r2 - r1);
            // A coefficient above 1 overshoots and lifts the highs, which linear interpolation
            // dulls.
            d.yL += (mixL + 1e-8f - d.yL) * 1.35f;
            d.yR += (mixR + 1e-8f - d.yR) * 1.35f;
            d.amplitude += d.coefficient * (target - d.amplitude);
            outL[i] += d.amplitude * d.yL;
            outR[i] += d.amplitude * d.yR;
        }
        v->stealScore = float(v->state) + v->priority + d.amplitude;
        // A new note also begins near zero amplitude, so the target has to be zero as well before
        // the voice is given back. The successor was read beforehand because unlinking changes the
        // list.
        if (d.amplitude <= 0.0001f && target == 0.0f && unlinkFromUser(v))
            returnVoice(v);
        v = next;
    }
    if (flags) {
        if (voices || (!inputSilent && m_thru + m_thruSmoothed > 0.0f))
            *flags &= ~OutputSilent;
    }
}
