#pragma once

#include "core/refcount/Refcounted.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

class ITrackData;
class ITrackDataFactory;
class ITrackDataSignalMapper;

namespace librarian {
class Librarian;
class Track;
} // namespace librarian

using LibrarianTrackPointer = std::shared_ptr<librarian::Track>;
Q_DECLARE_METATYPE(LibrarianTrackPointer)

// Decides which library tracks are analysed, in which order and how many at once. Lives on its
// own thread ("Analysis Queue Thread"); requests are its signals, emitted from any thread.
class AnalysisQueue : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    enum Action : int32_t
    {
        Analyze = 0,
        Reanalyze = 1,
    };
    Q_ENUM(Action)

    AnalysisQueue(int maxTracksInProgress, const vey::refptr<ITrackDataFactory>& trackDataFactory,
                  const std::shared_ptr<librarian::Librarian>& librarian);
    ~AnalysisQueue() override;

    // Waiting + in progress + finished of the current run.
    void recomputeTotal();
    int finishedCount() const { return m_finishedCount.load(); }
    int totalCount() const { return m_totalCount.load(); }
    int waitingCount() const;
    int inProgressCount() const;
    // The files of the tracks in analysis. Any thread.
    QStringList inProgressPaths() const;
    // Whether the file is there; the queue's check before a track is analysed. Tests replace it.
    using AvailabilityCheck = std::function<bool(const librarian::Track& track)>;
    void setAvailabilityCheck(AvailabilityCheck check) { m_availabilityCheck = std::move(check); }
    // Whether the file of a track under analysis or waiting for it passes the test (an
    // ejection asks whether the analysis uses a drive). Any thread.
    bool hasTrackWhere(const std::function<bool(const QString& path)>& test) const;

signals:
    void addTracks(QVector<int64_t> universalIds, AnalysisQueue::Action action);
    void removeTracks(QVector<int64_t> universalIds);
    void removeUnavailableTracks();
    void stopAnalysis();
    void setAnalysisMinTempo(int minTempo);
    void setAnalysisMaxTempo(int maxTempo);
    void setAnalysisKeyDetectionIsActivated(bool isActivated);
    void setAnalysisImportKeysFromSongs(bool importKeys);
    void tracksToAnalyzeChanged();
    void trackAnalysisStarted(QString trackName);
    void trackAnalysisFinished(QString trackName);
    void trackAnalysisStopped(QString trackName);
    void trackAnalysisProgress(QString trackName, double progress);
    void analysisProgress(double progress);
    void analysisFinished();
    void detectionStarted(QString trackPath);
    void detectionStopped(qint64 trackId, QString trackPath);
    void detectionFinished(qint64 trackId, QString trackPath, double bpm);
    void detectionProgress(qint64 trackId, QString trackPath, double progress);
    void detectionError(qint64 trackId, QString trackPath);

private slots:
    void onAddTracks(QVector<int64_t> universalIds, AnalysisQueue::Action action);
    void onRemoveTracks(QVector<int64_t> universalIds);
    void onRemoveUnavailableTracks();
    void onStopAnalysis();
    void onSetAnalysisMinTempo(int minTempo) { m_minTempo = minTempo; }
    void onSetAnalysisMaxTempo(int maxTempo) { m_maxTempo = maxTempo; }
    void onSetAnalysisKeyDetectionIsActivated(bool isActivated) { m_keyDetectionIsActivated = isActivated; }
    void onSetAnalysisImportKeysFromSongs(bool importKeys) { m_importKeysFromSongs = importKeys; }
    void onDetectionStarted(QString trackPath);
    void onDetectionStopped(qint64 trackId, QString trackPath);
    void onDetectionFinished(qint64 trackId, QString trackPath, double bpm);
    void onDetectionProgress(qint64 trackId, QString trackPath, double progress);
    void onDetectionError(qint64 trackId, QString trackPath);
    void onTrackToAnalyzeChanged();
    void onAnalysisDataRemoved(LibrarianTrackPointer track);
    void onMetadataRead(LibrarianTrackPointer track);
    void onTrackAvailabilityChecked(LibrarianTrackPointer track);

private:
    struct QueuedTrack
    {
        qint64 universalId;
        Action action;
    };
    struct AnalysisEntry
    {
        double progress = 0.0;
        bool started = false;
        Action action = Analyze;
        QString trackPath;
        qint64 universalId = -1;
        vey::refptr<ITrackDataSignalMapper> mapper;
    };

    QVector<int64_t> resolveIds(const QVector<int64_t>& universalIds);
    // The caller holds m_inProgressLock.
    bool removeInProgressEntry(qint64 universalId);
    bool hasInProgressEntry(qint64 universalId) const;
    void removeEntry(qint64 universalId, ITrackDataSignalMapper* mapper);
    void removeStopping(qint64 universalId);
    void checkAnalysisFinished();
    void countAsFinished(qint64 universalId, const QString& trackPath);
    void startNextTrack();
    // Takes over the held in-progress lock.
    void startTrackDataAnalysis(const vey::refptr<ITrackData>& trackData, std::unique_lock<std::mutex>& lock);
    vey::refptr<ITrackDataSignalMapper> createSignalMapper(const vey::refptr<ITrackData>& trackData);
    void alignEntryIds(qint64 from, qint64 to);
    void startAnalysisDataRemoval(const LibrarianTrackPointer& track);

    std::atomic<int> m_finishedCount{0};
    std::atomic<int> m_totalCount{0};
    int m_maxTracksInProgress;
    int m_minTempo = 58;
    int m_maxTempo = 195;
    bool m_keyDetectionIsActivated = true;
    bool m_importKeysFromSongs = true;
    bool m_forceAnalysis = false;
    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    mutable std::mutex m_waitingLock;
    mutable std::mutex m_inProgressLock;
    QList<QueuedTrack> m_waiting;
    // The ids of m_waiting: adding many tracks stays linear.
    std::unordered_set<int64_t> m_waitingIds;
    QList<AnalysisEntry> m_inProgress;
    QList<vey::refptr<ITrackData>> m_stopping;
    AvailabilityCheck m_availabilityCheck;
};
