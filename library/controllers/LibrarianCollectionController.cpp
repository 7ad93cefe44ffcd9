#include "controllers/LibrarianCollectionController.h"

#include "analysis/AnalysisController.h"
#include "analysis/AnalysisQueue.h"
#include "collection/TrackCollection.h"
#include "collection/TrackCollectionObserverForwarder.h"
#include "controllers/LibrarianController.h"
#include "controllers/ListsController.h"
#include "controllers/PreviewController.h"
#include "controllers/TrackCollectionCache.h"
#include "jobs/AddTracksJob.h"
#include "jobs/BeaconHold.h"
#include "jobs/FileExistsUpdateJob.h"
#include "jobs/JobController.h"
#include "jobs/JobEndBeacon.h"
#include "jobs/JobIconNames.h"
#include "jobs/LibrarianJob.h"
#include "jobs/MetaDataUpdateJob.h"
#include "jobs/RemoveTracksJob.h"
#include "library/Database.h"
#include "library/DatabaseInterruptor.h"
#include "library/Device.h"
#include "library/Librarian.h"
#include "library/Notifications.h"
#include "models/LibrarianCollectionModel.h"
#include "pool/UniqueDatabaseConnection.h"
#include "sqlite/DatabaseConnection.h"
#include "statetree/RedirectProperty.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "tables/List.h"
#include "tables/Track.h"
#include "thread/ThreadHop.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "translators/UrlTranslator.h"
#include "util/ConfigAccessors.h"
#include "util/KeyIndex.h"
#include "util/LoggingCategories.h"
#include "util/ModelNames.h"
#include "util/SerialThreadPool.h"
#include "util/Utils.h"
#include "util/veyMimeData.h"

#include <QDir>
#include <QFutureWatcher>
#include <QQmlEngine>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <climits>
#include <mutex>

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

constexpr int kPlaylist = 0x10;
constexpr int kCrate = 0x4;
constexpr int kWholeDevice = 0x2;
constexpr int kRavudedo = 0x1000;
constexpr int kPlayOrderColumn = 24;

void setOn(const vey::refptr<Property>& property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property))
        if (flag->state() != on)
            flag->toggle(on);
}

bool triggerIsOn(Property* property)
{
    const vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(property);
    return trigger && trigger->state();
}

QString textOf(const vey::refptr<Property>& property)
{
    return property ? StateValue::stringText(property->currentValue()) : QString();
}

// The selected entry of a list property (the sidebar's collection), else the text.
QString entryOf(const vey::refptr<Property>& property)
{
    if (const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property)) {
        const QStringList entries = list->entries();
        const int index = list->currentIndex();
        return index >= 0 && index < entries.size() ? entries.at(index) : QString();
    }
    return textOf(property);
}

// "/Client/Locations/<name>" as an absolute folder; "" when it is not set.
QString clientLocation(StateMap* map, const char* name)
{
    const QByteArray path = QByteArray("/Client/Locations/") + name;
    if (!map || !map->hasProperty(path))
        return QString();
    const QString folder = StateValue::stringText(map->findProperty(path)->currentValue());
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

// The database-type mask of a collection's kind: the Rekordbox, Traktor, Serato, iTunes and
// file-system collections live in their own databases.
int databaseTypeForFlags(int flags)
{
    if (flags & 0x800)
        return 64;
    if (flags & 0x100)
        return 16;
    if (flags & 0x80)
        return 8;
    if (flags & 0x20)
        return 4;
    if (flags & 0x08)
        return 2;
    return 1;
}

// List edits on the serial pool never overlap.
std::mutex& listEditMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Moves list entries by position: the list's own order is moved in memory and written back
// by entry, then its views are told the tracks were rearranged.
int moveListEntries(const std::shared_ptr<librarian::List>& list,
                    const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, unsigned destination)
{
    const std::shared_ptr<librarian::TrackCollection> order =
        list->trackCollection(librarian::DatabaseInterruptor());
    if (!order)
        return -1;
    if (const int code = order->moveRows(ranges, destination))
        return code;
    order->setList(list);
    if (const int code = list->saveTrackOrder(order))
        return code;
    if (const std::shared_ptr<librarian::Librarian> library = list->librarian())
        library->notifier()->notify(librarian::ListNotification::TracksRearranged{list->universalId()});
    return 0;
}

// Deletes the tracks from the crate and from every crate below it, in every database of the
// mask, then tells the library the crate changed.
void removeTracksFromCrate(librarian::Librarian& librarian, LibrarianJob& job,
                           const std::shared_ptr<librarian::List>& crate, int databaseMask,
                           const std::vector<long long>& ids)
{
    if (!crate) {
        qCWarning(lcDatabase) << "Failed to retrieve list for current track collection";
        job.setStatus(ThreadWeaver::JobInterface::Status_Failed);
        return;
    }
    job.reportDevicesOfTracks(ids);
    const int listType = crate->m_type.value();
    const std::string storedPath = crate->m_path.valueRef();
    for (const std::weak_ptr<librarian::Device>& weakDevice : librarian.devices()) {
        const std::shared_ptr<librarian::Device> device = weakDevice.lock();
        if (!device)
            continue;
        for (const std::shared_ptr<librarian::Database>& database : device->databases()) {
            if (!database || !(database->type() & unsigned(databaseMask)))
                continue;
            QStringList localIds;
            for (const long long id : ids)
                if (database->containsTrack(id))
                    localIds << QString::number(database->localTrackId(id));
            if (localIds.isEmpty())
                continue;
            int code = 0;
            try {
                const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
                    database->connection();
                if (!connection) {
                    code = 14;
                } else {
                    // The stored path is escaped: "%" and "_" in crate names are plain text.
                    char escape = 0;
                    const std::string pattern =
                        connection->escapeLikePattern(storedPath, escape) + connection->likeWildcard();
                    const std::string quote = connection->quote();
                    const std::string sql =
                        "DELETE FROM ListTrackList WHERE listId IN ( SELECT id FROM List WHERE path LIKE ?" +
                        (escape ? " ESCAPE " + quote + std::string(1, escape) + quote : std::string()) +
                        " )  AND listType = ?  AND trackId IN (" +
                        localIds.join(QStringLiteral(", ")).toStdString() + ")";
                    code = connection->executeWithValues(sql, {pattern, listType});
                }
            } catch (const std::exception&) {
                code = code ? code : -1;
            }
            if (code != 0) {
                qCWarning(lcDatabase) << "Failed to remove tracks from list. Error code:" << code
                                      << "list path:" << QString::fromStdString(storedPath);
                job.setStatus(ThreadWeaver::JobInterface::Status_Failed);
                return;
            }
        }
    }
    librarian.postListEvent(librarian::ListPath::split(storedPath), listType, 0, false);
    qCInfo(lcDatabase) << "Removed tracks from list";
    job.setStatus(ThreadWeaver::JobInterface::Status_Success);
}

} // namespace

LibrarianCollectionController::LibrarianCollectionController(
    vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
    const QString& guiPropertyPath, const vey::refptr<AnalysisController>& analysisController,
    std::shared_ptr<librarian::Librarian> librarian, LibrarianController* libraryController,
    JobController* jobController)
    : AbstractCollectionController(parent, name, stateMap), m_librarian(std::move(librarian)),
      m_jobController(jobController), m_libraryController(libraryController),
      m_analysisController(analysisController), m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap)),
      m_model(std::make_shared<LibrarianCollectionModel>(libraryController)),
      m_collectionCache(std::make_unique<TrackCollectionCache>(m_playerOrConsole ? 1000000 : 5000000))
{
    qRegisterMetaType<CollectionJob::Settings>("CollectionJob::Settings");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<qint64>>("QVector<qint64>");
    // Column sortings are kept in the settings as (role, order) pairs.
    qRegisterMetaTypeStreamOperators<QPair<int, Qt::SortOrder>>("QPair<int,Qt::SortOrder>");
    m_model->setLibrarian(m_librarian);
    m_forwarder =
        std::make_shared<librarian::TrackCollectionObserverForwarder<LibrarianCollectionController>>(this);
    m_selectionModel.setModel(m_model.get());
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_selectionModel, QQmlEngine::CppOwnership);
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionChanged, this,
            &LibrarianCollectionController::onModelChangedTrackCollection);
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionComplete, this,
            &LibrarianCollectionController::onModelTrackCollectionComplete);
    for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model.get(), rowsChanged, this,
                &LibrarianCollectionController::updateMaximumSelectionIndex);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this,
            &LibrarianCollectionController::updateMaximumSelectionIndex);
    connect(&m_selectionModel, &QItemSelectionModel::selectionChanged, this,
            &LibrarianCollectionController::onSelectionChanged);

    const auto trigger = [] { return StateValue::makeActionTriggerValue("Off", "On"); };
    const auto yesNo = [] { return StateValue::makeTwoStateValue("No", "Yes", false); };
    m_currentItemIndexProperty =
        createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("CurrentContentOffset", StateValue::makeDouble());
    m_search = createProperty("Search", StateValue::makeEmptyString(), Observe | AttributeFlagA);
    m_searching = createProperty("Searching", yesNo(), AttributeFlagB);
    m_updating = createProperty("Updating", yesNo());
    createProperty("IsReordering", yesNo());
    m_analyzeSelected = createProperty("AnalyzeSelectedTracks", trigger(), Observe | AttributeFlagA);
    m_reanalyzeSelected = createProperty("ReAnalyzeSelectedTracks", trigger(), Observe | AttributeFlagA);
    m_rereadMetadata = createProperty("ReReadMetadataOfSelectedTracks", trigger(), Observe | AttributeFlagA);
    if (!stateMap)
        return;

    // Scripts and other players address the current row and the scroll offset by fixed paths.
    const QByteArray nodePath = propertyPath(std::string());
    vey::refptr<RedirectProperty> currentIndex = stateMap->redirectProperty(nodePath + "/CurrentIndex");
    currentIndex->setTarget(propertyPath("CurrentItemIndex"));
    m_currentIndexRedirect = currentIndex;
    m_currentIndexRedirect->addObserver(this);
    vey::refptr<RedirectProperty> contentOffset = stateMap->redirectProperty(nodePath + "/ContentOffset");
    contentOffset->setTarget(propertyPath("CurrentContentOffset"));
    m_contentOffsetRedirect = contentOffset;

    m_addToAnalysisQueue = lookUp(QStringLiteral("/Client/Librarian/Analyzer/AddTrackToAnalysisQueue"));
    // The sidebar that makes it is built after the collection controllers.
    m_collections = lookUp(QStringLiteral("/Client/Librarian/Collections"));
    if (m_librarian) {
        // Any change of the library's lists or tracks makes the cached results stale.
        const QPointer<LibrarianCollectionController> self(this);
        m_collectionChangedCallback = m_librarian->addCollectionChangedCallback([self] {
            if (self)
                self->clearTrackCollectionCache();
        });
    }
    const QByteArray keyDisplayMode("/Client/Preferences/Profile/Application/KeyDisplayMode");
    if (stateMap->hasProperty(keyDisplayMode)) {
        m_keyDisplayModeProperty = stateMap->findProperty(keyDisplayMode);
        m_keyDisplayModeProperty->addObserver(this);
    }
    if (!guiPropertyPath.isEmpty()) {
        m_guiProperty = lookUp(guiPropertyPath);
        m_guiProperty->addObserver(this);
        m_hasViewVisibility = true;
        m_isPlayer = m_playerOrConsole;
    }
    const bool veyDj = isVeyDjConfiguration(stateMap);
    const int decks = int(configNumberOfDecks(stateMap));
    for (int deck = 1; deck <= decks; ++deck) {
        const QString engine = QStringLiteral("/Engine/Deck%1").arg(deck);
        m_addToDatabaseAndLoad.push_back(
            lookUp(QStringLiteral("/Client/Librarian/AddToDatabaseAndLoadToDeck%1").arg(deck)));
        m_addToDatabaseAndLoad.back()->addObserver(this);
        m_loadToDeck.push_back(lookUp(engine + QStringLiteral("/LoadToDeck")));
        m_loadedPaths.push_back(lookUp(engine + QStringLiteral("/Track/TrackName")));
        if (!veyDj)
            continue;
        for (int pad = 1; pad <= 8; ++pad)
            m_loadedPaths.push_back(lookUp(engine + QStringLiteral("/BPC/Pad%1/SamplePath").arg(pad)));
        for (int pad = 1; pad <= 16; ++pad)
            m_loadedPaths.push_back(lookUp(engine + QStringLiteral("/Sampler/Pad%1/SamplePath").arg(pad)));
        m_bpcFileNames.push_back(lookUp(engine + QStringLiteral("/BPC/BPCFilename")));
        m_samplerFileNames.push_back(lookUp(engine + QStringLiteral("/Sampler/SamplerFilename")));
    }
}

LibrarianCollectionController::~LibrarianCollectionController()
{
    if (m_librarian && m_collectionChangedCallback >= 0)
        m_librarian->removeCollectionChangedCallback(m_collectionChangedCallback);
    saveColumnSorting();
    for (const vey::refptr<Property>& observed :
         {m_currentIndexRedirect, m_guiProperty, m_keyDisplayModeProperty})
        if (observed)
            observed->removeObserver(this);
    for (const vey::refptr<Property>& observed : m_addToDatabaseAndLoad)
        observed->removeObserver(this);
    m_forwarder->setCollection(nullptr);
    abortCurrentJob();
}

vey::refptr<Property> LibrarianCollectionController::lookUp(const QString& path) const
{
    return stateMap() ? stateMap()->findProperty(path.toUtf8()) : vey::refptr<Property>();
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

    // Another list selected in the sidebar brings back the text typed for it, before the
    // request takes it: a list is never searched for the text of the one left.
    followSelectedCollection(false);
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
    setOn(m_updating, true);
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
    if (beacon != m_currentJobBeacon.data())
        return;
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
    m_displayedCollection = collection;
    m_forwarder->setCollection(collection);
    setShowingSearchResult(collection &&
                           (!collection->searchWords().empty() || collection->hasActiveFilter()));
    updateIsRenumberingTrackOrder();
    const bool filling = collection && !collection->isComplete();
    setOn(m_updating, filling);
    setOn(m_searching, filling && !m_lastRequest.searchText.isEmpty());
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
    followSelectedCollection(true);
}

void LibrarianCollectionController::followSelectedCollection(bool searchNow)
{
    if (!m_collections)
        return;
    const QString key = entryOf(m_collections);
    if (key == m_currentCollectionKey)
        return;
    m_currentCollectionKey = key;
    const QString text = m_searchTextByCollection.value(key);
    m_searchTextByCollection.insert(key, text);
    if (!searchNow)
        m_searchText = text;
    m_followingCollection = !searchNow;
    if (const vey::refptr<Translator> search = translatorOf(m_search.get()))
        search->setStringValue(text);
    m_followingCollection = false;
}

void LibrarianCollectionController::setShowingSearchResult(bool showing)
{
    if (showing == m_isShowingSearchResult)
        return;
    m_isShowingSearchResult = showing;
    emit isShowingSearchResultChanged();
}

void LibrarianCollectionController::setEmptyCollection(int trackCollectionType)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, trackCollectionType] { setEmptyCollection(trackCollectionType); },
            Qt::BlockingQueuedConnection);
        return;
    }
    setIsClearing(true);
    m_selectionModel.clear();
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
    m_lastRequest = CollectionJob::Settings();
}

void LibrarianCollectionController::setCurrentIndex(int index)
{
    const int rows = m_model->rowCount();
    index = std::max(0, std::min(index, rows - 1));
    m_currentItemIndex = index;
    updateMaximumSelectionIndex();
    if (const vey::refptr<IntegerTranslator> current =
            translatorCast<IntegerTranslator>(m_currentItemIndexProperty)) {
        m_updatingCurrentIndex = true;
        current->setUnnormalized(index);
        m_updatingCurrentIndex = false;
    }
    const QModelIndex row = m_model->index(index, 0);
    m_selectionModel.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current);
}

QVector<qint64> LibrarianCollectionController::selectedTrackIds() const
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

void LibrarianCollectionController::updateMaximumSelectionIndex()
{
    const vey::refptr<IntegerTranslator> current =
        translatorCast<IntegerTranslator>(m_currentItemIndexProperty);
    if (!current)
        return;
    const int maximum = std::max(0, m_model->rowCount() - 1);
    if (current->maximum() == maximum)
        return;
    m_updatingCurrentIndex = true;
    current->setMaximum(maximum);
    m_updatingCurrentIndex = false;
}

bool LibrarianCollectionController::isTrigger(const vey::refptr<Property>& trigger, Property* property) const
{
    return trigger && trigger.get() == property;
}

void LibrarianCollectionController::triggerOff(const vey::refptr<Property>& trigger) const
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(trigger))
        flag->toggleOff();
}

void LibrarianCollectionController::stateChanged(Property* property)
{
    if (!property)
        return;
    // Controller hardware reports that are not plain value changes are not commands here.
    if (auto* external = dynamic_cast<ExternalControllerTranslator*>(translatorOf(property).get()))
        if (external->lastChangeType() > 4)
            return;
    if (hopToThreadOf(this, property, [this](Property* held) { handleStateChange(held); }))
        return;
    handleStateChange(property);
}

void LibrarianCollectionController::handleStateChange(Property* property)
{
    if (isTrigger(m_search, property)) {
        const QString text = textOf(m_search);
        if (m_collections) {
            const QString collection = entryOf(m_collections);
            if (!collection.isEmpty())
                m_searchTextByCollection.insert(collection, text);
        }
        // The same text again searches nothing new; an empty one always searches. A text put
        // back for another list is searched by the request that brought it.
        if (m_followingCollection || (text == m_searchText && !text.isEmpty()))
            return;
        search();
    } else if (isTrigger(m_analyzeSelected, property)) {
        if (!triggerIsOn(property))
            return;
        const QVector<qint64> ids = selectedTrackIds();
        if (!ids.isEmpty())
            if (const vey::refptr<Int64ArrayTranslator> queue =
                    translatorCast<Int64ArrayTranslator>(m_addToAnalysisQueue))
                queue->setArray(QVector<int64_t>(ids.begin(), ids.end()));
        triggerOff(m_analyzeSelected);
        stopPreviewOfSelectedTrack();
    } else if (isTrigger(m_reanalyzeSelected, property)) {
        if (!triggerIsOn(property))
            return;
        const QVector<qint64> remainder = tracksNotLoaded(selectedTrackIds());
        const vey::refptr<AnalysisController> analysis = m_analysisController.lock();
        if (analysis && analysis->queue() && !remainder.isEmpty())
            emit analysis->queue()->addTracks(QVector<int64_t>(remainder.begin(), remainder.end()),
                                              AnalysisQueue::Action(1));
        triggerOff(m_reanalyzeSelected);
        stopPreviewOfSelectedTrack();
    } else if (isTrigger(m_rereadMetadata, property)) {
        if (!triggerIsOn(property))
            return;
        const QVector<qint64> remainder = tracksNotLoaded(selectedTrackIds());
        if (!remainder.isEmpty() && m_libraryController)
            m_libraryController->reimportTracksMetadata(remainder, false);
        triggerOff(m_rereadMetadata);
    } else if (isTrigger(m_currentIndexRedirect, property) ||
               isTrigger(m_currentItemIndexProperty, property)) {
        if (m_updatingCurrentIndex)
            return;
        if (m_isInserting)
            m_followInsertion = false;
        if (const vey::refptr<IntegerTranslator> current =
                translatorCast<IntegerTranslator>(m_currentItemIndexProperty))
            setCurrentIndex(current->getUnnormalized());
    } else if (isTrigger(m_keyDisplayModeProperty, property)) {
        notifyModelAboutChangedKeyDisplayMode();
    } else if (isTrigger(m_guiProperty, property)) {
        setViewVisibility(m_isPlayer, triggerIsOn(property));
    } else {
        for (std::size_t i = 0; i < m_addToDatabaseAndLoad.size(); ++i)
            if (m_addToDatabaseAndLoad[i].get() == property) {
                addToDatabaseAndLoad(m_addToDatabaseAndLoad[i], int(i) + 1);
                return;
            }
    }
}

void LibrarianCollectionController::addToDatabaseAndLoad(const vey::refptr<Property>& request, int deck)
{
    const QUrl url = UrlTranslator::urlOf(request->currentValue());
    if (url.isEmpty())
        return;
    if (JobController* jobs = m_jobController.data()) {
        StateMap* map = stateMap().get();
        auto* job =
            new AddTracksJob({url}, true, m_librarian, clientLocation(map, "ImportedAudioPath"),
                             clientLocation(map, "SamplerSetsPath"), clientLocation(map, "DrumDecksPath"));
        if (const vey::refptr<StringListTranslator> types =
                translatorCast<StringListTranslator>(lookUp(QStringLiteral("/Client/SupportedFileTypes"))))
            job->fileExtensions = types->entries();
        const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
            job, QStringLiteral("Import tracks"), QString::fromLatin1(JobIconNames::AddTracks), true, false);
        const std::shared_ptr<librarian::Librarian> library = m_librarian;
        holdUntilDone(beacon, this, [this, deck, library](JobEndBeacon& ended) {
            auto* added = dynamic_cast<AddTracksJob*>(ended.registeredJob());
            if (!added || added->status() != ThreadWeaver::JobInterface::Status_Success || !library)
                return;
            // An import that added nothing loads nothing.
            QString path;
            for (const long long id : added->addedTrackIds) {
                if (id == -1)
                    continue;
                if (const std::shared_ptr<librarian::Track> track = library->track(id))
                    path = QString::fromStdString(track->absolutePath());
                break;
            }
            if (!path.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, path, deck] { loadTrackToDeck(path, deck); }, Qt::QueuedConnection);
        });
    }
    // The same URL again is a new request.
    request->setState(StateValue::makeUrlState(QUrl(), false, true));
}

void LibrarianCollectionController::loadTrackToDeck(const QString& pathToNewFile, int deckNumber)
{
    if (deckNumber < 1 || std::size_t(deckNumber) > m_loadToDeck.size())
        return;
    if (const vey::refptr<Translator> load = translatorOf(m_loadToDeck[std::size_t(deckNumber - 1)].get()))
        load->setStringValue(pathToNewFile);
}

QString LibrarianCollectionController::trackPathAt(int row) const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection || row < 0 || std::size_t(row) >= collection->count() || !m_librarian)
        return QString();
    std::shared_ptr<librarian::Track> track = collection->trackAt(std::size_t(row));
    if (track && track->m_isExternalTrack.value())
        track = librarian::Track::resolveExternalTrack(*track, *m_librarian);
    if (!track)
        return QString();
    const QString stored = QString::fromStdString(track->m_path.valueRef());
    if (stored.startsWith(QLatin1String("/net:/")))
        return stored;
    return QString::fromStdString(track->absolutePath());
}

QVector<qint64> LibrarianCollectionController::tracksNotLoaded(const QVector<qint64>& candidates) const
{
    QVector<qint64> remainder = candidates;
    if (!m_librarian || remainder.isEmpty())
        return remainder;
    const auto trackOf = [this](const vey::refptr<Property>& property) -> std::shared_ptr<librarian::Track> {
        const QString path = textOf(property).normalized(QString::NormalizationForm_C);
        return path.isEmpty() ? nullptr : m_librarian->trackByPath(path.toStdString());
    };
    for (const auto* names : {&m_bpcFileNames, &m_samplerFileNames})
        for (const vey::refptr<Property>& name : *names)
            if (const std::shared_ptr<librarian::Track> track = trackOf(name))
                remainder.removeAll(track->m_id.value());
    for (const vey::refptr<Property>& loaded : m_loadedPaths) {
        const std::shared_ptr<librarian::Track> track = trackOf(loaded);
        if (!track)
            continue;
        if (!track->m_isExternalTrack.value()) {
            std::vector<long long> references;
            m_librarian->findExternalReferences(*track, references);
            for (const long long id : references)
                remainder.removeAll(id);
        }
        remainder.removeAll(track->m_id.value());
    }
    return remainder;
}

bool LibrarianCollectionController::allSelectedTracksAreOnDecks() const
{
    return tracksNotLoaded(selectedTrackIds()).isEmpty();
}

bool LibrarianCollectionController::anySelectedTrackIsAnalyzed(bool analyzed) const
{
    for (const qint64 id : tracksNotLoaded(selectedTrackIds())) {
        const std::shared_ptr<librarian::Track> track = m_librarian ? m_librarian->track(id) : nullptr;
        // A track the library does not know counts as not analysed.
        const bool isAnalyzed = track && !track->m_metaDataFlag15.isNull() && track->m_metaDataFlag15.value();
        if (isAnalyzed == analyzed)
            return true;
    }
    return false;
}

bool LibrarianCollectionController::isOneOfSelectedTracksAnalyzed() const
{
    return anySelectedTrackIsAnalyzed(true);
}

bool LibrarianCollectionController::isOneOfSelectedTracksNotAnalyzed() const
{
    return anySelectedTrackIsAnalyzed(false);
}

void LibrarianCollectionController::stopPreviewOfSelectedTrack()
{
    PreviewController* preview = m_libraryController ? m_libraryController->previewController() : nullptr;
    if (!preview || preview->previewTrackPath().isEmpty())
        return;
    QStringList paths;
    for (const QModelIndex& row : m_selectionModel.selectedIndexes())
        paths << trackPathAt(row.row());
    preview->stopPreviewOfTracks(paths);
}

void LibrarianCollectionController::search()
{
    CollectionJob::Settings settings = m_lastRequest;
    const QString text = m_search ? textOf(m_search) : m_searchText;
    m_searchText = text;
    // Nothing is shown yet (the restored state reports the field at start-up): the first list
    // shown takes the text.
    if (!settings.isValid())
        return;
    const std::vector<int> columns = m_librarian ? m_librarian->searchCategories() : std::vector<int>();
    // The filter box is not built yet: its filter is empty.
    const librarian::TrackCollection::FilterValues filter;
    const bool refines = text.startsWith(m_lastRequest.searchText) &&
                         columns == m_lastRequest.searchColumns && filter == m_lastRequest.filters;
    if (!refines && settings.collectionType != kFolder)
        settings.sourceCollection.reset();
    startNewCollectionJob(settings);
}

void LibrarianCollectionController::clearSearch()
{
    if (const vey::refptr<Translator> text = translatorOf(m_search.get()))
        text->setStringValue(QString());
    // An empty field stays empty and reports nothing: search anyway.
    if (textOf(m_search).isEmpty())
        search();
}

void LibrarianCollectionController::sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append)
{
    if (!m_lastRequest.targetCollection)
        return;
    const int column =
        LibrarianCollectionModel::sortColumnOfRole(LibrarianCollectionModel::roleOfName(role.toUtf8()));
    const int order = sortOrder == Qt::DescendingOrder ? 1 : 0;
    librarian::TrackCollection::SortOrder sorting;
    if (append) {
        sorting = m_lastRequest.sorting;
        const auto same =
            std::find_if(sorting.begin(), sorting.end(),
                         [column](const std::pair<int, int>& pair) { return pair.first == column; });
        if (same != sorting.end())
            same->second = order;
        else
            sorting.emplace_back(column, order);
    } else {
        sorting = {{column, order}};
    }
    CollectionJob::Settings settings = m_lastRequest;
    settings.sorting = sorting;
    startNewCollectionJob(settings);
}

QString LibrarianCollectionController::getLastSortingRole() const
{
    const auto roles = LibrarianCollectionModel::rolesOfSortOrder(m_lastRequest.sorting, false);
    const int role = roles.isEmpty() ? int(AbstractCollectionModel::Song) : roles.last().first;
    return QString::fromUtf8(AbstractCollectionModel::collectionRoleNames().value(role));
}

Qt::SortOrder LibrarianCollectionController::getLastSortOrder() const
{
    const auto roles = LibrarianCollectionModel::rolesOfSortOrder(m_lastRequest.sorting, false);
    return roles.isEmpty() ? Qt::AscendingOrder : roles.last().second;
}

void LibrarianCollectionController::saveColumnSorting()
{
    const LibrarianCollectionModel::ColumnSortings sortings = m_model->columnSortings();
    if (sortings.isEmpty())
        return;
    QVariantList pairs;
    for (const auto& pair : sortings)
        pairs.append(QVariant::fromValue(pair));
    QSettings().setValue(QStringLiteral("ColumnSorting") + who(), pairs);
}

void LibrarianCollectionController::moveTracksByIndex(int destinationIndex, const QStringList& indexList)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (const QString& text : indexList) {
        // A text that is not a number is row 0.
        const int row = text.toInt();
        ranges.emplace_back(row, row);
    }
    moveTracks(destinationIndex, std::move(ranges));
}

void LibrarianCollectionController::moveTracks(int destination,
                                               std::vector<std::pair<std::int32_t, std::int32_t>> ranges)
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (ranges.empty() || destination < 0 || !collection || std::size_t(destination) > collection->count() ||
        !(collection->flags() & kPlaylist))
        return;
    const std::shared_ptr<librarian::List> list = collection->list();
    if (!list)
        return;
    // A list shown in reverse order moves mirrored rows.
    const librarian::TrackCollection::SortOrder order = collection->sortOrder();
    if (!order.empty() && order.front().second == 1) {
        const int total = int(collection->count());
        destination = total - destination;
        for (auto& [first, last] : ranges) {
            first = total - first - 1;
            last = total - last - 1;
        }
    }
    const ListMover mover = m_listMover ? m_listMover : ListMover(&moveListEntries);
    serialThreadPool()->start([mover, list, ranges, destination] {
        std::lock_guard<std::mutex> lock(listEditMutex());
        mover(list, ranges, unsigned(destination));
    });
}

void LibrarianCollectionController::addTracksFromMimeData(veyMimeData* mimeData, int insertIndex)
{
    if (!mimeData)
        return;
    const QString browser = QStringLiteral("semicolon-separated-list/Tessel/Browser");
    const QString uriList = QStringLiteral("text/uri-list");
    if (mimeData->hasFormat(browser)) {
        if (mimeData->data(QStringLiteral("Tessel/Source")).toString() == who()) {
            // Dragged inside this list: the selected rows move.
            std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
            for (const QItemSelectionRange& range : m_selectionModel.selection())
                ranges.emplace_back(range.top(), range.bottom());
            std::sort(ranges.begin(), ranges.end());
            moveTracks(insertIndex, std::move(ranges));
            return;
        }
        const QVariant value = mimeData->data(browser);
        if (!value.isValid() || !value.canConvert<QStringList>())
            return;
        QVector<qint64> ids;
        for (const QString& text : value.toStringList()) {
            bool number = false;
            const qint64 id = text.toLongLong(&number);
            if (number)
                ids.append(id);
        }
        insertTracks(ids, insertIndex);
    } else if (mimeData->hasFormat(uriList) && mimeData->data(uriList).canConvert<QList<QUrl>>()) {
        addTracksFromFileSystem(mimeData->data(uriList).value<QList<QUrl>>(), insertIndex);
    }
}

void LibrarianCollectionController::insertTracks(QVector<qint64> universalIds, int insertIndex)
{
    runOnThreadOf(this,
                  [this, universalIds, insertIndex] { internalInsertTracks(universalIds, insertIndex); });
}

void LibrarianCollectionController::internalInsertTracks(QVector<qint64> universalIds, int insertIndex)
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection || !m_librarian)
        return;
    const int flags = collection->flags();
    const std::shared_ptr<librarian::List> list = collection->list();
    if (!(flags & (kPlaylist | kCrate)) || !list)
        return;
    beginInserting();
    const std::vector<long long> ids(universalIds.begin(), universalIds.end());
    // Crates take no position.
    const int position = (flags & kPlaylist) ? insertIndex : -1;
    const QPointer<LibrarianCollectionController> self(this);
    serialThreadPool()->start([self, list, ids, position] {
        int code = 0;
        {
            std::lock_guard<std::mutex> lock(listEditMutex());
            code = list->addTracksByUniversalIds(ids, position);
        }
        if (code != 0)
            qCWarning(lcDatabase) << "Failed to add tracks to list. Error code:" << code;
        if (self)
            QMetaObject::invokeMethod(self.data(), "endInserting", Qt::QueuedConnection);
    });
}

void LibrarianCollectionController::addTracksFromFileSystem(const QList<QUrl>& urls, int insertIndex)
{
    if (urls.isEmpty() || !m_libraryController)
        return;
    // The lists controller of the list shown takes the files into its selected list.
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const int flags = collection ? collection->flags() : 0;
    if (flags & kPlaylist) {
        if (ListsController* playlists = m_libraryController->playlistsController()) {
            playlists->addTracksFromUrlListToCurrentlySelectedList(urls, insertIndex);
            return;
        }
    } else if (flags & (kCrate | kWholeDevice)) {
        if (ListsController* crates = m_libraryController->cratesController()) {
            crates->addTracksFromUrlListToCurrentlySelectedList(urls, -1);
            return;
        }
    } else if (flags & kRavudedo) {
        if (ListsController* ravudedos = m_libraryController->ravudedoController()) {
            ravudedos->addTracksFromUrlListToCurrentlySelectedList(urls, insertIndex);
            return;
        }
    }
    m_libraryController->startAddTracksJob(urls, nullptr, insertIndex, this);
}

void LibrarianCollectionController::beginInserting()
{
    m_viewMovedWhileInserting = false;
    m_followInsertion = true;
    if (!m_isInserting) {
        m_isInserting = true;
        emit isInsertingChanged();
    }
}

void LibrarianCollectionController::endInserting()
{
    if (m_followInsertion && !m_viewMovedWhileInserting)
        emit insertingFinished();
    if (m_isInserting) {
        m_isInserting = false;
        emit isInsertingChanged();
    }
}

LibrarianController* LibrarianCollectionController::libraryController() const
{
    return m_libraryController.data();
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
    settings.sorting = {{kPlayOrderColumn, 0}};
    startNewCollectionJob(settings);
}

void LibrarianCollectionController::removeTrackAt(int index)
{
    if (hopToThreadOf(this, [this, index] { removeTrackAt(index); }))
        return;
    internalRemoveTracks({index});
}

void LibrarianCollectionController::removeTracks()
{
    if (hopToThreadOf(this, [this] { removeTracks(); }))
        return;
    QVector<int> rows;
    for (const QItemSelectionRange& range : m_selectionModel.selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    internalRemoveTracks(rows);
}

void LibrarianCollectionController::internalRemoveTracks(QVector<int> indexes)
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection)
        return;
    LibrarianJob* job = nullptr;
    QString word;
    const int flags = collection->flags();
    if (flags & kPlaylist) {
        std::vector<int> entries;
        for (const int row : indexes) {
            // A row past the end names no entry: entry 0 may be a real track of an imported list.
            if (row < 0 || std::size_t(row) >= collection->count())
                continue;
            entries.push_back(collection->entryAt(std::size_t(row)).trackNumber);
        }
        const std::shared_ptr<librarian::List> list = collection->list();
        if (!list) {
            qCWarning(lcDatabase) << "Invalid playlist set.";
        } else {
            word = QStringLiteral("playlist");
            job = new LibrarianJob(m_librarian, [list, entries](librarian::Librarian&, LibrarianJob& self) {
                if (const int code = list->removeTracksByTrackNumbers(entries)) {
                    qCWarning(lcDatabase) << "Failed to remove tracks from playlist. Error code:" << code;
                    self.setStatus(ThreadWeaver::JobInterface::Status_Failed);
                } else {
                    qCInfo(lcDatabase) << "Removed tracks from playlist";
                    self.setStatus(ThreadWeaver::JobInterface::Status_Success);
                }
            });
        }
    } else if (flags & kCrate) {
        std::vector<long long> ids;
        const std::vector<long long> held = collection->ids();
        for (const int row : indexes)
            ids.push_back(row >= 0 && std::size_t(row) < held.size() ? held[std::size_t(row)] : -1);
        word = QStringLiteral("crate");
        const std::shared_ptr<librarian::List> crate = collection->list();
        const int mask = databaseTypeForFlags(flags);
        job = new LibrarianJob(m_librarian,
                               [crate, mask, ids](librarian::Librarian& library, LibrarianJob& self) {
                                   removeTracksFromCrate(library, self, crate, mask, ids);
                               });
    }
    if (job) {
        if (JobController* jobs = m_jobController.data()) {
            const QSharedPointer<JobEndBeacon> beacon =
                jobs->enqueueJob(job, QStringLiteral("Removing tracks from ") + word,
                                 QString::fromLatin1(JobIconNames::RemoveTracks), true, false);
            holdUntilDone(beacon, this, [this](JobEndBeacon&) {
                QMetaObject::invokeMethod(this, &LibrarianCollectionController::tracksRemoved,
                                          Qt::QueuedConnection);
            });
        } else {
            delete job;
        }
    }
    stopPreviewOfSelectedTrack();
}

void LibrarianCollectionController::clearDisplayedPlaylist()
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    if (!collection || !(collection->flags() & kPlaylist) || !list)
        return;
    const QPointer<LibrarianCollectionController> self(this);
    serialThreadPool()->start([self, list] {
        bool success = false;
        {
            std::lock_guard<std::mutex> lock(listEditMutex());
            success = list->removeAllTracks() == 0;
        }
        if (self)
            QMetaObject::invokeMethod(self.data(), "onClearDisplayedPlaylistFinished", Qt::QueuedConnection,
                                      Q_ARG(bool, success));
    });
}

void LibrarianCollectionController::onClearDisplayedPlaylistFinished(bool success)
{
    if (!success)
        qCWarning(lcDatabase) << "Failure while clearing playlist";
}

void LibrarianCollectionController::setIsClearing(bool clearing)
{
    if (clearing == m_isClearing)
        return;
    m_isClearing = clearing;
    emit isClearingChanged(clearing);
}

void LibrarianCollectionController::onSelectionChanged()
{
    const int count = m_selectionModel.selectedRows(0).size();
    if (count != m_selectedTrackCount) {
        m_selectedTrackCount = count;
        sumOverSelectedTracks("length", m_durationOfSelectedTracks);
        sumOverSelectedTracks("fileBytes", m_fileBytesOfSelectedTracks);
        emit selectedTrackCountChanged(count);
    }
    sumOverSelectedTracks("length", m_durationOfSelectedTracks);
    emit durationOfSelectedTracksChanged(durationOfSelectedTracks());
}

bool LibrarianCollectionController::sumOverSelectedTracks(const char* column, long long& sum) const
{
    const QVector<qint64> ids = selectedTrackIds();
    if (ids.size() < 2 || !m_librarian)
        return false;
    // One summing query over the selected ids.
    const auto selected = librarian::TrackCollection::create(m_librarian, 1, false);
    selected->setTrackIds(std::vector<long long>(ids.begin(), ids.end()));
    const auto connection = m_librarian->multipleDatabaseConnection();
    long long total = 0;
    if (!connection || selected->sumOverTracks(*connection, column, total) != 0)
        return false;
    sum = total;
    return true;
}

QString LibrarianCollectionController::durationOfSelectedTracks() const
{
    return veyUtils::formatDurationHms(int(std::min<long long>(m_durationOfSelectedTracks, INT_MAX)));
}

QString LibrarianCollectionController::fileBytesOfSelectedTracks() const
{
    return veyUtils::formatByteSize(m_fileBytesOfSelectedTracks, true);
}

void LibrarianCollectionController::removeTracksFromDatabase()
{
    JobController* jobs = m_jobController.data();
    if (m_model->trackCollection() && jobs && m_librarian) {
        const QVector<qint64> ids = tracksNotLoaded(selectedTrackIds());
        if (!ids.isEmpty()) {
            static ThreadWeaver::ResourceRestrictionPolicy oneRemovalAtATime(1);
            auto* job = new RemoveTracksJob(m_librarian, std::vector<long long>(ids.begin(), ids.end()));
            job->assignQueuePolicy(&oneRemovalAtATime);
            holdUntilDone(jobs->enqueueJob(job, QStringLiteral("Remove tracks from Collection"),
                                           QString::fromLatin1(JobIconNames::RemoveTracks), false, false),
                          this, [this](JobEndBeacon& ended) {
                              const bool success =
                                  ended.registeredJob() && ended.registeredJob()->status() ==
                                                               ThreadWeaver::JobInterface::Status_Success;
                              QMetaObject::invokeMethod(
                                  this, [this, success] { onTracksRemovedFromDatabase(success); },
                                  Qt::QueuedConnection);
                          });
        }
    }
    stopPreviewOfSelectedTrack();
}

void LibrarianCollectionController::onTracksRemovedFromDatabase(bool success)
{
    if (!success)
        return;
    if (const vey::refptr<AnalysisController> analysis = m_analysisController.lock())
        if (analysis->queue())
            emit analysis->queue()->removeUnavailableTracks();
}

namespace {

constexpr int kWholeDatabase = 0x1;
constexpr int kITunes = 0x20;
constexpr int kHistory = 0x40;
constexpr int kSerato = 0x80;
constexpr int kTraktor = 0x100;
constexpr int kRekordBox = 0x800;
// Collections of other programs and folders: no previews, no additions.
constexpr int kForeignOrFolder = kFolder | kITunes | kSerato | kTraktor | kRekordBox;

} // namespace

int LibrarianCollectionController::currentFlags() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    return collection ? collection->flags() : 0;
}

LibrarianTrackCollectionPointer LibrarianCollectionController::getDisplayedCollection() const
{
    return m_model->trackCollection();
}

QAbstractItemModel* LibrarianCollectionController::collectionModel() const
{
    return m_model.get();
}

QItemSelectionModel* LibrarianCollectionController::collectionSelectionModel() const
{
    return const_cast<QItemSelectionModel*>(&m_selectionModel);
}

bool LibrarianCollectionController::isCurrentCollectionPlaylist() const
{
    return currentFlags() & kPlaylist;
}

bool LibrarianCollectionController::isCurrentCollectionCrate() const
{
    return currentFlags() & kCrate;
}

bool LibrarianCollectionController::isCurrentCollectionWholeDatabase() const
{
    return currentFlags() & kWholeDatabase;
}

bool LibrarianCollectionController::isCurrentCollectionWholeDevice() const
{
    return currentFlags() & kWholeDevice;
}

bool LibrarianCollectionController::isCurrentCollectionFileSystem() const
{
    return currentFlags() & kFolder;
}

bool LibrarianCollectionController::isCurrentCollectionITunes() const
{
    return currentFlags() & kITunes;
}

bool LibrarianCollectionController::isCurrentCollectionHistorylist() const
{
    return currentFlags() == kHistory;
}

bool LibrarianCollectionController::isCurrentCollectionSerato() const
{
    return currentFlags() & kSerato;
}

bool LibrarianCollectionController::isCurrentCollectionTraktor() const
{
    return currentFlags() & kTraktor;
}

bool LibrarianCollectionController::isCurrentCollectionRekordBox() const
{
    return currentFlags() & kRekordBox;
}

bool LibrarianCollectionController::isCurrentCollectionRavudedo() const
{
    return currentFlags() == kRavudedo;
}

bool LibrarianCollectionController::isCurrentCollectionFolder() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    return list && !list->m_isFolder.isNull() && list->m_isFolder.value();
}

bool LibrarianCollectionController::isCurrentCollectionComplete() const
{
    return m_displayedCollection && m_displayedCollection->isComplete();
}

bool LibrarianCollectionController::isCurrentCollectionEmpty() const
{
    return !m_displayedCollection || m_displayedCollection->count() == 0;
}

bool LibrarianCollectionController::canCurrentCollectionAddTracks() const
{
    return !(currentFlags() & kForeignOrFolder) && !isCurrentCollectionFolder();
}

bool LibrarianCollectionController::canCurrentCollectionShowTrackPreviews() const
{
    return m_model->trackCollection() && !(currentFlags() & kForeignOrFolder);
}

bool LibrarianCollectionController::isMetaDataEditable() const
{
    const int flags = currentFlags();
    if ((flags & kPlaylist) && !(flags & (kITunes | kTraktor | kRekordBox)))
        return true;
    if ((flags & kCrate) && !(flags & kSerato))
        return true;
    return (flags & (kWholeDatabase | kWholeDevice)) || flags == kRavudedo;
}

bool LibrarianCollectionController::isCurrentCollectionFiltered() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    return collection && collection->hasActiveFilter();
}

bool LibrarianCollectionController::isCurrentCollectionReorderable() const
{
    if (!isCurrentCollectionPlaylist() || isCurrentCollectionFolder() || isCurrentCollectionITunes() ||
        isCurrentCollectionSerato() || isCurrentCollectionTraktor() || isCurrentCollectionFileSystem() ||
        isCurrentCollectionHistorylist())
        return false;
    if (!m_libraryController)
        return false;
    // The list must still be a stored one, and the rows shown in its own order.
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    if (!list || list->universalId() == -1 || !m_displayedCollection)
        return false;
    const librarian::TrackCollection::SortOrder order = m_displayedCollection->sortOrder();
    return order.size() == 1 && order.front().first == kPlayOrderColumn;
}

QString LibrarianCollectionController::totalDuration() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const long long seconds = collection ? collection->totalLength() : 0;
    return veyUtils::formatDurationHms(int(std::min<long long>(std::max(0LL, seconds), INT_MAX)));
}

QString LibrarianCollectionController::totalFileBytes() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    return veyUtils::formatByteSize(collection ? collection->totalFileBytes() : 0, true);
}

QString LibrarianCollectionController::getSelectedTrackIds() const
{
    QStringList texts;
    for (const qint64 id : selectedTrackIds())
        texts << QString::number(id);
    return texts.join(QLatin1Char(';'));
}

QString LibrarianCollectionController::getSelectedTrackUris() const
{
    QStringList uris;
    if (!m_librarian)
        return QString();
    for (const qint64 id : selectedTrackIds()) {
        const std::shared_ptr<librarian::Track> track = m_librarian->track(id);
        if (!track || !track->database())
            continue;
        uris << QString::fromUtf8(
            QUrl::fromLocalFile(QString::fromStdString(track->absolutePath())).toEncoded(QUrl::FullyEncoded));
    }
    return uris.join(QLatin1Char('\n'));
}

int LibrarianCollectionController::keyDisplayMode() const
{
    return keyDisplayModeFunction()();
}

std::function<int()> LibrarianCollectionController::keyDisplayModeFunction() const
{
    return [property = m_keyDisplayModeProperty] {
        const vey::refptr<StringListTranslator> mode = translatorCast<StringListTranslator>(property);
        return (mode ? std::max(0, mode->currentIndex()) : 0) + 1;
    };
}

void LibrarianCollectionController::notifyModelAboutChangedKeyDisplayMode()
{
    const int rows = m_model->rowCount();
    if (rows > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(rows - 1, 0),
                                  {AbstractCollectionModel::Key});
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
    if (m_fileCheckBeacon) {
        if (m_fileCheckCollection && m_fileCheckCollection->compareWith(*collection) >= 2)
            return;
        m_fileCheckBeacon->abortRegisteredJob();
        m_fileCheckBeacon.reset();
        m_fileCheckCollection.reset();
    }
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
    if (!m_fileCheckBeacon || sender() != m_fileCheckBeacon.data())
        return;
    m_fileCheckBeacon.reset();
    m_fileCheckCollection.reset();
}

void LibrarianCollectionController::saveCurrentCollectionSelection()
{
    m_multiSelectionRows = m_selectionModel.selectedRows(0);
}

void LibrarianCollectionController::multiSelectionMetadataChange(const QVariant& value, const QString& role)
{
    m_multiSelectionValue = value;
    m_multiSelectionRole = role;
    emit confirmMultiSelectionMetadataChange(m_multiSelectionRows.size(), role);
}

void LibrarianCollectionController::setDataForSelected()
{
    const int role = LibrarianCollectionModel::roleOfName(m_multiSelectionRole.toUtf8());
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection || !m_multiSelectionValue.isValid())
        return;
    QList<MetaDataUpdateJob::Track> byId;
    QList<MetaDataUpdateJob::Track> byPath;
    for (const QModelIndex& index : m_multiSelectionRows) {
        const int row = index.row();
        if (row < 0)
            continue;
        // Rows are read again from what is shown now; one past the end names no track.
        const long long id = std::size_t(row) < collection->count() ? collection->idAt(std::size_t(row)) : -1;
        byId.append(MetaDataUpdateJob::Track(qint64(id)));
        const std::shared_ptr<librarian::Track> track =
            (id != -1 && m_librarian) ? m_librarian->track(id) : nullptr;
        byPath.append(
            MetaDataUpdateJob::Track(track ? QString::fromStdString(track->absolutePath()) : QString()));
    }
    QVariant databaseValue = m_multiSelectionValue;
    QVariant fileValue = m_multiSelectionValue;
    if (role == AbstractCollectionModel::Key && m_multiSelectionValue.canConvert<QString>()) {
        const QString name = m_multiSelectionValue.toString();
        const int key = name.isEmpty() ? -1 : veyKeys::keyIndexFromName(name);
        if (key < 0 && !name.isEmpty()) {
            // The text names no key: every saved row shows its stored key again.
            for (const QModelIndex& index : m_multiSelectionRows)
                if (index.row() >= 0)
                    emit m_model->dataChanged(m_model->index(index.row(), 0), m_model->index(index.row(), 0),
                                              {AbstractCollectionModel::Key});
            return;
        }
        databaseValue = key;
        fileValue = m_model->keyText(key);
    }
    // Through the model's reference to the library controller, as its single-row edits.
    if (m_model->sendMetaDataUpdates(byId, role, databaseValue, Qt::AutoConnection))
        m_model->sendMetaDataUpdates(byPath, LibrarianCollectionModel::fileTagFieldOf(role), fileValue,
                                     Qt::AutoConnection);
}
