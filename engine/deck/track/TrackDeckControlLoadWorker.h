#pragma once

#include "engine/deck/track/ITrackData.h"

#include "core/refcount/Refcounted.h"

#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>

class TrackDeck;

// A deck's load thread: opens files and creates readers, and hands tracks to the track deck,
// off the main thread. The worker lives in its own thread, so its slots run there one request
// at a time, in request order.
class TrackDeckControlLoadWorker : public QThread
{
    Q_OBJECT

public:
    enum PreparationError
    {
        SUCCESS = 0,
        FAILED_TO_OPEN_LOCAL_FILE = 1,
        FILE_TOO_BIG = 2,
        FILE_DOES_NOT_EXIST = 3,
        FAILED_TO_CREATE_READER = 4,
        FAILED_TO_LOAD_TO_TRACKDECK = 5,
        FAILED_TO_READ_TRACKDATA = 6,
        READER_CREATION_TIMEOUT = 7,
        NUM_PREPARATION_ERRORS = 8,
    };
    Q_ENUM(PreparationError)

    // Network files above this size are refused: a deck does not stream huge files over the
    // network.
    static constexpr qint64 MaxNetworkFileBytes = 250000000;

    struct PreparationInfo : vey::refcounted
    {
        // 0 not done, 1 succeeded, 2 failed.
        int32_t status = 0;
        int32_t error = SUCCESS;
    };
    // The track data is shared with other decks and lives on the main thread: the worker only
    // opens readers through it, and its grid is read and replaced on the main thread alone.
    struct ReaderPreparationInfo : PreparationInfo
    {
        vey::refptr<ITrackData> trackData;
        QString path;
        // A constant grid over the decoded file, for a track that has no usable grid yet.
        vey::refptr<BeatGrid> provisionalGrid;
    };
    struct TrackDeckLoadInfo : PreparationInfo
    {
        vey::refptr<ITrackData> trackData;
        // The track's grid, taken on the main thread when the load was asked for.
        vey::refptr<BeatGrid> beatGrid;
        vey::refptr<TrackDeck> trackDeck;
    };

    explicit TrackDeckControlLoadWorker(const vey::refptr<ITrackDataFactory>& factory);
    ~TrackDeckControlLoadWorker() override;

    // While set, steps still finish but report nothing.
    void setCancelled(bool cancelled) { m_cancelled.store(cancelled); }
    bool isCancelled() const { return m_cancelled.load(); }
    static QString errorName(int error);

signals:
    void notifyReaderCreation(vey::refptr<ReaderPreparationInfo> preparationInfo);
    void notifyLoadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> preparationInfo);
    void finishedReaderCreation(vey::refptr<ReaderPreparationInfo> preparationInfo);
    void finishedLoadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> preparationInfo);

public slots:
    void createReader(vey::refptr<ReaderPreparationInfo> info);
    void loadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> info);
    // No freeze detector watches this thread yet: the probe is a placeholder.
    void initProbe() {}
    void deinitProbe() {}

private:
    void prepare(ReaderPreparationInfo& info);

    vey::refptr<ITrackDataFactory> m_factory;
    std::atomic<bool> m_cancelled{false};
};

using ReaderPreparationInfo = TrackDeckControlLoadWorker::ReaderPreparationInfo;
using TrackDeckLoadInfo = TrackDeckControlLoadWorker::TrackDeckLoadInfo;

Q_DECLARE_METATYPE(vey::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo>)
Q_DECLARE_METATYPE(vey::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo>)
