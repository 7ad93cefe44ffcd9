/*
 * Takes tracks through analysis, a limited number at a time. Requests arrive as signals connected
 * to the queue's own slots, so that they run in the queue's thread. startNextTrack moves an id
 * from m_waiting to m_inProgress and has its file checked; onTrackAvailabilityChecked then starts
 * the analysis, for Reanalyze only after the old data has been removed. Signals of the track data
 * come back through a mapper, and every ending tries to start the next track. Each list has its
 * own mutex; neither is recursive, so helpers either expect the lock to be held or must be called
 * without it.
 */
#include "library/analysis/AnalysisQueue.h"

#include "engine/deck/track/ITrackData.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/tasks/TrackDataBackgroundCalls.h"
#include "core/util/LoggingCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace {

// Paths that begin with "/net:/" count as present without a look at the file system. rfind with
// position 0 tests the prefix only.
bool fileIsThere(const librarian::Track& track)
{
    const std::string path = track.absolutePath();
    return path.rfind("/net:/", 0) == 0 || QFileInfo::exists(QString::fromStdString(path));
}

} // namespace

AnalysisQueue::AnalysisQueue(int maxTracksInProgress, const vey::refptr<ITrackDataFactory>& trackDataFactory,
                             const std::shared_ptr<librarian::Librarian>& librarian)
    : m_maxTracksInProgress(maxTracksInProgress), m_trackDataFactory(trackDataFactory),
      m_librarian(librarian), m_availabilityCheck(&fileIsThere)
{
    // Queued connections copy their arguments, which needs these types registered under the names
    // used in the signatures.
    qRegisterMetaType<AnalysisQueue::Action>("AnalysisQueue::Action");
    qRegisterMetaType<LibrarianTrackPointer>("LibrarianTrackPointer");
    qRegisterMetaType<QVector<int64_t>>("QVector<int64_t>");
    connect(this, &AnalysisQueue::addTracks, this, &AnalysisQueue::onAddTracks);
    connect(this, &AnalysisQueue::removeTracks, this, &AnalysisQueue::onRemoveTracks);
    connect(this, &AnalysisQueue::removeUnavailableTracks, this, &AnalysisQueue::onRemoveUnavailableTracks);
    connect(this, &AnalysisQueue::stopAnalysis, this, &AnalysisQueue::onStopAnalysis);
    connect(this, &AnalysisQueue::setAnalysisMinTempo, this, &AnalysisQueue::onSetAnalysisMinTempo);
    connect(this, &AnalysisQueue::setAnalysisMaxTempo, this, &AnalysisQueue::onSetAnalysisMaxTempo);
    connect(this, &AnalysisQueue::setAnalysisKeyDetectionIsActivated, this,
            &AnalysisQueue::onSetAnalysisKeyDetectionIsActivated);
    connect(this, &AnalysisQueue::setAnalysisImportKeysFromSongs, this,
            &AnalysisQueue::onSetAnalysisImportKeysFromSongs);
    // This connection sets the queue going: adding or removing tracks just emits the signal, and
    // the slot starts what can be started.
    connect(this, &AnalysisQueue::tracksToAnalyzeChanged, this, &AnalysisQueue::onTrackToAnalyzeChanged);
    // The queue's own detection signals lead to the same slots as a mapper's, so onMetadataRead
    // can report a track as done without any mapper.
    connect(this, &AnalysisQueue::detectionStarted, this, &AnalysisQueue::onDetectionStarted);
    connect(this, &AnalysisQueue::detectionStopped, this, &AnalysisQueue::onDetectionStopped);
    connect(this, &AnalysisQueue::detectionFinished, this, &AnalysisQueue::onDetectionFinished);
    connect(this, &AnalysisQueue::detectionProgress, this, &AnalysisQueue::onDetectionProgress);
    connect(this, &AnalysisQueue::detectionError, this, &AnalysisQueue::onDetectionError);
}

AnalysisQueue::~AnalysisQueue()
{
    emit stopAnalysis();
}

int AnalysisQueue::waitingCount() const
{
    std::lock_guard<std::mutex> lock(m_waitingLock);
    return m_waiting.size();
}

int AnalysisQueue::inProgressCount() const
{
    std::lock_guard<std::mutex> lock(m_inProgressLock);
    return m_inProgress.size();
}

QStringList AnalysisQueue::inProgressPaths() const
{
    QStringList paths;
    std::lock_guard<std::mutex> lock(m_inProgressLock);
    for (const AnalysisEntry& entry : m_inProgress)
        paths.append(entry.trackPath);
    return paths;
}

void AnalysisQueue::recomputeTotal()
{
    // One lock at a time: the queue's thread takes them in both orders.
    const int waiting = waitingCount();
    const int inProgress = inProgressCount();
    // With 3 waiting, 2 in progress and 5 finished the total is 10. The parts are read one after
    // another, so the sum may mix slightly different moments.
    m_totalCount = waiting + inProgress + m_finishedCount.load();
}

// Replaces the id of an external track by that of the track it resolves to, so that both count as
// the same. Ids that are -1, unknown or cannot be resolved pass through unchanged, and the result
// is as long as the input and may hold duplicates.
QVector<int64_t> AnalysisQueue::resolveIds(const QVector<int64_t>& universalIds)
{
    QVector<int64_t> resolved;
    resolved.reserve(universalIds.size());
    for (int64_t id : universalIds) {
        if (id != -1 && m_librarian) {
            if (std::shared_ptr<librarian::Track> track = m_librarian->track(id)) {
                if (track->m_isExternalTrack.value()) {
                    if (std::shared_ptr<librarian::Track> target =
                            librarian::Track::resolveExternalTrack(*track, *m_librarian))
                        id = target->id();
                }
            }
        }
        resolved.push_back(id);
    }
    return resolved;
}

void AnalysisQueue::onAddTracks(QVector<int64_t> universalIds, AnalysisQueue::Action action)
{
    const QVector<int64_t> ids = resolveIds(universalIds);
    if (ids.isEmpty())
        return;
    bool added = false;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        std::unordered_set<int64_t> running;
        for (const AnalysisEntry& entry : qAsConst(m_inProgress))
            running.insert(entry.universalId);
        for (int64_t id : ids) {
            // Each track is taken once: with 9 in progress, the ids 7, 7, 9 add a single 7. A
            // track already waiting keeps its first action, even if the new request asks for
            // another.
            if (id == -1 || running.count(id) || !m_waitingIds.insert(id).second)
                continue;
            m_waiting.push_back({id, action});
            added = true;
        }
    }
    if (added)
        emit tracksToAnalyzeChanged();
}

void AnalysisQueue::onRemoveTracks(QVector<int64_t> universalIds)
{
    const QVector<int64_t> ids = resolveIds(universalIds);
    if (ids.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        const std::unordered_set<int64_t> removed(ids.begin(), ids.end());
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (removed.count(it->universalId)) {
                // m_waitingIds mirrors m_waiting. An id left behind here would make onAddTracks
                // refuse that track from then on.
                m_waitingIds.erase(it->universalId);
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        if (!m_inProgress.isEmpty()) {
            for (int64_t id : ids)
                removeInProgressEntry(id);
        }
    }
    // Emitted with the locks released, since the slot connected to it takes both.
    emit tracksToAnalyzeChanged();
}

bool AnalysisQueue::hasTrackWhere(const std::function<bool(const QString& path)>& test) const
{
    {
        // The test runs with the lock held here and must not call back into methods that take it,
        // such as inProgressCount(), or it would deadlock.
        std::lock_guard<std::mutex> lock(m_inProgressLock);
        for (const AnalysisEntry& entry : m_inProgress) {
            if (test(QDir::fromNativeSeparators(entry.trackPath)))
                return true;
        }
    }
    std::vector<qint64> waiting;
    {
        std::lock_guard<std::mutex> lock(m_waitingLock);
        waiting.reserve(std::size_t(m_waiting.size()));
        for (const QueuedTrack& queued : m_waiting)
            waiting.push_back(queued.universalId);
    }
    // Looked up outside the lock: the queue goes on taking requests meanwhile.
    for (const qint64 id : waiting) {
        const std::shared_ptr<librarian::Track> track = m_librarian ? m_librarian->track(id) : nullptr;
        if (track && test(QDir::fromNativeSeparators(QString::fromStdString(track->absolutePath()))))
            return true;
    }
    return false;
}

void AnalysisQueue::onRemoveUnavailableTracks()
{
    int removed = 0;
    // A track is kept as long as some database holds it. Without a librarian nothing is held, and
    // both lists are emptied.
    const auto held = [this](qint64 id) {
        return m_librarian && m_librarian->databaseOfTrack(id) != nullptr;
    };
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (!held(it->universalId)) {
                m_waitingIds.erase(it->universalId);
                it = m_waiting.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    // Collected first and stopped after the lock is released: stopping may raise signals whose
    // slots take the same lock. The references also keep the data alive once the entries are
    // erased.
    QList<vey::refptr<ITrackData>> toStop;
    {
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        for (auto it = m_inProgress.begin(); it != m_inProgress.end();) {
            if (!held(it->universalId)) {
                if (it->mapper)
                    toStop.push_back(it->mapper->trackData());
                it = m_inProgress.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    for (const vey::refptr<ITrackData>& trackData : qAsConst(toStop)) {
        // A track loaded on a deck is analysed on, as the deck may depend on it; only its entry is
        // gone.
        if (trackData && !trackData->isLoadedOnDeck())
            trackData->stopAnalysis();
    }
    recomputeTotal();
    checkAnalysisFinished();
    if (removed > 0)
        emit tracksToAnalyzeChanged();
}

void AnalysisQueue::onStopAnalysis()
{
    // Ends the run's count. With a total of 0, progress signals that still arrive yield no overall
    // progress.
    m_finishedCount = 0;
    m_totalCount = 0;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        m_waiting.clear();
        m_waitingIds.clear();
    }
    QList<AnalysisEntry> taken;
    {
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        // Takes all entries out in one step, so that stopAnalysis() below is called without the
        // lock. A file check still under way will find no entry and go no further.
        taken.swap(m_inProgress);
    }
    for (const AnalysisEntry& entry : qAsConst(taken)) {
        if (!entry.started || !entry.mapper || (entry.action != Analyze && entry.action != Reanalyze))
            continue;
        vey::refptr<ITrackData> trackData = entry.mapper->trackData();
        if (!trackData || trackData->isLoadedOnDeck())
            continue;
        trackData->stopAnalysis();
        // Holds a reference to the data while its analysis winds down; removeStopping lets it go
        // when the track's ending is reported.
        m_stopping.push_back(trackData);
    }
}

void AnalysisQueue::onTrackToAnalyzeChanged()
{
    bool newRun = false;
    {
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        // Nothing in progress but tracks waiting means that a new run begins: 12 waiting tracks
        // give a total of 12 with 0 finished. Tracks added during a run raise the total instead
        // and keep the finished count.
        if (m_inProgress.isEmpty() && !m_waiting.isEmpty()) {
            newRun = true;
            m_finishedCount = 0;
            m_totalCount = m_waiting.size();
        }
    }
    startNextTrack();
    if (!newRun)
        recomputeTotal();
}

// The caller must hold m_inProgressLock.
bool AnalysisQueue::hasInProgressEntry(qint64 universalId) const
{
    return std::any_of(m_inProgress.begin(), m_inProgress.end(), [universalId](const AnalysisEntry& entry) {
        return entry.universalId == universalId;
    });
}

// The caller must hold m_inProgressLock. Erases the first match only; pointers into m_inProgress
// must not be used afterwards.
bool AnalysisQueue::removeInProgressEntry(qint64 universalId)
{
    for (auto it = m_inProgress.begin(); it != m_inProgress.end(); ++it) {
        if (it->universalId == universalId) {
            m_inProgress.erase(it);
            return true;
        }
    }
    qCWarning(lcAnalysis) << "Track was not found in analysis progress queue. Universal track id:"
                          << universalId;
    return false;
}

// m_stopping has no lock of its own, so this belongs in the queue's thread like the slots that
// call it.
void AnalysisQueue::removeStopping(qint64 universalId)
{
    for (auto it = m_stopping.begin(); it != m_stopping.end();) {
        if (*it && (*it)->universalId() == universalId)
            it = m_stopping.erase(it);
        else
            ++it;
    }
}

void AnalysisQueue::removeEntry(qint64 universalId, ITrackDataSignalMapper* mapper)
{
    if (universalId != -1) {
        {
            std::lock_guard<std::mutex> inProgress(m_inProgressLock);
            removeInProgressEntry(universalId);
        }
        removeStopping(universalId);
        return;
    }
    // Without a library id the entry is recognised by the mapper that sent the signal.
    if (!mapper)
        return;
    std::lock_guard<std::mutex> inProgress(m_inProgressLock);
    for (auto it = m_inProgress.begin(); it != m_inProgress.end(); ++it) {
        if (it->mapper.get() == mapper) {
            m_inProgress.erase(it);
            return;
        }
    }
}

void AnalysisQueue::checkAnalysisFinished()
{
    // Only tries the locks: if another thread holds one, the check is skipped rather than waited
    // for. Callers must hold neither of them.
    std::unique_lock<std::mutex> waiting(m_waitingLock, std::try_to_lock);
    if (!waiting.owns_lock())
        return;
    std::unique_lock<std::mutex> inProgress(m_inProgressLock, std::try_to_lock);
    if (!inProgress.owns_lock())
        return;
    if (m_waiting.isEmpty() && m_inProgress.isEmpty())
        emit analysisFinished();
}

// Ends a track that had no detection run of its own. The caller must have removed the entry and
// released the lock: a remaining entry would keep analysisFinished from being emitted, and
// startNextTrack locks again.
void AnalysisQueue::countAsFinished(qint64 universalId, const QString& trackPath)
{
    ++m_finishedCount;
    removeStopping(universalId);
    emit trackAnalysisFinished(trackPath);
    checkAnalysisFinished();
    startNextTrack();
}

void AnalysisQueue::startNextTrack()
{
    // Held until the new entry is in the list, so the place found free below cannot be taken
    // twice. One call starts at most one track; startTrackDataAnalysis calls again while there is
    // room, so with a limit of 4 the places fill one after another.
    std::unique_lock<std::mutex> inProgress(m_inProgressLock);
    if (m_inProgress.size() >= m_maxTracksInProgress)
        return;
    if (!m_librarian)
        return;
    // A waiting entry that cannot be analysed (gone from the library, not a plain track) is
    // dropped and the next one tried: giving up there would leave the rest of the queue
    // waiting for an analysis that never ends.
    QueuedTrack next;
    std::shared_ptr<librarian::Track> track;
    while (!track) {
        {
            std::lock_guard<std::mutex> waiting(m_waitingLock);
            if (m_waiting.isEmpty())
                return;
            next = m_waiting.takeFirst();
            m_waitingIds.erase(next.universalId);
        }
        if (next.universalId == -1)
            continue;
        track = m_librarian->track(next.universalId);
        if (!track) {
            qCWarning(lcAnalysis) << "Failed to get track from librarian by universal id" << next.universalId;
            continue;
        }
        // Resetting the pointer keeps the loop going, so this entry is dropped like a missing one.
        if (track->m_trackType.value() != 1)
            track.reset();
    }
    if (track->m_isExternalTrack.value()) {
        if (std::shared_ptr<librarian::Track> target =
                librarian::Track::resolveExternalTrack(*track, *m_librarian))
            track = target;
    }
    AnalysisEntry entry;
    entry.action = next.action;
    entry.trackPath = QString::fromStdString(track->absolutePath());
    // The id of the resolved track, which can differ from the queued one. The later steps find the
    // entry by it.
    entry.universalId = track->id();
    m_inProgress.push_back(entry);
    inProgress.unlock();

    // The file check may wait for a slow drive: off the queue's thread.
    veyUtils::future::checkTrackAvailabilityAndForward(track, m_availabilityCheck, this);
}

// Track data may carry another universal id than the library track, and its signals are matched by
// that id. Rewrites the entries in place, so pointers to them stay valid. The caller must hold
// m_inProgressLock.
void AnalysisQueue::alignEntryIds(qint64 from, qint64 to)
{
    if (from == to)
        return;
    for (AnalysisEntry& entry : m_inProgress) {
        if (entry.universalId == from)
            entry.universalId = to;
    }
}

// The returned mapper passes on the signals of the track data; the caller stores it in the entry,
// which keeps it alive.
vey::refptr<ITrackDataSignalMapper>
AnalysisQueue::createSignalMapper(const vey::refptr<ITrackData>& trackData)
{
    auto mapper = vey::makeRefcounted<ITrackDataSignalMapper>(trackData);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionStarted, this,
            &AnalysisQueue::onDetectionStarted);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionFinished, this,
            &AnalysisQueue::onDetectionFinished);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionStopped, this,
            &AnalysisQueue::onDetectionStopped);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionProgress, this,
            &AnalysisQueue::onDetectionProgress);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionError, this, &AnalysisQueue::onDetectionError);
    return mapper;
}

void AnalysisQueue::onTrackAvailabilityChecked(LibrarianTrackPointer track)
{
    if (!track)
        return;
    std::unique_lock<std::mutex> inProgress(m_inProgressLock);
    const qint64 id = track->id();
    // Unlocks before startNextTrack, which takes the same mutex and would otherwise wait for
    // itself.
    const auto dropAndGoOn = [&] {
        removeInProgressEntry(id);
        inProgress.unlock();
        startNextTrack();
    };
    // The entry may be gone because the track was removed or everything stopped during the check.
    // Then nothing is started for it.
    if (!track->m_metaDataFlag16.value() || !hasInProgressEntry(id)) {
        dropAndGoOn();
        return;
    }
    AnalysisEntry* entry = nullptr;
    for (AnalysisEntry& candidate : m_inProgress) {
        if (candidate.universalId == id) {
            entry = &candidate;
            break;
        }
    }
    const QString path = QString::fromStdString(track->absolutePath());
    switch (entry->action) {
    case Analyze: {
        vey::refptr<ITrackData> trackData =
            m_trackDataFactory ? m_trackDataFactory->createTrackData(path) : nullptr;
        if (!trackData) {
            dropAndGoOn();
            return;
        }
        std::shared_ptr<librarian::PerformanceData> data = m_librarian->findPerformanceData(id);
        // Already analysed: it counts as finished straight away, so the run's progress still
        // includes it. The entry goes under the library id, because the ids have not been aligned
        // yet.
        if (track->m_metaDataFlag15.value() && data && data->m_isAnalyzed.value()) {
            removeInProgressEntry(id);
            inProgress.unlock();
            countAsFinished(trackData->universalId(), trackData->path());
            return;
        }
        alignEntryIds(id, trackData->universalId());
        // Connected before the analysis starts, so that its first signals are not missed.
        entry->mapper = createSignalMapper(trackData);
        entry->started = true;
        startTrackDataAnalysis(trackData, inProgress);
        return;
    }
    case Reanalyze: {
        vey::refptr<ITrackData> trackData =
            m_trackDataFactory ? m_trackDataFactory->createTrackData(path) : nullptr;
        // Old data is not cleared while a deck has the track loaded; the request is dropped.
        if (!trackData || trackData->isLoadedOnDeck()) {
            dropAndGoOn();
            return;
        }
        alignEntryIds(id, trackData->universalId());
        // The mapper is stored now because onAnalysisDataRemoved takes the track data from it once
        // the old data is gone.
        entry->mapper = createSignalMapper(trackData);
        inProgress.unlock();
        trackData->resetAnalysis();
        startAnalysisDataRemoval(track);
        return;
    }
    default:
        qCWarning(lcAnalysis) << "Unknown Action field:" << int(entry->action);
        dropAndGoOn();
        return;
    }
}

void AnalysisQueue::startAnalysisDataRemoval(const LibrarianTrackPointer& track)
{
    veyUtils::future::removeAnalysisDataAndForward(m_librarian, track, this);
}

void AnalysisQueue::onAnalysisDataRemoved(LibrarianTrackPointer track)
{
    if (!track)
        return;
    // Entries carry the id of the resolved track, so an external one has to be resolved again
    // before the search.
    if (track->m_isExternalTrack.value()) {
        track = m_librarian ? librarian::Track::resolveExternalTrack(*track, *m_librarian) : nullptr;
        if (!track)
            return;
    }
    std::unique_lock<std::mutex> inProgress(m_inProgressLock);
    for (AnalysisEntry& entry : m_inProgress) {
        if (entry.universalId != track->id())
            continue;
        entry.started = true;
        if (!entry.mapper) {
            qCCritical(lcAnalysis) << "Failed to get trackdata signal mapper by universal id, track path: "
                                   << QString::fromStdString(track->absolutePath());
            return;
        }
        startTrackDataAnalysis(entry.mapper->trackData(), inProgress);
        return;
    }
}

// Expects the lock on m_inProgressLock to be held. It may come back released, so callers must not
// touch m_inProgress afterwards.
void AnalysisQueue::startTrackDataAnalysis(const vey::refptr<ITrackData>& trackData,
                                           std::unique_lock<std::mutex>& lock)
{
    ITrackData::AnalysisRequest request;
    request.minTempo = m_minTempo;
    request.maxTempo = m_maxTempo;
    request.detectKey = m_keyDetectionIsActivated;
    request.importKeys = m_importKeysFromSongs;
    request.always = m_forceAnalysis;
    // A key from the file's tags is kept: no need to look for one.
    if (m_importKeysFromSongs && trackData->key() != -1)
        request.detectKey = false;
    // A refused start is fine if the data is being analysed already: its signals will end the
    // entry. Only when neither holds is the track counted as finished, since no signal would come
    // for it.
    if (trackData->startAnalysis(request) || trackData->isAnalyzing()) {
        if (m_inProgress.size() < m_maxTracksInProgress) {
            lock.unlock();
            startNextTrack();
        }
        return;
    }
    removeInProgressEntry(trackData->universalId());
    lock.unlock();
    countAsFinished(trackData->universalId(), trackData->path());
}

void AnalysisQueue::onDetectionStarted(QString trackPath)
{
    emit trackAnalysisStarted(trackPath);
}

void AnalysisQueue::onDetectionProgress(qint64 trackId, QString trackPath, double progress)
{
    int entries = 0;
    double sum = 0.0;
    {
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        // Stores the new value and sums up all entries in the same pass, so the sum includes it.
        for (AnalysisEntry& entry : m_inProgress) {
            if (entry.universalId == trackId)
                entry.progress = progress;
            ++entries;
            sum += entry.progress;
        }
    }
    const int waiting = waitingCount();
    recomputeTotal();
    const int total = m_totalCount.load();
    emit trackAnalysisProgress(trackPath, progress);
    // After a stop the run is empty: no overall progress to speak of.
    if (total <= 0)
        return;
    // Finished tracks count 1 each, running ones their share. With 10 in total, 6 waiting and 2
    // running at 0.5 and 0.25 this is (2 + 0.75) / 10 = 0.275. The clamp catches counts that
    // changed between the separate reads.
    const double overall = (double(total - waiting - entries) + sum) / double(total);
    emit analysisProgress(std::clamp(overall, 0.0, 1.0));
}

void AnalysisQueue::onDetectionFinished(qint64 trackId, QString trackPath, double)
{
    ++m_finishedCount;
    // The cast gives null when the queue itself emitted the signal; then the id alone finds the
    // entry. Removal comes before the check below, which needs the list to be empty to report the
    // end of the run.
    removeEntry(trackId, qobject_cast<ITrackDataSignalMapper*>(sender()));
    emit trackAnalysisFinished(trackPath);
    checkAnalysisFinished();
    startNextTrack();
}

void AnalysisQueue::onDetectionError(qint64 trackId, QString trackPath)
{
    // A failed track counts as finished and is reported as such, so one bad file does not keep the
    // run from completing.
    ++m_finishedCount;
    {
        std::lock_guard<std::mutex> inProgress(m_inProgressLock);
        removeInProgressEntry(trackId);
    }
    removeStopping(trackId);
    emit trackAnalysisFinished(trackPath);
    checkAnalysisFinished();
    startNextTrack();
}

void AnalysisQueue::onDetectionStopped(qint64 trackId, QString trackPath)
{
    // Not added to m_finishedCount: a stopped track leaves the total at its next recomputation
    // instead of counting as done.
    removeEntry(trackId, qobject_cast<ITrackDataSignalMapper*>(sender()));
    emit trackAnalysisStopped(trackPath);
    checkAnalysisFinished();
    startNextTrack();
}

void AnalysisQueue::onMetadataRead(LibrarianTrackPointer track)
{
    if (track) {
        bool found = false;
        {
            // The lock covers the search only, because the slots of the signals below take it
            // themselves.
            std::lock_guard<std::mutex> inProgress(m_inProgressLock);
            found = hasInProgressEntry(track->id());
        }
        if (found) {
            const QString path = QString::fromStdString(track->absolutePath());
            // Full progress first, while the entry still exists; the second signal removes it
            // through onDetectionFinished, which ignores the 0.0.
            emit detectionProgress(track->id(), path, 1.0);
            emit detectionFinished(track->id(), path, 0.0);
        }
    }
    startNextTrack();
}
