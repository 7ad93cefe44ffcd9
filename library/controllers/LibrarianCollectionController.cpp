#include "controllers/LibrarianCollectionController.h"

#include "collection/TrackCollection.h"
#include "collection/TrackCollectionObserverForwarder.h"
#include "controllers/TrackCollectionCache.h"
#include "jobs/JobController.h"
#include "jobs/JobEndBeacon.h"
#include "jobs/JobIconNames.h"
#include "library/DatabaseInterruptor.h"
#include "library/Device.h"
#include "library/Librarian.h"
#include "models/LibrarianCollectionModel.h"
#include "util/LoggingCategories.h"

#include <QThread>
#include <QTimer>

#include <set>
#include <unordered_map>

#include <ThreadWeaver/ResourceRestrictionPolicy>

namespace {

constexpr int kFolder = 0x8;
constexpr int kSearchResult = 0x200;

// Only one collection job runs at a time; a superseded one still finishes first.
ThreadWeaver::ResourceRestrictionPolicy* collectionJobPolicy()
{
    static auto* policy = new ThreadWeaver::ResourceRestrictionPolicy(1);
    return policy;
}

// Requests arrive from QML, list controllers and the search slots, which may call each other
// back while one is handled.
int g_requestDepth = 0;

} // namespace

LibrarianCollectionController::LibrarianCollectionController(std::shared_ptr<librarian::Librarian> librarian,
                                                             JobController* jobController,
                                                             bool playerOrConsole, QObject* libraryController)
    : m_librarian(std::move(librarian)), m_jobController(jobController), m_playerOrConsole(playerOrConsole),
      m_model(std::make_shared<LibrarianCollectionModel>(libraryController)),
      m_collectionCache(std::make_unique<TrackCollectionCache>(playerOrConsole ? 1000000 : 5000000))
{
    qRegisterMetaType<CollectionJob::Settings>("CollectionJob::Settings");
    m_model->setLibrarian(m_librarian);
    m_forwarder =
        std::make_shared<librarian::TrackCollectionObserverForwarder<LibrarianCollectionController>>(this);
    m_selectionModel.setModel(m_model.get());
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionChanged, this,
            &LibrarianCollectionController::onModelChangedTrackCollection);
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionComplete, this,
            &LibrarianCollectionController::onModelTrackCollectionComplete);
}

LibrarianCollectionController::~LibrarianCollectionController()
{
    m_forwarder->setCollection(nullptr);
    abortCurrentJob();
}

void LibrarianCollectionController::startNewCollectionJob(CollectionJob::Settings settings)
{
    if (!settings.isValid()) {
        qCWarning(lcDatabaseCollector) << "Invalid CollectionJob::Settings object";
        return;
    }
    if (g_requestDepth != 0)
        return;
    ++g_requestDepth;
    struct Depth
    {
        ~Depth() { --g_requestDepth; }
    } depth;
    if (!m_jobController)
        return;

    settings.librarian = m_librarian;
    settings.searchText = m_searchText;
    settings.searchColumns = m_librarian ? m_librarian->searchCategories() : std::vector<int>();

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

    switch (m_collectionCache->lookup(settings)) {
    case TrackCollectionCache::Lookup::Hit:
        showTarget(settings, settings.targetCollection);
        m_lastRequest = settings;
        return;
    case TrackCollectionCache::Lookup::Refine:
    case TrackCollectionCache::Lookup::Miss:
        break;
    }
    auto target =
        librarian::TrackCollection::create(m_librarian, settings.collectionType, !m_playerOrConsole);
    const std::vector<std::string> words = CollectionJob::searchWords(settings.searchText);
    target->setSearch(words, words.empty() ? std::vector<int>() : settings.searchColumns);
    target->setSortOrder(settings.sorting);
    target->setSourceDevice(settings.device);
    showTarget(settings, target);
    startJob(settings);
    m_lastRequest = settings;
}

void LibrarianCollectionController::showTarget(CollectionJob::Settings& settings,
                                               const std::shared_ptr<librarian::TrackCollection>& target)
{
    target->setFilterValues(settings.filters);
    if (!settings.searchText.isEmpty())
        target->setFlags(target->flags() | kSearchResult);
    settings.targetCollection = target;
    setTrackCollection(target);
}

void LibrarianCollectionController::abortCurrentJob()
{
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
    if (beacon != m_currentJobBeacon.data())
        return;
    if (status == ThreadWeaver::JobInterface::Status_Failed && m_displayedCollection)
        setEmptyCollection(m_displayedCollection->flags());
    m_currentJobBeacon.reset();
}

void LibrarianCollectionController::setTrackCollection(
    const std::shared_ptr<librarian::TrackCollection>& collection)
{
    m_displayedCollection = collection;
    m_forwarder->setCollection(collection);
    const QItemSelection selection = m_selectionModel.selection();
    if (selection != m_savedSelection)
        m_savedSelection = selection;
    m_savedCurrentRow = m_selectionModel.currentIndex().row();
    m_savedRowCount = m_model->rowCount();
    m_model->setTrackCollection(collection);
}

void LibrarianCollectionController::setEmptyCollection(int trackCollectionType)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, trackCollectionType] { setEmptyCollection(trackCollectionType); },
            Qt::BlockingQueuedConnection);
        return;
    }
    abortCurrentJob();
    m_currentJobBeacon.reset();
    m_lastRequest = CollectionJob::Settings();
    auto empty = librarian::TrackCollection::create(m_librarian, trackCollectionType, false);
    empty->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    setTrackCollection(empty);
}

void LibrarianCollectionController::clearTrackCollectionCache()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &LibrarianCollectionController::clearTrackCollectionCache,
                                  Qt::QueuedConnection);
        return;
    }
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
    m_lastRequest = CollectionJob::Settings();
}

void LibrarianCollectionController::setCurrentIndex(int index)
{
    const int rows = m_model->rowCount();
    index = std::max(0, std::min(index, rows - 1));
    m_currentItemIndex = index;
    const QModelIndex row = m_model->index(index, 0);
    m_selectionModel.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current);
}

QVector<qint64> LibrarianCollectionController::getSelectedTrackIds() const
{
    QVector<qint64> ids;
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection)
        return ids;
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : m_selectionModel.selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    const std::vector<long long> held = collection->ids();
    for (const auto& range : ranges) {
        int invalid = 0;
        for (int row = std::min(range.first, range.second); row <= std::max(range.first, range.second);
             ++row) {
            if (row < 0 || std::size_t(row) >= held.size())
                continue;
            if (held[std::size_t(row)] == -1) {
                ++invalid;
                continue;
            }
            ids.append(held[std::size_t(row)]);
        }
        if (invalid > 0)
            qCWarning(lcDatabase).noquote() << "Found" << invalid << "invalid track"
                                            << (invalid > 1 ? "ids" : "id") << "in this selection.";
    }
    return ids;
}

bool LibrarianCollectionController::carryOverSelection(
    const std::shared_ptr<librarian::TrackCollection>& from,
    const std::shared_ptr<librarian::TrackCollection>& to)
{
    if (!from || !to || from == to || to->compareWith(*from) == 0)
        return false;
    const std::vector<long long> oldIds = from->ids();
    // One index of the new rows: looking each id up by scanning would be quadratic.
    std::unordered_map<long long, int> newRows;
    {
        const std::vector<long long> newIds = to->ids();
        newRows.reserve(newIds.size());
        for (std::size_t row = 0; row < newIds.size(); ++row)
            newRows.emplace(newIds[row], int(row));
    }
    const auto rowOf = [&](int oldRow) {
        if (oldRow < 0 || std::size_t(oldRow) >= oldIds.size() || oldIds[std::size_t(oldRow)] == -1)
            return -1;
        const auto found = newRows.find(oldIds[std::size_t(oldRow)]);
        return found == newRows.end() ? -1 : found->second;
    };
    int current = m_savedCurrentRow;
    bool found = false;
    for (int k = std::max(0, m_savedCurrentRow); k < m_savedRowCount && m_savedCurrentRow >= 0; ++k) {
        const int row = rowOf(k);
        if (row >= 0) {
            current = row;
            found = true;
            break;
        }
    }
    std::set<int> selected;
    for (const QItemSelectionRange& range : m_savedSelection)
        for (int k = range.top(); k <= range.bottom(); ++k)
            if (const int row = rowOf(k); row >= 0)
                selected.insert(row);
    setCurrentIndex(current);
    QItemSelection ranges;
    for (auto it = selected.begin(); it != selected.end();) {
        const int first = *it;
        int last = first;
        while (++it != selected.end() && *it == last + 1)
            last = *it;
        ranges.select(m_model->index(first, 0), m_model->index(last, 0));
    }
    if (!ranges.isEmpty())
        m_selectionModel.select(ranges, QItemSelectionModel::Select);
    return found;
}

void LibrarianCollectionController::checkCurrentIndex()
{
    const QModelIndex current = m_selectionModel.currentIndex();
    if (current.isValid() && current.row() != 0)
        return;
    if (m_model->rowCount() > 0)
        emit currentIndexInvalid(this);
}

void LibrarianCollectionController::onModelChangedTrackCollection(
    std::shared_ptr<librarian::TrackCollection> from, std::shared_ptr<librarian::TrackCollection> to)
{
    const bool transformed = carryOverSelection(from, to);
    emit trackCollectionChanged(!to || to->count() == 0, transformed);
    checkCurrentIndex();
}

void LibrarianCollectionController::onModelTrackCollectionComplete(
    std::shared_ptr<librarian::TrackCollection> from, std::shared_ptr<librarian::TrackCollection> to)
{
    if (to != m_displayedCollection)
        return;
    const QModelIndex current = m_selectionModel.currentIndex();
    if ((!current.isValid() || current.row() == 0) && m_model->rowCount() > 0)
        carryOverSelection(from, to);
    checkCurrentIndex();
}

void LibrarianCollectionController::restartLastCollectionJob()
{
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
    if (!m_hasViewVisibility)
        return;
    const bool shownCollection = collection == m_model->trackCollection();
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
    if (!appeared || (m_pendingChangeCount == 0 && !m_refreshPending))
        return;
    clearTrackCollectionCache();
    if (m_refreshPending.exchange(false))
        restartLastCollectionJob();
    m_pendingChangeCount = 0;
}
