/*
 * Derives three things from a sample's audio: a better loop end, a pitch track, and a division
 * into beat slices with a tempo. Pitch and beat results are metadata that can be written to and
 * rebuilt from little-endian records. The beat path first computes band energies per short frame,
 * then places slices from the sample's markers or from one of two detectors, settles the tempo and
 * finally classifies the slices. These steps share the frame list, the slice list and the peak
 * level, so their order matters. Throughout, the slice list ends with an extra entry that marks
 * the end of the audio and carries the tempo.
 */
#include "dsp/content/SampleAnalysis.h"

#include "dsp/units/blocks/X7CrossoverFilter.h"
#include "dsp/units/blocks/X7HannWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Writes byte by byte, so records come out the same whatever the byte order of the host.
void putLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The casts come before the shifts because a byte promotes to a signed int, where a value of 128
// or more shifted by 24 would not fit.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
// forbid.
float asFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Zeroes the remaining fields. Onset and start begin equal; detectSlices may later move start back
// while onset stays on the attack. Slices made from markers pass a beat as value, the others keep
// -1.
BeatSliceEntry sliceAt(int32_t position, float value = -1.0f)
{
    BeatSliceEntry e{};
    e.value = value;
    e.onset = position;
    e.start = position;
    return e;
}

} // namespace

// Channels are summed, not averaged, so the result can exceed 1: two 16-bit channels at 16384 give
// 32768 / 32768 = 1.0, and two near full scale give almost 2. Any depth other than 32 is read as
// 16-bit. Null data or no channels yields silence of the requested length, and a negative length
// yields an empty vector.
std::vector<float> mixToMono(const void* data, int bits, int channels, int32_t frames)
{
    std::vector<float> mono(size_t(std::max(frames, 0)), 0.0f);
    if (!data || channels <= 0)
        return mono;
    if (bits == 32) {
        const float* in = static_cast<const float*>(data);
        // The index is widened to 64 bits before the multiplication, since frames times channels
        // can exceed the int range.
        for (int32_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += in[int64_t(f) * channels + c];
            mono[size_t(f)] = sum;
        }
    } else {
        const int16_t* in = static_cast<const int16_t*>(data);
        for (int32_t f = 0; f < frames; ++f) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[int64_t(f) * channels + c];
            mono[size_t(f)] = float(sum) * (1.0f / 32768.0f);
        }
    }
    return mono;
}

// Looks for the point near the loop end where the waveform is most nearly its own mirror image,
// and moves end to half a window after it. The result is 0.2 seconds as a fraction of the new loop
// length, capped at 0.35: at 44100 Hz a loop of 44100 frames gives 0.2, one of 22050 gives 0.35. A
// return of 0 means the request was refused and end is unchanged.
float findLoopEnd(const float* mono, const Sample& sample, int32_t start, int32_t& end, float sampleRate,
                  int32_t window)
{
    if (window < 2 || end - start < 3 * window || end > sample.frames || start < 0)
        return 0.0f;
    const int32_t h = window / 2;
    // The last centre whose window still fits, as last + h is end - 1. With start 0, end 1000,
    // window 100 and 44100 Hz, h is 50, last 949, span 237 and from 662, the lowest frame read.
    // Requiring three windows of loop keeps from at or above start.
    const int32_t last = end - h - 1;
    const int32_t span = std::min((last - start) / 4, int32_t(0.05f * sampleRate));
    const int32_t from = last - span - h;
    std::vector<float> mixed;
    const float* s = mono;
    int32_t offset = 0;
    if (!s) {
        if (sample.bitDepth == 32 && sample.channels == 1) {
            s = sample.floatData();
        } else {
            // The channels summed, 16-bit values unscaled.
            mixed.assign(size_t(end - from), 0.0f);
            // Only the stretch the search reads is mixed, hence the offset. Leaving 16-bit values
            // unscaled does no harm, because scores are compared only with one another.
            for (int32_t f = from; f < end; ++f)
                for (int c = 0; c < sample.channels; ++c) {
                    const int64_t i = int64_t(f) * sample.channels + c;
                    mixed[size_t(f - from)] +=
                        sample.bitDepth == 32 ? sample.floatData()[i] : float(sample.int16Data()[i]);
                }
            s = mixed.data();
            offset = from;
        }
    }
    if (!s)
        return 0.0f;
    int32_t best = last;
    double bestScore = std::numeric_limits<double>::max();
    // For each centre, sums the differences between samples at equal distances on either side;
    // zero means perfect symmetry.
    for (int32_t i = last - span; i <= last; ++i) {
        double score = 0;
        for (int32_t k = 0; k < 2 * h; ++k)
            score += std::fabs(s[i - h + k - offset] - s[i + h - k - offset]);
        // The strict comparison keeps the earliest of equal scores, so silence selects last -
        // span. A NaN score cannot win.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    end = best + h;
    return std::min(0.2f * sampleRate / float(end - start), 0.35f);
}

// --- records -----------------------------------------------------------------------------------

BeatAnalysis::BeatAnalysis(Metadata* next, const uint8_t* record, int32_t size)
    : Metadata(x7Tag("B3ta"), next)
{
    // Minus one marks a pad slot without a slice; classifySlices fills the slots, a loaded record
    // does not.
    std::fill(std::begin(padSlots), std::end(padSlots), -1);
    // Integer division drops trailing bytes that do not make up a whole entry.
    const int entries = size / EntryBytes;
    slices.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        uint32_t words[15];
        for (int w = 0; w < 15; ++w)
            words[w] = le32(record + i * EntryBytes + 4 * w);
        // The words are already in host order here, so one copy restores the integer and float
        // fields alike.
        std::memcpy(&slices[size_t(i)], words, sizeof words);
    }
    // The last entry is the end marker, so N + 1 entries describe N slices. Its peak field holds
    // the tempo and its onset the length in frames.
    sliceCount = entries - 1;
    tempo = entries ? slices.back().peak : 0.0f;
    length = entries ? slices.back().onset : 0;
}

BeatAnalysis::BeatAnalysis(Metadata* next, int32_t frames) : Metadata(x7Tag("B3ta"), next), length(frames)
{
    std::fill(std::begin(padSlots), std::end(padSlots), -1);
    // Needs length, which the initialiser list has already set.
    setOnlyEnds();
}

// Serialises the current slices anew on each call, so edits to them are picked up. The returned
// pointer refers to a buffer of this object and is good until the next call or the object's
// destruction.
const uint8_t* BeatAnalysis::getRecord(uint32_t& tagOut, int32_t& sizeOut) const
{
    tagOut = tag;
    m_record.assign(slices.size() * EntryBytes, 0);
    for (size_t i = 0; i < slices.size(); ++i) {
        uint32_t words[15];
        std::memcpy(words, &slices[i], sizeof words);
        for (int w = 0; w < 15; ++w)
            putLe32(&m_record[i * EntryBytes + size_t(4 * w)], words[w]);
    }
    sizeOut = int32_t(m_record.size());
    return m_record.data();
}

// Leaves a single slice over the whole length plus the end marker, which keeps the rule that
// slices holds sliceCount + 1 entries.
void BeatAnalysis::setOnlyEnds()
{
    slices.assign({sliceAt(0), sliceAt(length)});
    sliceCount = 1;
}

namespace {

// Period is in samples at the original rate. The size of confidence tells how strong the
// correlation was; a negative sign means the next entry jumps away and must not be blended with
// this one, and zero means the period was merely carried over or defaulted.
struct PitchEntry
{
    float period;
    float confidence;
};

// Four partial sums so that the correlation loops vectorise without reordering a single sum.
float dot(const float* a, const float* b, int n)
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    // The up to three products left when n is not a multiple of four join the first sum.
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

// Windowed autocorrelation over lags 3 .. lags - 1 of the decimated signal; the best lag is the
// first strong peak after the correlation has crossed zero, later peaks paying for their length.
PitchEntry correlatePeriod(X7HannWindow& analyser, const float* s, int lags, float defaultLag, int factor)
{
    const int n = analyser.size();
    const float* w = analyser.window();
    float* ws = analyser.work();
    float* r = analyser.result();
    // Only one factor of each product is windowed; the shifted signal is read raw, so s must hold
    // the window length plus the largest lag.
    for (int i = 0; i < n; ++i)
        ws[i] = w[i] * s[i];
    // The windowed energy normalises the correlation, so that a strong repetition comes out near 1
    // whatever the level.
    const float energy = dot(ws, s, n);
    float bestValue = 0.0f;
    float bestLag = defaultLag;
    // The negated test also catches NaN. Silence returns the default lag with confidence 0, and
    // the division below is never by zero.
    if (!(energy > 1e-20f))
        return {float(factor) * bestLag, 0.0f};
    for (int k = 3; k < lags; ++k)
        r[k] = dot(ws, s + k, n) / energy;
    // Correlation falls from its maximum at lag 0, and that slope must not count as a peak;
    // waiting for a negative value skips it.
    bool crossed = false;
    bool taken = false;
    // A peak may round to two equal values; its first is taken, or a steady tone loses entries.
    for (int k = 4; k < lags; ++k) {
        if (r[k] < 0.0f)
            crossed = true;
        // Tests whether lag k - 1 is a peak. Nothing below r[3] has been written, so k must reach
        // 5 before r[k - 2] may be read. Peaks under 70 percent of the best so far are passed over
        // early.
        if (!crossed || k < 5 || !(r[k - 2] < r[k - 1] && r[k - 1] >= r[k]) || !(r[k - 1] > 0.7f * bestValue))
            continue;
        // Fits a parabola through the three points to find the peak between lags. For values 0.80,
        // 0.90 and 0.86, curve is 0.14 and slope 0.06, giving a lag 0.214 past the middle one and
        // a height of about 0.903.
        const float curve = 2.0f * r[k - 1] - r[k] - r[k - 2];
        if (!(curve > 0.0f))
            continue;
        const float g = 1.0f / curve;
        const float slope = r[k] - r[k - 2];
        const float v = std::min(r[k - 1] + g * slope * slope / 8.0f, 1.0f);
        const float lag = float(k - 1) + g * slope / 2.0f;
        // A later peak at twice the lag is scaled by 1 - 0.15 * 0.693, about 0.896, so it must be
        // some 12 percent higher to win; this guards against taking two periods for one. The first
        // peak pays nothing, as bestLag is still the default.
        const float score = taken ? v * (1.0f - 0.15f * std::log(lag / bestLag)) : v;
        if (score > bestValue) {
            // The unreduced height is kept, so the penalty affects the choice but not the reported
            // confidence.
            bestValue = v;
            bestLag = lag;
            taken = true;
        }
    }
    return {float(factor) * bestLag, bestValue};
}

// The limits are reciprocal, 1.25 and 1 / 1.25, so a jump up and the same jump down are treated
// alike; that is a little under four semitones.
bool outsideJump(float period, float previous)
{
    return period > 1.25f * previous || period < 0.8f * previous;
}

// Tracks pitch on a filtered, decimated copy and returns how many entries it computed, at least 1,
// so the caller can repeat the last one. Entries beyond the returned count are left for the caller
// to fill.
int32_t highRateTrack(const float* mono, int32_t frames, float rate, std::vector<PitchEntry>& track)
{
    // At 44100 Hz this gives 6, a working rate of 7350 Hz, where lag 240 corresponds to about 31
    // Hz.
    const int factor = std::max(1, int(rate / 7200.0f));
    X7CrossoverFilter decimator;
    decimator.setFrequency(1.0 / factor);
    // Rounded up to match the samples kept below: 13 frames with factor 6 need 3 places, for
    // frames 0, 6 and 12.
    std::vector<float> d(size_t(frames + factor - 1) / size_t(factor));
    for (int32_t i = 0, j = 0; i < frames; ++i) {
        // Non-finite input is replaced by zero because one NaN would spoil each correlation that
        // covers it. The filter is fed the dropped samples too; just its output is thinned.
        const float y = decimator.process(std::isfinite(mono[i]) ? mono[i] : 0.0f);
        if (i % factor == 0)
            d[size_t(j++)] = y;
    }

    X7HannWindow longWindow, shortWindow;
    longWindow.resize(270, 240);
    shortWindow.resize(85, 75);
    const float defaultPeriod = 75.0f * float(factor);
    const int64_t available = int64_t(d.size());
    const int32_t count = int32_t(track.size()) - 1;
    bool useShort = false;
    int32_t computed = 0;
    for (int32_t b = 0; b < count; ++b) {
        // Multiplying before dividing rounds each start separately, so the error does not build up
        // along the track.
        const int64_t start = int64_t(b) * PitchAnalysis::Hop / factor;
        PitchEntry e{};
        // Every eighth entry is measured with the long window and decides which window the next
        // seven use. At factor 6 the switch to the short window comes at periods of 225 samples or
        // less, 196 Hz and up at 44100 Hz.
        if (b % 8 == 0) {
            // 510 is the long window's 270 plus its 240 lags, and the 160 used further down is 85
            // plus 75. Running out of signal ends the track early.
            if (start + 510 > available)
                break;
            e = correlatePeriod(longWindow, &d[size_t(start)], 240, 240.0f, factor);
            useShort = e.period <= defaultPeriod / 2.0f;
            if (useShort)
                e = correlatePeriod(shortWindow, &d[size_t(start)], 75, 75.0f, factor);
        } else if (useShort) {
            if (start + 160 > available)
                break;
            e = correlatePeriod(shortWindow, &d[size_t(start)], 75, 75.0f, factor);
        } else {
            if (start + 510 > available)
                break;
            e = correlatePeriod(longWindow, &d[size_t(start)], 240, 240.0f, factor);
        }

        // Where no pitch is found the previous period is held with confidence 0, so the track does
        // not leap about in silence.
        if (e.confidence < 0.01f)
            e = {b > 0 ? track[size_t(b - 1)].period : 3.0f, 0.0f};
        // Flips the sign on the entry before a jump, which makes periodAt hold that period rather
        // than glide to the new one.
        if (b > 0 && outsideJump(e.period, track[size_t(b - 1)].period))
            track[size_t(b - 1)].confidence = -track[size_t(b - 1)].confidence;
        // Repairs a lone octave error once its successor is known: periods 100, 50, 100 or 100,
        // 200, 100 become 100, 100, 100. The magnitude of the confidence is tested because the
        // jump test just above may have negated it.
        if (b > 1) {
            PitchEntry& previous = track[size_t(b - 1)];
            const float before = track[size_t(b - 2)].period;
            const bool dip = previous.period < 0.55f * before && previous.period < 0.55f * e.period;
            const bool spike = previous.period > 1.82f * before && previous.period > 1.82f * e.period;
            if ((dip || spike) && std::fabs(previous.confidence) > 0.25f)
                previous.period = before;
        }
        track[size_t(b)] = e;
        computed = b + 1;
    }
    // Too short for a single window: entry 0 gets a default with confidence 0, so that the caller
    // has something to repeat.
    if (computed == 0)
        track[0] = {defaultPeriod, 0.0f};
    return std::max(computed, 1);
}

// The counterpart for rates up to 15000 Hz, working at the full rate. Lags run from about 1100 Hz
// down to 70 Hz: at 8000 Hz from 7 to 113. The lower bounds keep at least one lag with two
// neighbours even at tiny rates.
int32_t lowRateTrack(const float* mono, int32_t frames, float rate, std::vector<PitchEntry>& track)
{
    constexpr int Window = 512;
    const int minLag = std::max(1, int(rate / 1100.0f));
    const int maxLag = std::max(minLag + 2, int(rate / 70.0f) - 1);
    std::array<float, Window> w;
    w[0] = 0.00007468462f;
    // A raised cosine that peaks at 2 in the middle. Its scale cancels, since the correlation and
    // the energy both carry it.
    for (int k = 1; k < Window; ++k)
        w[size_t(k)] = 1.0f - std::cos(0.012224096f * float(k + 1));
    std::array<float, Window> d;
    std::vector<float> r(size_t(maxLag) + 1);

    const int32_t count = int32_t(track.size()) - 1;
    int32_t computed = 0;
    for (int32_t b = 0; b < count; ++b) {
        const int64_t start = int64_t(b) * PitchAnalysis::Hop;
        // The furthest sample read is start + maxLag + Window - 1, so this is the exact limit.
        if (start + Window + maxLag > frames)
            break;
        const float* s = mono + start;
        float energy = 0.0f;
        for (int m = 0; m < Window; ++m) {
            const float x = std::isfinite(s[m]) ? s[m] : 0.0f;
            d[size_t(m)] = x * w[size_t(m)];
            energy += x * d[size_t(m)];
        }
        for (int j = minLag; j <= maxLag; ++j)
            r[size_t(j)] = dot(d.data(), s + j, Window);
        bool crossed = false;
        int chosen = -1;
        float bestScore = 0.0f;
        // Both ends are left out because the chosen lag needs a neighbour on either side for the
        // parabola below.
        for (int j = minLag + 1; j < maxLag; ++j) {
            if (r[size_t(j)] < 0.0f)
                crossed = true;
            // A mild preference for short lags: of equal correlations at 50 and 100, the first
            // scores 2100 / 2050, about 2.4 percent more, so one period wins over two.
            const float score = r[size_t(j)] / float(j + 2000);
            if (crossed && score > bestScore) {
                bestScore = score;
                chosen = j;
            }
        }
        PitchEntry e{};
        if (chosen > 0 && energy > 1e-20f) {
            const float a = r[size_t(chosen - 1)], m = r[size_t(chosen)], z = r[size_t(chosen + 1)];
            const float curve = a - 2.0f * m + z;
            // The choice was made on the weighted score, so r need not peak exactly here; the
            // clamp keeps the correction within half a lag, and a curve that is not a maximum gets
            // none.
            const float shift = curve < 0.0f ? std::clamp(0.5f * (a - z) / curve, -0.5f, 0.5f) : 0.0f;
            e = {float(chosen) + shift, m / energy};
        } else {
            e = {b > 0 ? track[size_t(b - 1)].period : float(minLag), 0.0f};
        }
        if (b > 0 && outsideJump(e.period, track[size_t(b - 1)].period))
            track[size_t(b - 1)].confidence = -track[size_t(b - 1)].confidence;
        // Broader than the repair at high rates: a dip is replaced by the mean of its neighbours,
        // and so is a value that is not clearly below them. Periods 100, 101, 100 become 100, 100,
        // 100, which smooths a steady tone.
        if (b > 1) {
            PitchEntry& previous = track[size_t(b - 1)];
            const float before = track[size_t(b - 2)].period;
            const bool dip = previous.period < 0.55f * before && previous.period < 0.55f * e.period;
            const bool high = previous.period > 0.95f * before && previous.period > 0.95f * e.period;
            if (dip || high)
                previous.period = 0.5f * (before + e.period);
        }
        track[size_t(b)] = e;
        computed = b + 1;
    }
    if (computed == 0)
        track[0] = {float(int(rate / 70.0f)), 0.0f};
    return std::max(computed, 1);
}

} // namespace

// Computes one entry per Hop frames and stores the track directly in its record form. One entry
// more than the last block's is kept, so that interpolation from any block has a right-hand
// neighbour.
PitchAnalysis::PitchAnalysis(const float* mono, int32_t frames, Metadata* next, float sampleRate)
    : Metadata(x7Tag("PitA"), next)
{
    // Null audio is treated as zero frames; both trackers then stop before reading it and supply a
    // default period.
    frames = mono ? std::max(frames, 0) : 0;
    const float rate = sampleRate > 0.0f && std::isfinite(sampleRate) ? sampleRate : 44100.0f;
    const int32_t count = frames / Hop + 1;
    std::vector<PitchEntry> track(size_t(count) + 1, PitchEntry{0.0f, 0.0f});
    const int32_t computed =
        rate > 15000.0f ? highRateTrack(mono, frames, rate, track) : lowRateTrack(mono, frames, rate, track);
    // Repeats the last computed entry over the end of the audio, where a full window no longer
    // fits.
    for (int32_t i = computed; i <= count; ++i)
        track[size_t(i)] = track[size_t(computed - 1)];

    // Eight bytes an entry, period then confidence, little-endian; period() and confidence()
    // decode this same buffer.
    m_record.assign(track.size() * 8, 0);
    for (size_t i = 0; i < track.size(); ++i) {
        uint32_t bits[2];
        std::memcpy(&bits[0], &track[i].period, 4);
        std::memcpy(&bits[1], &track[i].confidence, 4);
        putLe32(&m_record[i * 8], bits[0]);
        putLe32(&m_record[i * 8 + 4], bits[1]);
    }
}

// Takes a copy of the record. With swap set, the bytes of each 32-bit word are reversed, leaving
// the little-endian form the accessors read.
PitchAnalysis::PitchAnalysis(Metadata* next, const uint8_t* record, int32_t size, bool swap)
    : Metadata(x7Tag("PitA"), next), m_record(record, record + size)
{
    if (swap) {
        for (size_t i = 0; i + 4 <= m_record.size(); i += 4) {
            std::swap(m_record[i], m_record[i + 3]);
            std::swap(m_record[i + 1], m_record[i + 2]);
        }
    }
}

// An entry equal to trackCount() is allowed, being the extra one used for interpolation; anything
// outside gives 0.
float PitchAnalysis::period(int entry) const
{
    return entry >= 0 && entry <= trackCount() ? asFloat(le32(&m_record[size_t(entry) * 8])) : 0.0f;
}

float PitchAnalysis::confidence(int entry) const
{
    return entry >= 0 && entry <= trackCount() ? asFloat(le32(&m_record[size_t(entry) * 8 + 4])) : 0.0f;
}

// Blends linearly between the two entries around a position in frames: halfway between periods 100
// and 110 gives 105. A non-finite position counts as 0, and an empty track returns 0.
float PitchAnalysis::periodAt(double position) const
{
    const int count = trackCount();
    if (count < 1)
        return 0.0f;
    const double at = std::isfinite(position) ? position / Hop : 0.0;
    // Stopping at count - 1 guarantees that entry i + 1 exists.
    const int i = int(std::clamp(std::trunc(at), 0.0, double(count - 1)));
    // A negative confidence marks a jump after this entry, where a blend would sound pitches that
    // do not occur.
    if (confidence(i) < 0)
        return period(i);
    // Past the last entry the period is held rather than extrapolated.
    const double fraction = std::min(at - i, 1.0);
    return float(period(i) + fraction * (period(i + 1) - period(i)));
}

// Hands out the stored bytes themselves, so the pointer lasts as long as the object does.
const uint8_t* PitchAnalysis::getRecord(uint32_t& tagOut, int32_t& sizeOut) const
{
    tagOut = tag;
    sizeOut = int32_t(m_record.size());
    return m_record.data();
}

// --- beat analysis -----------------------------------------------------------------------------

BeatAnalysis::BeatAnalysis(const float* mono, const Sample& sample, Metadata* next, bool matchFileTempo)
    : Metadata(x7Tag("B3ta"), next)
{
    std::fill(std::begin(padSlots), std::end(padSlots), -1);
    const float rate = sample.sampleRate > 0 ? sample.sampleRate : 44100.0f;
    // Comes before slice detection because detectTransients estimates a tempo only while this is
    // 0.
    tempo = sample.tempo;
    length = sample.frames;
    // Sets hop, frameCount, frames and peak, on which the steps below rely.
    computeBandEnergies(mono, length, rate);

    // Frames not loaded count too, so a partly loaded sample gets the same guess as a whole one.
    const double total = double(sample.frames) + double(sample.framesNotLoaded);
    if (frameCount > 0 && total > 0) {
        // Takes the whole length for one bar of four beats, then folds by octaves into 60 to 150:
        // 8 seconds gives 30 and becomes 60, 1 second gives 240 and becomes 120.
        lengthTempo = float(double(rate) * 240.0 / total);
        while (lengthTempo < 60.0f)
            lengthTempo *= 2.0f;
        while (lengthTempo > 150.0f)
            lengthTempo *= 0.5f;
    } else {
        lengthTempo = 120.0f;
    }

    if (sample.markerCount > 0 && sample.markers.size() > size_t(sample.markerCount)) {
        // The sample's own slices, at least 50 ms apart.
        const int32_t spacing = int32_t(0.05f * rate);
        slices.assign(1, sliceAt(0, 0.0f));
        int32_t last = 0;
        // Marker 0 is replaced by the slice at frame 0. At 44100 Hz the spacing is 2205 frames, so
        // of markers at 1000 and 3000 only the second is kept. The marker at index markerCount
        // supplies the beat of the end entry, hence the size test above.
        for (int i = 1; i < sample.markerCount; ++i) {
            const Sample::Marker& m = sample.markers[size_t(i)];
            if (m.frame > last + spacing && m.frame < length) {
                slices.push_back(sliceAt(m.frame, m.beat));
                last = m.frame;
            }
        }
        slices.push_back(sliceAt(length, sample.markers[size_t(sample.markerCount)].beat));
        sliceCount = int32_t(slices.size()) - 1;
    } else {
        // The envelope compares six frames on either side, so it needs more than twelve.
        if (frameCount > 12) {
            computeEnvelope();
        } else {
            for (AnalysisFrame& f : frames)
                f.att = 0.0f;
        }
        // An attack sums six differences of log energy, so 3 means a rise of about e^0.5, or 1.65
        // times, from six frames to the next six.
        const float threshold = std::max(0.1f * maxAttack, 3.0f);
        bool clearAttack = false;
        // One distinct attack away from both ends is enough to choose the transient detector;
        // smoother or very short material goes to detectSlices.
        for (int32_t i = 20; frameCount > 40 && i <= frameCount - 21 && !clearAttack; ++i)
            clearAttack = frames[size_t(i)].att > threshold;
        if (clearAttack)
            detectTransients(mono, rate);
        else
            detectSlices(mono, rate);
    }

    // The length guess wins here, but may be moved to a simple multiple that agrees with the known
    // tempo: 174.05 against a guess of 87 gives 174. With no multiple within 0.1 the plain guess
    // stays. The tempo compared may come from the sample or from detectTransients.
    if (matchFileTempo) {
        const float fileTempo = tempo;
        const float guess = lengthTempo;
        tempo = guess;
        if (fileTempo > 0 && std::fabs(fileTempo - guess) >= 0.1f) {
            for (float f : {2.0f, 0.5f, 4.0f, 0.25f, 3.0f, 1.0f / 3.0f}) {
                if (std::fabs(fileTempo - guess * f) < 0.1f) {
                    tempo = guess * f;
                    break;
                }
            }
        }
    } else if (tempo == 0.0f) {
        // Halves the length until it could be one beat: 2 seconds becomes 0.5, or 120 BPM. A
        // sample of at most 0.75 seconds uses the tighter limit, so 0.6 becomes 0.3, or 200 BPM.
        // An empty sample falls back on lengthTempo.
        double beat = double(length) / double(rate);
        const double limit = beat > 0.75 ? 0.75 : 0.5;
        while (beat > limit)
            beat *= 0.5;
        tempo = beat > 0 ? float(60.0 / beat) : lengthTempo;
        if (debugStream)
            std::fprintf(debugStream, "guess fpb %.0f (%.2f bpm) from length %d\n\n", beat * double(rate),
                         double(tempo), length);
    }
    classifySlices();
    // Stored once the tempo is final, in the field from which the record constructor reads it
    // back.
    if (sliceCount > 0)
        slices[size_t(sliceCount)].peak = tempo;
    if (debugStream)
        dumpCsv();
}

// Writes two tables, one row per analysis frame and then one per slice, closed by a row for the
// end entry. Does nothing without a debug stream.
void BeatAnalysis::dumpCsv() const
{
    if (!debugStream)
        return;
    std::FILE* out = debugStream;
    std::fputs("63,125,250,500,1k,2k,4k,8k,16k,Env,Att\n", out);
    for (int32_t i = 0; i < frameCount && size_t(i) < frames.size(); ++i) {
        const AnalysisFrame& f = frames[size_t(i)];
        for (float band : f.bands)
            std::fprintf(out, "%.6f,", double(band));
        std::fprintf(out, "%.6f,%.6f\n", double(f.env), double(f.att));
    }
    std::fputs("\n\n63,125,250,500,1k,2k,4k,8k,16k,Peak,Pos,Slice\n", out);
    // Bounded by the entries present as well as by sliceCount; an empty list gives -1 and skips
    // the closing row.
    const int32_t last = std::min<int32_t>(sliceCount, int32_t(slices.size()) - 1);
    for (int32_t i = 0; i < last; ++i) {
        const BeatSliceEntry& e = slices[size_t(i)];
        for (float band : e.bands)
            std::fprintf(out, "%.6f,", double(band));
        std::fprintf(out, "%.6f,%d,%d\n", double(e.peak), e.onset, i);
    }
    if (last >= 0) {
        const BeatSliceEntry& end = slices[size_t(last)];
        for (float band : end.bands)
            std::fprintf(out, "%.6f,", double(band));
        std::fprintf(out, ",%d,Total\n\n\n", end.onset);
    }
}

// Splits the signal into octave bands with a chain of half-band filters and records the energy of
// each band per hop. Each stage passes its low half on, and the next stage takes every second
// value. Fewer than 20 hops of audio leave frameCount at 0, which the callers take as nothing to
// analyse.
void BeatAnalysis::computeBandEnergies(const float* mono, int32_t count, float sampleRate)
{
    // The whole part of log2 of the rate: 15 at 44100 Hz, giving 8 stages and a hop of 128 frames,
    // about 2.9 ms.
    const int a = int(std::log(double(sampleRate)) / 0.6931472);
    const int stages = std::clamp(a - 7, 1, 12);
    hop = 1 << std::max(a - 8, 0);
    frameCount = 0;
    peak = 0.0f;
    frames.clear();
    if (!mono || count < 20 * hop)
        return;
    frames.reserve(size_t(count / hop + 1));

    struct Stage
    {
        double a1 = 0, a2 = 0, b1 = 0, b2 = 0, previous = 0, energy = 1e-8;
    };
    std::vector<Stage> stage(static_cast<size_t>(stages));
    double lowest = 1e-8;
    float hopPeak = 0.0f;
    // Nine bands are stored, so at 96000 Hz, with 9 stages, the topmost octave is left out.
    const int storedBands = std::min(stages, 8);
    for (int32_t n = 0, k = 0; n < count; ++n) {
        // The tiny offset keeps the recursive filters out of the slow denormal range during
        // silence.
        const double x = double(mono[n]) + 1e-8;
        hopPeak = std::max(hopPeak, float(std::fabs(x)));
        double in = x;
        // Stage j runs when the low j bits of k are all ones: stage 1 at k = 1, 3, 5, stage 2 at
        // 3, 7, 11. At 44100 Hz stage 7 therefore runs once per hop, at k = 127.
        for (int j = 0; j < stages; ++j) {
            // Stage j + 1 runs at half the rate of stage j.
            if (j > 0 && (k & ((1 << j) - 1)) != (1 << j) - 1)
                break;
            Stage& s = stage[size_t(j)];
            const double pathA = s.a2 + 0.208 * in;
            const double pathB = s.b2 + 0.682 * s.previous;
            s.a2 = s.a1;
            s.a1 = in - 0.208 * pathA;
            s.b2 = s.b1;
            s.b1 = s.previous - 0.682 * pathB;
            s.previous = in;
            // The two all-pass paths are in phase at low frequencies and in opposite phase at high
            // ones, so their sum is the low half and their difference the high half.
            const double low = pathA + pathB;
            const double high = pathA - pathB;
            s.energy += high * high;
            if (j == stages - 1)
                lowest += low * low;
            in = low;
        }
        if (++k < hop)
            continue;
        k = 0;
        AnalysisFrame f{};
        f.peak = hopPeak;
        f.bands[0] = float(lowest);
        lowest = 1e-8;
        // Band i is the high half of the i-th stage from the bottom.
        for (int i = 1; i <= storedBands; ++i) {
            Stage& s = stage[size_t(stages - i)];
            // Each stage doubles the amplitude it passes, so energy grows fourfold per stage on
            // the way down. The power of four rises toward the top stage and gives the bands equal
            // weight.
            f.bands[i] = float(s.energy * std::pow(4.0, i));
            s.energy = 1e-8;
        }
        if (stages > 8)
            stage[0].energy = 1e-8;
        // The two lowest bands get few values per hop and would flicker. They rise at once but
        // fall halfway at a time: after 8, an input of 0 gives 4, then 2.
        if (!frames.empty()) {
            const AnalysisFrame& before = frames.back();
            for (int band = 0; band < 2; ++band)
                if (f.bands[band] <= before.bands[band])
                    f.bands[band] = 0.5f * (f.bands[band] + before.bands[band]);
        }
        peak = std::max(peak, hopPeak);
        hopPeak = 0.0f;
        frames.push_back(f);
    }
    frameCount = int32_t(frames.size());
}

// Turns band energies into a log envelope and an attack curve that compares the next six frames
// with the latest six. The two lowest bands are left out of the sum. Attacks stay 0 in the first
// and last six frames, where a side would be incomplete.
void BeatAnalysis::computeEnvelope()
{
    for (AnalysisFrame& f : frames) {
        double sum = 0;
        for (int b = 2; b <= 8; ++b)
            sum += f.bands[b];
        f.env = float(std::log(std::max(sum, 1e-30)));
        f.att = 0.0f;
    }
    maxAttack = 0.0f;
    if (frameCount <= 12)
        return;
    // Running sum: Att[n] = sum Env[n+1..n+6] - sum Env[n-5..n].
    double att = 0;
    // Starts the sum for n = 6, frames 7 to 12 minus frames 1 to 6; each later value then costs
    // one update instead of twelve additions.
    for (int i = 1; i <= 6; ++i)
        att += frames[size_t(6 + i)].env - frames[size_t(i)].env;
    for (int32_t n = 6; n <= frameCount - 7; ++n) {
        if (n > 6)
            att += frames[size_t(n - 6)].env - 2.0 * frames[size_t(n)].env + frames[size_t(n + 6)].env;
        frames[size_t(n)].att = float(att);
        maxAttack = std::max(maxAttack, float(att));
    }
}

// Places slices at peaks of the attack curve, in two passes: the first finds a sample position for
// each peak and notes it in its frame, the second turns the notes into entries.
void BeatAnalysis::detectSlices(const float* s, float sampleRate)
{
    sliceCount = 1;
    const float threshold = std::max(0.1f * maxAttack, 3.0f);
    // Zero doubles as "no slice here" for the second pass.
    for (AnalysisFrame& f : frames)
        f.slicePosition = 0;
    if (frameCount > 20 && s) {
        int j = 0;
        // e is the level an attack must exceed and d the level needed to follow a hit closely. j
        // counts the frames since the last hit.
        double e = threshold, d = 1e8;
        for (int32_t i = 0; i <= frameCount - 21; ++i) {
            ++j;
            const double att = frames[size_t(i)].att;
            // After a hit nothing is accepted for 6 frames, and up to frame 20 just an attack more
            // than four times as strong.
            if (j <= 6 || (j <= 20 && !(att > d)))
                continue;
            // The bar jumps to the strength of a hit and then sinks back by a tenth of the
            // distance per frame: from 13 toward 3 it goes 12, 11.1 and so on.
            e += (threshold - e) * 0.1;
            const float loud = std::max(frames[size_t(i)].peak, frames[size_t(i + 1)].peak);
            // Requires a peak of the attack curve above the bar, in a frame or its successor
            // louder than 3 percent of the overall peak.
            if (!(e < att && att > frames[size_t(i + 1)].att && loud > 0.03f * peak))
                continue;
            const int64_t p = int64_t(i) * hop;
            const int64_t from = p - 3 * hop, to = std::min<int64_t>(p + 3 * hop, length);
            const int64_t m = p - (3 * hop) / 2;
            int64_t position;
            if (from <= 0) {
                position = 0;
            } else {
                // Over the first stretch, v is the highest level and u the largest step between
                // samples; w is the largest step in the remaining one. If w does not exceed u
                // there is no sharper edge to find, and the frame position is kept.
                double v = 0, u = 0, w = 0;
                for (int64_t n = from; n < m; ++n) {
                    v = std::max(v, double(std::fabs(s[n])));
                    u = std::max(u, double(std::fabs(s[n] - s[n - 1])));
                }
                for (int64_t n = m; n < to; ++n)
                    w = std::max(w, double(std::fabs(s[n] - s[n - 1])));
                if (u >= w) {
                    position = p;
                } else {
                    // The step that counts as the edge: for u = 0.01 and w = 0.1 it is 2 * u =
                    // 0.02, for u = 0.05 and w = 0.1 it is the mean, 0.075. Exceeding twice the
                    // earlier level counts as well.
                    const double u2 = w / 4 > u ? 2 * u : (u + w) / 2;
                    position = p + 3 * hop;
                    for (int64_t n = m; n < to; ++n) {
                        if (std::fabs(s[n] - s[n - 1]) > u2 || std::fabs(s[n]) > 2 * v) {
                            position = n;
                            break;
                        }
                    }
                }
            }
            frames[size_t(i)].slicePosition = int32_t(position);
            ++sliceCount;
            j = 0;
            d = 4 * att;
            e = att;
        }
    }
    // Hits are at least 7 frames apart and move by at most 1.5 hops back or 3 forward, so the
    // entries come out in ascending order.
    slices.assign(1, sliceAt(0));
    if (frameCount > 40 && s) {
        const int32_t reach = int32_t(0.01f * sampleRate);
        for (int32_t i = 20; i <= frameCount - 21; ++i) {
            const int32_t q = frames[size_t(i)].slicePosition;
            if (q == 0)
                continue;
            BeatSliceEntry entry = sliceAt(q);
            const int32_t lower = std::max(q - reach, 0);
            // Moved back to the zero crossing before the attack.
            if (std::fabs(s[q]) >= 0.003f && q > lower && s[q] * s[q - 1] >= 0 &&
                std::fabs(s[q - 1]) >= 0.01f) {
                // Searches back up to 10 ms for a sign change or near silence. If neither turns
                // up, start stays on the onset.
                for (int32_t k = q - 1; k > lower; --k) {
                    if ((s[k - 1] < 0) != (s[q] < 0) || std::fabs(s[k - 1]) < 0.01f) {
                        entry.start = k;
                        break;
                    }
                }
            }
            slices.push_back(entry);
        }
    }
    slices.push_back(sliceAt(length));
    sliceCount = int32_t(slices.size()) - 1;
}

// --- transient detector and tempo estimate ----------------------------------------------------

namespace beatgrid {

// Rates how well onsets lie on a grid of the given unit, from 0 to 1. The strength-weighted mean
// distance to the nearest line can reach 0.5, and 0.25 already scores 0. Two equal onsets at 0 and
// 1.1 units average 0.05 and score 0.8. An invalid unit or no strength scores 0.
double gridFitScore(const std::vector<BeatOnset>& onsets, size_t last, double start, double unit)
{
    if (!(unit > 0))
        return 0.0;
    double weighted = 0, total = 0;
    for (size_t i = 0; i <= last && i < onsets.size(); ++i) {
        const double t = (onsets[i].position - start) / unit;
        weighted += onsets[i].strength * std::fabs(t - std::round(t));
        total += onsets[i].strength;
    }
    return total > 0 ? std::max(0.0, 1.0 - 4.0 * weighted / total) : 0.0;
}

// Tries straight and triplet divisions of the bar and keeps the best, so neither feel is put at a
// disadvantage.
double subdivisionFit(const std::vector<BeatOnset>& onsets, size_t last, double start, double period)
{
    double best = 0;
    for (double d : {8.0, 12.0, 16.0, 24.0})
        best = std::max(best, gridFitScore(onsets, last, start, period / d));
    return best;
}

// Proposals with the same start and a period within 3 percent are merged: the better score and the
// sum of the weights are kept, along with the first period. Merging still works when the list is
// full; just new entries are refused.
bool addCandidate(std::vector<TempoCandidate>& candidates, double start, double period, double score,
                  double weight)
{
    for (TempoCandidate& c : candidates) {
        const double ratio = period / c.period;
        if (c.start == start && ratio > 0.97 && ratio < 1.03) {
            c.score = std::max(c.score, score);
            c.weight += weight;
            return true;
        }
    }
    if (int(candidates.size()) >= MaxCandidates)
        return false;
    candidates.push_back({start, period, score, weight});
    return true;
}

// A grid that fits below 0.35 is not worth a place in the limited list.
bool testSubdivisions(std::vector<TempoCandidate>& candidates, const std::vector<BeatOnset>& onsets,
                      size_t last, double start, double period, double weight)
{
    const double fit = subdivisionFit(onsets, last, start, period);
    return fit >= 0.35 && addCandidate(candidates, start, period, fit, weight);
}

} // namespace beatgrid

namespace {

using Onset = BeatOnset;
using Candidate = TempoCandidate;

// Compresses detector values that span many decades into 0 to 1, with straight segments that meet
// at 0.1, 0.2, 0.4 and 0.8. For example 5500 gives 0.2 + 4500 * 2.2222e-5, about 0.3.
float strengthOf(double v)
{
    if (v < 100)
        return float(0.001 * v);
    if (v < 1000)
        return float(0.1 + (v - 100) * 0.00011111111);
    if (v < 10000)
        return float(0.2 + (v - 1000) * 2.2222222e-5);
    if (v < 100000)
        return float(0.4 + (v - 10000) * 4.4444444e-6);
    if (v < 1000000)
        return float(0.8 + (v - 100000) * 2.2222222e-7);
    return 0.9999f;
}

// Collects candidate bars for a list of onsets. Bars last from 1.333 to 4 seconds, which is 180
// down to 60 BPM at four beats to the bar. The onsets are held by reference and must outlive the
// search.
class TempoSearch
{
public:
    TempoSearch(const std::vector<Onset>& onsets, double rate, double span)
        : m_onsets(onsets), m_min(std::trunc(1.333 * rate)), m_max(4 * rate), m_span(span)
    {
        candidates.reserve(beatgrid::MaxCandidates);
    }

    double barFit(double start, size_t last, double period) const
    {
        return beatgrid::subdivisionFit(m_onsets, last, start, period);
    }

    void propose(double start, size_t last, double period, double weight)
    {
        beatgrid::testSubdivisions(candidates, m_onsets, last, start, period, weight);
    }

    // Folds by octaves. The upper limit is more than twice the lower, so doubling cannot
    // overshoot. Zero and negative periods come back unchanged, as doubling them would not end.
    double inRange(double period) const
    {
        while (period > m_max)
            period *= 0.5;
        while (period > 0 && period < m_min)
            period *= 2;
        return period;
    }

    std::vector<Candidate> candidates;
    const std::vector<Onset>& m_onsets;
    const double m_min, m_max, m_span;
};

// The band energies near a position: those of the nearest stored onset, fading out over 80 ms.
void snapshotAt(const std::vector<Onset>& onsets, double position, double reach, double out[8])
{
    // The match must lie nearer than reach, and its energies fade linearly: at 44100 Hz reach is
    // 3528, so an onset 882 samples away counts 0.75. Without a match all eight values are 0.
    const Onset* nearest = nullptr;
    double distance = reach;
    for (const Onset& o : onsets) {
        const double d = std::fabs(o.position - position);
        if (d < distance) {
            distance = d;
            nearest = &o;
        }
    }
    for (int c = 0; c < 8; ++c)
        out[c] = nearest ? nearest->snapshot[c] * (reach - distance) / reach : 0.0;
}

// Ties go to the earlier onset. The list must not be empty, since index 0 is returned by default.
size_t nearestOnset(const std::vector<Onset>& onsets, double position)
{
    size_t best = 0;
    for (size_t i = 1; i < onsets.size(); ++i)
        if (std::fabs(onsets[i].position - position) < std::fabs(onsets[best].position - position))
            best = i;
    return best;
}

// A bar whose onsets sound like those one bar later is more likely the bar.
void raiseByRepetition(std::vector<Candidate>& candidates, const std::vector<Onset>& onsets, double rate,
                       double span)
{
    const double reach = std::trunc(0.08 * rate);
    for (Candidate& c : candidates) {
        double period = c.period;
        // When two bars do not fit into the audio, give or take 30 ms, half bars are compared
        // instead.
        if (2 * period > span + std::trunc(0.03 * rate))
            period *= 0.5;
        const size_t first = nearestOnset(onsets, c.start);
        const size_t later = nearestOnset(onsets, onsets[first].position + period);
        const double measured = double(onsets[later].position - onsets[first].position);
        const double ratio = measured / period;
        // The comparison needs an onset within 5 percent of where the repeat should fall;
        // otherwise the score is left alone.
        if (later <= first || !(ratio > 0.95 && ratio < 1.05))
            continue;
        double sum = 0;
        for (size_t i = first; i < later; ++i) {
            double a[8], b[8];
            snapshotAt(onsets, onsets[i].position, reach, a);
            snapshotAt(onsets, onsets[i].position + measured, reach, b);
            // Sums the smaller over the larger energy in each band, so identical sounds reach 8
            // per onset. If the very first pair stays below 1.5, the rest is not examined.
            for (int ch = 0; ch < 8; ++ch) {
                const double high = std::max(a[ch], b[ch]);
                if (high > 0)
                    sum += std::min(a[ch], b[ch]) / high;
            }
            if (i == first && sum < 1.5)
                break;
        }
        // Roughly a tenth of the average similarity, so a perfect repeat adds about 0.8.
        c.score += std::min(0.333 * sum / double(later - first) * 0.3, 1.0);
    }
}

} // namespace

// Finds onsets by comparing, in eight bands, the energy of the last 12 ms or so with that of the
// 30 ms before. Peaks of the weighted sum pass through current and held to confirm, which feeds
// both the slices and a stored list for the tempo search. A tempo already known is left as it is.
void BeatAnalysis::detectTransients(const float* mono, float sampleRate)
{
    const double R = sampleRate;
    static const double bandFrequency[7] = {8000, 4000, 2000, 1000, 500, 250, 125};
    static const int delayFactor[7] = {2, 4, 7, 15, 30, 62, 125};
    static const double shortSeconds[8] = {0.012,      0.012,      0.012,     0.01186395,
                                           0.01165987, 0.01118368, 0.0102313, 0.0102313};
    static const double weight[8] = {12, 8, 4, 2, 1, 0.5, 0.25, 0.125};

    struct Stage
    {
        double c0, c1, c2, c3, c4, zA, zB, zC;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0;
        std::vector<double> ring;
        int delay = 0, at = 0;
    };
    struct Channel
    {
        std::vector<double> shortWindow, longWindow;
        int shortAt = 0, longAt = 0;
        double S = 0, L = 0, rho = 0;
    };
    Stage stages[7];
    for (int i = 0; i < 7; ++i) {
        Stage& st = stages[i];
        // Capping the frequency below half the sample rate keeps the tangent finite and positive:
        // at 8000 Hz the top band uses 3920.
        const double K = 2 * std::tan(M_PI * std::min(bandFrequency[i], 0.49 * R) / R);
        const double Q = K * K + 2 * K + 4;
        st.c0 = (K * K + 2 * K + 2) / (4 * Q);
        st.c1 = (2 * K * K - 4) / (4 * Q);
        st.c2 = (K * K - 2 * K + 2) / (4 * Q);
        st.c3 = (2 * K * K - 8) / (2 * Q);
        st.c4 = (K * K - 2 * K + 4) / (2 * Q);
        st.zA = 2 / (K + 2);
        st.zB = 2 / (K + 2);
        st.zC = (K - 2) / (K + 2);
        // Scales delays given for 44100 Hz to the actual rate, where they come to 1, 3, 6, 14, 29,
        // 61 and 124 samples. The upper bound is the size of the ring.
        st.delay = std::clamp(int(std::trunc(R * delayFactor[i] / 44100.0)) - 1, 0, 1023);
        st.ring.assign(1024, 0.0);
    }
    Channel channels[8];
    const int longLength = std::max(1, int(std::trunc(0.03 * R)));
    for (int c = 0; c < 8; ++c) {
        const int shortLength = std::max(1, int(std::trunc(shortSeconds[c] * R)));
        // The windows start at the floor applied to the energies below, so the running sums agree
        // with their contents from the first sample. rho is the S to L ratio of a steady sound,
        // about 0.4 for band 0 at 44100 Hz.
        channels[c].shortWindow.assign(size_t(shortLength), 1e-7);
        channels[c].longWindow.assign(size_t(longLength), 1e-7);
        channels[c].S = shortLength * 1e-7;
        channels[c].L = longLength * 1e-7;
        channels[c].rho = double(shortLength) / longLength;
    }
    const int shortLength0 = int(channels[0].shortWindow.size());
    const int32_t hold = int32_t(0.025 * R), gap = int32_t(0.05 * R), guard = int32_t(0.015 * R),
                  fade = int32_t(0.1 * R);

    // A peak of the detector with the band energies at that moment. current is a peak that may
    // still grow; held is a finished one, waiting to see whether a stronger one follows within 50
    // ms.
    struct Pick
    {
        int32_t position = 0;
        double value = 0;
        float snapshot[8] = {};
    };
    Pick current, held;
    bool hasCurrent = false, hasHeld = false;
    // Placing a previous onset 50 ms before the start makes the fade below halve the value of an
    // onset at 0 instead of cancelling it.
    int32_t previousOnset = -int32_t(0.05 * R);
    std::vector<Onset> stored;
    // The first slice is entered in advance; the spacing rule in confirm stops an onset at 0 from
    // adding it again.
    std::vector<std::pair<int32_t, float>> listed{{0, 1.0f}};

    auto confirm = [&](const Pick& pick, bool last) {
        // An onset within the first 15 ms is taken as the start of the audio.
        int32_t q = pick.position < guard ? 0 : pick.position;
        double v = pick.value;
        const int32_t since = q - previousOnset;
        // Onsets less than 100 ms after the previous accepted one are reduced in proportion: at 50
        // ms the value is halved. One that drops to 9 or less is discarded and does not move
        // previousOnset.
        if (since < fade)
            v *= double(std::max(since, 0)) / fade;
        if (v <= 9)
            return;
        const float s = strengthOf(v);
        if (stored.size() < 128) {
            Onset o{q, s, {}};
            std::copy(std::begin(pick.snapshot), std::end(pick.snapshot), o.snapshot);
            stored.push_back(o);
        }
        previousOnset = q;
        // The strength a slice needs falls from 0.075 at the start to 0.025 at sample 10000, where
        // 5e-6 * 10000 takes off 0.05. The tempo list above has no such limit.
        const float needed = (last || q > 10000) ? 0.025f : float(0.075 - 5e-6 * q);
        if (q > listed.back().first + int32_t(0.05 * R) && s > needed)
            listed.emplace_back(q, s);
    };
    // Follows F as it rises; 25 ms without a higher value ends the peak. A finished peak replaces
    // a held one that is weaker, or lets it be confirmed if they are at least 50 ms apart.
    auto pickStep = [&](int32_t p, double F) {
        if (F > 9 && (!hasCurrent || F >= current.value)) {
            current.position = std::max(p, 0);
            current.value = F;
            for (int c = 0; c < 8; ++c)
                current.snapshot[c] = float(channels[c].S);
            hasCurrent = true;
        } else if (hasCurrent && p >= current.position + hold) {
            if (!hasHeld) {
                held = current;
            } else if (current.position >= held.position + gap) {
                confirm(held, false);
                held = current;
            } else if (current.value >= held.value) {
                held = current;
            }
            hasCurrent = false;
            hasHeld = true;
        }
        // The waiting time is over: a stronger peak still in progress takes the place of the held
        // one, otherwise the held one is confirmed and a weaker peak close to it is dropped.
        if (hasHeld && p >= held.position + gap) {
            if (hasCurrent && current.value > held.value) {
                held = current;
                hasCurrent = false;
            } else {
                confirm(held, false);
                hasHeld = false;
                if (hasCurrent && current.position < held.position + gap)
                    hasCurrent = false;
            }
        }
    };

    // Takes one sample through the filter chain and the energy windows. Each stage's output is the
    // input of the next, and the delayed input minus that output is the band measured; the eighth
    // band is what remains at the end.
    auto run = [&](double input, int32_t n) {
        double x = input + 1e-8;
        for (int c = 0; c < 8; ++c) {
            double d;
            if (c < 7) {
                Stage& st = stages[c];
                const double y =
                    2 * (st.c0 * x + st.c1 * st.x1 + st.c2 * st.x2 - st.c3 * st.y1 - st.c4 * st.y2);
                const double z = st.zA * st.y1 - st.zB * y - st.zC * st.z1;
                st.x2 = st.x1;
                st.x1 = x;
                st.y2 = st.y1;
                st.y1 = y;
                st.z1 = z;
                double o = x + 4 * z;
                if (std::fabs(o) < 1e-10)
                    o = 0;
                const double delayed = st.ring[size_t((st.at - st.delay + 1024) % 1024)];
                st.ring[size_t(st.at)] = x;
                st.at = (st.at + 1) % 1024;
                d = std::max((delayed - o) * (delayed - o), 1e-7);
                x = o;
            } else {
                d = std::max(x * x, 1e-7);
            }
            Channel& ch = channels[c];
            // The value leaving the short window enters the long one, so the long window covers
            // the time just before the short one and an attack does not raise its own reference.
            const double leaving = ch.shortWindow[size_t(ch.shortAt)];
            ch.shortWindow[size_t(ch.shortAt)] = d;
            ch.shortAt = (ch.shortAt + 1) % int(ch.shortWindow.size());
            ch.S += d - leaving;
            const double dropped = ch.longWindow[size_t(ch.longAt)];
            ch.longWindow[size_t(ch.longAt)] = leaving;
            ch.longAt = (ch.longAt + 1) % int(ch.longWindow.size());
            ch.L += leaving - dropped;
        }
        // Evaluated on every fourth sample to save work. For steady sound S / L equals rho and
        // adds nothing. If band 0 becomes ten times as strong, S / L is about 4, and (4 - 0.4) *
        // 12 = 43 is well above the limit of 9.
        if (n % 4 == 0) {
            double F = 0;
            for (int c = 0; c < 8; ++c)
                F += std::max(0.0,
                              (channels[c].S / std::max(channels[c].L, 1e-30) - channels[c].rho) * weight[c]);
            // Steps back by the length of the short window, which must fill before the sum peaks.
            pickStep(n - shortLength0 - 2, F);
        }
    };
    for (int32_t n = 0; n < length; ++n)
        run(mono ? double(mono[n]) : 0.0, n);
    // One silent step at a multiple of four past the end, 12 for a length of 10, so that the
    // detector is evaluated once more.
    run(0.0, length - length % 4 + 4);
    // Peaks still waiting are settled here: the held one first, then the current one unless it
    // lies within 50 ms of it.
    if (hasHeld)
        confirm(held, true);
    if (hasCurrent && (!hasHeld || current.position >= held.position + gap))
        confirm(current, true);

    // Slices starting in the last 50 ms are dropped, but the one at 0 stays.
    while (listed.size() > 1 && listed.back().first > length - int32_t(0.05 * R))
        listed.pop_back();
    slices.clear();
    for (const auto& l : listed)
        slices.push_back(sliceAt(l.first));
    slices.push_back(sliceAt(length));
    sliceCount = int32_t(slices.size()) - 1;

    if (tempo != 0.0f)
        return;
    const double span = double(length) - 1;
    TempoSearch search(stored, R, span);
    // The whole length serves as the bar when there are too few onsets or too little audio to
    // search.
    double period = span;
    const double minPeriod = std::trunc(1.333 * R);
    if (stored.size() > 1 && span > minPeriod) {
        const size_t last = stored.size() - 1;
        const double p0 = stored[0].position;
        // First proposal: the stretch from the first onset to the end, halved to at most 1.333
        // seconds, on the idea that a loop divides evenly. A good fit earns the higher weight.
        double l = span - p0;
        while (l > minPeriod)
            l *= 0.5;
        // Less tight: the regular case counts more.
        if (l < 4 * R)
            search.propose(p0, last, l, search.barFit(p0, last, l) >= 0.6 ? 0.25 : 0.1);
        // If the first onset comes later than about 0.17 but before 1 second, the audio may open
        // with a rest, so a grid from position 0 is proposed too.
        if (p0 > minPeriod / 8 && p0 < R) {
            double whole = span;
            while (whole > minPeriod)
                whole *= 0.5;
            search.propose(0, last, whole, 0.1);
        }
        // Takes the distance of each pair of onsets as a possible bar. Those fitting at 0.6 or
        // better are proposed, and pairs agreeing on start and period add up their weights.
        for (size_t i = 0; i < stored.size(); ++i) {
            for (size_t j = i + 1; j < stored.size(); ++j) {
                const double bar = search.inRange(double(stored[j].position - stored[i].position));
                if (bar <= 0 || bar > span)
                    continue;
                const double score = search.barFit(stored[i].position, last, bar);
                if (score >= 0.6)
                    search.propose(stored[i].position, last, bar, score - 0.6);
            }
        }
        if (span >= 4 * R)
            raiseByRepetition(search.candidates, stored, R, span);
        double totalStrength = 0;
        for (const Onset& o : stored)
            totalStrength += o.strength;
        // Onsets closer than 1/28 of a bar suggest that the bar is too long. If a tenth of the
        // total strength is crowded, the score falls by 0.3.
        for (Candidate& c : search.candidates) {
            double crowded = 0;
            for (size_t i = 1; i < stored.size(); ++i)
                if (stored[i].position - stored[i - 1].position < c.period / 28)
                    crowded += stored[i].strength;
            if (totalStrength > 0)
                c.score -= 3 * crowded / totalStrength;
        }
        const double preferred = std::trunc(2.333 * R);
        const Candidate* best = nullptr;
        for (const Candidate& c : search.candidates) {
            // Exact ties go to the bar nearest 2.333 seconds, about 103 BPM, measured as a ratio.
            if (!best || c.score + c.weight > best->score + best->weight ||
                (c.score + c.weight == best->score + best->weight &&
                 std::fabs(std::log(c.period / preferred)) < std::fabs(std::log(best->period / preferred))))
                best = &c;
        }
        const double B = std::trunc(3.333 * R);
        if (best)
            period = best->period;
        // No convincing candidate: assume the audio is 1, 2, 4, 8 or 16 bars. At 8 seconds it lies
        // between 6.67 and 13.3, so it is split in four bars of 2 seconds, or 120 BPM.
        if ((!best || best->score + best->weight < 0.51) && span <= 16 * B) {
            period = span < B       ? span
                     : span < 2 * B ? span / 2
                     : span < 4 * B ? span / 4
                     : span < 8 * B ? span / 8
                                    : span / 16;
        }
    }
    while (period > 4 * R)
        period *= 0.5;
    while (period > 0 && period < minPeriod)
        period *= 2;
    // Four beats to the bar: a period of 88200 at 44100 Hz gives 120.
    tempo = period > 0 ? float(4 * R * 60 / period) : 0.0f;
    // Three slices or fewer say too little about rhythm, so the guess from the length is used then
    // as well.
    if (tempo < 60.0f || tempo > 180.0f || sliceCount <= 3)
        tempo = lengthTempo;
}

// --- classification -----------------------------------------------------------------------------

void BeatAnalysis::classifySlices()
{
    // Nothing to tell apart with fewer than two slices, so slice 0 plays all the roles and the pad
    // slots keep their -1.
    if (sliceCount < 2) {
        roleKick = roleSnare = roleHat = roleOpenHat = 0;
        return;
    }
    roleKick = roleSnare = 0;
    roleHat = roleOpenHat = -1;
    const int n = sliceCount;

    // Frames summed into the slices they fall in.
    std::vector<bool> filled(static_cast<size_t>(n), false);
    int currentSlice = 0;
    for (int k = 0; k < frameCount; ++k) {
        const int64_t position = int64_t(k) * hop;
        // Moves on to the slice containing this frame, clearing sums from any earlier pass. Slices
        // shorter than a hop may be stepped over without receiving a frame.
        while (currentSlice + 1 < n && slices[size_t(currentSlice + 1)].onset <= position) {
            ++currentSlice;
            BeatSliceEntry& e = slices[size_t(currentSlice)];
            std::fill(std::begin(e.bands), std::end(e.bands), 0.0f);
            e.peak = 0.0f;
        }
        BeatSliceEntry& e = slices[size_t(currentSlice)];
        if (!filled[size_t(currentSlice)]) {
            std::fill(std::begin(e.bands), std::end(e.bands), 0.0f);
            e.peak = 0.0f;
        }
        filled[size_t(currentSlice)] = true;
        for (int b = 0; b < 9; ++b)
            e.bands[b] += frames[size_t(k)].bands[b];
        e.peak = std::max(e.peak, frames[size_t(k)].peak);
    }
    // A slice without frames takes the energies and peak of the nearest earlier slice that has
    // them.
    int lastFilled = -1;
    for (int i = 0; i < n; ++i) {
        if (filled[size_t(i)]) {
            lastFilled = i;
        } else if (lastFilled >= 0) {
            std::copy(std::begin(slices[size_t(lastFilled)].bands),
                      std::end(slices[size_t(lastFilled)].bands), slices[size_t(i)].bands);
            slices[size_t(i)].peak = slices[size_t(lastFilled)].peak;
        }
    }

    // Five features per slice, each scaled to [0, 1] over the slices.
    std::vector<std::array<float, 5>> feature(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float* b = slices[size_t(i)].bands;
        float total = 0;
        for (int k = 0; k < 9; ++k)
            total += b[k];
        // Finds the band position at which half of the energy is reached, with a fraction inside
        // the band. Energies of 1 and 3 in the two lowest bands have a half of 2, reached at 0 +
        // (2 - 1) / 3 = 0.33.
        const float half = total / 2;
        float median = 8;
        float cumulative = b[0];
        for (int k = 1; k < 9; ++k) {
            const float before = cumulative;
            cumulative += b[k];
            if (cumulative >= half) {
                median = b[k] > 0 ? float(k - 1) + (half - before) / b[k] : float(k - 1);
                break;
            }
        }
        // The length feature reads the following onset, which exists for the last slice thanks to
        // the end entry.
        feature[size_t(i)] = {2 * b[0] + 2 * b[1], b[2] + b[3] + b[4] + b[5], b[6] + 2 * b[7] + b[8], median,
                              float(slices[size_t(i + 1)].onset - slices[size_t(i)].onset)};
    }
    for (int f = 0; f < 5; ++f) {
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (const auto& x : feature) {
            lo = std::min(lo, x[size_t(f)]);
            hi = std::max(hi, x[size_t(f)]);
        }
        // A feature equal in all slices becomes 0 instead of dividing by zero.
        for (auto& x : feature)
            x[size_t(f)] = hi > lo ? (x[size_t(f)] - lo) / (hi - lo) : 0.0f;
    }

    float bestSnare = 0, bestKick = 0, bestHat = 0, bestOpen = 0;
    for (int i = 0; i < n; ++i) {
        BeatSliceEntry& e = slices[size_t(i)];
        const auto& x = feature[size_t(i)];
        const float low = x[0], mid = x[1], high = x[2], median = x[3], len = x[4];
        // Slices below 3 percent of the overall peak get no flags and cannot take a role.
        if (e.peak < 0.03f * peak) {
            e.flags = 0;
            continue;
        }
        // The scaled median sets the basic class, and strong mid or high energy can add to it. A
        // slice flagged Mid competes for the snare alone, even if it is also Low, since Mid is
        // tested first.
        int flags = (median < 0.25f || low > 0.6f) ? Low : median > 0.9f ? High : Mid;
        if (mid > 0.9f)
            flags |= Mid;
        if (high > 0.7f)
            flags |= High;
        if (flags & Mid) {
            const float score = mid - 0.25f * (low + high);
            if (score > 0 && score > bestSnare) {
                bestSnare = score;
                roleSnare = i;
            }
        } else if (flags & Low) {
            const float score = low - 0.25f * (mid + high);
            if (score > 0 && score > bestKick) {
                bestKick = score;
                roleKick = i;
            }
        } else {
            const float score = high - 0.5f * (low + mid);
            // Longer than the midpoint between the shortest and the longest slice.
            const bool open = len > 0.5f;
            if (open)
                flags |= Long;
            float& best = open ? bestOpen : bestHat;
            int32_t& role = open ? roleOpenHat : roleHat;
            // The first candidate takes a vacant role even with a poor score, but best is raised
            // only by a positive one, so a better slice can still replace it.
            if ((score > 0 && score > best) || role == -1) {
                if (score > best)
                    best = score;
                role = i;
            }
        }
        e.flags = flags;
    }
    // Each hat role borrows the other when vacant, and slice 0 serves if both are. From here on
    // all four roles are valid slice indices, as the slots require.
    if (roleHat == -1)
        roleHat = roleOpenHat != -1 ? roleOpenHat : 0;
    if (roleOpenHat == -1)
        roleOpenHat = roleHat;

    // Slots: the four roles, then every other slice; merged to twelve clusters.
    std::vector<int> slots = {roleKick, roleSnare, roleHat, roleOpenHat};
    for (int i = 0; i < n; ++i)
        if (i != roleKick && i != roleSnare && i != roleHat && i != roleOpenHat)
            slots.push_back(i);
    std::vector<int> cluster(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        cluster[size_t(i)] = i;
    // Limits the pairwise comparison below, whose cost grows quickly with the number of slots.
    if (slots.size() > 64)
        slots.resize(64);
    // Squared distance between band energies; the factor merely scales the numbers and does not
    // alter which pair is nearest.
    auto distance = [&](int a, int b) {
        double d = 0;
        for (int k = 0; k < 9; ++k) {
            const double diff = (double(slices[size_t(a)].bands[k]) - slices[size_t(b)].bands[k]) * 1e-6;
            d += diff * diff;
        }
        return d;
    };
    // Merges the two most similar slots until twelve remain. m starts at 4, so the four role slots
    // can absorb others but are not removed; between two ordinary slots the louder one survives.
    while (slots.size() > 12) {
        size_t bestL = 0, bestM = 4;
        double best = std::numeric_limits<double>::max();
        for (size_t l = 0; l < slots.size(); ++l)
            for (size_t m = 4; m < slots.size(); ++m) {
                if (m == l)
                    continue;
                const double d = distance(slots[l], slots[m]);
                if (d < best) {
                    best = d;
                    bestL = l;
                    bestM = m;
                }
            }
        size_t keep = bestL, drop = bestM;
        if (bestL > 3 && bestM > 3 && slices[size_t(slots[bestL])].peak <= slices[size_t(slots[bestM])].peak)
            std::swap(keep, drop);
        const int kept = slots[keep], removed = slots[drop];
        // Redirects everything already merged into the removed slice, so cluster names a surviving
        // slot's slice directly, without chains.
        for (int& c : cluster)
            if (c == removed)
                c = kept;
        // Filling the gap from the back disturbs the order, which the sort below restores.
        slots[drop] = slots.back();
        slots.pop_back();
    }
    // A bubble sort of slots 4 to 11, most low energy first. Eight passes suffice for at most
    // eight slots.
    for (int pass = 0; pass < 8; ++pass)
        for (size_t s = 4; s + 1 < slots.size(); ++s)
            if (feature[size_t(slots[s])][0] < feature[size_t(slots[s + 1])][0])
                std::swap(slots[s], slots[s + 1]);
    for (int s = 0; s < 12; ++s)
        padSlots[s] = s < int(slots.size()) ? slots[size_t(s)] : -1;
    // Points each slice at the pad slot of its cluster. The first match counts when one slice
    // fills several roles, and a slice whose cluster has no slot keeps its own index.
    for (int i = 0; i < n; ++i) {
        slices[size_t(i)].padGroup = i;
        for (int s = 0; s < 12; ++s)
            if (padSlots[s] >= 0 && padSlots[s] == cluster[size_t(i)]) {
                slices[size_t(i)].padGroup = s;
                break;
            }
    }
}
