/*
 * Connects the browser's track list to its model, selection, state properties and library, and
 * turns property changes into actions on the list. The constructor makes the node's own properties
 * first, then looks up the outside ones and registers for those it reacts to; the destructor ends
 * these outside registrations. A change enters through stateChanged on any thread, moves to the
 * controller's thread, and is matched in handleStateChange by comparing the property with the
 * references held since construction. The selected-track commands act when switched on and are
 * switched off again by their handler.
 */
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianCollectionControllerSupport.h"

#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisQueue.h"
#include "Librarian/collection/TrackCollectionObserverForwarder.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/TrackCollectionCache.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Librarian.h"
#include "library/models/LibrarianCollectionModel.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/thread/ThreadHop.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"

#include <QDataStream>
#include <QQmlEngine>

using namespace collectionControllerSupport;

namespace {

// A property without a two-state translator counts as off, so its branch in handleStateChange does
// nothing.
bool triggerIsOn(Property* property)
{
    const vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(property);
    return trigger && trigger->state();
}

} // namespace

// Members are initialised in the order the header declares them, so m_playerOrConsole must stay
// declared before m_collectionCache, whose size is chosen from it. Without a state map it is false
// and the larger cache is made.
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
    // Qt needs these names registered to carry the types as arguments of queued calls between
    // threads.
    qRegisterMetaType<CollectionJob::Settings>("CollectionJob::Settings");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<qint64>>("QVector<qint64>");
    // Column sortings are kept in the settings as (role, order) pairs.
    qRegisterMetaTypeStreamOperators<QPair<int, Qt::SortOrder>>("QPair<int,Qt::SortOrder>");
    // The parameter was moved from in the initialiser list, so from here on only the member holds
    // the library.
    m_model->setLibrarian(m_librarian);
    // The forwarder gets a plain pointer to this controller, which is why the destructor takes the
    // collection away from it.
    m_forwarder =
        std::make_shared<librarian::TrackCollectionObserverForwarder<LibrarianCollectionController>>(this);
    m_selectionModel.setModel(m_model.get());
    // The model belongs to a shared pointer and the selection model is a plain member. Without the
    // explicit C++ ownership, the QML engine could claim a parentless object returned from an
    // invokable method and delete it a second time.
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_selectionModel, QQmlEngine::CppOwnership);
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionChanged, this,
            &LibrarianCollectionController::onModelChangedTrackCollection);
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionComplete, this,
            &LibrarianCollectionController::onModelTrackCollectionComplete);
    // These two signals have the same signature and can share a loop; modelReset takes no rows and
    // needs its own connection.
    for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model.get(), rowsChanged, this,
                &LibrarianCollectionController::updateMaximumSelectionIndex);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this,
            &LibrarianCollectionController::updateMaximumSelectionIndex);
    connect(&m_selectionModel, &QItemSelectionModel::selectionChanged, this,
            &LibrarianCollectionController::onSelectionChanged);

    // Functions rather than values, so that each property below is given a value made for it.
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
    // Without a state map the node ends with the properties above. The outside references stay
    // null, the per-deck vectors empty and the callback id -1, and isTrigger and the destructor
    // cope with all of these.
    if (!stateMap)
        return;

    // Scripts and other players address the current row and the scroll offset by fixed paths.
    const QByteArray nodePath = propertyPath(std::string());
    vey::refptr<RedirectProperty> currentIndex = stateMap->redirectProperty(nodePath + "/CurrentIndex");
    currentIndex->setTarget(propertyPath("CurrentItemIndex"));
    m_currentIndexRedirect = currentIndex;
    // A change reported by the redirect and one reported by CurrentItemIndex reach the same branch
    // of handleStateChange. The content offset is not observed.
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
        // The library is shared and may outlive this controller, so the callback checks a QPointer
        // instead of using a bare this. The id is kept for the removal in the destructor.
        m_collectionChangedCallback = m_librarian->addCollectionChangedCallback([self] {
            if (self)
                self->clearTrackCollectionCache();
        });
    }
    const QByteArray keyDisplayMode("/Client/Preferences/Profile/Application/KeyDisplayMode");
    // When the preference does not exist the reference stays null: no change is followed and the
    // destructor skips it.
    if (stateMap->hasProperty(keyDisplayMode)) {
        m_keyDisplayModeProperty = stateMap->findProperty(keyDisplayMode);
        m_keyDisplayModeProperty->addObserver(this);
    }
    // m_isPlayer is set only together with a view property, so a player's controller without one
    // keeps it false although m_playerOrConsole is true.
    if (!guiPropertyPath.isEmpty()) {
        m_guiProperty = lookUp(guiPropertyPath);
        m_guiProperty->addObserver(this);
        m_hasViewVisibility = true;
        m_isPlayer = m_playerOrConsole;
    }
    const bool veyDj = isVeyDjConfiguration(stateMap);
    const int decks = int(configNumberOfDecks(stateMap));
    // Decks count from 1 and vector positions from 0. m_loadedPaths is a flat list: with the pads
    // included each deck adds 1 + 8 + 16 = 25 entries, so deck 2's track name sits at position 25,
    // not 1. It can be searched through but not indexed by deck.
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

// The observed properties can live on after the controller, so each registration made in the
// constructor is withdrawn here; a new outside observer needs its counterpart in this list.
LibrarianCollectionController::~LibrarianCollectionController()
{
    // 0 is a valid id; only a negative one means that no callback was added.
    if (m_librarian && m_collectionChangedCallback >= 0)
        m_librarian->removeCollectionChangedCallback(m_collectionChangedCallback);
    // A virtual call made in a destructor runs this class's version, so an override in a subclass
    // is not reached from here.
    saveColumnSorting();
    for (const vey::refptr<Property>& observed :
         {m_currentIndexRedirect, m_guiProperty, m_keyDisplayModeProperty})
        if (observed)
            observed->removeObserver(this);
    // No null check is needed: the constructor already used each entry when it registered.
    for (const vey::refptr<Property>& observed : m_addToDatabaseAndLoad)
        observed->removeObserver(this);
    // The collection is detached before the job is stopped, so that reports from a collection
    // still being filled are not forwarded to a controller in teardown.
    m_forwarder->setCollection(nullptr);
    abortCurrentJob();
}

// Gives a null reference when the node has no state map. The constructor calls it only after its
// own check for one.
vey::refptr<Property> LibrarianCollectionController::lookUp(const QString& path) const
{
    return stateMap() ? stateMap()->findProperty(path.toUtf8()) : vey::refptr<Property>();
}

// Compares identity, not paths. A reference that was never set matches nothing, so its branch is
// simply passed over.
bool LibrarianCollectionController::isTrigger(const vey::refptr<Property>& trigger, Property* property) const
{
    return trigger && trigger.get() == property;
}

void LibrarianCollectionController::triggerOff(const vey::refptr<Property>& trigger) const
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(trigger))
        flag->toggleOff();
}

// For properties driven by an external controller, change types up to 4 go on and 5 or higher are
// dropped; properties with another translator skip this test. The filter runs before the thread
// change because the last change type could be overwritten by the time a queued call runs.
void LibrarianCollectionController::stateChanged(Property* property)
{
    if (!property)
        return;
    // Controller hardware reports that are not plain value changes are not commands here.
    if (auto* external = dynamic_cast<ExternalControllerTranslator*>(translatorOf(property).get()))
        if (external->lastChangeType() > 4)
            return;
    // True means the call was handed to the controller's thread and will run there; otherwise the
    // change is handled directly below.
    if (hopToThreadOf(this, property, [this](Property* held) { handleStateChange(held); }))
        return;
    handleStateChange(property);
}

// Must run on the controller's thread, since it touches the model, the selection and unguarded
// members. The first match wins, and a property that matches nothing is ignored.
void LibrarianCollectionController::handleStateChange(Property* property)
{
    if (isTrigger(m_search, property)) {
        const QString text = textOf(m_search);
        if (m_collections) {
            // Stored before the early return below, so a text that starts no search is still
            // remembered for the selected list. An empty text is stored too and replaces the
            // earlier one.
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
        // The report of the switch back to off, made by triggerOff below, ends here instead of
        // running the command again.
        if (!triggerIsOn(property))
            return;
        // The whole selection is queued, including tracks on decks, unlike the two commands below.
        // The ids are copied by iterator because qint64 and int64_t are different types on some
        // platforms.
        const QVector<qint64> ids = selectedTrackIds();
        if (!ids.isEmpty())
            if (const vey::refptr<Int64ArrayTranslator> queue =
                    translatorCast<Int64ArrayTranslator>(m_addToAnalysisQueue))
                queue->setArray(QVector<int64_t>(ids.begin(), ids.end()));
        // Switched off even when nothing was selected, so that the next switch to on is a change
        // again.
        triggerOff(m_analyzeSelected);
        stopPreviewOfSelectedTrack();
    } else if (isTrigger(m_reanalyzeSelected, property)) {
        if (!triggerIsOn(property))
            return;
        // Tracks held by a deck or pad are left out. If all of them are held, or the analysis
        // controller is gone, nothing is queued but the trigger is still released.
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
        // This test comes first, so a change made while the flag is set neither moves the
        // selection nor ends the following of an insertion.
        if (m_updatingCurrentIndex)
            return;
        // A row chosen during an insertion takes precedence over following the inserted tracks.
        if (m_isInserting)
            m_followInsertion = false;
        // The row is read from CurrentItemIndex whichever property reported, as a plain row number
        // and not a normalised value.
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
                // The position gives the deck: a match at position 1 loads to deck 2.
                addToDatabaseAndLoad(m_addToDatabaseAndLoad[i], int(i) + 1);
                return;
            }
    }
}

LibrarianController* LibrarianCollectionController::libraryController() const
{
    return m_libraryController.data();
}

QAbstractItemModel* LibrarianCollectionController::collectionModel() const
{
    return m_model.get();
}

// The base class asks for a changeable selection model from a const method, while a member held by
// value is const there, hence the cast.
QItemSelectionModel* LibrarianCollectionController::collectionSelectionModel() const
{
    return const_cast<QItemSelectionModel*>(&m_selectionModel);
}

int LibrarianCollectionController::keyDisplayMode() const
{
    return keyDisplayModeFunction()();
}

std::function<int()> LibrarianCollectionController::keyDisplayModeFunction() const
{
    // Captures the property reference and not this, which keeps the property alive and lets the
    // function be called after the controller is destroyed.
    return [property = m_keyDisplayModeProperty] {
        // The translator is fetched on each call, so a function handed out earlier follows later
        // changes of the preference.
        const vey::refptr<StringListTranslator> mode = translatorCast<StringListTranslator>(property);
        // Entry 0 gives 1 and entry 2 gives 3; no selection (-1) or no string list also gives 1.
        return (mode ? std::max(0, mode->currentIndex()) : 0) + 1;
    };
}

void LibrarianCollectionController::notifyModelAboutChangedKeyDisplayMode()
{
    // An empty model is skipped because its last row would be -1. With 200 rows the range is 0 to
    // 199, and naming only the key role spares views a refresh of the other fields.
    const int rows = m_model->rowCount();
    if (rows > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(rows - 1, 0),
                                  {AbstractCollectionModel::Key});
}
