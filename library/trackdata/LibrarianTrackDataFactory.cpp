/*
 * Turns a path into a track-data object. createTrackData() clears dead cache entries, looks for a
 * hit, asks the library's databases in a fixed order, may hand the row to the track mover, and
 * builds the object with the cache unlocked before looking once more and publishing it. One shared
 * mutex guards the map: purge() takes it itself, while findCachedTrackData() relies on its caller
 * holding it. The library and its controller are held weakly and locked at use. A device change
 * drops the streaming entries, and the deferred signal builds an object without touching the
 * cache.
 */
#include "library/trackdata/LibrarianTrackDataFactory.h"

#include "library/analysis/AnalysisManager.h"
#include "network/file/veyFileFactory.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"

#include <QDebug>

#include <mutex>
#include <vector>

namespace {

// True while the object exists and is a LibrarianTrackData. On success out receives its own strong
// reference, so the object cannot vanish between this test and its use; on failure out is set to
// null.
bool isLiveTrackData(const vey::WeakRef<ITrackData>& reference,
                     vey::refptr<LibrarianTrackData>* out = nullptr)
{
    vey::refptr<ITrackData> object = reference.lock();
    auto* trackData = dynamic_cast<LibrarianTrackData*>(object.get());
    if (out)
        *out = trackData;
    return trackData != nullptr;
}

} // namespace

LibrarianTrackDataFactory::LibrarianTrackDataFactory(const std::shared_ptr<librarian::Librarian>& librarian,
                                                     std::shared_ptr<veyFileFactory> fileFactory,
                                                     int analyserCount, double tempoMinLimit,
                                                     double tempoMaxLimit, int deviceKind)
    : LibrarianTrackDataFactory(librarian, std::move(fileFactory),
                                std::make_unique<AnalysisManager>(analyserCount), tempoMinLimit,
                                tempoMaxLimit, deviceKind)
{
}

// A null file factory is replaced by a default one, so m_fileFactory is set from here on. The
// library is kept as a weak pointer: the factory does not keep it open.
LibrarianTrackDataFactory::LibrarianTrackDataFactory(const std::shared_ptr<librarian::Librarian>& librarian,
                                                     std::shared_ptr<veyFileFactory> fileFactory,
                                                     std::unique_ptr<AnalysisManager> manager,
                                                     double tempoMinLimit, double tempoMaxLimit,
                                                     int deviceKind)
    : m_analysisManager(std::move(manager)),
      m_fileFactory(fileFactory ? std::move(fileFactory) : std::make_shared<veyFileFactory>()),
      m_tempoMinLimit(tempoMinLimit), m_tempoMaxLimit(tempoMaxLimit), m_librarian(librarian),
      m_deviceKind(deviceKind)
{
    // A queued connection copies its arguments into an event, which needs both argument types
    // known to the meta-type system before the first emission.
    qRegisterMetaType<LibrarianTrackDataConstructionInfo>("LibrarianTrackDataConstructionInfo");
    qRegisterMetaType<TrackDataPromise>("std::shared_ptr<std::promise<vey::refptr<ITrackData>>>");
    // Queued even for an emission from the factory's own thread: the slot runs when that thread's
    // event loop gets to it. Code on that thread must therefore not block on the promise's future.
    connect(this, &LibrarianTrackDataFactory::createTrackDataDeferred, this,
            &LibrarianTrackDataFactory::onCreateTrackDataDeferred, Qt::QueuedConnection);
}

// Defined here because the header only forward-declares AnalysisManager, and unique_ptr needs the
// complete type to delete it.
LibrarianTrackDataFactory::~LibrarianTrackDataFactory() = default;

void LibrarianTrackDataFactory::setLibrarianController(const vey::refptr<LibraryControllerLink>& controller)
{
    m_librarianController = controller.get();
    // Connected by signature text because signalSource() is a plain QObject; a misspelt or renamed
    // signal shows up only at run time.
    if (controller && controller->signalSource())
        connect(controller->signalSource(), SIGNAL(isDeviceChangingChanged()), this,
                SLOT(onDeviceChanging()));
}

void LibrarianTrackDataFactory::setTrackMover(TrackMover mover)
{
    // An empty mover switches moving off, as createTrackData() tests it before each call. The
    // cache lock does not cover this member, so set it before other threads ask for tracks.
    m_trackMover = std::move(mover);
}

// Counts entries, including those whose object has died since the last purge().
std::size_t LibrarianTrackDataFactory::cacheSize() const
{
    std::shared_lock<std::shared_mutex> lock(m_cacheLock);
    return m_trackDataCache.size();
}

void LibrarianTrackDataFactory::purge()
{
    std::unique_lock<std::shared_mutex> lock(m_cacheLock);
    for (auto it = m_trackDataCache.begin(); it != m_trackDataCache.end();) {
        if (isLiveTrackData(it->second))
            ++it;
        else
            it = m_trackDataCache.erase(it);
    }
}

// Erasing an unbound object matters because map::emplace leaves an existing key as it is: the
// replacement would otherwise not get into the cache. Holders of the unbound object keep it.
vey::refptr<LibrarianTrackData> LibrarianTrackDataFactory::findCachedTrackData(const QFileInfo& key)
{
    const auto found = m_trackDataCache.find(key);
    if (found == m_trackDataCache.end())
        return nullptr;
    vey::refptr<LibrarianTrackData> object;
    if (!isLiveTrackData(found->second, &object))
        return nullptr;
    if (object->isBound())
        return object;
    m_trackDataCache.erase(found);
    return nullptr;
}

void LibrarianTrackDataFactory::logMoveFailure(int code)
{
    qWarning() << "failed to move track to librarian from database. ErrorCode is: " << code;
}

vey::refptr<ITrackData> LibrarianTrackDataFactory::createTrackData(const QString& path)
{
    // Dead entries go first so that they do not block the emplace at the end. The call stays
    // outside the locked block below, since purge() locks the same non-recursive mutex.
    purge();
    QFileInfo key(path);
    {
        std::unique_lock<std::shared_mutex> lock(m_cacheLock);
        if (vey::refptr<LibrarianTrackData> hit = findCachedTrackData(key))
            return hit;
    }
    // Held for the rest of the call so the library cannot close halfway. A cache hit above is
    // served even after the library has gone.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library)
        return nullptr;

    // Composes accents for the lookup: "e" followed by U+0301 becomes the single character U+00E9.
    // The cache key and info.path keep the spelling the caller gave.
    const std::string lookupPath = path.normalized(QString::NormalizationForm_C).toStdString();
    std::shared_ptr<librarian::Track> copy;
    if (std::shared_ptr<librarian::Track> row = library->trackByPath(lookupPath)) {
        copy = row->boundCopy();
    } else if ((row = library->trackByNormalisedPath(lookupPath))) {
        copy = row->boundCopy();
        // The resolved row only replaces the one examined and moved below; copy still comes from
        // the row that was found. If nothing is resolved, the found row stays in use.
        if (row->m_isExternalTrack.value()) {
            if (std::shared_ptr<librarian::Track> resolved =
                    librarian::Track::resolveExternalTrack(*row, *library))
                row = resolved;
        }
        if (!row->isExternalOrInMainDatabase() && row->absolutePath().rfind("net://", 0) != 0 &&
            m_trackMover) {
            if (m_trackMover(*library, row, copy) == 0) {
                long long id = -1;
                // Stays non-zero when no database covers the copy's path, so that case is logged
                // as a failure too. The track-data object is built either way.
                int code = 64;
                if (std::shared_ptr<librarian::Database> target =
                        library->databaseForFilePath(copy->absolutePath()))
                    code = library->createTrackReference(target, *copy, id);
                if (code != 0)
                    logMoveFailure(code);
            }
        }
    } else if ((row = library->trackByPathInStreamingDatabase(lookupPath))) {
        // Streaming tracks are cached under a key of their own, so the first lookup by plain path
        // may have missed. The final lookup and the emplace use this key as well.
        key = streamingCacheKey(path);
        {
            std::unique_lock<std::shared_mutex> lock(m_cacheLock);
            const auto found = m_trackDataCache.find(key);
            vey::refptr<LibrarianTrackData> object;
            if (found != m_trackDataCache.end() && isLiveTrackData(found->second, &object)) {
                if (object->isBound() && object->track()) {
                    // The same stream under another file name: the object follows its row.
                    const QString stored = QString::fromStdString(object->track()->m_path.value());
                    object->setPath(stored);
                    return object;
                }
                // A live object that is unbound or has no track cannot serve this row, so its
                // entry makes room for a new one.
                m_trackDataCache.erase(found);
            }
        }
        copy = row->boundCopy();
        if (row->m_isExternalTrack.value())
            librarian::Track::resolveExternalTrack(*row, *library);
    } else if ((row = library->trackByPathInMainDatabase(lookupPath))) {
        copy = row->boundCopy();
        // A failed move is only logged; the object is still built from copy.
        if (m_trackMover) {
            if (const int code = m_trackMover(*library, row, copy))
                logMoveFailure(code);
        }
    }

    LibrarianTrackDataConstructionInfo info;
    // Null when none of the four lookups found a row; the object is then built from the path
    // alone.
    info.track = copy;
    info.librarian = library;
    info.path = path;
    info.analysisManager = m_analysisManager.get();
    info.fileFactory = m_fileFactory;
    info.tempoMinLimit = m_tempoMinLimit;
    info.tempoMaxLimit = m_tempoMaxLimit;
    info.librarianController = m_librarianController.lock();
    info.deviceKind = m_deviceKind;
    vey::refptr<LibrarianTrackData> created = vey::makeRefcounted<LibrarianTrackData>(info);

    // Locked only now, so that the database work and the construction do not hold up other
    // threads. If another object won the race, the one just created is released on return.
    std::unique_lock<std::shared_mutex> lock(m_cacheLock);
    // Another thread may have published an object for this file meanwhile: everybody shares it.
    if (vey::refptr<LibrarianTrackData> other = findCachedTrackData(key))
        return other;
    m_trackDataCache.emplace(key, vey::WeakRef<ITrackData>(created.get()));
    return created;
}

bool LibrarianTrackDataFactory::saveAllTrackData()
{
    // A shared lock is enough, as the map itself is not changed. An empty cache answers true; a
    // live object without performance data or without a track counts as not saved.
    std::shared_lock<std::shared_mutex> lock(m_cacheLock);
    bool all = true;
    for (const auto& entry : m_trackDataCache) {
        vey::refptr<LibrarianTrackData> object;
        if (!isLiveTrackData(entry.second, &object))
            continue;
        // Every object is saved, whatever the others answered.
        const bool saved =
            object->performanceData() && object->track() && object->updatePerformanceData(false);
        all = all && saved;
    }
    return all;
}

// Forgets cached objects whose path is in the streaming database, so the next request builds them
// anew. Only weak references are dropped: whoever holds such an object keeps it.
void LibrarianTrackDataFactory::onDeviceChanging()
{
    std::unique_lock<std::shared_mutex> lock(m_cacheLock);
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library)
        return;
    const std::shared_ptr<librarian::Database> streaming =
        library->fixedDatabase(librarian::EDatabaseType::Streaming);
    if (!streaming)
        return;
    std::vector<QString> paths;
    for (const auto& entry : m_trackDataCache) {
        vey::refptr<LibrarianTrackData> object;
        if (isLiveTrackData(entry.second, &object) && streaming->trackByPath(object->path().toStdString()))
            paths.push_back(object->path());
    }
    for (const QString& streamingPath : paths) {
        // Searches by the object's path because streaming entries are keyed differently. The break
        // is required, as erase invalidates the iterator. Two entries with equal paths put that
        // path in the list twice, so both are removed.
        for (auto it = m_trackDataCache.begin(); it != m_trackDataCache.end(); ++it) {
            vey::refptr<LibrarianTrackData> object;
            if (isLiveTrackData(it->second, &object) && object->path() == streamingPath) {
                m_trackDataCache.erase(it);
                break;
            }
        }
    }
}

void LibrarianTrackDataFactory::onCreateTrackDataDeferred(LibrarianTrackDataConstructionInfo info,
                                                          TrackDataPromise promise)
{
    // Without a promise there is nobody to report to, so this throws before building anything. A
    // promise can be fulfilled only once, so each emission needs a fresh one.
    if (!promise)
        throw std::future_error(std::future_errc::no_state);
    promise->set_value(vey::makeRefcounted<LibrarianTrackData>(info));
}
