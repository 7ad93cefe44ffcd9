/*
 * Declares a track data that is almost entirely constant: most getters give a fixed neutral value
 * and the setters do nothing. Only the path, the length, the two waveforms and the cue data carry
 * real content, which the constructor and loadPerformanceData() supply.
 */
#pragma once

#include "engine/deck/track/ITrackData.h"
#include "library/trackdata/WaveformData.h"

#include <memory>

// Forward declarations suffice here, as both classes are used only through shared_ptr.
class LibrarianTrackDataTrackChangeObserver;

namespace librarian {
class Librarian;
}

// A light track data for previewing a library track: its stored waveforms and quick cues,
// without beat grid, loops, analysis or write-back. Follows the track's performance data.
class LibrarianTrackPreviewData : public ITrackData
{
    Q_OBJECT

public:
    // Opens the audio file and loads the stored data before returning. With a null librarian the
    // preview has just its path and length.
    LibrarianTrackPreviewData(const std::shared_ptr<librarian::Librarian>& librarian, const QString& path,
                              qint64 trackId, std::shared_ptr<veyFileFactory> fileFactory);
    ~LibrarianTrackPreviewData() override;

    QString path() const override { return m_path; }
    QString uri() const override { return {}; }
    QString source() const override { return QStringLiteral("Local"); }
    vey::refptr<BeatGrid> beatGrid() const override { return nullptr; }
    void setBeatGrid(const vey::refptr<BeatGrid>&, bool) override {}
    QString artist() const override { return {}; }
    QString title() const override { return {}; }
    QString genre() const override { return {}; }
    QString lightingShowId() const override { return nullIdentifier(); }
    // A tempo is never negative, so this cannot pass for a real value.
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
    // 0 when the file could not be opened.
    qint64 lengthInSamples() const override { return qint64(m_lengthInSamples); }
    qint64 fileSize() const override { return 0; }
    // Stays false even when the stored row is analysed and its waveforms have been loaded.
    bool isAnalyzed() const override { return false; }
    bool isAnalyzing() const override { return false; }
    bool startAnalysis(const AnalysisRequest&) override { return false; }
    void setLoadedOnDeck(bool) override {}
    void setLastPlayed(qint64) override {}
    void storePendingChanges() override {}

    int key() const override { return -1; }
    // The out-parameter is left alone: a preview has no key.
    int keyPitchClass(int*) const override { return -1; }
    // Points into the preview, so it is never null but may be empty, and it must not outlive the
    // preview. A reload rewrites the same object, so entries should not be kept across
    // cueDataChanged().
    const WaveformData* overviewWaveform() const override { return &m_overviewWaveform; }
    const WaveformData* highResolutionWaveform() const override { return &m_highResolutionWaveform; }
    // Still owned by the preview, whose destructor deletes it.
    CueData* cueData() const override { return m_cueData; }
    bool isBound() const override { return true; }

private slots:
    void onPerformanceDataChanged(qint64 universalId, bool remotely);

private:
    void loadPerformanceData();

    QString m_path;
    // A strong reference: the preview keeps the library alive, unlike LibrarianTrackDataFactory.
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<LibrarianTrackDataTrackChangeObserver> m_changeObserver;
    CueData* m_cueData = nullptr;
    WaveformData m_overviewWaveform{WaveformData::OverviewEntrySize};
    WaveformData m_highResolutionWaveform{WaveformData::HighResolutionEntrySize};
    // Set once in the constructor; a reload does not change it.
    quint64 m_lengthInSamples = 0;
    // Selects the performance row and filters the observer's reports.
    qint64 m_trackId = -1;
};
