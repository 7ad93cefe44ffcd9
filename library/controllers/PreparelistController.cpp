/*
 * Shows the prepare list of a drive and takes a track off it once a deck has loaded it. The row
 * being loaded is noted per deck through setIndexForLoadingDeck, before the deck reports. The
 * deck's report arrives in stateChanged, which removes that row on success and just forgets it on
 * failure. Rows noted for other decks are shifted whenever rows leave the list, so that they keep
 * pointing at the same tracks.
 */
#include "library/controllers/PreparelistController.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianController.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "core/statetree/StateMap.h"
#include "Librarian/tables/List.h"
#include "core/thread/ThreadHop.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <algorithm>

namespace {

// A bit in the collection's flags, tested with &, so other flags may be set beside it.
constexpr int kPrepareListCollection = 16;

// The raised trigger of a deck's load report, lowered again; null when it is not raised.
vey::refptr<TwoStateTranslator> raisedTrigger(Property* property)
{
    vey::refptr<TwoStateTranslator> trigger =
        translatorCast<TwoStateTranslator>(vey::refptr<Property>(property));
    return trigger && trigger->state() ? trigger : vey::refptr<TwoStateTranslator>();
}

} // namespace

PreparelistController::PreparelistController(vey::INode* parent, const std::string& name,
                                             const vey::refptr<StateMap>& stateMap,
                                             const QString& guiPropertyPath,
                                             const vey::refptr<AnalysisController>& analysisController,
                                             std::shared_ptr<librarian::Librarian> librarian,
                                             LibrarianController* libraryController,
                                             JobController* jobController)
    : LibrarianCollectionController(parent, name, stateMap, guiPropertyPath, analysisController, librarian,
                                    libraryController, jobController)
{
    // Without a state map there are no decks, which also keeps the loop below from using the null
    // map.
    const int decks = stateMap ? int(configNumberOfDecks(stateMap)) : 0;
    // One slot per deck, where -1 means that no row is waiting. Deck 1 uses slot 0, here and in
    // both property vectors, and stateChanged relies on that shared order.
    m_indexForLoadingDeck.assign(std::size_t(std::max(decks, 0)), -1);
    for (int deck = 1; deck <= decks; ++deck) {
        const QString track = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
        m_songLoadingComplete.push_back(stateMap->findProperty((track + "SongLoadingComplete").toUtf8()));
        m_songLoadingFailed.push_back(stateMap->findProperty((track + "SongLoadingFailed").toUtf8()));
        m_songLoadingComplete.back()->addObserver(this);
        m_songLoadingFailed.back()->addObserver(this);
    }
    const std::shared_ptr<librarian::Device> current = librarian ? librarian->currentDevice() : nullptr;
    if (current)
        showPrepareListOfDevice(current);
}

// The properties may outlive this controller, so each one observed in the constructor is released
// here.
PreparelistController::~PreparelistController()
{
    for (const auto* family : {&m_songLoadingComplete, &m_songLoadingFailed})
        for (const vey::refptr<Property>& property : *family)
            property->removeObserver(this);
}

// On another thread the call is posted to this object's thread and runs again there, so the rows
// are changed on one thread. Deck 2 writes slot 1.
void PreparelistController::setIndexForLoadingDeck(int index, int deckIndex)
{
    if (hopToThreadOf(this, [this, index, deckIndex] { setIndexForLoadingDeck(index, deckIndex); }))
        return;
    // Decks the player does not have are ignored.
    if (deckIndex < 1 || deckIndex > int(m_indexForLoadingDeck.size()))
        return;
    m_indexForLoadingDeck[std::size_t(deckIndex - 1)] = index;
}

// The cached collections belong to the former drive and are dropped before the new list is shown.
// An empty path clears the cache but shows nothing by itself.
void PreparelistController::setPrepareListDevicePath(const QString& path)
{
    if (path == m_devicePath)
        return;
    m_devicePath = path;
    clearTrackCollectionCache();
    if (!path.isEmpty())
        showPrepareList();
}

// No path shows an empty list, while a path whose drive is not found leaves the display as it is.
void PreparelistController::showPrepareList()
{
    if (m_devicePath.isEmpty()) {
        setEmptyCollection(kPrepareListCollection);
        return;
    }
    const std::shared_ptr<librarian::Librarian> library =
        libraryController() ? libraryController()->librarian() : nullptr;
    if (const std::shared_ptr<librarian::Device> device =
            library ? library->deviceForRootPath(m_devicePath.toStdString()) : nullptr)
        showPrepareListOfDevice(device);
}

// A call from another thread returns before the signal, so the signal goes out once, from the run
// on this object's thread.
void PreparelistController::insertTracks(QVector<qint64> universalIds, int insertIndex)
{
    if (hopToThreadOf(this, [this, universalIds, insertIndex] { insertTracks(universalIds, insertIndex); }))
        return;
    LibrarianCollectionController::insertTracks(universalIds, insertIndex);
    emit trackAddedToPrepareList();
}

// Files are accepted only while a prepare list is on display, as the insert position refers to its
// rows.
void PreparelistController::addTracksFromFileSystem(const QList<QUrl>& urls, int insertIndex)
{
    const std::shared_ptr<librarian::TrackCollection> shown = displayedCollection();
    if (!shown || !(shown->flags() & kPrepareListCollection) || !libraryController())
        return;
    libraryController()->startAddTracksJob(urls, shown->list(), insertIndex, this);
}

// With the list emptied, no noted row exists any more. After a failure the rows are still there,
// and so are the notes.
void PreparelistController::onClearDisplayedPlaylistFinished(bool success)
{
    if (!success) {
        qCWarning(lcDatabase) << "Failure while clearing playlist";
        return;
    }
    std::fill(m_indexForLoadingDeck.begin(), m_indexForLoadingDeck.end(), -1);
}

// The rows are checked before the base class removes them, because the count may be smaller
// afterwards. Just the checked rows shift the decks' notes, while the base class gets the indexes
// unchanged.
void PreparelistController::internalRemoveTracks(QVector<int> indexes)
{
    // Only rows of the shown list leave it.
    const std::shared_ptr<librarian::TrackCollection> shown = displayedCollection();
    QVector<int> removed;
    if (shown && (shown->flags() & kPrepareListCollection) && shown->list())
        for (const int row : indexes)
            if (row >= 0 && std::size_t(row) < shown->count())
                removed << row;
    LibrarianCollectionController::internalRemoveTracks(indexes);
    forgetRemovedRows(std::move(removed));
}

// With row 5 noted and rows 2 and 4 removed, 4 is applied first and gives 4, then 2 gives 3. In
// rising order the note would drop to 4 and then be taken for the removed row 4.
void PreparelistController::forgetRemovedRows(QVector<int> rows)
{
    // From the last row up, so that each shift applies to the rows as they were.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // A row named twice would otherwise shift the notes twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int removed : rows)
        for (int& pending : m_indexForLoadingDeck) {
            if (pending == removed)
                pending = -1;
            else if (pending > removed)
                --pending;
        }
}

// Finds the deck by comparing the property with those observed; any other property goes to the
// base class. Lowering the trigger at the end may notify again, and that call stops at the check
// for a raised trigger.
void PreparelistController::stateChanged(Property* property)
{
    if (!property)
        return;
    const auto deckOf = [property](const std::vector<vey::refptr<Property>>& family) {
        for (std::size_t deck = 0; deck < family.size(); ++deck)
            if (family[deck].get() == property)
                return int(deck);
        return -1;
    };
    const int completed = deckOf(m_songLoadingComplete);
    const int failed = completed < 0 ? deckOf(m_songLoadingFailed) : -1;
    if (completed < 0 && failed < 0) {
        LibrarianCollectionController::stateChanged(property);
        return;
    }
    if (hopToThreadOf(this, property, [this](Property* held) { stateChanged(held); }))
        return;
    // Read after the change of thread, since the trigger may have been lowered in the meantime.
    const vey::refptr<TwoStateTranslator> trigger = raisedTrigger(property);
    if (!trigger)
        return;
    if (completed >= 0) {
        // The track is on the deck: it leaves the prepare list.
        const int row = m_indexForLoadingDeck[std::size_t(completed)];
        // The removal also moves the other decks' notes: with deck 1 on row 3 and deck 2 on row 5,
        // deck 1's success leaves deck 2 on row 4.
        if (row != -1)
            internalRemoveTracks({row});
        // Needed even after the removal, which leaves the note alone when the row is not in a
        // shown prepare list.
        m_indexForLoadingDeck[std::size_t(completed)] = -1;
    } else {
        // The track did not reach the deck, so it stays in the list and only the note goes.
        m_indexForLoadingDeck[std::size_t(failed)] = -1;
    }
    trigger->toggleOff();
}
