#pragma once

#include "library/analysis/OfflineAnalysisProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One analysis of the stand-in analyser: tempo and beat grid from the track's onsets, levels
// for the two waveforms, the average level. The audio is read with aubio's sources. Runs in
// slices so that a StopAnalysis is seen between them.
class TrackAnalysis
{
public:
    TrackAnalysis(const QString& path, const AnalysisParameters& parameters);
    ~TrackAnalysis();

    // False when the file cannot be opened.
    bool open();
    // Processes up to `hops` blocks; false once the file is read to its end.
    bool step(int hops);
    // 0..1, as far as the file's duration is known.
    float progress() const;

    // Results, once step() returned false. A tempo of 0 means none was found; the grid is then
    // one flagged as not found.
    double bpm() const { return m_bpm; }
    QByteArray beatGridChunk() const;
    QByteArray trackDataChunk() const;
    QByteArray overviewWaveChunk() const;
    QByteArray highResolutionWaveChunk() const;

private:
    void finish();

    struct Aubio;
    std::unique_ptr<Aubio> m_aubio;
    QString m_path;
    AnalysisParameters m_parameters;
    double m_sampleRate = 44100.0;
    uint64_t m_duration = 0;
    uint64_t m_frames = 0;
    double m_sumSquares = 0.0;
    // High-passed energy of every few samples: the onset envelope of the tempo estimate.
    std::vector<float> m_energy;
    float m_blockEnergy = 0.0f;
    int m_blockFill = 0;
    float m_previousSample = 0.0f;
    // Peak and RMS of each hop, 0..1.
    std::vector<float> m_hopPeak;
    std::vector<float> m_hopRms;
    double m_bpm = 0.0;
    double m_firstBeat = 0.0;
};
