/*
 * Holds what is known of one loaded track (grid, cues, loops, waveforms, key) and carries it
 * between the library's rows, the analysis and rendering workers, and listeners. A stored
 * performance-data row is unpacked at construction and again after a remote change; edits and
 * analysis results are packed back into that row, and saveTrackData() writes it or hands a copy to
 * a save job. m_detectionState runs 0 idle, 1 queued or running, 2 analysed, and gates starting,
 * stopping and storing. Work that reports back is counted: each successful startPending() must be
 * matched by finishPending() calls, since the destructor waits for the count to reach zero.
 */
#include "library/trackdata/LibrarianTrackData.h"

#include "library/analysis/AnalysisJob.h"
#include "library/analysis/AnalysisManager.h"
#include "engine/audiofile/TrackDataChunk.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "engine/deck/track/TrackRenderingJob.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/tasks/LibraryTasks.h"
#include "library/tasks/TrackDataBackgroundCalls.h"
#include "core/thread/HandOver.h"
#include "library/trackdata/AnalysisResult.h"
#include "library/trackdata/BlobValues.h"
#include "library/trackdata/MetadataReading.h"
#include "library/trackdata/SavePerformanceDataJob.h"
#include "library/trackdata/StoredPositions.h"
#include "core/util/KeyIndex.h"
#include "core/util/KeyNames.h"
#include "core/util/SerialThreadPool.h"

#include "core/util/LoggingCategories.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>

#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace {

// These codes go to the controller's update by id. Its update by path numbers the same fields
// differently: the title is 257 here and 2 there, so updateMetaData() takes both.
constexpr int kFieldSong = 257;
constexpr int kFieldArtist = 258;
constexpr int kFieldKey = 261;
constexpr int kFieldRating = 262;
constexpr int kFieldGenre = 267;
// Files above this size cannot be analysed from a network share or a small file system.
constexpr qint64 kLargestFileForLimitedDrives = 4000000000LL;

// A function-local static exists from its first use, whatever the order in which other statics are
// set up. It starts empty, so callers test it before calling it.
LibrarianTrackData::FileSystemCheck& fileSystemCheck()
{
    static LibrarianTrackData::FileSystemCheck check;
    return check;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The root of the drive that holds a path ("/net:/<peer>", "net:<peer>", "/media/<drive>").
QString deviceRootOfPath(const QString& path)
{
    // The index from which the slash ending the drive's name is searched, so that slashes inside
    // the prefix are not found. "/media/usb1/Music/a.mp3" is searched from 7, finds the slash at
    // 11 and gives "/media/usb1". A path with no further slash is its own root, and any other path
    // has none.
    int from = -1;
    if (path.startsWith(QLatin1String("/net:/")))
        from = 7;
    else if (path.startsWith(QLatin1String("net:")))
        from = 5;
    else if (path.startsWith(QLatin1String("/media/")))
        from = 7;
    if (from < 0)
        return {};
    const int slash = path.indexOf(QLatin1Char('/'), from);
    return slash < 0 ? path : path.left(slash);
}

bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("/net:/")) || path.startsWith(QLatin1String("net:"));
}

// qCompress() puts the uncompressed length in front of the zlib data, and -1 picks zlib's default
// level. Even an empty input gives a few bytes, so a compressed blob is never empty.
QByteArray compressed(const QByteArray& bytes)
{
    return qCompress(bytes, -1);
}

} // namespace

// ---------------------------------------------------------------------------------------------

LibrarianTrackDataTrackChangeObserver::~LibrarianTrackDataTrackChangeObserver()
{
    // The notifier holds callbacks into this object and must let go of them before it is
    // destroyed.
    unsubscribeAll();
}

void LibrarianTrackDataTrackChangeObserver::subscribe(vey::Notifier& notifier)
{
    notifier.subscribe<librarian::TrackNotification::Changed>(
        this, &LibrarianTrackDataTrackChangeObserver::onChanged);
    notifier.subscribe<librarian::TrackNotification::PerformanceDataChanged>(
        this, &LibrarianTrackDataTrackChangeObserver::onPerformanceDataChanged);
}

void LibrarianTrackDataTrackChangeObserver::onChanged(
    const librarian::TrackNotification::Changed& notification)
{
    emit trackChanged(notification.id);
}

void LibrarianTrackDataTrackChangeObserver::onPerformanceDataChanged(
    const librarian::TrackNotification::PerformanceDataChanged& notification)
{
    // The reload flag tells a change made elsewhere from this player's own save. saveTrackData()
    // notifies with false, so storing a row does not make the track read it back; only true
    // reaches onPerformanceDataChangedRemotely().
    emit performanceDataChanged(notification.trackId, notification.reload);
    if (notification.reload)
        emit performanceDataChangedRemotely(notification.trackId);
}

// ---------------------------------------------------------------------------------------------

void LibrarianTrackData::setFileSystemCheck(FileSystemCheck check)
{
    // One check serves all objects of the process. isAnalysable() reads a result of 2 as a drive
    // with limited file sizes.
    fileSystemCheck() = std::move(check);
}

// May run on a worker thread. The stored row is read before the cue and loop signals are
// connected, so that what is loaded here does not come back through the change handlers as an edit
// to save. The metadata job comes last because its answer is delivered to the finished object.
LibrarianTrackData::LibrarianTrackData(const LibrarianTrackDataConstructionInfo& info)
    : m_path(info.path), m_librarian(info.librarian), m_track(info.track),
      m_analysisManager(info.analysisManager), m_cueData(new CueData()), m_loopData(new LoopData()),
      m_tempoMinLimit(info.tempoMinLimit), m_tempoMaxLimit(info.tempoMaxLimit),
      m_librarianController(info.librarianController.get()), m_deviceKind(info.deviceKind),
      m_changeObserver(std::make_shared<LibrarianTrackDataTrackChangeObserver>())
{
    // Queued calls carrying this pointer type by name need it registered first.
    qRegisterMetaType<LibrarianPerformanceDataPointer>("LibrarianPerformanceDataPointer");
    setFileFactory(info.fileFactory);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Timers and queued slots run in the thread an object belongs to, so all of them are moved
        // to the application's. Cue and loop data have no parent and would not follow this object;
        // the destructor deletes them itself for the same reason.
        moveToThread(application->thread());
        m_cueData->moveToThread(application->thread());
        m_loopData->moveToThread(application->thread());
        m_changeObserver->moveToThread(application->thread());
    }

    // The placeholder grid lies over the decoded length from its first sample on; the
    // readers here decode from sample 0.
    if (std::shared_ptr<veyAudioFormatReader> reader = createReader())
        m_beatGrid.store(BeatGrid::create(44100.0, double(reader->lengthInFrames()), 0.0, false, 0.0));

    if (m_track) {
        // An external track stands for one held in another database. When it resolves, the
        // resolved track takes its place and everything below works on that one; otherwise the
        // given track stays.
        if (m_track->m_isExternalTrack.value() && m_librarian) {
            if (std::shared_ptr<librarian::Track> resolved =
                    librarian::Track::resolveExternalTrack(*m_track, *m_librarian))
                m_track = resolved;
        }
        if (m_librarian && m_track->id() >= 0) {
            m_performanceData = m_librarian->performanceData(m_track->id());
            // True means the row still carried import flags and its positions were moved while
            // loading, so the moved ones have to be written back.
            if (loadTrackInformationFromPerformanceData(m_performanceData))
                storeShiftedPositions();
        }
    }

    // Has to follow the load, which sets both the detection state and the grid whose length is
    // compared with the file.
    if (m_detectionState == 2 && isStaleRecording())
        resetStaleRecording();

    if (m_librarian) {
        if (std::shared_ptr<vey::Notifier> notifier = m_librarian->notifier())
            m_changeObserver->subscribe(*notifier);
    }
    connect(m_changeObserver.get(), &LibrarianTrackDataTrackChangeObserver::trackChanged, this,
            &LibrarianTrackData::onTrackChanged);
    // Queued, so the reload is started from this object's event loop and never inside the
    // notifier's call, whichever thread that runs on.
    connect(m_changeObserver.get(), &LibrarianTrackDataTrackChangeObserver::performanceDataChangedRemotely,
            this, &LibrarianTrackData::onPerformanceDataChangedRemotely, Qt::QueuedConnection);
    connect(this, &ITrackData::detectionFinished, this, &LibrarianTrackData::onDetectionFinished);
    connect(this, &ITrackData::detectionStopped, this, &LibrarianTrackData::onDetectionStopped);
    connect(this, &ITrackData::detectionError, this, &LibrarianTrackData::onDetectionError);
    for (auto signal : {&CueData::changed, &CueData::nameChanged, &CueData::colorChanged})
        connect(m_cueData, signal, this, &LibrarianTrackData::onCueDataChanged);
    connect(m_cueData, &CueData::mainCueChanged, this, &LibrarianTrackData::onMainCueDataChanged);
    for (auto signal : {&LoopData::changed, &LoopData::nameChanged, &LoopData::colorChanged})
        connect(m_loopData, signal, this, &LibrarianTrackData::onLoopDataChanged);

    triggerMetadataReadingJob();
}

// The order matters. Signals are cut first so that nothing below calls back into handlers, then
// the workers are stopped, then counted work is waited for, and only then are the members it uses
// deleted.
LibrarianTrackData::~LibrarianTrackData()
{
    m_loopData->disconnect();
    m_cueData->disconnect();
    disconnect();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        if (QThread::currentThread() != application->thread())
            qWarning() << "LibrarianTrackData deleted from non-main thread!";
    }
    stopAnalysis();
    stopRendering();

    // Library operations still under way report back to this object: wait for them, bounded.
    bool drained = false;
    // At most 100 rounds of 10 ms, about one second. The count is checked and m_destroying set
    // under one lock, which leaves no gap where startPending() could add work after the count was
    // seen at zero.
    for (int round = 0; round < 100 && !drained; ++round) {
        {
            std::lock_guard<std::mutex> lock(m_pendingLock);
            if (m_pendingCount < 1) {
                m_destroying = true;
                drained = true;
            }
        }
        if (!drained)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!drained) {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_destroying = true;
        qWarning() << "virtual LibrarianTrackData::~LibrarianTrackData()"
                   << "still awaiting response(s) from AsynchronousLibrarianRunner";
    }
    // Lets go of the observer, whose own destructor ends the library subscriptions.
    m_changeObserver.reset();
    delete m_loopData;
    delete m_cueData;
}

// --- small accessors --------------------------------------------------------------------------

QString LibrarianTrackData::path() const
{
    return m_path;
}

// The shared decoder belongs to the old file, so it is dropped with the path. An unchanged path
// returns early and keeps it.
void LibrarianTrackData::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    dropSharedDecoder();
}

QString LibrarianTrackData::uri() const
{
    return m_track ? fromUtf8(m_track->m_uri.value()) : QString();
}

// The deck's "Source" text is the track's text category 17.
QString LibrarianTrackData::source() const
{
    return category17Text();
}

// A file the library does not hold shows what its own tags say.
QString LibrarianTrackData::title() const
{
    return m_track ? fromUtf8(m_track->m_title.value()) : m_fileTags.title;
}

QString LibrarianTrackData::artist() const
{
    return m_track ? fromUtf8(m_track->m_artist.value()) : m_fileTags.artist;
}

QString LibrarianTrackData::genre() const
{
    return m_track ? fromUtf8(m_track->m_genre.value()) : m_fileTags.genre;
}

QString LibrarianTrackData::category17Text() const
{
    return m_track ? fromUtf8(m_track->m_metaDataText17.value()) : QString();
}

bool LibrarianTrackData::hasAlbumArt() const
{
    return m_track && !m_track->albumArtData().empty();
}

qint64 LibrarianTrackData::albumArtId() const
{
    return m_track ? qint64(m_track->m_idAlbumArt.value()) : 0;
}

QByteArray LibrarianTrackData::albumArt() const
{
    return hasAlbumArt() ? librarian::bytesOf(m_track->albumArtData()) : QByteArray();
}

// -1 stands both for no track and for a track not stored in a library yet.
qint64 LibrarianTrackData::universalId() const
{
    return m_track && m_track->id() >= 0 ? m_track->id() : -1;
}

// Stays the null identifier until the metadata job has answered, and afterwards too when the file
// carries none.
QString LibrarianTrackData::fileIdentifier() const
{
    return m_fileIdentifier.isEmpty() ? nullIdentifier() : m_fileIdentifier;
}

int LibrarianTrackData::key() const
{
    return m_track ? m_track->m_key.value() : -1;
}

// Empty for a key outside 0 to 23, without a library, and for notation 5. setKey() treats that
// notation the same way.
QString LibrarianTrackData::keyText() const
{
    const int k = key();
    if (k < 0 || k > 23 || !m_librarian)
        return {};
    const int notation = m_librarian->keyNotation();
    if (notation == 5)
        return {};
    return keyName(notation, k);
}

// -1 tells a missing tag from a stored value.
double LibrarianTrackData::tagBpm() const
{
    if (!m_track || m_track->m_bpm.isNull())
        return -1.0;
    return double(m_track->m_bpm.value());
}

int LibrarianTrackData::rating() const
{
    return m_track ? m_track->m_rating.value() : 0;
}

int LibrarianTrackData::played() const
{
    return m_playedValue;
}

// A track bound to a library reports at least 1, so 0 is left to mean an unbound track.
int LibrarianTrackData::lengthInSeconds() const
{
    if (!isBound())
        return 0;
    return std::max(m_track->m_length.value(), 1);
}

bool LibrarianTrackData::isBound() const
{
    return m_track && m_track->id() >= 0 && m_track->database() != nullptr;
}

qint64 LibrarianTrackData::fileBytes() const
{
    if (!m_track) {
        qCWarning(lcDatabase) << "LibrarianTrackData::fileBytes: _track is null";
        return 0;
    }
    return m_track->m_fileBytes.isNull() ? 0 : qint64(m_track->m_fileBytes.value());
}

ITrackData::KeyInfo LibrarianTrackData::keyInfo(double)
{
    // The analysis gives the key only; no tune of its own.
    KeyInfo info;
    info.key = m_keyIndex;
    return info;
}

// mode may be null, and it is set even when no pitch class is returned. Even key indices give 1;
// odd ones and -1 give 2. The index is converted to another key order first, because the table is
// laid out in that one, and a result outside its 24 entries gives -1.
int LibrarianTrackData::keyPitchClass(int* mode) const
{
    static const int table[24] = {0, 9, 7, 4, 2, 11, 9, 6, 4, 1, 11, 8, 6, 3, 1, 10, 8, 5, 3, 0, 10, 7, 5, 2};
    const int k = m_keyIndex;
    if (mode)
        *mode = k == -1 ? 2 : (k % 2 == 0 ? 1 : 2);
    if (k == -1)
        return -1;
    const int converted = veyKeys::convertKeyIndex(k, 0, 2);
    if (converted < 0 || converted > 23)
        return -1;
    return table[converted];
}

// --- library-controller updates ---------------------------------------------------------------

void LibrarianTrackData::updateById(int fieldCode, const QVariant& value)
{
    if (vey::refptr<LibraryControllerLink> controller = m_librarianController.lock())
        controller->updateMetaDataById(universalId(), fieldCode, value);
}

void LibrarianTrackData::updateByPath(int field, const QVariant& value)
{
    if (vey::refptr<LibraryControllerLink> controller = m_librarianController.lock())
        controller->updateMetaDataByPath(m_path, field, value);
}

// Sends each edit twice, once for the library's track by id and once by path. Without a library
// track neither is sent.
void LibrarianTrackData::updateMetaData(int fieldCode, int field, const QVariant& value)
{
    if (!m_track)
        return;
    updateById(fieldCode, value);
    updateByPath(field, value);
}

void LibrarianTrackData::setTitle(const QString& text)
{
    updateMetaData(kFieldSong, 2, text);
}

void LibrarianTrackData::setArtist(const QString& text)
{
    updateMetaData(kFieldArtist, 1, text);
}

void LibrarianTrackData::setGenre(const QString& text)
{
    updateMetaData(kFieldGenre, 8, text);
}

// The two updates differ in form: by id goes the key's index, by path its name in the library's
// notation. A key of 24 or more, or notation 5, sends an empty name.
void LibrarianTrackData::setKey(int key)
{
    if (!m_track)
        return;
    updateById(kFieldKey, key);
    const int notation = m_librarian ? m_librarian->keyNotation() : 5;
    updateByPath(6, key >= 24 || notation == 5 ? QString() : keyName(notation, key));
}

void LibrarianTrackData::setRating(int rating)
{
    updateMetaData(kFieldRating, 7, rating);
}

// The row is changed first, then its save is queued, then the history entry. Both jobs use the
// serial pool, so the history task runs against a track whose play has been saved.
void LibrarianTrackData::setPlayed(int value)
{
    if (!m_track)
        return;
    m_playedValue = value;
    // The played indicator tells this session's plays from older ones.
    const std::shared_ptr<librarian::Database> database = m_track->database();
    // Without a database the 0 is only a filler: the edit below leaves the indicator column alone
    // then.
    const long long indicator = database ? database->currentPlayedIndicator() : 0;
    // The previous play's save may still be running on the pool.
    m_track->edit([&](librarian::Track& track) {
        track.m_timeLastPlayed.setValue(value);
        if (database)
            track.m_metaDataInteger10.setValue(indicator);
    });
    saveTrackAsynchronously();
    addToHistoryList(value);
}

void LibrarianTrackData::addToHistoryList(int value)
{
    // Only the player and the desktop keep history lists; the same serial pool runs the save
    // first.
    if (m_deviceKind != 1 && m_deviceKind != 2)
        return;
    vey::refptr<LibraryControllerLink> controller = m_librarianController.lock();
    if (!controller || !m_librarian)
        return;
    // The history job holds the track but the library only weakly, so a waiting entry does not
    // keep a closing library open. The save queued before it does hold the library.
    std::weak_ptr<librarian::Librarian> library = m_librarian;
    std::shared_ptr<librarian::Track> track = m_track;
    if (m_deviceKind == 1) {
        std::weak_ptr<HistoryListListener> listener = controller->historyListListener();
        QtConcurrent::run(serialThreadPool(), [library, track, value, listener] {
            libraryTasks::addToHistoryListCreating(library, track, value, 0, listener);
        });
    } else {
        QtConcurrent::run(serialThreadPool(), [library, track, value] {
            libraryTasks::addToCurrentHistoryList(library, track, value, 0);
        });
    }
}

void LibrarianTrackData::setLastPlayed(qint64 secondsSinceEpoch)
{
    setPlayed(int(secondsSinceEpoch));
}

void LibrarianTrackData::saveTrackAsynchronously()
{
    if (!m_track || !m_librarian)
        return;
    std::shared_ptr<librarian::Track> track = m_track;
    std::shared_ptr<librarian::Librarian> library = m_librarian;
    // Saved with its change announced: the lists showing the track (and the library's other
    // copies of it) show an analysis of a track no deck holds as soon as it is stored. The
    // library is held until then.
    QtConcurrent::run(serialThreadPool(), [track, library] { saveTrack(track, true); });
}

// --- analysis ---------------------------------------------------------------------------------

bool LibrarianTrackData::isAnalysable() const
{
    // A drive that is not limited has no size bound. On a limited one exactly 4,000,000,000 bytes
    // still pass and one more does not. The size in the library is preferred; the file is asked
    // only when none is stored.
    if (!m_librarianController.lock())
        return false;
    const FileSystemCheck& check = fileSystemCheck();
    const bool limited = isNetworkPath(m_path) || (check && check(m_path) == 2);
    if (!limited)
        return true;
    const qint64 size = m_track && !m_track->m_fileBytes.isNull() ? qint64(m_track->m_fileBytes.value())
                                                                  : QFileInfo(m_path).size();
    return size <= kLargestFileForLimitedDrives;
}

// Starts only from state 0, so a running or finished analysis has to be stopped or reset first.
// With "always" set the file-size and controller checks are skipped, though a manager is still
// needed. The key-import choice is kept even when the start is refused, and storeAnalysisResults()
// reads it later.
bool LibrarianTrackData::startAnalysis(const AnalysisRequest& request)
{
    m_importKeysFromSongs = request.importKeys;
    if (m_detectionState != 0)
        return false;
    if (!request.always && !isAnalysable())
        return false;
    if (!m_analysisManager)
        return false;
    AnalysisParameters parameters;
    parameters.minTempo = request.minTempo;
    parameters.maxTempo = request.maxTempo;
    parameters.keyDetectionIsActivated = request.detectKey;
    parameters.importKeysFromSongs = request.importKeys;
    parameters.forceAnalysis = request.always;
    QPointer<AnalysisJob> job = new AnalysisJob(m_path, parameters);
    // The job works in the manager's thread, so its signals reach this object as queued calls and
    // the handlers below run in this object's own thread.
    job->moveToThread(m_analysisManager->thread());
    connect(job, &AnalysisJob::started, this, &ITrackData::detectionStarted);
    connect(job, &AnalysisJob::stopped, this, &ITrackData::detectionStopped);
    connect(job, &AnalysisJob::progress, this, &ITrackData::detectionProgress);
    connect(job, &AnalysisJob::finished, this, &ITrackData::detectionFinished);
    // The cause is recorded before the signal goes out, so a listener can ask for it from its
    // slot.
    connect(job, &AnalysisJob::error, this, [this](AnalysisJob::Error error) {
        m_analysisFailure = error == AnalysisJob::AnalyzerMissing ? AnalyzerMissing : AnalyzerFailed;
        emit detectionError();
    });
    connect(job, &AnalysisJob::beatDataChunkReceived, this, &LibrarianTrackData::onBeatDataAnalysis);
    connect(job, &AnalysisJob::trackDataChunkReceived, this, &LibrarianTrackData::onNewTrackDataChunk);
    connect(job, &AnalysisJob::overviewWaveChunkReceived, this, &LibrarianTrackData::onNewOverviewWaveChunk);
    connect(job, &AnalysisJob::highResolutionWaveChunkReceived, this,
            &LibrarianTrackData::onNewHighResolutionWaveChunk);
    m_analysisManager->addJobToQueueMethod().invoke(m_analysisManager, Qt::QueuedConnection,
                                                    Q_ARG(QPointer<AnalysisJob>, job));
    // Set as soon as the job is queued, not when it begins. A second start in between is refused,
    // and a stop in between is accepted.
    m_detectionState = 1;
    m_analysisFailure = NoAnalysisFailure;
    return true;
}

// Acts on a queued or running analysis only. The job is named by its path, and the state returns
// to 0 at once without waiting for the manager.
void LibrarianTrackData::stopAnalysis()
{
    if (m_detectionState != 1 || !m_analysisManager)
        return;
    // Always queued: the job's own queueing is a queued call too, and a stop that overtook it
    // would find nothing to stop and let the analysis run.
    QMetaObject::invokeMethod(m_analysisManager, "onStopAnalysisDeferred", Qt::QueuedConnection,
                              Q_ARG(QString, m_path));
    m_detectionState = 0;
}

// Clears only what an analysis produces and leaves cues and loops alone. The state drops to 0, so
// startAnalysis() accepts the track again.
void LibrarianTrackData::resetAnalysis()
{
    if (m_detectionState != 2)
        return;
    m_detectionState = 0;
    clearKeyIndex();
    m_averageLevel = 0.3f;
    m_gridLaidByDeck.store(nullptr);
    m_beatGrid.store(BeatGrid::makeDefault());
    m_overviewWaveform.clear();
    m_highResolutionWaveform.clear();
    emit waveformDataChanged();
}

// m_gridLaidByDeck is an address to compare with, not an owner; m_beatGrid keeps the grid alive.
// The mark is set before a quiet grid becomes visible, so storableBeatGrid() on another thread
// cannot take that grid for one to store. An edit is also marked for a copied track and queued for
// saving.
void LibrarianTrackData::setBeatGrid(const vey::refptr<BeatGrid>& grid, bool quiet)
{
    // A quiet grid is one a deck lays by itself at the load; an edit is announced.
    m_gridLaidByDeck.store(quiet ? grid.get() : nullptr);
    m_beatGrid.store(grid);
    emit beatDataChanged();
    if (quiet)
        return;
    markPerformanceDataChanged(true);
    if (m_track)
        updatePerformanceData(true);
}

// Null when there is no grid, when it is invalid, or when it is the one a deck laid by itself.
// Callers read null as "leave the stored grid and tempo as they are".
vey::refptr<BeatGrid> LibrarianTrackData::storableBeatGrid() const
{
    vey::refptr<BeatGrid> grid = m_beatGrid.load();
    if (!grid || !grid->valid || grid.get() == m_gridLaidByDeck.load())
        return {};
    return grid;
}

// --- recordings -------------------------------------------------------------------------------

bool LibrarianTrackData::isStaleRecording()
{
    // A track without a grid has nothing to compare its length with and counts as stale wherever
    // it lies.
    const vey::refptr<BeatGrid> grid = m_beatGrid.load();
    if (!grid)
        return true;
    // Apart from that, only files under Sessions at the drive's root qualify.
    // "/media/usb1/Sessions/x.wav" is compared with "/media/usb1/Sessions"; a path on no known
    // drive is never stale.
    const QString root = deviceRootOfPath(m_path);
    const QString sessions = root + QLatin1Char('/') + QStringLiteral("Sessions");
    if (root.isEmpty() || !m_path.startsWith(sessions))
        return false;
    // A recording that grew since its analysis.
    return quint64(lengthInSamples()) != quint64(grid->length);
}

// Brings a recording back to its state before the analysis: key, quick cues, main cue, loops, then
// the analysis itself. The reimport is asked for last. resetAnalysis() acts in state 2 only, which
// the constructor checks before calling this.
void LibrarianTrackData::resetStaleRecording()
{
    updateById(kFieldKey, QVariant(-1));
    // A position of -1 marks an empty slot. The signals follow once after the loop, when all slots
    // are cleared.
    for (uint32_t i = 0; i < uint32_t(CueData::QuickCueCount); ++i) {
        m_cueData->setQuickCueName(i, QByteArray());
        m_cueData->setQuickCuePosition(i, -1.0);
        m_cueData->setQuickCueColor(i, QColor(0, 0, 0, 0));
    }
    emit m_cueData->nameChanged();
    emit m_cueData->changed();
    const double a = m_cueData->mainCuePosition;
    const double b = m_cueData->autoMainCuePosition;
    const double difference = std::fabs(a - b);
    // The main cue moves only when it truly differs from the automatic one, relative to their
    // size. With the automatic cue at 1,000,020 and the main cue at 1,000,000 the difference of 20
    // exceeds about 10, so it moves; at 1,000,015 the difference is 5 and it stays.
    if (difference >= std::ldexp(1.0, -52) && difference > 1e-5 * std::max(std::fabs(a), std::fabs(b))) {
        m_cueData->mainCuePosition = b;
        emit m_cueData->mainCueChanged(-1);
    }
    m_cueData->mainCueSetExplicitly = false;
    m_loopData->clearLoops();
    resetAnalysis();
    if (vey::refptr<LibraryControllerLink> controller = m_librarianController.lock())
        controller->reimportTracksMetadata(QVector<qint64>{universalId()}, true);
}

// --- loading ----------------------------------------------------------------------------------

bool LibrarianTrackData::startPending(int count)
{
    // Counting and the check of m_destroying share one lock with the destructor. After a false the
    // caller must neither start its work nor call finishPending(), as nothing was counted.
    std::lock_guard<std::mutex> lock(m_pendingLock);
    if (m_destroying)
        return false;
    m_pendingCount += count;
    return true;
}

// May run on a pool thread. Once the count reaches zero the destructor can go on, so work that
// ends with this call must not touch the object afterwards.
void LibrarianTrackData::finishPending()
{
    std::lock_guard<std::mutex> lock(m_pendingLock);
    --m_pendingCount;
}

// Returns whether the row carried import flags. The caller must then store the moved positions,
// because the flags are cleared here and the shift would otherwise be lost. A null row loads
// nothing.
bool LibrarianTrackData::loadTrackInformationFromPerformanceData(LibrarianPerformanceDataPointer row)
{
    if (!row)
        return false;
    // Five for the five steps below, each of which ends in one finishPending(). One offset is
    // worked out for grid, cues and loops alike, so they stay aligned with each other.
    if (startPending(5)) {
        const int offset = importedSampleOffset(createReader().get(), *row);
        loadTrackInfoAfterPerformanceDataLoaded(row);
        loadBeatDataAfterPerformanceDataLoaded(row, offset);
        loadWaveformDataAfterPerformanceDataLoaded(row);
        loadQuickCuesAfterPerformanceDataLoaded(row, offset);
        loadLoopRegionsAfterPerformanceDataLoaded(row, offset);
    }
    const bool shifted = row->m_hasSeratoValues.value() || row->m_hasTraktorValues.value() ||
                         row->m_hasRekordboxValues.value();
    row->m_hasSeratoValues.setValue(false);
    row->m_hasRekordboxValues.setValue(false);
    row->m_hasTraktorValues.setValue(false);
    return shifted;
}

// Decides the state from the row. Analysed gives 2 and unpacks level and key; otherwise the state
// is 0 and those stay as they were. Whether the track is rendered is read independently of the
// analysis.
void LibrarianTrackData::loadTrackInfoAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer row)
{
    m_performanceData = row;
    if (row->m_isAnalyzed.value()) {
        m_detectionState = 2;
        m_renderingState = row->m_isRendered.value() ? 2 : 0;
        if (!row->m_trackData.isNull())
            onNewTrackDataChunk(uncompressBlob(librarian::bytesOf(row->m_trackData.valueRef())));
    } else {
        m_detectionState = 0;
        m_renderingState = row->m_isRendered.value() ? 2 : 0;
    }
    finishPending();
}

// Serves stored rows and the running analyser alike. A chunk without a key (-1) does not erase one
// found before, whereas the level is always replaced.
void LibrarianTrackData::onNewTrackDataChunk(QByteArray trackDataChunk)
{
    const TrackDataChunk chunk(trackDataChunk);
    m_averageLevel = chunk.autoGain;
    if (chunk.key != -1)
        m_keyIndex = chunk.key;
    emit trackDataUpdated(trackDataChunk);
}

// Every anchor moves by the same offset, so the tempo stays: with an offset of 500, anchors at
// 1000 and 45100 become 1500 and 45600. Bytes that do not deserialize leave the present grid in
// place.
void LibrarianTrackData::loadBeatDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer row,
                                                                int offset)
{
    m_performanceData = row;
    if (!row->m_beatData.isNull()) {
        const QByteArray bytes = uncompressBlob(librarian::bytesOf(row->m_beatData.valueRef()));
        if (vey::refptr<BeatGrid> grid = BeatGrid::deserialize(bytes)) {
            if (offset != 0) {
                for (BeatAnchor& anchor : grid->anchors.anchors)
                    anchor.samplePosition += double(offset);
            }
            // A stored grid was found or laid by hand, so the mark of a deck's own grid no longer
            // applies.
            m_gridLaidByDeck.store(nullptr);
            m_beatGrid.store(grid);
        }
        emit beatDataUpdated(bytes);
    }
    finishPending();
}

void LibrarianTrackData::onBeatDataAnalysis(QByteArray beatDataChunk)
{
    // A grid the DJ locked is not replaced by the analyser's, not even one locked meanwhile.
    const vey::refptr<BeatGrid> current = m_beatGrid.load();
    if (current && current->locked)
        return;
    if (vey::refptr<BeatGrid> grid = BeatGrid::deserialize(beatDataChunk)) {
        // The analyser's grid takes the place of the one a deck laid, not of one laid since.
        if (m_beatGrid.compareExchange(current.get(), grid)) {
            // Clears the mark only while it still names the grid just replaced, so the mark of a
            // grid laid in the meantime survives. current holds the old grid, so its address
            // cannot have been reused for a new one.
            const BeatGrid* laid = current.get();
            m_gridLaidByDeck.compare_exchange_strong(laid, nullptr);
        }
    }
    emit beatDataUpdated(beatDataChunk);
}

// --- rendering --------------------------------------------------------------------------------

void LibrarianTrackData::startRendering(const std::shared_ptr<veyAudioFormatReader>& reader, double start,
                                        double end)
{
    // Renders only from state 0 and with a source to read. The overwrite check comes before any
    // thread or job exists, so a refusal leaves the state at 0 and nothing to clean up.
    if (m_renderingState != 0 || !reader)
        return;
    if (renderingWouldOverwrite(*reader)) {
        qWarning() << "LibrarianTrackData::startRendering() Will not render over an existing file:" << m_path;
        emit renderingError();
        return;
    }
    m_renderingState = 1;
    // The thread takes itself apart: the job's end quits it and deletes the job, the thread's end
    // deletes the thread, and its destruction clears m_renderThread. stopRendering() undoes part
    // of this wiring to delete the thread itself.
    m_renderThread = new QThread;
    m_renderThread->setObjectName(QStringLiteral("Render Track"));
    auto* job = new TrackRenderingJob(m_path, reader, start, end);
    job->moveToThread(m_renderThread);
    connect(m_renderThread, &QThread::started, job, &TrackRenderingJob::render);
    connect(job, &TrackRenderingJob::finished, m_renderThread, &QThread::quit);
    connect(job, &TrackRenderingJob::finished, job, &QObject::deleteLater);
    connect(m_renderThread, &QThread::finished, m_renderThread, &QObject::deleteLater);
    connect(m_renderThread, &QObject::destroyed, this, &LibrarianTrackData::onRenderingThreadDestroyed);
    connect(job, &TrackRenderingJob::renderingStarted, this, &ITrackData::renderingStarted);
    connect(job, &TrackRenderingJob::renderingProgress, this, &ITrackData::renderingProgress);
    connect(job, &TrackRenderingJob::renderingFinished, this, &LibrarianTrackData::onRenderingFinished);
    connect(job, &TrackRenderingJob::renderingError, this, &LibrarianTrackData::onRenderingError);
    m_renderThread->start(QThread::InheritPriority);
}

// Answers true for a destination that already holds bytes or that is the source file. A reader
// without a file name cannot be compared and passes, though only after the check for bytes.
bool LibrarianTrackData::renderingWouldOverwrite(const veyAudioFormatReader& reader) const
{
    // A rendering rewrites its destination from the first byte. The loop renderer hands over a
    // file it has just created empty; anything that already holds bytes, the source above all,
    // is a track of the library and must survive.
    const QFileInfo destination(m_path);
    if (destination.exists() && destination.size() > 0)
        return true;
    const char* sourceName = reader.file() ? reader.file()->fileName() : nullptr;
    if (!sourceName || !*sourceName)
        return false;
    const QFileInfo source(QString::fromUtf8(sourceName));
    // Canonical paths see through links but are empty for a missing file, and two empty ones would
    // look equal. They are compared only when both files exist; otherwise the cleaned absolute
    // paths are.
    if (source.exists() && destination.exists())
        return source.canonicalFilePath() == destination.canonicalFilePath();
    return QDir::cleanPath(source.absoluteFilePath()) == QDir::cleanPath(destination.absoluteFilePath());
}

void LibrarianTrackData::stopRendering()
{
    if (!m_renderThread)
        return;
    // The member is cleared before waiting, so the object no longer refers to a thread about to be
    // deleted.
    QThread* thread = m_renderThread;
    m_renderThread = nullptr;
    // The thread's own deferred deletion needs an event loop that may be gone by now.
    disconnect(thread, nullptr, this, nullptr);
    disconnect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The job checks this between chunks, so a long rendering does not hold up the stop.
    thread->requestInterruption();
    // The quit ends the event loop once render() has returned, and wait() holds until the thread
    // has ended. Only then may the thread object be deleted.
    thread->quit();
    thread->wait();
    delete thread;
}

void LibrarianTrackData::onRenderingFinished()
{
    m_renderingState = 2;
    emit renderingFinished();
}

void LibrarianTrackData::onRenderingError()
{
    m_renderingState = 0;
    emit renderingError();
}

// The pointer is only compared, never used, as its object is being destroyed. The comparison keeps
// a late notice from an old thread from clearing the pointer of a newer one.
void LibrarianTrackData::onRenderingThreadDestroyed(QObject* thread)
{
    if (thread == m_renderThread)
        m_renderThread = nullptr;
}

// Each waveform is emptied before the stored one is read, since the reading functions work on the
// same object that analysis chunks build up. A row not analysed leaves both waveforms untouched.
void LibrarianTrackData::loadWaveformDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer row)
{
    m_performanceData = row;
    if (row->m_isAnalyzed.value()) {
        if (!row->m_highResolutionWaveFormData.isNull()) {
            m_highResolutionWaveform.clear();
            const QByteArray bytes =
                uncompressBlob(librarian::bytesOf(row->m_highResolutionWaveFormData.valueRef()));
            readHighResolutionWaveform(m_highResolutionWaveform, bytes);
            emit highResolutionWaveUpdated(bytes);
        }
        if (!row->m_overviewWaveFormData.isNull()) {
            m_overviewWaveform.clear();
            const QByteArray bytes =
                uncompressBlob(librarian::bytesOf(row->m_overviewWaveFormData.valueRef()));
            readOverviewWaveform(m_overviewWaveform, bytes);
            emit overviewWaveUpdated(bytes);
        }
    }
    finishPending();
}

// Called for each chunk of a running analysis and so does not clear first: the waveform grows from
// chunk to chunk. Listeners get just the new chunk.
void LibrarianTrackData::onNewOverviewWaveChunk(QByteArray overviewDataChunk)
{
    readOverviewWaveform(m_overviewWaveform, overviewDataChunk);
    emit overviewWaveUpdated(overviewDataChunk);
}

void LibrarianTrackData::onNewHighResolutionWaveChunk(QByteArray highResolutionDataChunk)
{
    readHighResolutionWaveform(m_highResolutionWaveform, highResolutionDataChunk);
    emit highResolutionWaveUpdated(highResolutionDataChunk);
}

// The offset is handed on with the row, so imported cues move by the same amount as grid and
// loops.
void LibrarianTrackData::loadQuickCuesAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer row,
                                                                 int offset)
{
    m_performanceData = row;
    readStoredQuickCues(*m_cueData, *row, offset);
    finishPending();
}

// The skip flag keeps the loops' next change signal from being marked as an edit by the user. The
// paths that end with no loops lower it again, so the user's next change counts.
void LibrarianTrackData::loadLoopRegionsAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer row,
                                                                   int offset)
{
    m_performanceData = row;
    m_skipNextLoopChange = true;
    if (!row->m_loops.isNull() && !row->m_loops.valueRef().empty()) {
        try {
            m_loopData->deserialize(row->m_loops.valueRef());
            if (offset != 0) {
                if (!createReader()) {
                    m_loopData->clearLoops();
                    m_skipNextLoopChange = false;
                } else {
                    // Signals are held back while loops move, or each moved end would arrive as an
                    // edit. With an offset of 500 a loop from 1000 to 5000 becomes 1500 to 5500;
                    // empty slots are passed over.
                    const QSignalBlocker blocker(m_loopData);
                    for (uint32_t i = 0; i < m_loopData->count(); ++i) {
                        if (!m_loopData->isFilled(i))
                            continue;
                        const double in = m_loopData->loopIn(i);
                        const double out = m_loopData->loopOut(i);
                        m_loopData->setLoopIn(i, in + offset);
                        m_loopData->setLoopOut(i, out + offset);
                    }
                }
            }
        } catch (const std::length_error& error) {
            // Stored loops that cannot be read are logged and the list emptied, so a partly read
            // set does not remain. The rest of the row stays loaded.
            qCWarning(lcDatabase) << error.what();
            const QSignalBlocker blocker(m_loopData);
            m_loopData->clearLoops();
            m_skipNextLoopChange = false;
        }
    }
    finishPending();
}

void LibrarianTrackData::storeShiftedPositions()
{
    // The import flags are cleared now: unless the moved cues, loops and grid are stored with
    // them, the next load would read the old positions unshifted.
    writeQuickCues();
    writeLoops();
    // The grid is written only when it is one to keep; a placeholder or a deck's own grid leaves
    // the stored one as it is.
    const vey::refptr<BeatGrid> grid = storableBeatGrid();
    if (m_performanceData && grid)
        storeIfDifferent(m_performanceData->m_beatData, librarian::blobOf(compressed(grid->serialize())));
    saveTrackData(true);
}

// Fetches the row afresh and unpacks it over the present values, as the constructor does. The two
// signals at the end tell listeners that cues and loops changed from elsewhere.
void LibrarianTrackData::reloadAfterRemoteChange()
{
    const qint64 id = universalId();
    if (!m_librarian)
        return;
    m_performanceData = m_librarian->performanceData(id);
    if (loadTrackInformationFromPerformanceData(m_performanceData))
        storeShiftedPositions();
    emit m_cueData->changedRemotely();
    emit m_loopData->changedRemotely();
}

// --- change handlers --------------------------------------------------------------------------

template <class F> void LibrarianTrackData::debounce(int milliseconds, F&& work)
{
    // The timer's functor holds a reference: the object outlives the wait.
    vey::refptr<LibrarianTrackData> self(this);
    // Every call starts its own timer and cancels none. After five quick changes the first timer
    // writes the latest state; the later ones find the columns equal and the row unmodified, and
    // save nothing.
    QTimer::singleShot(milliseconds, this, [self, work = std::forward<F>(work)]() mutable { work(); });
}

// The change is marked and announced at once, while packing and saving wait 10 ms, so the several
// signals of one edit end up in one save.
void LibrarianTrackData::onCueDataChanged()
{
    markPerformanceDataChanged(true);
    debounce(10, [this] {
        writeQuickCues();
        saveTrackData(true);
    });
    emit cueDataChanged();
}

// The skip flag suppresses the mark only. The loops are still packed, which changes nothing when
// they equal the stored ones.
void LibrarianTrackData::onLoopDataChanged()
{
    if (m_skipNextLoopChange)
        m_skipNextLoopChange = false;
    else
        markPerformanceDataChanged(true);
    debounce(10, [this] {
        writeLoops();
        saveTrackData(true);
    });
    emit loopDataChanged();
}

// The first main-cue change this object sees is not marked as an edit, later ones are. The lock
// guards m_mainCueSeen, so two signals cannot both pass as the first.
void LibrarianTrackData::onMainCueDataChanged()
{
    QMutexLocker locker(&m_mainCueLock);
    if (!m_mainCueSeen)
        m_mainCueSeen = true;
    else
        markPerformanceDataChanged(true);
    debounce(10, [this] {
        writeQuickCues();
        saveTrackData(true);
    });
}

// Notices for other tracks are ignored. The reload waits a second after the notice, and the row is
// read only then, so changes arriving in between are included.
void LibrarianTrackData::onPerformanceDataChangedRemotely(qint64 universalId)
{
    if (!m_track || m_track->id() != universalId)
        return;
    debounce(1000, [this] { reloadAfterRemoteChange(); });
}

// The check for a valid id keeps a track not stored yet (-1) from answering a notice that carries
// -1.
void LibrarianTrackData::onTrackChanged(qint64 universalId)
{
    if (m_track && m_track->id() >= 0 && m_track->id() == universalId)
        emit trackChanged();
}

// Reads the file's own data on the global pool. The worker gets copies of path, factory and flag
// and never touches this object, which may be gone before the file is read.
void LibrarianTrackData::triggerMetadataReadingJob()
{
    const QString path = m_path;
    std::shared_ptr<veyFileFactory> factory = m_librarian ? m_librarian->fileFactory() : nullptr;
    // Without a library row nothing else names the track: its title, artist and genre come along.
    const bool texts = !m_track;
    // Has no parent and so does not die with the track data; it deletes itself after the answer.
    auto* watcher = new QFutureWatcher<TrackMetaData>();
    // The answer is handled where the object lives, also when a worker thread built it.
    watcher->moveToThread(thread());
    // A weak reference, so the answer is dropped when the object has gone in the meantime and a
    // slow drive does not keep it alive.
    vey::WeakRef<LibrarianTrackData> weak(this);
    QObject::connect(watcher, &QFutureWatcher<TrackMetaData>::finished, watcher,
                     [watcher, weak, texts]() mutable {
                         const TrackMetaData record = watcher->future().result();
                         if (vey::refptr<LibrarianTrackData> self = weak.lock()) {
                             // Identifier and texts are compared first, so trackChanged goes out
                             // at most once and only when something really differs.
                             bool changed = false;
                             if (record.lightingIdentifier != self->m_fileIdentifier) {
                                 self->m_fileIdentifier = record.lightingIdentifier;
                                 changed = true;
                             }
                             if (texts && (record.title != self->m_fileTags.title ||
                                           record.artist != self->m_fileTags.artist ||
                                           record.genre != self->m_fileTags.genre)) {
                                 self->m_fileTags = {record.title, record.artist, record.genre};
                                 changed = true;
                             }
                             if (changed)
                                 emit self->trackChanged();
                         }
                         watcher->deleteLater();
                     });
    // The future is set after the connection, so a read that ends at once is still noticed.
    watcher->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(), vey::handedOver([path, factory, texts] {
            TrackMetaData record;
            // A track in the library has its texts in its row, so only the identifier is read from
            // the file.
            if (!texts) {
                record.lightingIdentifier = readLumaCueIdFromFile(path, factory);
                return record;
            }
            getMetaDataForTrack(path.toUtf8().toStdString(), factory, record,
                                TrackMetaData::LightingIdentifierField | TrackMetaData::TextFields);
            return record;
        })));
}

// --- saving -----------------------------------------------------------------------------------

void LibrarianTrackData::markPerformanceDataChanged(bool countPending)
{
    // Only a copied track carries the mark that its performance data changed.
    if (!m_track || !m_track->m_isInCopiedTrack.value())
        return;
    auto& changed = m_track->m_metaDataIntegerFlag8;
    // A mark already set means its save was queued before, so further edits cost nothing.
    if (changed.value() && !changed.isNull())
        return;
    if (!changed.value())
        changed.setValue(true);
    // False when the caller saves the track row itself, as storeAnalysisResults() does. The flag
    // is then only set and goes out with that save.
    if (!countPending)
        return;
    if (!startPending())
        return;
    std::shared_ptr<librarian::Track> track = m_track;
    std::shared_ptr<librarian::Librarian> library = m_librarian;
    // The destructor waits for the pending count, so the object is still there until the count
    // drops. It drops here, on the pool's thread: a report posted to the main thread could not
    // run while the destructor waits there, and could arrive after it.
    QtConcurrent::run(serialThreadPool(), [track, library, this] {
        if (library)
            library->saveTrack(*track, track->database());
        onUpdateTrackAsPerformanceDataChangedIfPackedFinished();
    });
}

// Packs everything held into the row, then saves it. Without a row the writers skip their work,
// and saveTrackData() returns true as there is nothing to write.
bool LibrarianTrackData::updatePerformanceData(bool asynchronous)
{
    if (m_performanceData) {
        librarian::PerformanceData& row = *m_performanceData;
        TrackDataChunk chunk;
        chunk.sampleRate = sampleRate();
        chunk.lengthInSamples = lengthInSamples();
        chunk.autoGain = m_averageLevel;
        chunk.key = m_keyIndex;
        storeIfDifferent(row.m_trackData, librarian::blobOf(compressed(chunk.serialize())));
        // The flag is turned on only for a file that may be analysed, and turned off whenever the
        // state is not 2. It is written only when it differs, so an unchanged row stays
        // unmodified.
        const bool analysed = m_detectionState == 2;
        if (row.m_isAnalyzed.value() != analysed)
            row.m_isAnalyzed.setValue(analysed && isAnalysable());
        if (row.m_isRendered.value() != isRendered())
            row.m_isRendered.setValue(isRendered());
        // A placeholder grid is never stored over an analysed one, nor marked as found.
        if (const vey::refptr<BeatGrid> grid = storableBeatGrid())
            storeIfDifferent(row.m_beatData, librarian::blobOf(compressed(grid->serialize())));
        // For a file that may not be analysed the stored waveforms stay as they are. Otherwise an
        // empty waveform is stored as an empty blob rather than as compressed nothing.
        if (isAnalysable()) {
            const auto blobOf = [](const WaveformData& waveform) {
                return waveform.entries.empty() ? librarian::Blob()
                                                : librarian::blobOf(compressed(writeWaveform(waveform)));
            };
            storeIfDifferent(row.m_highResolutionWaveFormData, blobOf(m_highResolutionWaveform));
            storeIfDifferent(row.m_overviewWaveFormData, blobOf(m_overviewWaveform));
        }
    }
    writeQuickCues();
    writeLoops();
    return saveTrackData(asynchronous);
}

void LibrarianTrackData::writeQuickCues()
{
    if (m_performanceData && m_cueData)
        storeIfDifferent(m_performanceData->m_quickCues,
                         librarian::blobOf(compressed(m_cueData->serialize())));
}

// Loops are stored as plain records, unlike the quick cues, which are compressed. The loader
// likewise deserializes them without uncompressing.
void LibrarianTrackData::writeLoops()
{
    if (m_performanceData && m_loopData)
        storeIfDifferent(m_performanceData->m_loops, loopDataToRecords(*m_loopData));
}

// True means there was nothing to save, or that the save succeeded or was queued; a queued save
// may still fail later. False comes from a failed direct save or from a drive being ejected.
bool LibrarianTrackData::saveTrackData(bool asynchronous)
{
    if (!m_performanceData || !m_performanceData->isModified())
        return true;
    std::shared_ptr<librarian::Database> database = m_track ? m_track->database() : nullptr;
    if (!database || !m_librarian)
        return true;
    if (!asynchronous) {
        // Without a connection the row is not written: say so, a shut-down relies on it.
        if (!database->performanceDataConnection())
            return false;
        const int result = m_librarian->savePerformanceData(*m_performanceData, database);
        if (result == 0) {
            // The columns count as written only after success. After a failure they stay modified,
            // so the next call tries again.
            for (std::size_t i = 0; i < m_performanceData->columnCount(); ++i)
                m_performanceData->column(i).clearDirty();
            if (std::shared_ptr<vey::Notifier> notifier = m_librarian->notifier())
                notifier->notify(librarian::TrackNotification::PerformanceDataChanged{universalId(), false});
        }
        return result == 0;
    }
    vey::refptr<LibraryControllerLink> controller = m_librarianController.lock();
    if (!controller)
        return true;
    // No new save is queued for a drive on its way out, as it would write to it during the eject.
    // The row keeps its changes.
    const QString ejecting = controller->ejectingDevicePath();
    if (!ejecting.isEmpty() && m_path.startsWith(ejecting))
        return false;
    JobController* jobs = controller->jobController();
    if (!jobs)
        return true;
    // One save at a time, in the order they were made: two saves of one row running side by side
    // could end in either order, and the older one would put back what the newer one changed (a
    // cue set just after a grid edit lost at the next load).
    static ThreadWeaver::ResourceRestrictionPolicy savePolicy(1);
    // The job gets a copy of the row because this object may change its own while the job waits in
    // the queue.
    auto* job = new SavePerformanceDataJob(m_librarian, database,
                                           std::make_shared<librarian::PerformanceData>(*m_performanceData));
    job->assignQueuePolicy(&savePolicy);
    // The copy carries the changes: the object's row counts as written from here.
    for (std::size_t i = 0; i < m_performanceData->columnCount(); ++i)
        m_performanceData->column(i).clearDirty();
    jobs->enqueueJob(job, QStringLiteral("Saving track data"));
    return true;
}

// Stores a finished analysis in two places: the performance-data row first, then key, tempo,
// length and flags in the track's own row. Each value is compared before it is set, so repeating
// the same analysis saves nothing new.
void LibrarianTrackData::storeAnalysisResults()
{
    if (!m_track || !m_track->isBound() || m_detectionState != 2)
        return;
    // The count is released on each path: at once when the row is at hand or there is no library,
    // otherwise by updatePerformanceDataDelayed() when the row arrives.
    if (startPending()) {
        if (m_performanceData) {
            updatePerformanceData(true);
            finishPending();
        } else if (m_librarian) {
            // The row is read off the main thread; the results are stored when it arrives.
            veyUtils::future::loadPerformanceDataAndForward(m_librarian, m_track->id(), this);
        } else {
            finishPending();
        }
    }
    librarian::Track& track = *m_track;
    const bool packed = track.m_isInCopiedTrack.value();
    // Marks a copied track's metadata as changed. It is called only beside a real change of value
    // and sets the flag once.
    const auto metaDataOfPackedTrackChanged = [&] {
        if (packed && !track.m_metaDataIntegerFlag6.value())
            track.m_metaDataIntegerFlag6.setValue(true);
    };
    const int newKey =
        AnalysisResult::keyAfterAnalysis(track.m_key.value(), m_keyIndex, m_importKeysFromSongs);
    if (newKey != track.m_key.value()) {
        track.m_key.setValue(newKey);
        metaDataOfPackedTrackChanged();
    }
    // Only a grid that was found (or laid by the DJ) has a tempo to keep: the placeholder of a
    // track whose analysis found no beat would otherwise store its made-up 120 BPM.
    const vey::refptr<BeatGrid> grid = storableBeatGrid();
    if (grid) {
        const double tempo = grid->bpm();
        // A tempo never stored is written without comparing, since a null column has no meaningful
        // value to compare with.
        if (track.m_bpmAnalyzed.isNull() ||
            AnalysisResult::tempoDiffers(tempo, track.m_bpmAnalyzed.value())) {
            track.m_bpmAnalyzed.setValue(tempo);
            metaDataOfPackedTrackChanged();
        }
    }
    if (!track.m_metaDataFlag15.value())
        track.m_metaDataFlag15.setValue(true);
    // A network path counts as present without asking the file system.
    const bool present = m_path.startsWith(QLatin1String("/net:/")) || QFileInfo::exists(m_path);
    if (track.m_metaDataFlag16.value() != present)
        track.m_metaDataFlag16.setValue(present);
    // The length is taken up to the beat at the grid's end and rounded to the nearest second. An
    // end at sample 8,842,050 with 44,100 per second is 200.5, and floor(200.5 + 0.5) gives 201. A
    // sample rate of 0 is passed over, as it could not be divided by.
    if (grid && grid->sampleRate > 0) {
        const BeatAnchorCollection& anchors = grid->anchors;
        const double end = anchors.samplePositionOfBeat(anchors.beatAtSamplePosition(grid->length));
        const int seconds = int(std::floor(end / grid->sampleRate + 0.5));
        if (seconds != track.m_length.value()) {
            track.setLength(seconds);
            metaDataOfPackedTrackChanged();
        }
    }
    // Read before the marking below, which itself modifies the track's row. The marking in turn
    // comes before the save, so the flag is stored together with the results.
    const bool trackChanged = track.hasModifiedValue();
    if (trackChanged || (m_performanceData && m_performanceData->isModified()))
        markPerformanceDataChanged(false);
    if (trackChanged)
        saveTrackAsynchronously();
}

// Receives the row storeAnalysisResults() asked for. The results are packed into it before the
// pending count drops, so the destructor cannot run ahead of them.
void LibrarianTrackData::updatePerformanceDataDelayed(LibrarianPerformanceDataPointer row)
{
    m_performanceData = row;
    if (m_track)
        updatePerformanceData(true);
    finishPending();
}

// With a grid the analysis counts as done. Without one the state returns to 0, which keeps
// storeAnalysisResults() from writing anything and lets a new analysis start.
void LibrarianTrackData::onDetectionFinished()
{
    const vey::refptr<BeatGrid> grid = m_beatGrid.load();
    if (!grid) {
        m_detectionState = 0;
        if (m_track)
            updatePerformanceData(true);
        storeAnalysisResults();
        return;
    }
    // Set before anything is stored, because both storing methods read it to decide whether the
    // track counts as analysed.
    m_detectionState = 2;
    if (!m_track) {
        storeAnalysisResults();
        return;
    }
    // The grid is corrected in place before it is packed, so the stored grid and the track's
    // analysed tempo agree. Analysed at 64 with a tag of 128, both are stored as 128.
    if (!m_track->m_bpm.isNull() && m_track->m_bpm.value() >= 1)
        AnalysisResult::correctGridTempo(*grid, double(m_track->m_bpm.value()));
    updatePerformanceData(true);
    storeAnalysisResults();
}
