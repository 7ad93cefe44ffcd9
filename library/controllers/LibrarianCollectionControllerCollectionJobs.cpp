// The collection shown: the jobs that fill it, their cached results, refreshes held back
// while the view is hidden, and the check that its files exist.

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianCollectionControllerSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/collection/TrackCollectionObserverForwarder.h"
#include "library/controllers/FilterBoxController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/TrackCollectionCache.h"
#include "library/jobs/FileExistsUpdateJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/models/LibrarianCollectionModel.h"
#include "core/statetree/StateMap.h"
#include "Librarian/tables/List.h"
#include "core/thread/ThreadHop.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/ModelNames.h"

#include <QThread>
#include <QTimer>

#include <ThreadWeaver/ResourceRestrictionPolicy>

using namespace collectionControllerSupport;

namespace {

// Requests for a list of tracks become a shown collection here: startNewCollectionJob adds the
// current filters and search text, then shows a source folder directly, a cached result, or a new
// target that a background CollectionJob fills. setTrackCollection passes the choice to the model,
// the forwarder and the filter box. m_currentJobBeacon tells the newest job from superseded ones,
// and m_lastRequest holds what restartLastCollectionJob repeats after a change. Changes announced
// from other threads are gathered for 25 ms, and on a hidden player they wait until
// setViewVisibility shows it. A completed list can lead to a second job that checks its files.
constexpr int kSearchResult = 0x200;

// Only one collection job runs at a time; a superseded one still finishes first.
ThreadWeaver::ResourceRestrictionPolicy* collectionJobPolicy()
{
    // One policy serves the controllers together, so the limit of 1 holds across them.
    static auto* policy = new ThreadWeaver::ResourceRestrictionPolicy(1);
    return policy;
}

// Requests arrive from QML, list controllers and the search slots, which may call each other
// back while one is handled.
int g_requestDepth = 0;

void setOn(const vey::refptr<Property>& property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property))
        if (flag->state() != on)
            flag->toggle(on);
}

} // namespace

// The settings come by value because restartLastCollectionJob passes m_lastRequest, which may be
// reset meanwhile, and because the steps below complete the copy.
void LibrarianCollectionController::startNewCollectionJob(CollectionJob::Settings settings)
{
    if (!settings.isValid()) {
        qCWarning(lcDatabaseCollector) << "Invalid CollectionJob::Settings object";
        return;
    }
    // A request made from inside another one is dropped, not queued. followSelectedCollection and
    // the signals sent by setTrackCollection run while the counter is raised, so a request they
    // cause ends here.
    if (g_requestDepth != 0)
        return;
    ++g_requestDepth;
    struct Depth
    {
        // The destructor lowers the counter on each way out, the early returns for folders and
        // cache hits included.
        ~Depth() { --g_requestDepth; }
    } depth;
    if (!m_jobController)
        return;

    // Another list selected in the sidebar brings back the text typed for it, before the
    // request takes it: a list is never searched for the text of the one left.
    followSelectedCollection(false);
    settings.librarian = m_librarian;
    // Filters and search text come from the controller's present state, so a repeated
    // m_lastRequest searches for what is typed now, not for its old text. Without a filter box the
    // request keeps the filters it came with.
    if (m_filterBoxController.lock())
        settings.filters = filterBoxFilter();
    settings.searchText = m_searchText;
    settings.searchColumns = m_librarian ? m_librarian->searchCategories() : std::vector<int>();

    // Folders bypass the cache. If the source already has the wanted order and no text is
    // searched, it is shown itself and no job runs; otherwise a job is started to fill a new
    // target. Without a source nothing new is shown, though the request is still remembered.
    if (settings.collectionType == kFolder) {
        const std::shared_ptr<librarian::TrackCollection> source = settings.sourceCollection;
        if (source && settings.sorting == source->sortOrder() && settings.searchText.isEmpty()) {
            settings.targetCollection = source;
            setTrackCollection(source);
        } else if (source) {
            auto target = librarian::TrackCollection::create(m_librarian, kFolder, true);
            target->setSortOrder(settings.sorting);
            showTarget(settings, target);
            startJob(settings);
        }
        m_lastRequest = settings;
        return;
    }

    // A hit leaves the cached collection in settings.targetCollection, and it is shown without a
    // job. Refine and Miss both go on to a new target, and whatever lookup put into the settings
    // travels with them to the job.
    switch (m_collectionCache->lookup(settings)) {
    case TrackCollectionCache::Lookup::Hit:
        showTarget(settings, settings.targetCollection);
        m_lastRequest = settings;
        return;
    case TrackCollectionCache::Lookup::Refine:
    case TrackCollectionCache::Lookup::Miss:
        break;
    }
    // The totals are what the list's head shows (its tracks' time), on a player too.
    auto target = librarian::TrackCollection::create(m_librarian, settings.collectionType, true);
    const std::vector<std::string> words = CollectionJob::searchWords(settings.searchText);
    // A text that yields no words searches no columns. This comes before showTarget because
    // setTrackCollection reads the words to decide whether a search result is shown.
    target->setSearch(words, words.empty() ? std::vector<int>() : settings.searchColumns);
    target->setSortOrder(settings.sorting);
    target->setSourceDevice(settings.device);
    // The job must start after this call, since showTarget writes the target into the settings
    // that startJob copies. The list is already on show while the job fills it.
    showTarget(settings, target);
    startJob(settings);
    m_lastRequest = settings;
}

void LibrarianCollectionController::showTarget(CollectionJob::Settings& settings,
                                               const std::shared_ptr<librarian::TrackCollection>& target)
{
    target->setFilterValues(settings.filters);
    // The bit is added to those that name the kind of list: flags 0x20 become 0x220, and a bit
    // test for 0x20 still holds.
    if (!settings.searchText.isEmpty())
        target->setFlags(target->flags() | kSearchResult);
    settings.targetCollection = target;
    setTrackCollection(target);
}

void LibrarianCollectionController::abortCurrentJob()
{
    // The beacon is kept, so the end of the job can still be recognised as the current one's. A
    // caller that wants that end ignored resets or replaces the beacon afterwards.
    if (m_currentJobBeacon)
        m_currentJobBeacon->abortRegisteredJob();
}

void LibrarianCollectionController::startJob(const CollectionJob::Settings& settings)
{
    abortCurrentJob();
    auto* job = new CollectionJob(settings);
    job->assignQueuePolicy(collectionJobPolicy());
    const QSharedPointer<JobEndBeacon> beacon = m_jobController->enqueueJob(
        job, QStringLiteral("Updating Track List"), QString::fromLatin1(JobIconNames::Refresh), true, false);
    m_currentJobBeacon = beacon;
    setOn(m_updating, true);
    // setTrackCollection judged this by m_lastRequest, which still held the previous request; here
    // the new text decides.
    setOn(m_searching, !settings.searchText.isEmpty());
    if (beacon)
        // Direct: the job is still alive while done() is sent.
        connect(beacon.data(), &JobEndBeacon::done, this,
                &LibrarianCollectionController::onCollectionJobFinished, Qt::DirectConnection);
}

void LibrarianCollectionController::onCollectionJobFinished()
{
    auto* beacon = qobject_cast<JobEndBeacon*>(sender());
    auto* job = beacon ? dynamic_cast<CollectionJob*>(beacon->registeredJob()) : nullptr;
    if (!job)
        return;
    const int status = job->status();
    // Every job that succeeded is cached, also one a newer request superseded.
    if (status == ThreadWeaver::JobInterface::Status_Success && job->settings().collectionType != kFolder)
        m_collectionCache->insert(job->settings());
    // From here on the newest job alone counts. A superseded one must not switch off the busy
    // flags while its successor is waiting or running.
    if (beacon != m_currentJobBeacon.data())
        return;
    // After a failure an empty list of the same kind replaces the partly filled one.
    // setEmptyCollection also resets m_lastRequest, so a later change does not repeat the failed
    // request.
    if (status == ThreadWeaver::JobInterface::Status_Failed && m_displayedCollection)
        setEmptyCollection(m_displayedCollection->flags());
    m_currentJobBeacon.reset();
    setOn(m_updating, false);
    setOn(m_searching, false);
    updateIsRenumberingTrackOrder();
}

void LibrarianCollectionController::updateIsRenumberingTrackOrder()
{
    // The playlists' lists controller knows which playlists are being renumbered.
    const std::shared_ptr<librarian::List> list =
        m_displayedCollection && (m_displayedCollection->flags() & kPlaylist) ? m_displayedCollection->list()
                                                                              : nullptr;
    const ListsController* playlists =
        m_libraryController ? m_libraryController->playlistsController() : nullptr;
    const bool renumbering = list && playlists && playlists->isRenumbering(list->universalId());
    if (renumbering == m_isRenumberingTrackOrder)
        return;
    m_isRenumberingTrackOrder = renumbering;
    emit isRenumberingTrackOrderChanged();
}

void LibrarianCollectionController::setTrackCollection(
    const std::shared_ptr<librarian::TrackCollection>& collection)
{
    // This comes first because updateIsRenumberingTrackOrder reads m_displayedCollection. The
    // model gets the collection further down, so between the two steps they may hold different
    // ones.
    m_displayedCollection = collection;
    m_forwarder->setCollection(collection);
    setShowingSearchResult(collection &&
                           (!collection->searchWords().empty() || collection->hasActiveFilter()));
    updateIsRenumberingTrackOrder();
    const bool filling = collection && !collection->isComplete();
    setOn(m_updating, filling);
    setOn(m_searching, filling && !m_lastRequest.searchText.isEmpty());
    // Selection, current row and row count are saved before the model changes its rows, as they
    // describe the old list.
    const QItemSelection selection = m_selectionModel.selection();
    if (selection != m_savedSelection)
        m_savedSelection = selection;
    m_savedCurrentRow = m_selectionModel.currentIndex().row();
    m_savedRowCount = m_model->rowCount();
    const bool resorting = m_model->setTrackCollection(collection);
    if (resorting != m_isResortingPrevious) {
        m_isResortingPrevious = resorting;
        emit isCurrentCollectionResortingPreviousChanged();
    }
    if (const vey::refptr<FilterBoxController> filterBox = m_filterBoxController.lock())
        filterBox->observeCollection(collection);
    rememberSorting(collection);
    followSelectedCollection(true);
}

void LibrarianCollectionController::rememberSorting(
    const std::shared_ptr<librarian::TrackCollection>& collection)
{
    // The lists controller of the shown kind of list starts its next list in this order: a
    // browser opened again, or the next crate chosen, keeps the order the DJ sorted by.
    if (!collection || !m_libraryController || collection->sortOrder().empty())
        return;
    const int flags = collection->flags();
    ListsController* lists = nullptr;
    bool keepPlayOrder = true;
    // The first match wins. Flags 0x220 miss 0x80 and 0x7 and match 0x20, so the iTunes lists
    // controller keeps the order. 0x1000 is compared as a whole, so 0x1200 matches no branch and
    // nothing is remembered.
    if (flags & 0x80) {
        lists = m_libraryController->seratoCratesController();
        keepPlayOrder = false;
    } else if (flags & 0x7) {
        lists = m_libraryController->cratesController();
        keepPlayOrder = false;
    } else if (flags & 0x20) {
        lists = m_libraryController->iTunesPlaylistsController();
    } else if (flags & 0x800) {
        lists = m_libraryController->rekordBoxXmlController();
    } else if (flags & 0x100) {
        lists = m_libraryController->traktorNmlController();
    } else if (flags == 0x1000) {
        lists = m_libraryController->ravudedoController();
    }
    if (lists)
        lists->setColumnSortings(
            LibrarianCollectionModel::rolesOfSortOrder(collection->sortOrder(), keepPlayOrder));
}

void LibrarianCollectionController::setEmptyCollection(int trackCollectionType)
{
    if (QThread::currentThread() != thread()) {
        // Waited for as a blocking queued call would be, but in the thread checker's sight.
        runOnThreadOfAndWait(this, [this, trackCollectionType] { setEmptyCollection(trackCollectionType); });
        return;
    }
    setIsClearing(true);
    m_selectionModel.clear();
    // Abort first, while the beacon is still there to reach the job. Once it is reset, a late
    // done() no longer matches and cannot touch the flags of the empty list.
    abortCurrentJob();
    m_currentJobBeacon.reset();
    m_lastRequest = CollectionJob::Settings();
    auto empty = librarian::TrackCollection::create(m_librarian, trackCollectionType, false);
    empty->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    setTrackCollection(empty);
    setIsClearing(false);
}

void LibrarianCollectionController::refreshShownCollection()
{
    if (const std::shared_ptr<librarian::TrackCollection> shown = m_model->trackCollection())
        shown->notifyInvalidated();
}

void LibrarianCollectionController::clearTrackCollectionCache()
{
    // True means the call was passed on to the controller's thread, where this method runs again
    // and does the work.
    if (hopToThreadOf(this, [this] { clearTrackCollectionCache(); }))
        return;
    m_collectionCache->clear();
    m_lastRequest.sourceCollection.reset();
}

void LibrarianCollectionController::abortCollectionJobForDevice(const QString& pathToDevice)
{
    if (!m_currentJobBeacon)
        return;
    const std::shared_ptr<librarian::Device> device = m_lastRequest.device.lock();
    if (!device || device->path() != pathToDevice.toStdString())
        return;
    abortCurrentJob();
    // The request is forgotten so that a later change does not start the same job again. The
    // beacon stays, unlike in setEmptyCollection, so the end of the aborted job can still switch
    // the busy flags off.
    m_lastRequest = CollectionJob::Settings();
}

void LibrarianCollectionController::onModelChangedTrackCollection(
    std::shared_ptr<librarian::TrackCollection> from, std::shared_ptr<librarian::TrackCollection> to)
{
    // The selection is carried over first, because the result goes out with
    // trackCollectionChanged. That signal's first value is true for a missing collection and for
    // one without tracks so far.
    const bool transformed = carryOverSelection(from, to);
    updateMaximumSelectionIndex();
    emit trackCollectionChanged(!to || to->count() == 0, transformed);
    checkCurrentIndex();
    emit currentCollectionTypeChanged();
    emit totalDurationChanged();
}

void LibrarianCollectionController::onModelTrackCollectionComplete(
    std::shared_ptr<librarian::TrackCollection> from, std::shared_ptr<librarian::TrackCollection> to)
{
    if (to != m_displayedCollection)
        return;
    // Rows may have arrived since the selection was first carried over, so it is tried again. A
    // current row other than 0 is kept, as it may have been chosen in the meantime.
    const QModelIndex current = m_selectionModel.currentIndex();
    if ((!current.isValid() || current.row() == 0) && m_model->rowCount() > 0)
        carryOverSelection(from, to);
    checkCurrentIndex();
    if (m_isShowingSearchResult && !m_selectionModel.currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(0);
    emit totalDurationChanged();
}

void LibrarianCollectionController::restartLastCollectionJob()
{
    // Before the first list was shown there is nothing to show again.
    if (m_lastRequest.isValid())
        startNewCollectionJob(m_lastRequest);
}

void LibrarianCollectionController::onTrackCollectionInvalidated(
    const std::shared_ptr<librarian::TrackCollection>& collection)
{
    if (QThread::currentThread() != thread()) {
        // The timer must start on the controller's thread.
        if (m_pendingChangeCount.fetch_add(1) == 0)
            QMetaObject::invokeMethod(
                this,
                [this, collection] {
                    QTimer::singleShot(25, this,
                                       [this, collection] { onTrackCollectionInvalidated(collection); });
                },
                Qt::QueuedConnection);
        return;
    }
    // Until setViewVisibility has been called nothing is refreshed. The count is left standing, so
    // that call can see that changes came in.
    if (!m_hasViewVisibility)
        return;
    const bool shownCollection = collection == m_model->trackCollection();
    // A view that is no player refreshes even while hidden. A hidden player just notes that the
    // shown list is outdated, and a count above 0 starts no further timer until the player
    // appears.
    if (!m_isPlayer || m_viewShown) {
        clearTrackCollectionCache();
        if (shownCollection)
            restartLastCollectionJob();
        m_pendingChangeCount = 0;
    } else if (shownCollection) {
        m_refreshPending = true;
    }
}

void LibrarianCollectionController::setViewVisibility(bool isPlayer, bool shown)
{
    m_hasViewVisibility = true;
    m_isPlayer = isPlayer;
    const bool appeared = shown && !m_viewShown;
    m_viewShown = shown;
    // Work is caught up on the step from hidden to shown, not on repeated calls with the same
    // value. A count alone clears the cache; the list is filled again if m_refreshPending says the
    // shown one was affected.
    if (!appeared || (m_pendingChangeCount == 0 && !m_refreshPending))
        return;
    clearTrackCollectionCache();
    if (m_refreshPending.exchange(false))
        restartLastCollectionJob();
    m_pendingChangeCount = 0;
}

void LibrarianCollectionController::showPrepareListOfDevice(const std::shared_ptr<librarian::Device>& device)
{
    const std::shared_ptr<librarian::List> list =
        m_librarian && device ? m_librarian->createPrepareList(device) : nullptr;
    if (!list)
        return;
    CollectionJob::Settings settings;
    settings.listId = list->universalId();
    settings.listKind = librarian::EListType::Preparelist;
    settings.collectionType = kPlaylist;
    settings.device = device;
    // Play order as the one sort column meets the order test in isCurrentCollectionReorderable.
    settings.sorting = {{kPlayOrderColumn, 0}};
    startNewCollectionJob(settings);
}

void LibrarianCollectionController::setIsClearing(bool clearing)
{
    if (clearing == m_isClearing)
        return;
    m_isClearing = clearing;
    emit isClearingChanged(clearing);
}

LibrarianTrackCollectionPointer LibrarianCollectionController::getDisplayedCollection() const
{
    // The model's collection, not m_displayedCollection, which setTrackCollection changes a little
    // earlier.
    return m_model->trackCollection();
}

void LibrarianCollectionController::onTrackCollectionTracksInserted(
    const std::shared_ptr<librarian::TrackCollection>& collection, int index, int numberOfItems)
{
    // Dropped with the controller: the call is queued to it.
    if (hopToThreadOf(this, [this, collection, index, numberOfItems] {
            onTrackCollectionTracksInserted(collection, index, numberOfItems);
        }))
        return;
    if (collection != m_model->trackCollection())
        return;
    updateMaximumSelectionIndex();
    emit totalDurationChanged();
}

void LibrarianCollectionController::onTrackCollectionComplete(
    const std::shared_ptr<librarian::TrackCollection>& collection)
{
    if (hopToThreadOf(this, [this, collection] { onTrackCollectionComplete(collection); }))
        return;
    if (!collection)
        return;
    // Completion of another collection must not end the busy display of the shown one; the signals
    // below go out in both cases.
    if (m_displayedCollection == collection) {
        setOn(m_updating, false);
        setOn(m_searching, false);
    }
    // Files being imported into the list are certain to exist.
    if (!m_isInserting)
        QMetaObject::invokeMethod(this,
                                  &LibrarianCollectionController::startFileExistsJobForCurrentCollection,
                                  Qt::QueuedConnection);
    emit currentCollectionTypeChanged();
    emit trackCollectionComplete();
}

void LibrarianCollectionController::startFileExistsJobForCurrentCollection()
{
    if (hopToThreadOf(this, [this] { startFileExistsJobForCurrentCollection(); }))
        return;
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection)
        return;
    // A running check goes on if compareWith rates its collection 2 or more against the new one.
    // Otherwise it is aborted and its beacon reset, so that onFileExistsJobFinished ignores its
    // queued done().
    if (m_fileCheckBeacon) {
        if (m_fileCheckCollection && m_fileCheckCollection->compareWith(*collection) >= 2)
            return;
        m_fileCheckBeacon->abortRegisteredJob();
        m_fileCheckBeacon.reset();
        m_fileCheckCollection.reset();
    }
    // Tested after the abort, so an emptied list stops the old check without starting a new one.
    if (collection->count() == 0)
        return;
    // Only the players whose drives come and go check their files.
    const QString name = configName(stateMap());
    if (name != vey::modelname::VEYDJ && name != vey::modelname::QS41 && name != vey::modelname::Solano)
        return;
    JobController* jobs = m_jobController.data();
    if (!jobs)
        return;
    static ThreadWeaver::ResourceRestrictionPolicy oneCheckAtATime(1);
    auto* job = new FileExistsUpdateJob(m_librarian, collection);
    job->assignQueuePolicy(&oneCheckAtATime);
    m_fileCheckCollection = collection;
    m_fileCheckBeacon = jobs->enqueueJob(job, QStringLiteral("Checking files"),
                                         QString::fromLatin1(JobIconNames::Default), true, false);
    if (m_fileCheckBeacon)
        connect(m_fileCheckBeacon.data(), &JobEndBeacon::done, this,
                &LibrarianCollectionController::onFileExistsJobFinished, Qt::QueuedConnection);
}

void LibrarianCollectionController::onFileExistsJobFinished()
{
    // A queued done() from a replaced check may arrive late and must not clear the beacon of the
    // one now running.
    if (!m_fileCheckBeacon || sender() != m_fileCheckBeacon.data())
        return;
    m_fileCheckBeacon.reset();
    m_fileCheckCollection.reset();
}
