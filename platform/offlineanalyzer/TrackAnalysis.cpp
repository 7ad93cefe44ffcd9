#include "TrackAnalysis.h"

#include "audiofile/BeatGrid.h"
#include "audiofile/TrackDataChunk.h"
#include "trackdata/WaveformData.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint_t Hop = 512;
constexpr uint_t Window = 1024;
constexpr size_t OverviewEntries = 1024;

uint8_t toByte(float level)
{
    return uint8_t(std::lround(std::clamp(level, 0.0f, 1.0f) * 255.0f));
}

} // namespace

struct TrackAnalysis::Aubio
{
    aubio_source_t* source = nullptr;
    aubio_tempo_t* tempo = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    ~Aubio()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (source)
            del_aubio_source(source);
        if (in)
            del_fvec(in);
        if (out)
            del_fvec(out);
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
    m_aubio->tempo = new_aubio_tempo("default", Window, Hop, uint_t(m_sampleRate));
    m_aubio->in = new_fvec(Hop);
    m_aubio->out = new_fvec(1);
    return m_aubio->tempo != nullptr;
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
            }
            m_sumSquares += squares;
            m_hopPeak.push_back(peak);
            m_hopRms.push_back(float(std::sqrt(squares / read)));
            aubio_tempo_do(m_aubio->tempo, m_aubio->in, m_aubio->out);
            if (m_aubio->out->data[0] != 0.0f)
                m_beats.push_back(double(aubio_tempo_get_last(m_aubio->tempo)));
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
    if (m_beats.size() < 4)
        return;
    // The median beat interval is robust against the tracker's first guesses and dropouts.
    std::vector<double> intervals;
    for (size_t i = 1; i < m_beats.size(); ++i)
        intervals.push_back(m_beats[i] - m_beats[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + long(intervals.size() / 2), intervals.end());
    const double interval = intervals[intervals.size() / 2];
    if (interval <= 0.0)
        return;
    double bpm = 60.0 * m_sampleRate / interval;
    const double minTempo = std::max(1, m_parameters.minTempo);
    const double maxTempo = std::max(m_parameters.maxTempo, m_parameters.minTempo * 2);
    while (bpm < minTempo)
        bpm *= 2.0;
    while (bpm > maxTempo)
        bpm /= 2.0;
    m_bpm = bpm;
    const double samplesPerBeat = 60.0 * m_sampleRate / bpm;
    m_firstBeat = std::fmod(m_beats[m_beats.size() / 2], samplesPerBeat);
}

QByteArray TrackAnalysis::beatGridChunk() const
{
    if (m_bpm <= 0.0)
        return {};
    const double samplesPerBeat = 60.0 * m_sampleRate / m_bpm;
    const auto beats = int64_t(std::floor((double(m_frames) - m_firstBeat) / samplesPerBeat));
    if (beats < 1)
        return {};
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
