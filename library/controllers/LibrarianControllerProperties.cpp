// The library's own properties and the outside ones it follows: what their changes start,
// the supported file types, the analysis commands and the columns a search looks in.

#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/PreparelistController.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobIconNames.h"
#include "library/jobs/ResetPlayedTracksJob.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/models/LibrarianCollectionModel.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"

#include <QDataStream>
#include <QSettings>
#include <tuple>

using namespace librarianControllerSupport;

namespace {

// The stored search roles: big-endian 32-bit integers up to the end of the bytes; none for
// any other value or for bytes that hold no whole integer.
QList<int> readSearchRoles(const QVariant& stored)
{
    // Ten stored bytes give two roles: the third read finds only two bytes, the status leaves Ok,
    // and the loop ends before the incomplete value is appended.
    QList<int> roles;
    if (stored.type() != QVariant::ByteArray)
        return roles;
    const QByteArray bytes = stored.toByteArray();
    QDataStream in(bytes);
    while (!in.atEnd()) {
        qint32 role = 0;
        in >> role;
        if (in.status() != QDataStream::Ok)
            break;
        roles.append(role);
    }
    return roles;
}

} // namespace

// Locks or unlocks the analysis commands by changing whether they can be edited; their current
// state is left as it is. A path whose property has no two-state translator is passed over.
void LibrarianController::setAnalysisEnabled(bool enabled)
{
    for (const char* path :
         {"/Client/Librarian/Analyzer/AnalyzeUnanalyzed",
          "/Client/Librarian/Collection/AnalyzeSelectedTracks",
          "/Client/Librarian/Collection/ReAnalyzeSelectedTracks", "/Client/Librarian/Analyzer/StopAnalysis",
          "/Client/Librarian/StopTrackAnalysis"})
        if (const vey::refptr<TwoStateTranslator> command =
                translatorCast<TwoStateTranslator>(stateMap() ? stateMap()->findProperty(path) : nullptr))
            command->setEditable(enabled);
}

// Creates the controller's own properties and takes hold of the outside ones it follows. The
// number of decks must be known before the call, because the per-deck lists are filled here and
// handleStateChange later finds a deck by its position in them.
void LibrarianController::createLibraryProperties(const vey::refptr<StateMap>& stateMap)
{
    if (!stateMap)
        return;
    // Registers the controller as observer and also keeps the property in m_observed, then hands
    // it back so that it can be stored in a member. The property is used unchecked, so callers
    // pass one that exists.
    const auto observe = [this](const vey::refptr<Property>& property) {
        property->addObserver(this);
        m_observed.push_back(property);
        return property;
    };
    const auto trigger = [](const char* off, const char* on) {
        return StateValue::makeActionTriggerValue(off, on);
    };
    createProperty("SongEditCollection", StateValue::makeEmptyString(), Observe);
    m_addToPrepareArea = createProperty("AddToPrepareArea", trigger("", ""), Observe);
    m_lockPlayingDeck = stateMap->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck");
    // On a player or console the focus area is not followed, so focus changes there do not reach
    // updateCurrentCollectionController through this property.
    if (!isPlayerOrConsole(stateMap))
        m_focusArea = observe(stateMap->findProperty("/Qml/ControlFocus/FocusArea"));
    createProperty("LibraryPath", StateValue::makeEmptyString(), Observe | Keep);
    createProperty("StopTrackAnalysis", trigger("Off", "On"), ForceDefault | AttributeFlagA);
    m_resetPlayedTracks = createProperty("ResetPlayedTracks", trigger("", "Reset"), Observe | AttributeFlagA);
    m_importSelectedTracks = createProperty("ImportSelectedTracks", trigger("Off", "On"), Observe);
    m_importKeys = observe(stateMap->findProperty("/Client/Librarian/Analyzer/ImportKeys"));
    m_supportedFileTypes = observe(stateMap->findProperty("/Client/SupportedFileTypes"));
    // The list has to be filled at this point, since LibrarianFileTypes takes its first value from
    // it in the next statement. Later changes come in through handleStateChange.
    updateSupportedFileTypes();
    m_librarianFileTypes =
        createProperty("LibrarianFileTypes", StateValue::fromQStringList(m_supportedFileTypeList));
    m_searchAll =
        createProperty("SearchAll", StateValue::makeTwoStateValue("No", "Yes", false), Observe | Keep);
    // A kept switch may come back on from the last run.
    m_searchAllFlag = isOn(m_searchAll);
    createProperty("Search", trigger("OFF", "ON"), ForceDefault | AttributeFlagA);
    m_syncModifiedTracks = createProperty("SyncModifiedTracks", trigger("Off", "Triggered"), Observe);
    m_syncModifiedTracksDevice = createProperty("SyncModifiedTracksDevice", StateValue::makeEmptyString());
    m_previewPath = stateMap->findProperty("/Client/Librarian/Preview/PreviewTrackPath");
    // Decks count from 1 and the lists from 0: deck 1 is entry 0 in each of them, and
    // onLoadToDeckRequest gets the index plus 1 to return to the deck number.
    for (int deck = 1; deck <= m_numberOfDecks; ++deck) {
        const std::string number = std::to_string(deck);
        m_loadToDeck.push_back(
            createProperty("LoadToDeck" + number, trigger("", "Load"), Observe | AttributeFlagA));
        m_addToDatabaseAndLoadToDeck.push_back(createProperty("AddToDatabaseAndLoadToDeck" + number,
                                                              StateValue::makeUrlState(QUrl(), false, true)));
        const QString engine = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
        m_originalTempos.push_back(observe(stateMap->findProperty(engine + QStringLiteral("OriginalTempo"))));
        m_trackNames.push_back(observe(stateMap->findProperty(engine + QStringLiteral("TrackName"))));
        observe(stateMap->findProperty(engine + QStringLiteral("SongLoading")));
        // Under other configurations the four lists of save requests and file names get no
        // entries, and the loops over them in handleStateChange find nothing.
        if (!isVeyDjConfiguration(stateMap))
            continue;
        // Saved drum and clip decks become library entries.
        const QString decks = QStringLiteral("/Engine/Deck%1/").arg(deck);
        // Asks whether the path exists before fetching it, so that a deck without this content
        // gives a null entry.
        const auto existing = [&stateMap](const QString& path) {
            return stateMap->hasProperty(path.toUtf8()) ? stateMap->findProperty(path.toUtf8())
                                                        : vey::refptr<Property>();
        };
        for (const auto& [save, file, saves, files] :
             {std::make_tuple("BPC/SaveToLibrarian", "BPC/BPCFilename", &m_drumDeckSaves, &m_drumDeckFiles),
              std::make_tuple("Sampler/SaveToLibrarian", "Sampler/SamplerFilename", &m_clipDeckSaves,
                              &m_clipDeckFiles)}) {
            const vey::refptr<Property> request = existing(decks + QLatin1String(save));
            // A missing request is stored as null instead of being left out. This keeps saves and
            // files in step, so index i means the same deck in both; a null entry matches no
            // property in handleStateChange.
            saves->push_back(request ? observe(request) : request);
            files->push_back(existing(decks + QLatin1String(file)));
        }
    }

    // The search roles of the last run; anything unreadable keeps the default.
    m_searchRestraintRoles = readSearchRoles(QSettings().value(QStringLiteral("SearchRestraintRoles")));
    // An empty list counts as no stored choice, so the controller does not start with a search
    // that looks in no column.
    if (m_searchRestraintRoles.isEmpty())
        m_searchRestraintRoles = LibrarianCollectionModel::defaultSearchRoles();
}

// Rebuilds the list from the outside property each time, so the two deck suffixes are not added
// again on a repeated call. With the entry ".mp3" and decks that may change kind, the result is
// ".mp3", ".clipset", ".drumset"; with locked decks it is ".mp3" alone. Without a list translator
// the outside part is empty.
void LibrarianController::updateSupportedFileTypes()
{
    const vey::refptr<StringListTranslator> types =
        translatorCast<StringListTranslator>(m_supportedFileTypes);
    m_supportedFileTypeList = types ? types->entries() : QStringList();
    // Decks that may change their kind also load saved clip and drum decks.
    if (!configLockDeckType(stateMap()))
        m_supportedFileTypeList << QStringLiteral(".clipset") << QStringLiteral(".drumset");
    // Passes the new list on to the library's own property. During set-up that property is created
    // after the first call and gets the list as its initial value instead.
    if (const vey::refptr<StringListTranslator> library =
            translatorCast<StringListTranslator>(m_librarianFileTypes))
        library->setEntries(m_supportedFileTypeList);
}

// Receives the notices of the observed properties and makes sure that handleStateChange runs on
// the controller's own thread, where the members it uses can be read without a lock.
void LibrarianController::stateChanged(Property* property)
{
    if (!property)
        return;
    if (!onOwnThread()) {
        // The property is held while the call waits in the queue.
        const vey::refptr<Property> held(property);
        // The notifying thread does not wait. Only the property is carried over, not its value:
        // the handlers read the state it has when the queued call runs.
        QMetaObject::invokeMethod(
            this, [this, held] { stateChanged(held.get()); }, Qt::QueuedConnection);
        return;
    }
    // For a property driven by an external controller, change types up to 4 go on to the handler
    // and 5 or higher end here.
    if (auto* external = dynamic_cast<ExternalControllerTranslator*>(translatorOf(property).get()))
        if (external->lastChangeType() > 4)
            return;
    handleStateChange(property);
}

// Finds the member that holds this very property, by address and not by name, and runs its action.
// Members that are still null match nothing. Most triggers act only when on and are switched off
// again afterwards; the notice of that switching off comes back here and ends at the isOn check.
void LibrarianController::handleStateChange(Property* property)
{
    const auto is = [property](const vey::refptr<Property>& held) { return held && held.get() == property; };
    if (is(m_supportedFileTypes)) {
        updateSupportedFileTypes();
    } else if (is(m_focusArea)) {
        updateCurrentCollectionController();
    } else if (is(m_searchAll)) {
        const bool all = isOn(m_searchAll);
        // A notice that does not change the switch must not start another search, so the value is
        // compared with the one last applied.
        if (all == m_searchAllFlag)
            return;
        m_searchAllFlag = all;
        applySearchConstraints();
        if (m_collectionController)
            m_collectionController->search();
    } else if (is(m_syncModifiedTracks)) {
        // The trigger stays on: the sync job's end is what the view follows.
        if (isOn(m_syncModifiedTracks))
            syncModifiedTracks();
    } else if (is(m_importSelectedTracks)) {
        // Lets only the switching on through; the reset at the end of this branch would otherwise
        // import the selection a second time.
        if (!isOn(m_importSelectedTracks))
            return;
        const QVector<qint64> ids =
            m_collectionController ? m_collectionController->selectedTrackIds() : QVector<qint64>();
        // With nothing selected the import is skipped, but the trigger is still reset below so
        // that it can be used again.
        if (!ids.isEmpty()) {
            const std::shared_ptr<librarian::Device> device =
                m_librarian ? m_librarian->currentDevice() : nullptr;
            // The path of the current device goes along with the ids; without a current device it
            // is an empty string.
            importTracks(ids, {}, 0, device ? QString::fromStdString(device->path()) : QString());
        }
        turn(m_importSelectedTracks, false);
    } else if (is(m_addToPrepareArea)) {
        if (!isOn(m_addToPrepareArea))
            return;
        // An empty selection is passed on as well: the prepare list adds nothing.
        if (m_collectionController && m_preparelistController)
            m_preparelistController->insertTracks(m_collectionController->selectedTrackIds(), -1);
        turn(m_addToPrepareArea, false);
    } else if (is(m_resetPlayedTracks)) {
        if (!isOn(m_resetPlayedTracks))
            return;
        // Without a job controller the request stays on, to be taken up once one exists.
        JobController* jobs = m_jobController.data();
        if (!jobs)
            return;
        jobs->enqueueJob(new ResetPlayedTracksJob(m_librarian), QStringLiteral("Reset played state"),
                         JobIconNames::Default, true, false);
        turn(m_resetPlayedTracks, false);
    } else if (is(m_importKeys)) {
        const vey::refptr<StringListTranslator> keys = translatorCast<StringListTranslator>(m_importKeys);
        // Entry 0 of the list means no key import and any other index turns it on, so index 2
        // gives true. Without a list translator the flag is false.
        m_importKeysFlag = keys && keys->currentIndex() != 0;
    } else {
        bool tempo = false;
        // This loop does not stop at the first match: each deck whose entry is this property gets
        // its tempo updated. The lists further down return at their first match.
        for (std::size_t i = 0; i < m_originalTempos.size(); ++i)
            if (is(m_originalTempos[i])) {
                updateTrackTempo(int(i));
                tempo = true;
            }
        if (tempo)
            return;
        // Each list on its own: an observer added while they are filled is told at once, when
        // the clip deck list is still shorter than the drum deck list.
        // The decks pulse their request (on, then off): only the pulse's start saves.
        for (std::size_t i = 0; i < m_drumDeckSaves.size(); ++i)
            if (is(m_drumDeckSaves[i])) {
                if (isOn(m_drumDeckSaves[i]))
                    saveDeckContentToLibrary(m_drumDeckSaves[i], m_drumDeckFiles[i], true);
                return;
            }
        for (std::size_t i = 0; i < m_clipDeckSaves.size(); ++i)
            if (is(m_clipDeckSaves[i])) {
                if (isOn(m_clipDeckSaves[i]))
                    saveDeckContentToLibrary(m_clipDeckSaves[i], m_clipDeckFiles[i], false);
                return;
            }
        for (std::size_t i = 0; i < m_trackNames.size(); ++i)
            if (is(m_trackNames[i])) {
                lookUpLoadedTrack(int(i));
                return;
            }
        for (std::size_t i = 0; i < m_loadToDeck.size(); ++i)
            if (is(m_loadToDeck[i])) {
                if (isOn(m_loadToDeck[i]))
                    onLoadToDeckRequest(int(i) + 1);
                return;
            }
    }
}

// Replaces the whole set of searched roles by the named ones and passes it on before searching, so
// that the search already uses the new columns.
void LibrarianController::setSearchConstraint(const QStringList& roles)
{
    m_searchRestraintRoles.clear();
    m_searchRestraintRoles.reserve(roles.size());
    for (const QString& role : roles)
        m_searchRestraintRoles.append(LibrarianCollectionModel::roleOfName(role.toUtf8()));
    applySearchConstraints();
    // On a player or console without a current device there is nothing to search yet. The new
    // roles are kept and applied, and the next search uses them.
    if (isPlayerOrConsole(stateMap()) && (!m_devicesController || currentDevicePath().isEmpty()))
        return;
    if (m_collectionController)
        m_collectionController->search();
}

// Adds or removes one role and searches again. Adding does not look for an earlier copy, but
// removing takes out all of them: a role added twice is gone after one removal.
void LibrarianController::changeSearchConstraint(const QString& role, bool search)
{
    const int number = LibrarianCollectionModel::roleOfName(role.toUtf8());
    if (search)
        m_searchRestraintRoles.append(number);
    else
        m_searchRestraintRoles.removeAll(number);
    applySearchConstraints();
    if (m_collectionController)
        m_collectionController->search();
}

// The names come in the order in which the roles were set, and a role without a known name gives
// an empty string, so the result has as many entries as there are roles.
QStringList LibrarianController::searchConstraintRolesList() const
{
    QStringList names;
    for (const int role : m_searchRestraintRoles)
        names << QString::fromUtf8(AbstractCollectionModel::collectionRoleNames().value(role));
    return names;
}

// Turns the roles into database columns and hands them to the library; it does not search, which
// is left to the callers. Search-all works on a copy, so the chosen roles survive in
// m_searchRestraintRoles and apply again when the switch goes off.
void LibrarianController::applySearchConstraints()
{
    QList<int> roles = m_searchRestraintRoles;
    // The property decides once it exists; before that the plain flag stands in for it.
    if (m_searchAll ? isOn(m_searchAll) : m_searchAllFlag) {
        roles.clear();
        // Song is included and End is not: End only marks where the roles stop.
        for (int role = AbstractCollectionModel::Song; role < AbstractCollectionModel::End; ++role)
            roles.append(role);
    }
    std::vector<int> columns;
    columns.reserve(std::size_t(roles.size()));
    for (const int role : roles)
        columns.push_back(LibrarianCollectionModel::sortColumnOfRole(role));
    if (m_librarian)
        m_librarian->setSearchCategories(columns);
}
