/*
 * Keeps the ordered track ids of a shown list, with its entries, filters, sort order and
 * observers, behind one shared mutex. Readers take the lock shared and return copies, so a result
 * is a snapshot that later changes do not touch. Plain ids come in through setTrackIds and
 * insertRows, while list entries come in through appendEntries, which rebuilds the ids from the
 * entries. Both inserting methods notify observers only after the lock is released.
 */
#include "collection/TrackCollection.h"

#include "base/Errors.h"
#include "library/DatabaseInterruptor.h"
#include "tables/List.h"

#include <algorithm>
#include <mutex>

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
        // An unknown type yields no kind bit, so setList then leaves all three kind bits cleared.
        return 0;
    }
}

} // namespace

TrackCollection::TrackCollection(std::weak_ptr<Librarian> librarian, int flags, bool uniqueFilterValues)
    : m_librarian(std::move(librarian)), m_flags(flags), m_uniqueFilterValues(uniqueFilterValues)
{
}

std::shared_ptr<TrackCollection> TrackCollection::create(const std::shared_ptr<Librarian>& librarian,
                                                         int flags, bool uniqueFilterValues)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<TrackCollection>(new TrackCollection(librarian, flags, uniqueFilterValues));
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

long long TrackCollection::idAt(std::size_t index) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // An index past the end, or any index into an empty collection, gives -1.
    return index < m_ids.size() ? m_ids[index] : -1;
}

std::vector<long long> TrackCollection::ids() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_ids;
}

TrackCollection::FilterValues TrackCollection::filterValues() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_filterValues;
}

void TrackCollection::setFilterValues(FilterValues values)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_filterValues = std::move(values);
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
    // The mask 0x54 is 0x10, 0x04 and 0x40 together, so the old kind goes and other bits stay:
    // flags 0x11 with a list of type 4 become 0x05. A null list leaves the flags alone.
    if (list)
        m_flags = (m_flags & ~0x54) | flagsOfListType(list->m_type.value());
}

// Replaces the ids only; the entries stay as they are and no observer is told.
void TrackCollection::setTrackIds(std::vector<long long> ids)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_ids = std::move(ids);
}

int TrackCollection::insertRows(const std::vector<long long>& ids, bool allowDuplicates)
{
    std::vector<long long> inserted;
    std::vector<Observer> observers;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        for (long long id : ids) {
            // The search also covers ids added earlier in this loop, so with duplicates off,
            // inserting 7, 7 into 5 gives 5, 7.
            if (!allowDuplicates && std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end())
                continue;
            m_ids.push_back(id);
            inserted.push_back(id);
        }
        // Observers run on a copy without the lock. The mutex is not recursive, so an observer
        // calling back into the collection under the lock would deadlock.
        observers = m_observers;
    }
    if (!inserted.empty()) {
        for (const Observer& observer : observers)
            observer(inserted);
    }
    return error::Success;
}

int TrackCollection::updateUniqueFilterValues(bool enabled, const DatabaseInterruptor&)
{
    if (!enabled)
        return error::Success;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_isComplete = true;
    return error::Success;
}

void TrackCollection::addObserver(Observer observer)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_observers.push_back(std::move(observer));
}

namespace {

constexpr int kPositionColumn = 24;

// Stable, so entries with equal numbers keep their relative order.
void sortByPosition(std::vector<TrackCollection::Entry>& entries, bool descending)
{
    std::stable_sort(entries.begin(), entries.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.trackNumber > b.trackNumber : a.trackNumber < b.trackNumber;
    });
}

} // namespace

std::vector<TrackCollection::Entry> TrackCollection::entries() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_entries;
}

int TrackCollection::appendEntries(const std::vector<Entry>& entries)
{
    std::vector<long long> inserted;
    std::vector<Observer> observers;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_entries.insert(m_entries.end(), entries.begin(), entries.end());
        // Only the first sort key counts. With positions 1, 3 held in ascending order, appending 2
        // gives 1, 2, 3, so new entries need not end up last.
        if (!m_sortOrder.empty() && m_sortOrder.front().first == kPositionColumn)
            sortByPosition(m_entries, m_sortOrder.front().second != 0);
        // Rebuilt in full because sorting may have moved older entries too; index i must mean the
        // same track in both vectors.
        m_ids.clear();
        for (const Entry& entry : m_entries)
            m_ids.push_back(entry.trackId);
        // Observers get the new ids in the caller's order, not in the sorted one.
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
    if (column != kPositionColumn)
        return error::NotSupported;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    sortByPosition(m_entries, order != 0);
    m_ids.clear();
    for (const Entry& entry : m_entries)
        m_ids.push_back(entry.trackId);
    // Remembered so that appendEntries keeps this order; a nonzero second number means descending.
    m_sortOrder = {{column, order}};
    return error::Success;
}

void TrackCollection::renumberEntries()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    int number = 1;
    for (Entry& entry : m_entries)
        entry.trackNumber = number++;
}

} // namespace librarian
