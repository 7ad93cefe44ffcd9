// What kind of collection is shown, what it allows, and its totals.

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianCollectionControllerSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianController.h"
#include "library/models/LibrarianCollectionModel.h"
#include "Librarian/tables/List.h"
#include "core/util/Utils.h"

#include <climits>

using namespace collectionControllerSupport;

namespace {

// Answers questions about the collection on show, many of them from the flag bits that
// currentFlags() reads from the model's collection. Most kinds are tested as a single bit, so they
// are still recognised when other bits are added; two are compared as a whole. What the user may
// do is derived from these tests and, where bits do not say enough, from the stored list and its
// sort order. The totals come from the same collection and count as zero without one.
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
    // Without a collection the flags are 0, so the bit tests below come out false and callers need
    // no null check.
    return collection ? collection->flags() : 0;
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
    // Compared as a whole: 0x40 alone gives true, while 0x240, with the search bit added, gives
    // false.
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
    // Read from the list's own field, whereas isCurrentCollectionFileSystem tests the flags. The
    // field can be null, which counts as no folder and is ruled out before value() is read.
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
    // With nothing shown the flags are 0 and the mask test alone would pass, so the collection
    // itself is asked for first.
    return m_model->trackCollection() && !(currentFlags() & kForeignOrFolder);
}

bool LibrarianCollectionController::isMetaDataEditable() const
{
    const int flags = currentFlags();
    // The tests run from narrow to broad. A playlist that also has 0x20 fails here, has no crate
    // bit for the next test, and ends as not editable on the last line unless a whole database or
    // device bit is set.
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
    // A universal id of -1 marks a list that is not stored, so there is no order to write back to.
    // m_displayedCollection is checked here because the next step reads its sort order.
    if (!list || list->universalId() == -1 || !m_displayedCollection)
        return false;
    const librarian::TrackCollection::SortOrder order = m_displayedCollection->sortOrder();
    // The size is tested first, as front() needs an entry. Play order alone passes; a second sort
    // column or an empty order does not. The direction is not looked at.
    return order.size() == 1 && order.front().first == kPlayOrderColumn;
}

QString LibrarianCollectionController::totalDuration() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const long long seconds = collection ? collection->totalLength() : 0;
    // Clamped before the cast, because an int cannot hold each long long: -5 becomes 0, and
    // 3000000000 becomes INT_MAX, 2147483647.
    return veyUtils::formatDurationHms(int(std::min<long long>(std::max(0LL, seconds), INT_MAX)));
}

QString LibrarianCollectionController::totalFileBytes() const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    return veyUtils::formatByteSize(collection ? collection->totalFileBytes() : 0, true);
}
