/*
 * Turns stereo samples into figures a test can check: pitch, click times, tempo, loudness, gaps
 * and places in a track. Nothing is kept between calls, and frame numbers count from the start of
 * the buffer passed in. strongestTone rests on fft and feeds trackPositions, whose readings
 * backwardJumps goes through. clickOnsets and kickAlignment read the same clickEnvelope, and
 * tempoOfClicks fits a line through a list of onsets. firstSound and firstSilence share the block
 * scan in firstRun.
 */
#include "e2e/tests/SoundAnalysis.h"

#include "e2e/tests/SessionTracks.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace session {

namespace {

// In-place radix-2 transform without scaling. The size must be a power of two; strongestTone pads
// its data to one.
void fft(std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();
    // j counts in bit-reversed order, carrying from the top bit down: for n = 8 it runs 4, 2, 6,
    // 1, 5, 3, 7. Swapping only when i < j exchanges each pair once; otherwise the second visit
    // would undo it.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Joins transforms of half the length into whole ones, from pairs up to n. The entries must
    // already be in bit-reversed order for the halves to lie side by side.
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * M_PI / double(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

// 441 frames, 10 ms at the session's rate: the finest step in which firstSound and firstSilence
// can answer.
constexpr int64_t BlockFrames = SampleRate / 100;

// The louder channel decides, so sound on one side alone counts as sound.
float blockPeak(const Stereo& sound, int64_t block)
{
    const int64_t from = block * BlockFrames;
    const int64_t to = std::min(sound.frames(), from + BlockFrames);
    float peak = 0.0f;
    for (int64_t i = from; i < to; ++i)
        peak = std::max({peak, std::fabs(sound.left[size_t(i)]), std::fabs(sound.right[size_t(i)])});
    return peak;
}

// The start of the first run of holdFrames worth of blocks that all pass the test.
template <class Test> int64_t firstRun(const Stereo& sound, int64_t holdFrames, Test&& passes)
{
    const int64_t blocks = sound.frames() / BlockFrames;
    // Rounded down to whole blocks but at least one: a hold of 1000 frames asks for 2 blocks. If
    // the second of them is block 7, the answer is block 6, frame 2646. A part block at the end
    // isn't looked at.
    const int64_t needed = std::max<int64_t>(1, holdFrames / BlockFrames);
    int64_t run = 0;
    for (int64_t block = 0; block < blocks; ++block) {
        run = passes(blockPeak(sound, block)) ? run + 1 : 0;
        if (run == needed)
            return (block - needed + 1) * BlockFrames;
    }
    return -1;
}

} // namespace

// Limits the range to what exists, so 50 frames from 80 on in a sound of 100 give 20, and a start
// past the end gives none. Both channels must be equally long.
Stereo Stereo::slice(int64_t from, int64_t count) const
{
    Stereo out;
    from = std::clamp<int64_t>(from, 0, frames());
    const int64_t to = std::clamp<int64_t>(from + count, from, frames());
    out.left.assign(left.begin() + from, left.begin() + to);
    out.right.assign(right.begin() + from, right.begin() + to);
    return out;
}

std::vector<float> Stereo::mono() const
{
    std::vector<float> out(left.size());
    for (size_t i = 0; i < left.size(); ++i)
        out[i] = 0.5f * (left[i] + right[i]);
    return out;
}

Tone strongestTone(const std::vector<float>& samples, double low, double high, int sampleRate)
{
    const size_t n = samples.size();
    if (n < 64)
        return {};
    // At least twice the samples, filled up with zeros, for closer bins: 4096 samples become 8192,
    // or 5.4 Hz a bin at 44100.
    size_t size = 1;
    while (size < 2 * n)
        size <<= 1;
    std::vector<std::complex<double>> data(size);
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // A Hann window fades both ends, so a tone that doesn't fit a whole number of cycles
        // spreads less into other bins. Its sum is needed to get the amplitude back.
        const double w = 0.5 * (1.0 - std::cos(2.0 * M_PI * double(i) / double(n - 1)));
        windowSum += w;
        data[i] = samples[i] * w;
    }
    fft(data);
    const double binHz = double(sampleRate) / double(size);
    // Bin 0 and the topmost bins stay out, so that the peak has a neighbour on both sides to read
    // below. A band with fewer than two bins gives an empty Tone.
    const auto first = size_t(std::max(1.0, std::ceil(low / binHz)));
    const auto last = size_t(std::min(double(size / 2 - 2), std::floor(high / binHz)));
    if (first >= last)
        return {};
    size_t peak = first;
    for (size_t k = first; k <= last; ++k) {
        if (std::abs(data[k]) > std::abs(data[peak]))
            peak = k;
    }
    // A parabola through the log magnitudes of the peak bin and its neighbours.
    const double a = std::log(std::abs(data[peak - 1]) + 1e-12);
    const double b = std::log(std::abs(data[peak]) + 1e-12);
    const double c = std::log(std::abs(data[peak + 1]) + 1e-12);
    const double curve = a - 2.0 * b + c;
    // The offset leans to the louder neighbour: logs of 1, 2 and 1.5 give 0.5 * -0.5 / -1.5, a
    // sixth of a bin upwards. At the band's edge the peak bin may be no true maximum; then the
    // clamp or the 0 keeps the result within half a bin.
    const double offset = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    const double top = b - 0.25 * (a - c) * offset;
    // A sine of amplitude A peaks at A / 2 times the window's sum; doubling and dividing gives A
    // back.
    return {(double(peak) + offset) * binHz, 2.0 * std::exp(top) / windowSum};
}

namespace {

// Frames a click envelope lags its click by.
constexpr size_t Smoothing = 32;

// The second difference keeps the clicks and all but drops the tones beneath them; its
// moving average is the envelope the onsets are read from.
std::vector<float> clickEnvelope(const std::vector<float>& samples)
{
    std::vector<float> envelope(samples.size(), 0.0f);
    double sum = 0.0;
    std::vector<float> magnitude(samples.size(), 0.0f);
    for (size_t i = 2; i < samples.size(); ++i) {
        // At 44100 this scales a 440 Hz tone by about 0.004 but 8000 Hz by about 1.16, so the
        // click's high part stands out even under a louder tone.
        magnitude[i] = std::fabs(samples[i] - 2.0f * samples[i - 1] + samples[i - 2]);
        sum += magnitude[i];
        // Drops the value that left the window, so the sum covers the last 32 frames without
        // adding them up anew.
        if (i >= Smoothing)
            sum -= magnitude[i - Smoothing];
        envelope[i] = float(sum / Smoothing);
    }
    return envelope;
}

} // namespace

std::vector<int64_t> clickOnsets(const std::vector<float>& samples, int sampleRate)
{
    const std::vector<float> envelope = clickEnvelope(samples);
    const float loudest = envelope.empty() ? 0.0f : *std::max_element(envelope.begin(), envelope.end());
    std::vector<int64_t> onsets;
    if (loudest <= 0.0f)
        return onsets;
    // Relative to the loudest click, so the recording's volume doesn't matter; clicks whose
    // envelope stays below 35% of it are missed.
    const float threshold = 0.35f * loudest;
    const auto refractory = int64_t(0.15 * sampleRate);
    for (size_t i = 0; i < envelope.size(); ++i) {
        if (envelope[i] < threshold)
            continue;
        // Within 0.15 s (6615 frames at 44100) of the last onset nothing counts, which takes in
        // the rest of the same click. Two decks' clicks close together thus give one onset;
        // kickAlignment exists to separate them.
        if (!onsets.empty() && int64_t(i) - onsets.back() < refractory)
            continue;
        // The envelope lags the click by its smoothing: take the frame the click starts at.
        onsets.push_back(std::max<int64_t>(0, int64_t(i) - int64_t(Smoothing) / 2));
    }
    return onsets;
}

KickAlignment kickAlignment(const std::vector<float>& samples, int sampleRate, double beatSeconds)
{
    // The same detector as clickOnsets, but ready again 3 ms after a click (each lasts 6 ms,
    // its envelope only falls after its start): two decks' clicks a few ms apart both count.
    const std::vector<float> envelope = clickEnvelope(samples);
    KickAlignment result;
    const float loudest = envelope.empty() ? 0.0f : *std::max_element(envelope.begin(), envelope.end());
    if (loudest <= 0.0f)
        return result;
    const float threshold = 0.35f * loudest;
    const auto ready = int64_t(0.003 * sampleRate);
    std::vector<int64_t> onsets;
    bool above = false;
    for (size_t i = 0; i < envelope.size(); ++i) {
        const bool now = envelope[i] >= threshold;
        // Only a rise through the threshold counts, so one long stay above it is one click. The
        // envelope's lag isn't taken off here, since only distances between onsets are used.
        if (now && !above && (onsets.empty() || int64_t(i) - onsets.back() >= ready))
            onsets.push_back(int64_t(i));
        above = now;
    }
    const double beat = beatSeconds * sampleRate;
    std::vector<std::pair<int64_t, int64_t>> beats; // first and last click of each beat
    for (int64_t onset : onsets) {
        // Clicks within a quarter beat of a beat's first click belong to it. At 120 BPM and 44100,
        // onsets 1000, 1220 and 23050 make two beats, the first 220 frames (5 ms) apart.
        if (!beats.empty() && double(onset - beats.back().first) < 0.25 * beat)
            beats.back().second = onset;
        else
            beats.emplace_back(onset, onset);
    }
    result.beats = int(beats.size());
    for (size_t i = 0; i < beats.size(); ++i) {
        result.worstApartSeconds =
            std::max(result.worstApartSeconds, double(beats[i].second - beats[i].first) / sampleRate);
        // More than 5% off a beat, 1102 frames at 120 BPM, counts as uneven; a missing beat shows
        // up as one such step.
        if (i > 0 && std::fabs(double(beats[i].first - beats[i - 1].first) - beat) > 0.05 * beat)
            ++result.uneven;
    }
    return result;
}

double tempoOfClicks(const std::vector<int64_t>& onsets, int sampleRate)
{
    if (onsets.size() < 4)
        return 0.0;
    std::vector<double> intervals;
    for (size_t i = 1; i < onsets.size(); ++i)
        intervals.push_back(double(onsets[i] - onsets[i - 1]));
    // The median interval: a few missed or extra clicks don't pull it away as they would a mean.
    std::nth_element(intervals.begin(), intervals.begin() + long(intervals.size() / 2), intervals.end());
    const double guess = intervals[intervals.size() / 2];
    if (guess <= 0.0)
        return 0.0;
    // A least-squares line through the onsets over their beat numbers; onsets far off the
    // line (a stray transient) are dropped once.
    std::vector<std::pair<double, double>> points;
    // Numbering by rounded distance leaves room for missed clicks: onsets 0, 22050 and 66150
    // become beats 0, 1 and 3, still on one line.
    for (int64_t onset : onsets)
        points.emplace_back(std::round(double(onset - onsets.front()) / guess), double(onset));
    double slope = guess;
    // The first pass fits all points and drops those over a tenth of a beat off; the second fits
    // the rest. With fewer than four points left the answer is 0, no tempo.
    for (int pass = 0; pass < 2; ++pass) {
        double sk = 0, st = 0, skk = 0, skt = 0;
        for (const auto& [k, t] : points) {
            sk += k;
            st += t;
            skk += k * k;
            skt += k * t;
        }
        const double count = double(points.size());
        const double denominator = count * skk - sk * sk;
        if (points.size() < 4 || denominator <= 0.0)
            return 0.0;
        slope = (count * skt - sk * st) / denominator;
        const double intercept = (st - slope * sk) / count;
        points.erase(std::remove_if(points.begin(), points.end(),
                                    [&](const std::pair<double, double>& p) {
                                        return std::fabs(p.second - (intercept + slope * p.first)) >
                                               0.1 * guess;
                                    }),
                     points.end());
    }
    // The slope is frames per beat, so 22050 at 44100 gives 120 BPM.
    return slope > 0.0 ? 60.0 * sampleRate / slope : 0.0;
}

double rms(const Stereo& sound)
{
    if (sound.frames() == 0)
        return 0.0;
    double sum = 0.0;
    for (int64_t i = 0; i < sound.frames(); ++i)
        sum += double(sound.left[size_t(i)]) * sound.left[size_t(i)] +
               double(sound.right[size_t(i)]) * sound.right[size_t(i)];
    // The mean runs over both channels: a steady 0.5 on the left with a silent right gives 0.354.
    return std::sqrt(sum / double(2 * sound.frames()));
}

std::vector<Gap> silentRuns(const Stereo& sound, int64_t minimumFrames)
{
    std::vector<Gap> gaps;
    int64_t start = -1;
    // Runs one step past the last frame, which counts as not zero, so a silence that lasts to the
    // end is closed and reported as well.
    for (int64_t i = 0; i <= sound.frames(); ++i) {
        const bool zero =
            i < sound.frames() && sound.left[size_t(i)] == 0.0f && sound.right[size_t(i)] == 0.0f;
        if (zero && start < 0)
            start = i;
        if (!zero && start >= 0) {
            if (i - start >= minimumFrames)
                gaps.push_back({start, i - start});
            start = -1;
        }
    }
    return gaps;
}

int64_t firstSound(const Stereo& sound, float level, int64_t holdFrames)
{
    return firstRun(sound, holdFrames, [level](float peak) { return peak > level; });
}

// The exact opposite of firstSound's test: a block peaking right at the level is silence.
int64_t firstSilence(const Stereo& sound, float level, int64_t holdFrames)
{
    return firstRun(sound, holdFrames, [level](float peak) { return peak <= level; });
}

std::vector<PositionReading> trackPositions(const std::vector<float>& right, int sampleRate)
{
    constexpr int64_t Window = 4096;
    // A reading every 50 ms from windows of 93 ms, so neighbouring windows overlap.
    const int64_t hop = sampleRate / 20;
    std::vector<PositionReading> all;
    std::vector<bool> heard;
    for (int64_t from = 0; from + Window <= int64_t(right.size()); from += hop) {
        const std::vector<float> window(right.begin() + from, right.begin() + from + Window);
        // 700 to 3300 Hz stands for -4 to 100 s into a track, room enough for the longest one
        // here, 60 s.
        const Tone tone =
            strongestTone(window, PositionBase - 100.0, PositionBase + 100.0 * PositionRate, sampleRate);
        all.push_back({from + Window / 2, positionForFrequency(tone.hz)});
        heard.push_back(tone.amplitude > 0.02);
    }
    // A reading counts when a neighbour agrees with it at normal speed: a window across a
    // jump or the edge of a silence holds two tones, or none.
    const double hopSeconds = double(hop) / sampleRate;
    // b must be the reading right after a. At normal speed it lies 0.05 s further on; 0.03 s
    // either way is allowed.
    auto agree = [&](size_t a, size_t b) {
        return heard[a] && heard[b] && std::fabs((all[b].seconds - all[a].seconds) - hopSeconds) < 0.03;
    };
    std::vector<PositionReading> clean;
    for (size_t i = 0; i < all.size(); ++i) {
        // One agreeing neighbour is enough, so the last good reading before a jump and the first
        // after it both stay, while a stray one between them goes.
        if ((i > 0 && agree(i - 1, i)) || (i + 1 < all.size() && agree(i, i + 1)))
            clean.push_back(all[i]);
    }
    return clean;
}

std::vector<Jump> backwardJumps(const std::vector<PositionReading>& readings, double minimumBack,
                                int sampleRate)
{
    std::vector<Jump> jumps;
    for (size_t i = 1; i < readings.size(); ++i) {
        const double elapsed = double(readings[i].frame - readings[i - 1].frame) / sampleRate;
        // How far the track fell behind the clock: going from 10.05 s to 6.00 s within 0.15 s
        // gives 4.2 s. Normal play gives about 0 and a skip forwards a negative value, but a deck
        // that stood still for longer than minimumBack counts too.
        const double back = elapsed - (readings[i].seconds - readings[i - 1].seconds);
        if (back > minimumBack)
            jumps.push_back({readings[i - 1].frame, readings[i].frame, readings[i].seconds, back});
    }
    return jumps;
}

} // namespace session
