#pragma once

#include "engine/deck/track/ITrackData.h"
#include "Librarian/library/Notifications.h"
#include "core/notifier/Notifier.h"
#include "core/refcount/AtomicRefptr.h"
#include "library/trackdata/LibraryControllerLink.h"
#include "library/trackdata/WaveformData.h"

#include <QMetaType>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class AnalysisManager;
class QThread;

namespace librarian {
class Librarian;
class PerformanceData;
class Track;
} // namespace librarian

using LibrarianPerformanceDataPointer = std::shared_ptr<librarian::PerformanceData>;

// Everything the factory hands a new track-data object.
struct LibrarianTrackDataConstructionInfo
{
    // A private copy of the library row; empty for a file the library does not hold.
    std::shared_ptr<librarian::Track> track;
    std::shared_ptr<librarian::Librarian> librarian;
    QString path;
    AnalysisManager* analysisManager = nullptr;
    std::shared_ptr<veyFileFactory> fileFactory;
    double tempoMinLimit = 0.0;
    double tempoMaxLimit = 0.0;
    vey::refptr<LibraryControllerLink> librarianController;
    // 1 player or console, 2 the "VEYDJ" configuration, 0 other.
    int deviceKind = 0;
};
Q_DECLARE_METATYPE(LibrarianTrackDataConstructionInfo)
Q_DECLARE_METATYPE(LibrarianPerformanceDataPointer)

// Turns the library's track notifications into signals for one track-data object.
class LibrarianTrackDataTrackChangeObserver : public QObject, public vey::Notifier::Observer
{
    Q_OBJECT

public:
    LibrarianTrackDataTrackChangeObserver() = default;
    ~LibrarianTrackDataTrackChangeObserver() override;

    void subscribe(vey::Notifier& notifier);
    void onChanged(const librarian::TrackNotification::Changed& notification);
    void onPerformanceDataChanged(const librarian::TrackNotification::PerformanceDataChanged& notification);

signals:
    void trackChanged(qint64 universalId);
    void performanceDataChangedRemotely(qint64 universalId);
    void performanceDataChanged(qint64 universalId, bool remotely);
};

// The track data of a file the library may know: its row, its performance-data row, the cue,
// loop, beat-grid and waveform state, its analysis and the write-back. Lives on the main thread.
class LibrarianTrackData : public ITrackData
{
    Q_OBJECT

public:
    explicit LibrarianTrackData(const LibrarianTrackDataConstructionInfo& info);
    ~LibrarianTrackData() override;

    // Whether a file on a drive with the given path may be analysed at this size; tests
    // replace the drive's file-system check (2: a file system that cannot hold big files).
    using FileSystemCheck = std::function<int(const QString& path)>;
    static void setFileSystemCheck(FileSystemCheck check);

    // ITrackData
    QString path() const override;
    QString uri() const override;
    QString source() const override;
    vey::refptr<BeatGrid> beatGrid() const override { return m_beatGrid.load(); }
    void setBeatGrid(const vey::refptr<BeatGrid>& grid, bool quiet) override;
    // The grid to store: a valid one that the analyser found or the DJ edited, else null.
    vey::refptr<BeatGrid> storableBeatGrid() const;
    QString artist() const override;
    QString title() const override;
    QString genre() const override;
    QString lightingShowId() const override { return fileIdentifier(); }
    double metadataBpm() const override { return tagBpm(); }
    bool hasAlbumArt() const override;
    qint64 albumArtId() const override;
    QByteArray albumArt() const override;
    int keyIndex() const override { return m_keyIndex; }
    void setKeyIndex(int key) override { m_keyIndex = key; }
    QString keyText() const override;
    int importedKeyIndex() const override { return key(); }
    double importedBpm() const override { return tagBpm(); }
    KeyInfo keyInfo(double bpm) override;
    int rating() const override;
    void setRating(int rating) override;
    qint64 fileSize() const override { return fileBytes(); }
    bool isAnalyzed() const override { return m_detectionState == 2; }
    bool isAnalyzing() const override { return m_detectionState == 1; }
    int analysisFailure() const override { return m_analysisFailure; }
    bool startAnalysis(const AnalysisRequest& request) override;
    void setLoadedOnDeck(bool loaded) override { m_loadedOnDeck = loaded; }
    void setLastPlayed(qint64 secondsSinceEpoch) override;
    void storePendingChanges() override { updatePerformanceData(true); }

    qint64 universalId() const override;
    QString category17Text() const override;
    void setTitle(const QString& text) override;
    void setArtist(const QString& text) override;
    void setGenre(const QString& text) override;
    QString fileIdentifier() const override;
    int key() const override;
    void setKey(int key) override;
    double tagBpm() const override;
    int played() const override;
    void setPlayed(int value) override;
    int lengthInSeconds() const override;
    const WaveformData* overviewWaveform() const override { return &m_overviewWaveform; }
    const WaveformData* highResolutionWaveform() const override { return &m_highResolutionWaveform; }
    std::pair<double, double> tempoLimits() const override { return {m_tempoMinLimit, m_tempoMaxLimit}; }
    CueData* cueData() const override { return m_cueData; }
    LoopData* loopData() const override { return m_loopData; }
    void stopAnalysis() override;
    bool isLoadedOnDeck() const override { return m_loadedOnDeck; }
    float averageLevel() const override { return m_averageLevel; }
    double highResolutionScale() const override { return m_highResolutionWaveform.scale; }
    int keyPitchClass(int* mode) const override;
    bool isRendered() const override { return m_renderingState == 2; }
    bool isRendering() const override { return m_renderingState == 1; }
    void startRendering(const std::shared_ptr<veyAudioFormatReader>& reader, double start,
                        double end) override;
    void stopRendering() override;
    void clearKeyIndex() override { m_keyIndex = -1; }
    void resetAnalysis() override;
    bool isBound() const override;
    void storeAnalysisResults() override;
    qint64 fileBytes() const override;

    // Library side.
    std::shared_ptr<librarian::Track> track() const { return m_track; }
    LibrarianPerformanceDataPointer performanceData() const { return m_performanceData; }
    int detectionState() const { return m_detectionState; }
    // The factory points a cached streaming object at its row's current path.
    void setPath(const QString& path);
    // Writes every value into the performance-data row, then saves it.
    bool updatePerformanceData(bool asynchronous);
    bool saveTrackData(bool asynchronous);
    void markPerformanceDataChanged(bool countPending);
    void writeQuickCues();
    void writeLoops();
    // Whether the file may be analysed (and its analysis stored as such).
    bool isAnalysable() const;

public slots:
    void onBeatDataAnalysis(QByteArray beatDataChunk);
    void onNewTrackDataChunk(QByteArray trackDataChunk);
    void onNewOverviewWaveChunk(QByteArray overviewDataChunk);
    void onNewHighResolutionWaveChunk(QByteArray highResolutionDataChunk);

private slots:
    bool loadTrackInformationFromPerformanceData(LibrarianPerformanceDataPointer performanceData);
    void onDetectionFinished();
    void onDetectionStopped() { m_detectionState = 0; }
    void onDetectionError() { m_detectionState = 0; }
    void loadTrackInfoAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData);
    void updatePerformanceDataDelayed(LibrarianPerformanceDataPointer performanceData);
    void loadWaveformDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData);
    void loadBeatDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData,
                                                int sampleOffset);
    void loadQuickCuesAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData,
                                                 int sampleOffset);
    void loadLoopRegionsAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData,
                                                   int sampleOffset);
    void onCueDataChanged();
    void onLoopDataChanged();
    void onMainCueDataChanged();
    void onPerformanceDataChangedRemotely(qint64 universalId);
    void onUpdateTrackAsPerformanceDataChangedIfPackedFinished() { finishPending(); }
    void onTrackChanged(qint64 universalId);
    void triggerMetadataReadingJob();
    void onRenderingFinished();
    void onRenderingError();
    void onRenderingThreadDestroyed(QObject* thread);

private:
    bool renderingWouldOverwrite(const veyAudioFormatReader& reader) const;
    void reloadAfterRemoteChange();
    void storeShiftedPositions();
    void resetStaleRecording();
    bool isStaleRecording();
    void updateById(int fieldCode, const QVariant& value);
    void updateByPath(int field, const QVariant& value);
    // Both library-controller updates, for a track the library holds.
    void updateMetaData(int fieldCode, int field, const QVariant& value);
    // One more asynchronous operation that must report back before destruction; false while
    // the object is going.
    bool startPending(int count = 1);
    void finishPending();
    void saveTrackAsynchronously();
    void addToHistoryList(int value);
    template <class F> void debounce(int milliseconds, F&& work);

    QString m_path;
    // Read and written from the analysis queue's thread too.
    std::atomic<int> m_detectionState{0};
    int m_analysisFailure = NoAnalysisFailure;
    int m_renderingState = 0;
    QThread* m_renderThread = nullptr;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Track> m_track;
    LibrarianPerformanceDataPointer m_performanceData;
    AnalysisManager* m_analysisManager = nullptr;
    // Read by the decks' load workers, the waveform renderers and the idle step while the
    // library replaces it on the main thread.
    vey::AtomicRefptr<BeatGrid> m_beatGrid;
    // The grid a deck laid over the track by itself (its placeholder while the track has no
    // grid, or one at the tagged tempo): it plays, but the analyser did not find it and the DJ
    // did not edit it, so it is never stored as the track's grid nor read for its tempo. Only
    // compared with the current grid (which holds it); every other grid stored clears it.
    std::atomic<const BeatGrid*> m_gridLaidByDeck{nullptr};
    WaveformData m_overviewWaveform{WaveformData::OverviewEntrySize};
    WaveformData m_highResolutionWaveform{WaveformData::HighResolutionEntrySize};
    CueData* m_cueData = nullptr;
    LoopData* m_loopData = nullptr;
    bool m_loadedOnDeck = false;
    bool m_skipNextLoopChange = false;
    double m_tempoMinLimit = 0.0;
    double m_tempoMaxLimit = 0.0;
    float m_averageLevel = 0.3f;
    int m_keyIndex = -1;
    int m_playedValue = 0;
    std::atomic<bool> m_importKeysFromSongs{true};
    bool m_mainCueSeen = false;
    mutable std::mutex m_pendingLock;
    int m_pendingCount = 0;
    bool m_destroying = false;
    vey::WeakRef<LibraryControllerLink> m_librarianController;
    int m_deviceKind = 0;
    QMutex m_mainCueLock;
    QString m_fileIdentifier;
    // The tags of a file the library does not hold.
    struct FileTags
    {
        QString title, artist, genre;
    };
    FileTags m_fileTags;
    std::shared_ptr<LibrarianTrackDataTrackChangeObserver> m_changeObserver;
};
