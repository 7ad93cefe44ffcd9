// The library jobs the controller starts: metadata edits and re-reads, adding and
// importing tracks and lists, syncing edited tracks, imports of other programs' libraries
// and the databases' clean-up.

#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"

#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateMap.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/FileNameCharacters.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"
#include "library/analysis/AnalysisHelper.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianControllerTrackChangeObserver.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/PackingController.h"
#include "library/jobs/AddTracksByUniversalIdsToListJob.h"
#include "library/jobs/AddTracksJob.h"
#include "library/jobs/AddTracksToDatabaseJob.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/CheckForModifiedTracksJob.h"
#include "library/jobs/CxCompatibilityJob.h"
#include "library/jobs/ImportUniversalTrackIdsToListJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "library/jobs/PopulateMissingAlbumArtJob.h"
#include "library/jobs/ReimportTrackMetadataJob.h"
#include "library/tasks/LibraryTasks.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtConcurrent>

using namespace librarianControllerSupport;

// Turns requests on the library into background work. The methods check that what they need is
// there, build a job, give it a queue policy where jobs of one kind must not overlap, and hand it
// to the job controller; packing goes to the packing controller, and the database clean-up to the
// serial thread pool. Where lists or commands must follow a job, a callback held on the job's
// beacon posts the follow-up to an event loop instead of doing it in place. Calls such as
// beginInserting before a job must therefore be matched in that follow-up. A request that lacks
// its input or its controller queues nothing.
void LibrarianController::updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value)
{
    if (!m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian,
                                                      {MetaDataUpdateJob::Track(trackId)}, fieldCode, value),
                                QStringLiteral("Metadata update"));
}

// Names the track by its path instead of its id. Both kinds of Track go into the same
// MetaDataUpdateJob, so a change to how edits are queued has to be made in both methods.
void LibrarianController::updateMetaDataByPath(const QString& path, int field, const QVariant& value)
{
    if (!m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian,
                                                      {MetaDataUpdateJob::Track(path)}, field, value),
                                QStringLiteral("Metadata update"));
}

// Serves both the re-reads a user asks for and the automatic ones from onTrackMovedToLibrarian.
// The silent flag decides whether the re-read commands are locked meanwhile, and its opposite is
// passed on to enqueueJob.
void LibrarianController::reimportTracksMetadata(const QVector<qint64>& trackIds, bool silent)
{
    if (trackIds.isEmpty() || !m_jobController || !m_librarian)
        return;
    // Stays true when the state map, the property or its string list is missing. Otherwise the
    // selected entry decides: index 1 keeps it true, any other index makes it false.
    bool useTagKey = true;
    const vey::refptr<Property> importKeys =
        stateMap() ? stateMap()->findProperty("/Client/Librarian/Analyzer/ImportKeys") : nullptr;
    if (auto keys = translatorCast<StringListTranslator>(importKeys))
        useTagKey = keys->currentIndex() == 1;
    // Static because the jobs must share one policy object that outlives them. With a policy per
    // call each job would be counted alone, and two re-reads could run side by side.
    static ThreadWeaver::ResourceRestrictionPolicy oneAtATime(1);
    auto* job = new ReimportTrackMetadataJob(std::vector<long long>(trackIds.begin(), trackIds.end()),
                                             m_librarian, useTagKey);
    assignJobQueuePolicy(job, &oneAtATime);
    // A re-read the DJ asked for holds the lists' re-read commands until it ends; one the
    // library starts by itself leaves them alone.
    if (!silent)
        setReReadCommandsEditable(false);
    const QSharedPointer<JobEndBeacon> beacon =
        m_jobController->enqueueJob(job, QStringLiteral("Re-import track information"),
                                    QString::fromLatin1(JobIconNames::ReimportMetadata), !silent);
    // Without a beacon nothing would ever unlock the commands, so they are released at once. A
    // silent run takes neither branch because it never locked them.
    if (!silent && !beacon)
        setReReadCommandsEditable(true); // enqueued later, from another thread: no end to wait for
    else if (!silent)
        holdUntilDone(beacon, this, [this](JobEndBeacon&) {
            // Queued so that the state map is changed from this object's thread, whichever thread
            // the beacon ends on.
            QMetaObject::invokeMethod(
                this, [this] { setReReadCommandsEditable(true); }, Qt::QueuedConnection);
        });
}

// Locks or frees the re-read commands of the collection and the prepare list together, because a
// re-read started from one must also block the other.
void LibrarianController::setReReadCommandsEditable(bool editable)
{
    for (const char* path : {"/Client/Librarian/Collection/ReReadMetadataOfSelectedTracks",
                             "/Client/Librarian/Preparelist/ReReadMetadataOfSelectedTracks"}) {
        // A path that the state map lacks is skipped on its own, so the other command is still
        // handled.
        if (!stateMap() || !stateMap()->hasProperty(QByteArray(path)))
            continue;
        if (const vey::refptr<TwoStateTranslator> command =
                translatorCast<TwoStateTranslator>(stateMap()->findProperty(path))) {
            command->setEditable(editable);
            // Freeing a command also switches it back to off, so that it does not stay on after
            // the re-read it started. Locking leaves its on or off state alone.
            if (editable)
                command->toggleOff();
        }
    }
}

// The shown collection can be refreshed three times: at once for the imported tracks, and again as
// the artwork job and the compatibility job finish. Without a collection controller neither job is
// started.
void LibrarianController::onIntegrationImportFinished(int source)
{
    LibrarianCollectionController* collection = m_collectionController.get();
    if (!collection)
        return;
    collection->refreshShownCollection();
    startUpdateMissingArtworkJob(collection);
    JobController* jobs = m_jobController.data();
    const QByteArray compatibility("/Client/Preferences/CX700Compatibility");
    // The compatibility job needs both the configuration's support and the preference switched on.
    // A preference that does not exist counts as off.
    if (!jobs || !configCX700Support(stateMap()) || !stateMap()->hasProperty(compatibility) ||
        !isOn(stateMap()->findProperty(compatibility)))
        return;
    // The decorator provides the done signal that the refresh is connected to. The true argument
    // makes it own the wrapped job and delete it with itself.
    auto* decorated = new ThreadWeaver::QObjectDecorator(new CxCompatibilityJob(m_librarian, source), true);
    // Connected before the job is queued, since a worker could otherwise finish it first and the
    // refresh would be missed.
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, collection,
            &LibrarianCollectionController::refreshShownCollection);
    jobs->enqueueJob(decorated, QStringLiteral("Update CX Compatibility"), JobIconNames::Default, false,
                     false);
}

// The collection controller may be null: the artwork is still filled in, but no list is refreshed
// at the end.
void LibrarianController::startUpdateMissingArtworkJob(LibrarianCollectionController* collectionController)
{
    JobController* jobs = m_jobController.data();
    if (!jobs)
        return;
    auto* decorated = new ThreadWeaver::QObjectDecorator(new PopulateMissingAlbumArtJob(m_librarian), true);
    if (collectionController)
        connect(decorated, &ThreadWeaver::QObjectDecorator::done, collectionController,
                &LibrarianCollectionController::refreshShownCollection);
    jobs->enqueueJob(decorated, QStringLiteral("Update Missing Artwork"), JobIconNames::Default, false,
                     false);
}

// Setting the value it already has emits nothing, so a listener that writes the value back on the
// change signal does not start a loop.
void LibrarianController::setReimportMetaDataOnTrackMoved(bool reimport)
{
    if (reimport == m_reimportMetaDataOnTrackMoved.load())
        return;
    m_reimportMetaDataOnTrackMoved = reimport;
    emit reimportMetaDataOnTrackMovedChanged(reimport);
}

// Starts a silent re-read for a track that has moved into the library, if the setting is on and
// the track can be found. The user's re-read commands stay usable meanwhile.
void LibrarianController::onTrackMovedToLibrarian(const librarian::TrackNotification::MovedToLibrarian& moved)
{
    if (!m_reimportMetaDataOnTrackMoved.load() || !m_librarian)
        return;
    const std::shared_ptr<librarian::Track> track = m_librarian->track(moved.resultId);
    if (!track)
        return;
    // A track whose tags were already read into the library keeps what it has.
    if (!track->m_metaDataIntegerFlag11.isNull() && track->m_metaDataIntegerFlag11.value())
        return;
    // Only the id is carried into the queued call, because the notification is a reference that
    // need not outlive this method. Queuing also lets the notification return before a job is
    // built.
    const qint64 id = moved.resultId;
    QMetaObject::invokeMethod(
        this, [this, id] { reimportTracksMetadata({id}, true); }, Qt::QueuedConnection);
}

// The device is found by the root path kept in m_syncModifiedTracksDevice. A path that belongs to
// no known device ends the call without a message.
void LibrarianController::syncModifiedTracks()
{
    JobController* jobs = m_jobController.data();
    if (!jobs || !m_librarian)
        return;
    const QString root = textOf(m_syncModifiedTracksDevice);
    const std::shared_ptr<librarian::Device> device = m_librarian->deviceForRootPath(root.toStdString());
    if (!device)
        return;
    // Without a change observer the job still runs, but with an empty set of modified tracks.
    const auto modified =
        m_trackChangeObserver ? m_trackChangeObserver->modifiedTracksOfDevice(device) : std::set<long long>();
    jobs->enqueueJob(
        new SyncModifiedTracksJob(vey::refptr<LibraryControllerLink>(this), m_librarian, device, modified),
        QStringLiteral("Sync modified tracks of %1").arg(QString::fromStdString(device->path())),
        QStringLiteral("SyncModifiedTracks"), true, false);
}

// Writes one value into one field of all the given tracks with a single job, where the two public
// forms above queue a job for each track.
void LibrarianController::updateMetaDataInternal(QList<MetaDataUpdateJob::Track> tracks, int field,
                                                 const QVariant& value)
{
    if (tracks.isEmpty() || !m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(
        new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian, tracks, field, value),
        QStringLiteral("Metadata update"));
}

// Gives the last part of a folder's path as the name for its crate: /music/House and /music/House/
// both give House. Anything that is not an existing folder gives an empty string, which
// startAddTracksJob takes as a sign to make no crate.
QString LibrarianController::folderCrateBaseName(const QUrl& url)
{
    // A URL without a scheme is read as a plain path. One with a scheme other than file keeps its
    // whole text, which the folder test below then has to accept.
    QString text = url.isLocalFile()         ? url.toLocalFile()
                   : !url.scheme().isEmpty() ? url.toString()
                                             : url.path();
    if (!QFileInfo(text).isDir())
        return QString();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // Empty parts are skipped, so the slash at the end adds no empty name. The root path / leaves
    // no part at all, and the volume's display name is used for it instead.
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        return parts.last();
    return QStorageInfo(text).displayName();
}

// Numbers the base name until taken says no: with House and House (1) present the result is House
// (2). The number is put on the base name each time, not on the last try, so numbers never pile
// up. An empty taken function lets the base name through, and one that never says no would keep
// the loop running.
QString LibrarianController::freeCrateName(const QString& baseName,
                                           const std::function<bool(const QString&)>& taken)
{
    QString name = baseName;
    for (int suffix = 1; taken && taken(name); ++suffix)
        name = baseName + QStringLiteral(" (%1)").arg(suffix);
    return name;
}

QString LibrarianController::clientLocationDir(const char* name) const
{
    const QString folder =
        textOf(stateMap() ? stateMap()->findProperty(QByteArray("/Client/Locations/") + name)
                          : vey::refptr<Property>());
    // The empty case is caught first because QDir takes an empty path as the current directory,
    // which would then be returned as if it were the configured location.
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

// Shared by startAddTracksJob and startAddTracksToRavudedoJob, so that an import of one kind also
// waits for one of the other.
ThreadWeaver::QueuePolicy* LibrarianController::fileImportPolicy()
{
    // One import from the file system at a time, whoever asked.
    static ThreadWeaver::ResourceRestrictionPolicy oneImportAtATime(1);
    return &oneImportAtATime;
}

// Loose files go with one node and each folder with its own, all in a single job. Either group may
// be empty; if both are, nothing is queued and the returned beacon is null.
QSharedPointer<JobEndBeacon>
LibrarianController::startAddTracksToRavudedoJob(const QList<QUrl>& looseFiles, long long looseFilesNode,
                                                 std::vector<std::pair<long long, QUrl>> folderNodes,
                                                 AddTracksToDatabaseJob::AddToRavudedo addToRavudedo)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || (looseFiles.isEmpty() && folderNodes.empty()))
        return {};
    // The folder nodes and the callback are moved into the job, so neither parameter may be used
    // after this statement.
    auto* job = new AddTracksToDatabaseJob(
        looseFiles, TrackAdder::fileFilter(m_supportedFileTypeList), m_librarian,
        clientLocationDir("ImportedAudioPath"), clientLocationDir("SamplerSetsPath"),
        clientLocationDir("DrumDecksPath"), looseFilesNode, std::move(folderNodes), std::move(addToRavudedo));
    job->assignQueuePolicy(fileImportPolicy());
    return jobs->enqueueJob(job, QStringLiteral("Import files from filesystem & Add tracks to ravudedo"),
                            QString::fromLatin1(JobIconNames::AddTracks), true, false);
}

// Chooses one destination: a crate by its path, another list at insertIndex, or a new crate named
// after a single folder. In the remaining cases the job gets no list. insertIndex has no effect
// for a crate.
QSharedPointer<JobEndBeacon>
LibrarianController::startAddTracksJob(const QList<QUrl>& urls, const std::shared_ptr<librarian::List>& list,
                                       int insertIndex, LibrarianCollectionController* requester,
                                       bool createListForFolder)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || urls.isEmpty())
        return {};
    auto* job = new AddTracksJob(urls, true, m_librarian, clientLocationDir("ImportedAudioPath"),
                                 clientLocationDir("SamplerSetsPath"), clientLocationDir("DrumDecksPath"));
    job->fileExtensions = m_supportedFileTypeList;
    if (list && list->isCrate()) {
        // A crate is its path in the databases of the tracks added.
        try {
            // A path that cannot be split costs the tracks their crate but not the import: the
            // error is logged and the job is queued without a list path.
            job->listPath = librarian::ListPath::split(list->m_path.value());
        } catch (const std::exception&) {
            qCWarning(lcDatabase) << "Unable to add tracks to a crate without a valid path";
        }
    } else if (list) {
        job->setList(list, insertIndex);
    } else if (createListForFolder && urls.size() == 1) {
        // Reached only for a single URL. If that is a file, the base name is empty and no crate is
        // made.
        const QString base = folderCrateBaseName(urls.first());
        if (!base.isEmpty()) {
            // The names the crates list shows where the user is.
            const ListsController* crates = m_cratesController.get();
            // Clashing names are looked for at the current crate, or at the root when none is
            // current. Without a crates controller the index stays invalid.
            const QModelIndex where = !crates                            ? QModelIndex()
                                      : crates->currentIndex().isValid() ? crates->currentIndex()
                                                                         : crates->rootModelIndex();
            // The index is tested first, and it is invalid whenever crates is null, so the null
            // pointer is never followed. The folder's name is then used unnumbered.
            const auto taken = [crates, where](const QString& name) {
                return where.isValid() && crates->containsListWithTitle(QVariant::fromValue(where), name);
            };
            job->listPath = {freeCrateName(base, taken).toStdString()};
        }
    }
    job->assignQueuePolicy(fileImportPolicy());
    // Opened before the job is queued, so that endInserting in the end callback cannot come first.
    if (requester)
        requester->beginInserting();
    const QSharedPointer<JobEndBeacon> beacon =
        jobs->enqueueJob(job, QStringLiteral("Import files from filesystem"),
                         QString::fromLatin1(JobIconNames::AddTracks), true, false);
    // With automatic analysis the new tracks are analysed without being loaded first, so that
    // the lists show their tempo and key at once.
    holdUntilDone(beacon, this, [this](JobEndBeacon& ended) {
        const auto* added = dynamic_cast<const AddTracksJob*>(ended.registeredJob());
        if (!added)
            return;
        QVector<int64_t> ids;
        // Negative ids are left out: from 12, -1 and 15 only 12 and 15 are analysed. If none
        // remain, no analysis is started.
        for (const long long id : added->addedTrackIds) {
            if (id >= 0)
                ids << id;
        }
        // The ids are copied out of the job here, while the beacon still provides it, because the
        // queued call runs later and must not depend on the job.
        if (!ids.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, ids] { AnalysisHelper(stateMap().get()).addTracks(ids); }, Qt::QueuedConnection);
    });
    if (requester) {
        // Becomes null when the requester is destroyed, which the queued call tests before it
        // touches the controller.
        const QPointer<LibrarianCollectionController> receiver(requester);
        holdUntilDone(beacon, requester, [receiver](JobEndBeacon&) {
            QMetaObject::invokeMethod(
                receiver.data(),
                [receiver] {
                    if (!receiver)
                        return;
                    receiver->endInserting();
                    // Results cached before the addition lack its tracks.
                    receiver->clearTrackCollectionCache();
                    // Has to come after the cache is cleared, or the restarted job could be
                    // answered with the old results.
                    receiver->restartLastCollectionJob();
                },
                Qt::QueuedConnection);
        });
    }
    return beacon;
}

// Works from the ids of known tracks, not from files. The list's path, type and device go to the
// job, and the type also decides which trees are refreshed when it ends.
void LibrarianController::importTracks(QVector<qint64> universalIdsOfTracks,
                                       std::vector<std::string> listPath, int listType,
                                       QString devicePathOfList)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || universalIdsOfTracks.isEmpty())
        return;
    std::vector<long long> ids(universalIdsOfTracks.begin(), universalIdsOfTracks.end());
    auto* job = new ImportTracksJob(ids, m_librarian);
    job->setListPath(std::move(listPath));
    job->setListType(listType);
    job->setDevicePath(devicePathOfList);
    // Separate from fileImportPolicy: these imports wait for one another, but not for imports from
    // the file system.
    static ThreadWeaver::ResourceRestrictionPolicy oneImportAtATime(1);
    job->assignQueuePolicy(&oneImportAtATime);
    const QPointer<LibrarianCollectionController> list(m_collectionController.get());
    if (list)
        list->beginInserting();
    const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
        job, QStringLiteral("Import tracks"), QString::fromLatin1(JobIconNames::AddTracks), true, false);
    // The analysis gets the ids that were asked for, as nothing is read back from the job, unlike
    // in startAddTracksJob.
    const QVector<int64_t> imported(ids.begin(), ids.end());
    holdUntilDone(beacon, this, [this, list, imported, listType](JobEndBeacon&) {
        QMetaObject::invokeMethod(
            this,
            [this, list, imported, listType] {
                if (list)
                    list->endInserting();
                // The tree of the list imported into shows its new track count.
                if (listType == librarian::EListType::Crate && m_cratesController)
                    m_cratesController->refreshModel();
                if (listType == librarian::EListType::Playlist && m_playlistsController)
                    m_playlistsController->refreshModel();
                // Type 5 is the list type the ravudedo tree is created with. A playlist import
                // also refreshes this tree, so it updates two trees.
                if ((listType == librarian::EListType::Playlist || listType == 5) && m_ravudedoController)
                    m_ravudedoController->refreshModel();
                AnalysisHelper(stateMap().get()).addTracks(imported);
            },
            Qt::QueuedConnection);
    });
}

// The first part of listPath is the device and the rest is the list's own path: D, House, Deep
// means the list House/Deep on device D. fileSource selects packing; otherwise the tracks are
// added by their ids.
void LibrarianController::addTracksToList(const QStringList& listPath, const QStringList& ids,
                                          bool fileSource, int type)
{
    if (listPath.size() < 2) {
        qWarning()
            << "void LibrarianController::addTracksToList(const QStringList&, const QStringList&, bool, int)"
            << "Destination path too short.";
        return;
    }
    const QString device = listPath.first();
    std::vector<std::string> path;
    for (int i = 1; i < listPath.size(); ++i)
        path.push_back(listPath.at(i).toStdString());
    if (fileSource) {
        // Without a validity test: an entry that is no number becomes 0.
        QVector<qint64> trackIds;
        for (const QString& text : ids)
            trackIds << text.toLongLong();
        if (m_packingController)
            m_packingController->enqueuePackingJob(
                makeImportTrackIdsToListJob(m_librarian, this, type, 1, device, trackIds, path,
                                            vey::refptr<StateMap>(stateMap())),
                QStringLiteral("Packing files to %1").arg(decodePrivateUseCharactersQString(device)),
                QString::fromLatin1(JobIconNames::PackCrates));
        // Leaves even when there is no packing controller, so a packing request never turns into a
        // plain add.
        return;
    }
    std::vector<long long> trackIds;
    // Text that is no number is dropped here: 12, x, 15 gives 12 and 15, where the packing branch
    // would pass 12, 0, 15.
    for (const QString& text : ids) {
        bool number = false;
        const long long id = text.toLongLong(&number);
        if (number)
            trackIds.push_back(id);
    }
    JobController* jobs = m_jobController.data();
    if (!jobs || trackIds.empty())
        return;
    auto* job = new AddTracksByUniversalIdsToListJob(type, std::move(trackIds), std::move(path), m_librarian);
    job->setDevicePath(device);
    jobs->enqueueJob(job, QStringLiteral("Adding tracks to list"),
                     QString::fromLatin1(JobIconNames::AddTracks), true, false);
}

// Only builds the job and gives it its ids. Queuing it is left to the caller, who holds a bare
// pointer until then.
ImportUniversalTrackIdsToListJob* LibrarianController::makeImportTrackIdsToListJob(
    const std::shared_ptr<librarian::Librarian>& librarian, LibrarianController* controller, int listType,
    int databaseType, const QString& destinationDevice, const QVector<qint64>& ids,
    const std::vector<std::string>& listPath, const vey::refptr<StateMap>& stateMap)
{
    auto* job = new ImportUniversalTrackIdsToListJob(librarian, controller, listType, databaseType,
                                                     destinationDevice, listPath, stateMap);
    job->setTrackIds(ids);
    return job;
}

void LibrarianController::packFilesToList(const QList<QUrl>& urls, int listType,
                                          const QString& destinationDevice,
                                          const std::vector<std::string>& listPath)
{
    if (!m_packingController || urls.isEmpty())
        return;
    QStringList endings;
    // Escaped so that characters with a meaning in patterns, such as a dot or a plus sign, are
    // matched as themselves.
    for (const QString& type : qAsConst(m_supportedFileTypeList))
        endings << QRegExp::escape(type);
    // The types mp3 and wav give .*(mp3|wav), which also fits Track.MP3 because case is ignored.
    // With no types known the pattern is .*, which fits every name.
    const QRegExp filter(endings.isEmpty() ? QStringLiteral(".*")
                                           : QStringLiteral(".*(%1)").arg(endings.join(QLatin1Char('|'))),
                         Qt::CaseInsensitive);
    m_packingController->enqueuePackingJob(
        new ImportFilesToListJob(m_librarian, this, listType, 1, destinationDevice, urls, filter, listPath,
                                 vey::refptr<StateMap>(stateMap())),
        QStringLiteral("Packing files to %1").arg(decodePrivateUseCharactersQString(destinationDevice)),
        QString::fromLatin1(JobIconNames::PackCrates));
}

// The flag is raised before the work is queued, so a second call returns at once until
// onCleanupDatabasesInParallelFinished lowers it on this object's thread.
void LibrarianController::cleanupDatabases()
{
    if (m_isCleanupDatabasesInProgress)
        return;
    m_isCleanupDatabasesInProgress = true;
    emit isCleanupDatabasesInProgressChanged();
    // The task takes weak handles only: waiting in the pool, it neither keeps the library alive
    // nor relies on the controller still existing when the result comes back.
    const std::weak_ptr<librarian::Librarian> library = m_librarian;
    const QPointer<LibrarianController> self(this);
    QtConcurrent::run(serialThreadPool(), [library, self] {
        const bool clean = libraryTasks::cleanUpDatabases(library);
        QMetaObject::invokeMethod(
            self.data(),
            [self, clean] {
                if (self)
                    self->onCleanupDatabasesInParallelFinished(clean);
            },
            Qt::QueuedConnection);
    });
}

// The flag is lowered before a failure is announced, so a listener to the failure signal can
// already start another clean-up.
void LibrarianController::onCleanupDatabasesInParallelFinished(bool wasSuccessful)
{
    if (m_isCleanupDatabasesInProgress) {
        m_isCleanupDatabasesInProgress = false;
        emit isCleanupDatabasesInProgressChanged();
    }
    if (!wasSuccessful) {
        qWarning() << "Failure while optimizing databases";
        emit failureWhileOptimizingDatabases();
    }
}
