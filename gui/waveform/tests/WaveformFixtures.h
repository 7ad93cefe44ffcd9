#pragma once

// A track-data double for the waveform items: waveform records, a beat grid, tempo limits and a
// detection state that the tests set directly.

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/ITrackData.h"
#include "gui/waveform/WaveFormMaterials.h"
#include "library/trackdata/WaveformData.h"

namespace waveformtest {

class FakeTrackData : public ITrackData
{
public:
    FakeTrackData();

    QString path() const override { return QStringLiteral("/fake.wav"); }
    QString uri() const override { return path(); }
    QString source() const override { return QStringLiteral("Local"); }
    vey::refptr<BeatGrid> beatGrid() const override { return grid; }
    void setBeatGrid(const vey::refptr<BeatGrid>& g, bool) override { grid = g; }
    QString artist() const override { return {}; }
    QString title() const override { return {}; }
    QString genre() const override { return {}; }
    QString lightingShowId() const override { return {}; }
    double metadataBpm() const override { return -1.0; }
    bool hasAlbumArt() const override { return false; }
    qint64 albumArtId() const override { return 0; }
    QByteArray albumArt() const override { return {}; }
    int keyIndex() const override { return -1; }
    void setKeyIndex(int) override {}
    QString keyText() const override { return {}; }
    int importedKeyIndex() const override { return -1; }
    double importedBpm() const override { return -1.0; }
    KeyInfo keyInfo(double) override { return {}; }
    int rating() const override { return 0; }
    void setRating(int) override {}
    qint64 lengthInSamples() const override { return length; }
    qint64 fileSize() const override { return 0; }
    double sampleRate() const override { return rate; }
    bool isAnalyzed() const override { return analysed; }
    bool isAnalyzing() const override { return false; }
    bool startAnalysis(const AnalysisRequest&) override { return false; }
    void setLoadedOnDeck(bool) override {}
    void setLastPlayed(qint64) override {}
    void storePendingChanges() override {}
    const WaveformData* overviewWaveform() const override { return hasOverview ? &overview : nullptr; }
    const WaveformData* highResolutionWaveform() const override
    {
        return hasHighResolution ? &highResolution : nullptr;
    }
    std::pair<double, double> tempoLimits() const override { return limits; }
    double samplesPerWaveformEntry() const override { return samplesPerEntry; }
    bool isDetectionFinished() const override { return analysed; }

    double rate = 44100.0;
    qint64 length = 44100 * 60;
    double samplesPerEntry = 150.0;
    bool analysed = true;
    bool hasOverview = true;
    bool hasHighResolution = true;
    std::pair<double, double> limits{0.0, 0.0};
    WaveformData overview{WaveformData::OverviewEntrySize};
    WaveformData highResolution{WaveformData::HighResolutionEntrySize};
    vey::refptr<BeatGrid> grid;
};

// A grid of constant tempo whose first anchor is beat 0 at sample 0.
vey::refptr<BeatGrid> constantGrid(double bpm, int beats, double rate = 44100.0);

// The beat program's uniforms at locations 0 to 8, in the order the shader looks them up.
waveform::BeatUniforms numberedBeatUniforms();
// Fills a waveform with `present` entries of the given byte pattern out of `total` expected
// ones; the stored maximum is the pattern. The pattern's size is the entry size: 6 bytes for a
// high-resolution waveform, 3 for an overview.
template <size_t EntrySize>
void fillWaveform(WaveformData& waveform, int present, int total, const uint8_t (&entry)[EntrySize])
{
    waveform.entries.clear();
    for (int i = 0; i < present; ++i)
        waveform.entries.insert(waveform.entries.end(), entry, entry + EntrySize);
    waveform.totalEntries = uint32_t(total);
    waveform.summaryEntry.assign(entry, entry + EntrySize);
}

} // namespace waveformtest
