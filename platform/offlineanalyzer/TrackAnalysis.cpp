#include "platform/offlineanalyzer/TrackAnalysis.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/audiofile/TrackDataChunk.h"
#include "library/trackdata/WaveformData.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint_t Hop = 512;
constexpr size_t OverviewEntries = 1024;
// The onset envelope: high-passed energy per block, summed into frames for the tempo search.
constexpr int EnergyBlock = 32;
constexpr int FrameBlocks = 4;
constexpr int FrameSamples = EnergyBlock * FrameBlocks;
// The first stretch of the track sets the beat's phase; the beats after it are followed.
constexpr double PhaseSeconds = 20.0;
constexpr double RangeTolerance = 1.005;
// The smallest rise of the log energy that counts as a beat's onset.
constexpr double MinimumOnset = 0.05;

uint8_t toByte(float level)
{
    return uint8_t(std::lround(std::clamp(level, 0.0f, 1.0f) * 255.0f));
}

struct Tempo
{
    double samplesPerBeat = 0.0;
    double firstBeat = 0.0;
};

// Rises of the log energy: clicks, drums and note starts.
std::vector<double> onsetStrength(const std::vector<float>& energy)
{
    const size_t frames = energy.size() / FrameBlocks;
    std::vector<double> level(frames);
    double mean = 0.0;
    for (size_t m = 0; m < frames; ++m) {
        double sum = 0.0;
        for (int j = 0; j < FrameBlocks; ++j)
            sum += energy[m * FrameBlocks + size_t(j)];
        level[m] = sum;
        mean += sum;
    }
    mean = frames ? mean / double(frames) : 0.0;
    // A floor well below the track's level, so that silence and dither give no onsets.
    const double floor = mean * 1e-3 + 1e-12;
    std::vector<double> strength(frames, 0.0);
    // Against the lower of the two frames before: an onset that starts in the middle of a frame
    // rises as much as one that starts on a frame's edge.
    for (size_t m = 1; m < frames; ++m) {
        const double before = m >= 2 ? std::min(level[m - 1], level[m - 2]) : level[m - 1];
        strength[m] = std::max(0.0, std::log(level[m] + floor) - std::log(before + floor));
    }
    // Held tones and noise ripple a little from frame to frame; what rises above a few times the
    // typical ripple is an onset.
    if (frames > 0) {
        std::vector<double> sorted(strength);
        std::nth_element(sorted.begin(), sorted.begin() + long(frames / 2), sorted.end());
        const double ripple = 3.0 * sorted[frames / 2];
        for (double& v : strength)
            v = std::max(0.0, v - ripple);
    }
    return strength;
}

// The beat period in frames from the autocorrelation of the onset strength, or 0. Of the lags
// that correlate nearly as well as the best one, the shortest is the beat (the longer ones are
// bars and half bars).
double beatLag(const std::vector<double>& strength, double framesPerMinute, double minTempo, double maxTempo)
{
    const size_t n = strength.size();
    const auto shortest = size_t(std::max(2.0, std::floor(framesPerMinute / maxTempo)));
    const auto longest = std::min(size_t(std::ceil(framesPerMinute / minTempo)) + 1, n / 2);
    if (n < 8 || shortest + 1 >= longest)
        return 0.0;
    // Smoothed over a few frames, so that a beat whose period falls between whole frames still
    // correlates fully.
    static const double kernel[] = {1.0 / 9, 2.0 / 9, 3.0 / 9, 2.0 / 9, 1.0 / 9};
    std::vector<double> centred(n, 0.0);
    double mean = 0.0;
    for (size_t m = 0; m < n; ++m) {
        for (int j = -2; j <= 2; ++j)
            if (ptrdiff_t(m) + j >= 0 && size_t(ptrdiff_t(m) + j) < n)
                centred[m] += kernel[j + 2] * strength[size_t(ptrdiff_t(m) + j)];
        mean += centred[m];
    }
    mean /= double(n);
    for (double& v : centred)
        v -= mean;
    std::vector<double> r(longest + 2, 0.0);
    for (size_t lag = shortest - 1; lag <= longest + 1 && lag < n; ++lag) {
        double sum = 0.0;
        for (size_t m = 0; m + lag < n; ++m)
            sum += centred[m] * centred[m + lag];
        r[lag] = sum / double(n - lag);
    }
    size_t best = shortest;
    for (size_t lag = shortest; lag <= longest; ++lag)
        if (r[lag] > r[best])
            best = lag;
    if (r[best] <= 0.0)
        return 0.0;
    size_t chosen = best;
    for (int k = 2; k <= 4; ++k) {
        const double candidate = double(best) / k;
        if (candidate < double(shortest) - 0.5)
            break;
        const auto centre = size_t(std::lround(candidate));
        size_t peak = 0;
        for (size_t lag = std::max(shortest, centre - 2); lag <= std::min(longest, centre + 2); ++lag)
            if (peak == 0 || r[lag] > r[peak])
                peak = lag;
        if (peak != 0 && r[peak] >= 0.75 * r[best])
            chosen = peak;
    }
    // Between whole frames: the vertex of the parabola through the peak and its neighbours.
    const double below = r[chosen - 1], at = r[chosen], above = r[chosen + 1];
    const double curvature = below - 2.0 * at + above;
    const double shift = curvature < 0.0 ? std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5) : 0.0;
    return double(chosen) + shift;
}

// Where the onset found in frame m starts, in samples: the point where the block energy crosses
// half way from the level before it to its peak.
double onsetPosition(const std::vector<float>& energy, size_t frame)
{
    const auto blocks = ptrdiff_t(energy.size());
    const ptrdiff_t from = std::max<ptrdiff_t>(1, ptrdiff_t(frame) * FrameBlocks - FrameBlocks);
    const ptrdiff_t to = std::min(blocks, ptrdiff_t(frame) * FrameBlocks + 2 * FrameBlocks);
    if (from >= to)
        return double(frame) * FrameSamples;
    double before = energy[size_t(from - 1)];
    for (ptrdiff_t j = std::max<ptrdiff_t>(0, from - FrameBlocks); j < from; ++j)
        before = std::min(before, double(energy[size_t(j)]));
    double peak = before;
    for (ptrdiff_t j = from; j < to; ++j)
        peak = std::max(peak, double(energy[size_t(j)]));
    const double half = before + 0.5 * (peak - before);
    for (ptrdiff_t j = from; j < to; ++j) {
        const double e = energy[size_t(j)];
        if (e < half)
            continue;
        const double previous = energy[size_t(j - 1)];
        const double fraction = e > previous ? std::clamp((half - previous) / (e - previous), 0.0, 1.0) : 1.0;
        // Between the centres of the two blocks.
        return (double(j - 1) + fraction) * EnergyBlock + 0.5 * EnergyBlock;
    }
    return double(frame) * FrameSamples;
}

// Follows the beat through the track from the period and the phase of its start, one window
// per beat around the predicted position, and fits a line through the onsets found: the
// tempo comes from the whole track, not from the spacing of neighbouring beats.
Tempo fitBeats(const std::vector<float>& energy, const std::vector<double>& strength, double period,
               double sampleRate)
{
    const size_t frames = strength.size();
    // The phase of the first stretch, weighted towards its strongest onsets.
    const auto phaseFrames = std::min(frames, size_t(PhaseSeconds * sampleRate / FrameSamples));
    double re = 0.0, im = 0.0;
    for (size_t m = 0; m < phaseFrames; ++m) {
        const double w = strength[m] * strength[m];
        const double angle = 2.0 * M_PI * (double(m) * FrameSamples) / period;
        re += w * std::cos(angle);
        im += w * std::sin(angle);
    }
    double phase = std::atan2(im, re) / (2.0 * M_PI) * period;
    if (phase < 0.0)
        phase += period;

    // Weighted least squares of onset position against beat number.
    double sw = 0.0, sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
    double a = phase, b = period;
    int found = 0;
    const double end = double(frames) * FrameSamples;
    for (int64_t k = 0;; ++k) {
        const double predicted = a + b * double(k);
        if (predicted >= end)
            break;
        const auto first = size_t(std::max(0.0, std::ceil((predicted - 0.25 * b) / FrameSamples)));
        const auto last = std::min(frames, size_t(std::max(0.0, (predicted + 0.25 * b) / FrameSamples)) + 1);
        size_t strongest = first;
        for (size_t m = first; m < last; ++m)
            if (strength[m] > strength[strongest])
                strongest = m;
        if (first >= last || strength[strongest] <= 0.0)
            continue;
        const double t = onsetPosition(energy, strongest);
        if (std::fabs(t - predicted) > 0.25 * b)
            continue;
        const double w = strength[strongest] * strength[strongest];
        const double kk = double(k);
        sw += w;
        sk += w * kk;
        st += w * t;
        skk += w * kk * kk;
        skt += w * kk * t;
        ++found;
        const double spread = sw * skk - sk * sk;
        const double fitted = spread > 1e-9 * sw * sw ? (sw * skt - sk * st) / spread : 0.0;
        // The autocorrelation has the period within a few per cent: a fit far from it is noise.
        if (found >= 4 && std::fabs(fitted - period) < 0.1 * period)
            b = fitted;
        a = (st - b * sk) / sw;
    }
    if (found < 4)
        return {period, phase};
    return {b, a - std::floor(a / b) * b};
}

} // namespace

struct TrackAnalysis::Aubio
{
    aubio_source_t* source = nullptr;
    fvec_t* in = nullptr;
    ~Aubio()
    {
        if (source)
            del_aubio_source(source);
        if (in)
            del_fvec(in);
    }
};

TrackAnalysis::TrackAnalysis(const QString& path, const AnalysisParameters& parameters)
    : m_aubio(std::make_unique<Aubio>()), m_path(path), m_parameters(parameters)
{
}

TrackAnalysis::~TrackAnalysis() = default;

bool TrackAnalysis::open()
{
    m_aubio->source = new_aubio_source(m_path.toUtf8().constData(), 0, Hop);
    if (m_aubio->source == nullptr)
        return false;
    m_sampleRate = aubio_source_get_samplerate(m_aubio->source);
    m_duration = aubio_source_get_duration(m_aubio->source);
    m_aubio->in = new_fvec(Hop);
    if (m_duration > 0)
        m_energy.reserve(size_t(m_duration / EnergyBlock + 1));
    return m_aubio->in != nullptr && m_sampleRate > 0.0;
}

bool TrackAnalysis::step(int hops)
{
    for (int h = 0; h < hops; ++h) {
        uint_t read = 0;
        aubio_source_do(m_aubio->source, m_aubio->in, &read);
        if (read > 0) {
            float peak = 0.0f;
            double squares = 0.0;
            for (uint_t i = 0; i < read; ++i) {
                const float v = m_aubio->in->data[i];
                peak = std::max(peak, std::fabs(v));
                squares += double(v) * v;
                // The first difference: clicks and attacks stand out of bass and held notes.
                const float d = v - m_previousSample;
                m_previousSample = v;
                m_blockEnergy += d * d;
                if (++m_blockFill == EnergyBlock) {
                    m_energy.push_back(m_blockEnergy);
                    m_blockEnergy = 0.0f;
                    m_blockFill = 0;
                }
            }
            m_sumSquares += squares;
            m_hopPeak.push_back(peak);
            m_hopRms.push_back(float(std::sqrt(squares / read)));
            m_frames += read;
        }
        if (read < Hop) {
            finish();
            return false;
        }
    }
    return true;
}

float TrackAnalysis::progress() const
{
    return m_duration > 0 ? std::min(1.0f, float(double(m_frames) / double(m_duration))) : 0.0f;
}

void TrackAnalysis::finish()
{
    if (m_blockFill > 0)
        m_energy.push_back(m_blockEnergy);
    m_blockFill = 0;
    const double minTempo = std::max(1, m_parameters.minTempo);
    const double maxTempo = std::max<double>(m_parameters.maxTempo, minTempo * 2.0);
    const std::vector<double> strength = onsetStrength(m_energy);
    // A held tone has no beat: its energy ripples by a percent or two and never rises more.
    if (strength.empty() || *std::max_element(strength.begin(), strength.end()) < MinimumOnset)
        return;
    const double framesPerMinute = 60.0 * m_sampleRate / FrameSamples;
    const double lag = beatLag(strength, framesPerMinute, minTempo, maxTempo);
    if (lag <= 0.0)
        return;
    const Tempo tempo = fitBeats(m_energy, strength, lag * FrameSamples, m_sampleRate);
    // A track right at a limit of the range stays there: the estimate may land a hair outside.
    double bpm = 60.0 * m_sampleRate / tempo.samplesPerBeat;
    while (bpm < minTempo / RangeTolerance)
        bpm *= 2.0;
    while (bpm > maxTempo * RangeTolerance)
        bpm /= 2.0;
    m_bpm = bpm;
    const double samplesPerBeat = 60.0 * m_sampleRate / bpm;
    double first = std::fmod(tempo.firstBeat, samplesPerBeat);
    if (first < 0.0)
        first += samplesPerBeat;
    // A first click on the track's first sample fits a hair before it or a hair short of the
    // next beat: the grid, and the cue point with it, must not start a whole beat late.
    if (samplesPerBeat - first < 0.001 * m_sampleRate)
        first = 0.0;
    m_firstBeat = first;
}

QByteArray TrackAnalysis::beatGridChunk() const
{
    // No beat found: a placeholder over the track, flagged as no grid of the track's own, so
    // that the player neither keeps a tempo from it nor stores it.
    const auto none = [this] {
        return BeatGrid::create(m_sampleRate, double(m_frames), 0.0, false, 0.0)->serialize();
    };
    if (m_bpm <= 0.0)
        return none();
    const double samplesPerBeat = 60.0 * m_sampleRate / m_bpm;
    const auto beats = int64_t(std::floor((double(m_frames) - m_firstBeat) / samplesPerBeat));
    if (beats < 1)
        return none();
    BeatGrid grid(
        {{m_firstBeat, 0, uint32_t(beats), 0}, {m_firstBeat + double(beats) * samplesPerBeat, beats, 0, 0}},
        m_sampleRate, double(m_frames));
    return grid.serialize();
}

QByteArray TrackAnalysis::trackDataChunk() const
{
    TrackDataChunk chunk;
    chunk.sampleRate = m_sampleRate;
    chunk.lengthInSamples = int64_t(m_frames);
    const double rms = m_frames > 0 ? std::sqrt(m_sumSquares / double(m_frames)) : 0.0;
    chunk.autoGain = float(rms);
    chunk.key = -1; // this stand-in finds no key
    return chunk.serialize();
}

// No band split here: every byte of an entry carries the full-band level (peak, then RMS).
QByteArray TrackAnalysis::highResolutionWaveChunk() const
{
    WaveformData waveform(WaveformData::HighResolutionEntrySize);
    waveform.totalEntries = uint32_t(m_hopPeak.size());
    // The scale is the samples an entry stands for: the player lays the waveform out by it.
    waveform.scale = double(Hop);
    waveform.entries.reserve(m_hopPeak.size() * 6);
    for (size_t i = 0; i < m_hopPeak.size(); ++i) {
        const uint8_t p = toByte(m_hopPeak[i]);
        const uint8_t r = toByte(m_hopRms[i]);
        waveform.entries.insert(waveform.entries.end(), {p, r, p, r, p, r});
    }
    return writeWaveform(waveform);
}

QByteArray TrackAnalysis::overviewWaveChunk() const
{
    WaveformData waveform(WaveformData::OverviewEntrySize);
    const size_t hops = m_hopPeak.size();
    const size_t entries = std::min(hops, OverviewEntries);
    waveform.totalEntries = uint32_t(entries);
    for (size_t e = 0; e < entries; ++e) {
        const size_t from = e * hops / entries;
        const size_t to = std::max(from + 1, (e + 1) * hops / entries);
        float peak = 0.0f;
        for (size_t i = from; i < to; ++i)
            peak = std::max(peak, m_hopPeak[i]);
        const uint8_t p = toByte(peak);
        waveform.entries.insert(waveform.entries.end(), {p, p, p});
    }
    return writeWaveform(waveform);
}
