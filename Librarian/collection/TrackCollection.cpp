/*
 * Holds the track ids of one shown view, the list entries that may belong to them, and the search,
 * sort order and filter behind them. Library notifications are compared with this content, and
 * those that concern it end in invalidate, which reloads nothing but tells the observers; requery
 * fetches new content. The ids, entries and query values are guarded by m_lock, the change
 * observers by m_observersLock. Observers are called with neither lock held, because they may call
 * back. Function observers receive the inserted ids, change observers the position and number of
 * rows.
 */
#include "Librarian/collection/TrackCollection.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <iostream>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace librarian {

namespace {

// The collection kind of a shown list: play and prepare lists 0x10, crates 0x04, history
// lists 0x40.
int flagsOfListType(int type)
{
    switch (type) {
    case 1:
    case 3:
        return 0x10;
    case 4:
        return 0x04;
    case 2:
        return 0x40;
    default:
        return 0;
    }
}

} // namespace

// Combines one bit for the kind of list with one for the kind of database: list type 4 in database
// type 2 gives 0x4 | 0x8 = 0xC. Unknown values add nothing. databaseTypeForFlags reads the
// database bits back.
int collectionFlags(int listType, int databaseType)
{
    int flags = 0;
    switch (listType) {
    case 1:
    case 3:
        flags = 0x10;
        break;
    case 2:
        flags = 0x40;
        break;
    case 4:
        flags = 0x4;
        break;
    case 5:
        flags = 0x1000;
        break;
    default:
        break;
    }
    switch (databaseType) {
    case 2:
        return flags | 0x8;
    case 4:
        return flags | 0x20;
    case 8:
        return flags | 0x80;
    case 16:
        return flags | 0x100;
    case 64:
        return flags | 0x800;
    default:
        return flags;
    }
}

TrackCollection::TrackCollection(std::weak_ptr<Librarian> librarian, int flags, bool computeTotals)
    : m_librarian(std::move(librarian)), m_flags(flags), m_computeTotals(computeTotals)
{
}

// Subscribing is a separate step after construction because the notify methods rely on
// weak_from_this, which is empty until a shared_ptr owns the object.
std::shared_ptr<TrackCollection> TrackCollection::create(const std::shared_ptr<Librarian>& librarian,
                                                         int flags, bool computeTotals)
{
    std::shared_ptr<TrackCollection> collection(new TrackCollection(librarian, flags, computeTotals));
    collection->subscribeToNotifications();
    return collection;
}

TrackCollection::~TrackCollection()
{
    // The handlers were subscribed with the raw this pointer, so the subscriptions must end before
    // the object does.
    unsubscribeAll();
}

void TrackCollection::subscribeToNotifications()
{
    const std::shared_ptr<Librarian> librarian = m_librarian.lock();
    const std::shared_ptr<vey::Notifier> notifier = librarian ? librarian->notifier() : nullptr;
    // Without a librarian or notifier the collection still works, but it does not learn of
    // changes.
    if (!notifier)
        return;
    notifier->subscribe<TrackNotification::Changed>(this, &TrackCollection::onTrackChanged);
    notifier->subscribe<TrackNotification::UniversalIdChanged>(this,
                                                               &TrackCollection::onTrackUniversalIdChanged);
    notifier->subscribe<TrackNotification::Removed>(this, &TrackCollection::onTrackRemoved);
    notifier->subscribe<TrackNotification::MovedToLibrarian>(this, &TrackCollection::onTrackMovedToLibrarian);
    notifier->subscribe<ListNotification::Removed>(this, &TrackCollection::onListRemovedNotification);
    notifier->subscribe<ListNotification::TrackCountChanged>(this, &TrackCollection::onListTrackCountChanged);
    notifier->subscribe<ListNotification::TracksRearranged>(this, &TrackCollection::onListTracksRearranged);
    notifier->subscribe<ListNotification::TracksAdded>(this, &TrackCollection::onListTracksAdded);
}

void TrackCollection::onListRemovedNotification(const ListNotification::Removed& notification)
{
    onListRemoved(notification.type, notification.path);
}

void TrackCollection::onListTracksRearranged(const ListNotification::TracksRearranged& notification)
{
    onListTracksChanged(notification.listId);
}

void TrackCollection::onListTracksAdded(const ListNotification::TracksAdded& notification)
{
    onListTracksChanged(notification.listId);
}

void TrackCollection::invalidateWhenHolding(long long id)
{
    // -1 stands for no track, as in idAt and trackOfId, and may occur among the ids for unbound
    // tracks; it must not match them.
    if (id == -1)
        return;
    bool holds = false;
    {
        // The lock ends with this block because invalidate calls observers, and one that changed
        // the collection would wait forever for a lock held here.
        std::shared_lock<std::shared_mutex> lock(m_lock);
        holds = std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
    }
    if (holds)
        invalidate();
}

void TrackCollection::onTrackChanged(const TrackNotification::Changed& notification)
{
    invalidateWhenHolding(notification.id);
}

void TrackCollection::onTrackUniversalIdChanged(const TrackNotification::UniversalIdChanged& notification)
{
    // The ids held here are still the old ones, so the new id would not be found.
    invalidateWhenHolding(notification.oldId);
}

void TrackCollection::onTrackRemoved(const TrackNotification::Removed&)
{
    // Any removal invalidates, without looking whether the track is held.
    invalidate();
}

void TrackCollection::onTrackMovedToLibrarian(const TrackNotification::MovedToLibrarian& notification)
{
    invalidateWhenHolding(notification.movedId);
}

void TrackCollection::onListTrackCountChanged(const ListNotification::TrackCountChanged& notification)
{
    // The notification names its list either by id or by type and path; each form goes to the
    // handler that can compare it.
    if (const long long* id = std::get_if<long long>(&notification.designation))
        onListTracksChanged(*id);
    else if (const auto* list = std::get_if<ListNotification::ListByPath>(&notification.designation))
        onListRemoved(list->type, list->path);
}

void TrackCollection::onListTracksChanged(long long listId)
{
    const int flags = this->flags();
    const std::shared_ptr<List> list = this->list();
    // List notifications name lists by their library-wide id, which differs from the row
    // id for lists of other drives.
    const long long shownId = !list ? -1 : list->database() ? list->universalId() : list->m_id.value();
    // Flags in the mask 3, and the flag 0x1000 that collectionFlags gives to list type 5,
    // invalidate for any list. Otherwise only the shown list's own id counts.
    if ((flags & 3) || (list && shownId == listId) || (flags & 0x1000))
        invalidate();
}

// Gives an empty path when no list is shown. Splitting a malformed stored path can throw, which
// callers have to expect.
std::vector<std::string> TrackCollection::listPath() const
{
    const std::shared_ptr<List> list = this->list();
    return list ? ListPath::split(list->m_path.value()) : std::vector<std::string>();
}

void TrackCollection::onListRemoved(int listType, const std::vector<std::string>& path)
{
    if (flags() & 3) {
        invalidate();
        return;
    }
    const std::shared_ptr<List> list = this->list();
    if (!list || list->m_type.value() != listType)
        return;
    // A stored path written by another program may not split: it names no list then. A
    // handler runs inside the poster's work and must not throw into it.
    std::vector<std::string> own;
    try {
        own = listPath();
    } catch (const exception&) {
        return;
    }
    // The comparison below reads as many parts from the notified path as the own path has, so a
    // shorter one must be turned away first.
    if (own.size() > path.size())
        return;
    // The own path has to be the beginning of the notified one: a collection showing {A} reacts to
    // {A, B}, one showing {A, C} does not.
    if (std::equal(own.begin(), own.end(), path.begin()))
        invalidate();
}

void TrackCollection::invalidate()
{
    // Cleared before the observers are told, so one that reacts at once already meets the new
    // state.
    m_contentValid = false;
    notifyInvalidated();
}

void TrackCollection::addObserver(const std::weak_ptr<TrackCollectionChangeObserverInterface>& observer)
{
    const std::shared_ptr<TrackCollectionChangeObserverInterface> added = observer.lock();
    std::unique_lock<std::shared_mutex> lock(m_observersLock);
    for (const auto& entry : m_changeObservers) {
        // A second registration of the same observer is ignored, so it is not told twice. Expired
        // entries are null here and match nothing.
        if (const auto live = entry.lock(); live && live == added)
            return;
    }
    m_changeObservers.push_back(observer);
}

void TrackCollection::removeObserver(const std::weak_ptr<TrackCollectionChangeObserverInterface>& observer)
{
    const std::shared_ptr<TrackCollectionChangeObserverInterface> removed = observer.lock();
    std::unique_lock<std::shared_mutex> lock(m_observersLock);
    for (auto entry = m_changeObservers.begin(); entry != m_changeObservers.end(); ++entry) {
        if (const auto live = entry->lock(); live && live == removed) {
            m_changeObservers.erase(entry);
            return;
        }
    }
}

// The returned pointers keep the observers alive while they are called, even if one is removed or
// released elsewhere in the meantime.
std::vector<std::shared_ptr<TrackCollectionChangeObserverInterface>> TrackCollection::liveObservers() const
{
    std::vector<std::shared_ptr<TrackCollectionChangeObserverInterface>> live;
    std::shared_lock<std::shared_mutex> lock(m_observersLock);
    for (const auto& entry : m_changeObservers) {
        if (auto observer = entry.lock())
            live.push_back(std::move(observer));
    }
    return live;
}

// Observers are called outside the lock, so they may query the collection or change the
// observers; a collection being destroyed tells nobody.
void TrackCollection::notifyTracksInserted(int first, int count)
{
    // The shared pointer also keeps the collection alive until the last observer has returned.
    const std::shared_ptr<TrackCollection> self = weak_from_this().lock();
    if (!self)
        return;
    for (const auto& observer : liveObservers())
        observer->tracksInserted(self, first, count);
}

void TrackCollection::notifyInvalidated()
{
    const std::shared_ptr<TrackCollection> self = weak_from_this().lock();
    if (!self)
        return;
    for (const auto& observer : liveObservers())
        observer->collectionInvalidated(self);
}

void TrackCollection::notifyComplete()
{
    const std::shared_ptr<TrackCollection> self = weak_from_this().lock();
    if (!self)
        return;
    for (const auto& observer : liveObservers())
        observer->collectionComplete(self);
}

int TrackCollection::flags() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_flags;
}

void TrackCollection::setFlags(int flags)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_flags = flags;
}

bool TrackCollection::isComplete() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_isComplete;
}

std::shared_ptr<List> TrackCollection::list() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_list;
}

std::size_t TrackCollection::count() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_ids.size();
}

int trackCollectionCount(const std::weak_ptr<TrackCollection>& collection)
{
    const std::shared_ptr<TrackCollection> held = collection.lock();
    // A collection that is already gone counts as empty.
    return held ? int(held->count()) : 0;
}

long long TrackCollection::idAt(std::size_t index) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // An index past the end gives -1, which trackOfId turns into a null track; trackAt therefore
    // needs no range check.
    return index < m_ids.size() ? m_ids[index] : -1;
}

std::vector<long long> TrackCollection::ids() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // Returns a copy, so the caller can walk through the ids without the lock while they change
    // here.
    return m_ids;
}

TrackCollection::FilterValues TrackCollection::filterValues() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_filterValues;
}

void TrackCollection::setFilterValues(FilterValues values)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_hasActiveFilter = false;
        for (auto& [column, selected] : values) {
            // A selected empty text is replaced by the null value, so both choices filter alike.
            if (selected.erase(ValueVariant(std::string())) > 0)
                selected.insert(ValueVariant(NullValue()));
            // A column with nothing selected does not filter; one column with a selection is
            // enough to make the filter active.
            m_hasActiveFilter = m_hasActiveFilter || !selected.empty();
        }
        m_filterValues = std::move(values);
    }
    // Outside the lock: the computation reads the ids under it.
    refreshUniqueFilterValues(DatabaseInterruptor());
}

bool TrackCollection::hasActiveFilter() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_hasActiveFilter;
}

std::vector<std::string> TrackCollection::searchWords() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_searchWords;
}

std::vector<int> TrackCollection::searchColumns() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_searchColumns;
}

void TrackCollection::setSearch(std::vector<std::string> words, std::vector<int> columns)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Columns mean nothing without words. Dropping them keeps two collections without a search
    // equal in compareWith.
    if (words.empty())
        columns.clear();
    m_searchWords = std::move(words);
    m_searchColumns = std::move(columns);
}

void TrackCollection::setSourceDevice(const std::weak_ptr<Device>& device)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_sourceDevice = device;
}

std::shared_ptr<Device> TrackCollection::sourceDevice() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // Only a weak reference is kept, so the result is null once the device is gone.
    return m_sourceDevice.lock();
}

// Grades the likeness: 0 for another list or device, 1 for the same source with another search,
// sort order, filter or flags, 2 for the same query with other rows, 3 for equal. The tests run
// from coarse to fine, so the first difference decides.
int TrackCollection::compareWith(const TrackCollection& other) const
{
    // Also needed for the locks below: one thread must not take the same shared mutex twice.
    if (&other == this)
        return 3;
    const std::shared_ptr<List> ownList = list();
    const std::shared_ptr<List> otherList = other.list();
    if (ownList && otherList && ownList->m_id.value() != otherList->m_id.value())
        return 0;
    // Compared before the locks are taken, because list and listPath lock m_lock themselves.
    if (listPath() != other.listPath())
        return 0;
    std::shared_lock<std::shared_mutex> lock(m_lock);
    std::shared_lock<std::shared_mutex> otherLock(other.m_lock);
    if (m_sourceDevice.lock() != other.m_sourceDevice.lock())
        return 0;
    if (m_searchWords != other.m_searchWords || m_searchColumns != other.m_searchColumns ||
        m_sortOrder != other.m_sortOrder || m_filterValues != other.m_filterValues ||
        m_flags != other.m_flags)
        return 1;
    if (m_ids != other.m_ids || m_entries != other.m_entries)
        return 2;
    return 3;
}

TrackCollection::SortOrder TrackCollection::sortOrder() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_sortOrder;
}

void TrackCollection::setSortOrder(SortOrder order)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_sortOrder = std::move(order);
}

void TrackCollection::setList(const std::shared_ptr<List>& list)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_list = list;
    // The mask 0x54 covers the three list kinds 0x10, 0x04 and 0x40, so the old kind goes and the
    // database bits stay: 0x18 with a list of type 4 becomes 0x08 | 0x04 = 0x0C. A null list
    // leaves the flags as they are.
    if (list)
        m_flags = (m_flags & ~0x54) | flagsOfListType(list->m_type.value());
}

int TrackCollection::setTrackIds(std::vector<long long> ids)
{
    return setTrackIds(std::move(ids), DatabaseInterruptor());
}

int TrackCollection::setTrackIds(std::vector<long long> ids, const DatabaseInterruptor& interruptor)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        // After the swap the parameter holds the old ids, which are then freed outside the lock.
        m_ids.swap(ids);
    }
    return updateUniqueFilterValues(true, interruptor);
}

// Appends at the end and reports only what was really added. Holding {5, 7} and given {7, 9, 9}
// without duplicates, it adds a single 9, and the change observers hear of one row at position 2.
int TrackCollection::insertRows(const std::vector<long long>& ids, bool allowDuplicates)
{
    std::vector<long long> inserted;
    std::vector<Observer> observers;
    std::size_t oldCount = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        oldCount = m_ids.size();
        m_ids.reserve(oldCount + ids.size());
        if (allowDuplicates) {
            m_ids.insert(m_ids.end(), ids.begin(), ids.end());
        } else {
            // A hash of the held ids keeps large collections from a scan per id.
            std::unordered_set<long long> held(m_ids.begin(), m_ids.end());
            for (long long id : ids) {
                // The set grows with each added id, so repeats within the given ids are dropped as
                // well.
                if (held.insert(id).second)
                    m_ids.push_back(id);
            }
        }
        inserted.assign(m_ids.begin() + static_cast<std::ptrdiff_t>(oldCount), m_ids.end());
        // Copied under the lock, so the functions can run after it is released and may add further
        // observers.
        observers = m_observers;
    }
    if (inserted.empty())
        return error::Success;
    for (const Observer& observer : observers)
        observer(inserted);
    // The ids stay appended when the values fail, but the observers are not told.
    const int result = refreshUniqueFilterValues(DatabaseInterruptor());
    if (result == error::Success)
        notifyTracksInserted(static_cast<int>(oldCount), static_cast<int>(inserted.size()));
    return result;
}

void TrackCollection::appendTrack(const Track& track)
{
    // A track that is not bound has no id and is passed on as -1.
    insertTrackIds({track.isBound() ? track.id() : -1}, false);
}

void TrackCollection::appendTracks(const std::vector<std::shared_ptr<Track>>& tracks)
{
    std::vector<long long> ids;
    ids.reserve(tracks.size());
    for (const std::shared_ptr<Track>& track : tracks) {
        if (!track) {
            std::cerr << "Unable to append track to track collection. Track-object was empty!" << std::endl;
            // A null pointer is skipped with a message; the other tracks are still appended.
            continue;
        }
        ids.push_back(track->isBound() ? track->id() : -1);
    }
    insertTrackIds(ids, false);
}

void TrackCollection::append(const TrackCollection& other)
{
    // Appending to itself needs a path of its own: locking one mutex twice would block, and
    // inserting a vector's own range into itself is not allowed. The ids are copied first and end
    // up doubled.
    if (&other == this) {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        const std::vector<long long> own = m_ids;
        m_ids.insert(m_ids.end(), own.begin(), own.end());
        return;
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    std::shared_lock<std::shared_mutex> otherLock(other.m_lock);
    m_ids.insert(m_ids.end(), other.m_ids.begin(), other.m_ids.end());
}

std::shared_ptr<Track> TrackCollection::trackAt(std::size_t row) const
{
    return trackOfId(idAt(row));
}

std::shared_ptr<Track> TrackCollection::trackOfId(long long id) const
{
    if (id == -1)
        return nullptr;
    const std::shared_ptr<Librarian> librarian = m_librarian.lock();
    // Tracks are not held here but asked of the librarian each time; once it is gone, the result
    // is null.
    return librarian ? librarian->track(id) : nullptr;
}

// Adds rows that have both an id and a list entry, so the two vectors grow by the same number. If
// the filter values fail, the rows stay, but the change observers are not told.
int TrackCollection::appendListEntries(const std::vector<TrackCollection::Entry>& entries)
{
    std::size_t oldCount = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        oldCount = m_ids.size();
        for (const TrackCollectionEntry& entry : entries)
            m_ids.push_back(entry.trackId);
        m_entries.insert(m_entries.end(), entries.begin(), entries.end());
    }
    if (entries.empty())
        return error::Success;
    if (const int result = refreshUniqueFilterValues(DatabaseInterruptor()))
        return result;
    notifyTracksInserted(static_cast<int>(oldCount), static_cast<int>(entries.size()));
    return error::Success;
}

TrackCollection::Entry TrackCollection::entryAt(std::size_t index) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return index < m_entries.size() ? m_entries[index] : Entry();
}

std::vector<TrackCollection::Entry> TrackCollection::entries() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_entries;
}

// Moves rows behind the row numbered destination, where 0 means the front. With entries 1 to 5,
// range {0, 1} and destination 3, entries 4 and 5 become 6 and 7, and the two moved ones become 4
// and 5. Sorting gives the old entries 3, 1, 2, 4, 5, which are then numbered 1 to 5 again. Ranges
// are zero-based and include both ends.
int TrackCollection::moveRows(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges,
                              unsigned destination)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (destination > m_ids.size())
        return error::MoveBeyondLastRow;
    if (m_entries.empty() || ranges.empty())
        return error::NothingToMove;
    // Every range must lie inside the entries: writes outside them would corrupt memory.
    long long moved = 0;
    for (const auto& range : ranges) {
        if (range.first < 0 || range.second >= static_cast<std::int32_t>(m_entries.size()))
            return error::NothingToMove;
        // A range whose end lies before its start is empty and moves nothing, though its bounds
        // are still checked above.
        if (range.second >= range.first)
            moved += range.second - range.first + 1;
    }
    if (moved == 0)
        return error::NothingToMove;
    const long long target = destination;
    // Opens a gap of as many numbers as rows are moved. This comes before the moved rows get their
    // numbers, or those would be shifted too.
    for (TrackCollectionEntry& entry : m_entries) {
        if (entry.trackNumber > target)
            entry.trackNumber = static_cast<std::int32_t>(entry.trackNumber + moved);
    }
    // The offset runs on over all ranges, so the moved rows end up together, in the order in which
    // the ranges were given.
    long long offset = 1;
    for (const auto& range : ranges) {
        if (range.second < range.first)
            continue;
        for (std::int32_t index = range.first; index <= range.second; ++index)
            m_entries[static_cast<std::size_t>(index)].trackNumber =
                static_cast<std::int32_t>(target + offset++);
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TrackCollectionEntry& a, const TrackCollectionEntry& b) {
                         return a.trackNumber < b.trackNumber;
                     });
    // Closes the holes that the moved rows left, so the numbers run from 1 without gaps, as the
    // next move expects.
    std::int32_t position = 1;
    for (TrackCollectionEntry& entry : m_entries)
        entry.trackNumber = position++;
    return error::Success;
}

void TrackCollection::addObserver(Observer observer)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_observers.push_back(std::move(observer));
}

// Each result is the sum of 1 and one further database type: 0x800 gives 64 + 1 = 65, 0x8 gives 2
// + 1 = 3. With several bits set, the first match from the top decides. The mask 0x30 also takes
// in 0x10, the bit of list types 1 and 3.
int TrackCollection::databaseTypeForFlags(int flags)
{
    // The main library (type 1) is always searched.
    if (flags & 0x800)
        return 65;
    if (flags & 0x100)
        return 17;
    if (flags & 0x80)
        return 9;
    if (flags & 0x30)
        return 5;
    if (flags & 0x8)
        return 3;
    return 1;
}

// Fetches the content again in the given order. A shown list answers for itself; otherwise the
// stored search is run over the databases that the flags select. The caller's result is moved out
// on return, so its pointer is null afterwards and the returned one must be used.
std::shared_ptr<TrackCollection> TrackCollection::requery(const SortOrder& order,
                                                          std::shared_ptr<TrackCollection>& result,
                                                          const DatabaseInterruptor& interruptor)
{
    const std::shared_ptr<Librarian> librarian = m_librarian.lock();
    // With nothing to fill, an empty collection with the same flags is returned and no search is
    // run.
    if (!result)
        return create(librarian, flags(), true);
    if (const std::shared_ptr<List> shown = list()) {
        result = shown->trackCollection(order, DatabaseInterruptor());
        return std::move(result);
    }
    // Takes away a list the result may have shown before; its flags stay, because setList changes
    // them only for a real list.
    result->setList(nullptr);
    const std::shared_ptr<UniqueMultipleDatabaseConnection> connection =
        librarian ? librarian->multipleDatabaseConnection() : nullptr;
    if (!connection)
        return std::move(result);
    const std::vector<std::string> words = searchWords();
    const std::vector<int> columnNumbers = searchColumns();
    // The columns below point to values obtained from this track, so it must live until the search
    // has ended.
    Track prototype;
    std::vector<const ValueBase*> columns;
    for (int column : columnNumbers)
        columns.push_back(&prototype.valueForColumn(column));
    int searched = error::Success;
    {
        // The registration is confined to this block, so an interruption can reach the connection
        // only while the search runs.
        const DatabaseInterruptor::Registration registration = interruptor.registerOperation(connection);
        DatabaseInterruptor searchInterruptor = interruptor;
        searched = Track::findAllContainingTextWithOrderGetUniversalIds(
            *connection, *librarian, words, columns, order,
            static_cast<unsigned>(databaseTypeForFlags(flags())), *this, false, result, searchInterruptor);
    }
    if (searched == error::Success) {
        result->setSearch(words, columnNumbers);
        // The order is recorded with the result, so that appendEntries and compareWith can go by
        // it.
        result->setSortOrder(order);
    } else if (searched == error::Done) {
        result->setSortOrder(order);
        result->updateUniqueFilterValues(true, DatabaseInterruptor());
    }
    return std::move(result);
}

namespace {

constexpr int kPositionColumn = 24;

// Stable, so entries with equal numbers keep their present order in both directions.
void sortByPosition(std::vector<TrackCollection::Entry>& entries, bool descending)
{
    std::stable_sort(entries.begin(), entries.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.trackNumber > b.trackNumber : a.trackNumber < b.trackNumber;
    });
}

} // namespace

// Adds entries in the order the collection is sorted by and rebuilds the ids from them. Function
// observers get the new ids in the order given, which can differ from their place in the
// collection.
int TrackCollection::appendEntries(const std::vector<Entry>& entries)
{
    std::vector<long long> inserted;
    std::vector<Observer> observers;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_entries.insert(m_entries.end(), entries.begin(), entries.end());
        // Only the leading sort column is looked at, and a non-zero second value means descending.
        // With any other order the new entries stay at the end.
        if (!m_sortOrder.empty() && m_sortOrder.front().first == kPositionColumn)
            sortByPosition(m_entries, m_sortOrder.front().second != 0);
        // Sorting may have put new entries between old ones, so the ids are rebuilt as a whole to
        // keep row and entry together.
        m_ids.clear();
        for (const Entry& entry : m_entries)
            m_ids.push_back(entry.trackId);
        for (const Entry& entry : entries)
            inserted.push_back(entry.trackId);
        observers = m_observers;
    }
    if (!inserted.empty()) {
        for (const Observer& observer : observers)
            observer(inserted);
    }
    return error::Success;
}

int TrackCollection::sortEntries(int column, int order)
{
    // Refused before anything changes, since entries can be ordered here by their position only.
    if (column != kPositionColumn)
        return error::NotSupported;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    sortByPosition(m_entries, order != 0);
    m_ids.clear();
    for (const Entry& entry : m_entries)
        m_ids.push_back(entry.trackId);
    // Replaces the whole former order, so entries appended later are sorted in by the same rule.
    m_sortOrder = {{column, order}};
    return error::Success;
}

// Makes the present row order the numbering: entries shown as 3, 2, 1 after a descending sort
// become 1, 2, 3. Neither the rows nor the ids move.
void TrackCollection::renumberEntries()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    int number = 1;
    for (Entry& entry : m_entries)
        entry.trackNumber = number++;
}

} // namespace librarian
