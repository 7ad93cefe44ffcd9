#pragma once

#include "sqlite/ValueVariant.h"
#include "tables/TrackColumn.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseInterruptor;
class Librarian;
class List;

// An ordered collection of library-wide track ids, as the browser shows one: the ids, the
// order they were asked in, the filter values that narrow them and the list they show.
// Least form: what the track list queries read and write.
class TrackCollection : public std::enable_shared_from_this<TrackCollection>
{
public:
    using FilterValues = std::map<int, std::set<ValueVariant>>;
    using SortOrder = std::vector<std::pair<int, int>>;
    // Told of the ids inserted at the end, on the inserting thread.
    using Observer = std::function<void(const std::vector<long long>& inserted)>;

    static std::shared_ptr<TrackCollection> create(const std::shared_ptr<Librarian>& librarian, int flags,
                                                   bool uniqueFilterValues);

    int flags() const;
    bool isComplete() const;
    std::shared_ptr<List> list() const;
    std::size_t count() const;
    long long idAt(std::size_t index) const;
    std::vector<long long> ids() const;
    FilterValues filterValues() const;
    void setFilterValues(FilterValues values);
    SortOrder sortOrder() const;
    void setSortOrder(SortOrder order);
    void setFlags(int flags);
    // Takes the list; the flags follow its type.
    void setList(const std::shared_ptr<List>& list);
    void setTrackIds(std::vector<long long> ids);
    // Appends the ids (only new ones unless duplicates are allowed) and tells the observers.
    int insertRows(const std::vector<long long>& ids, bool allowDuplicates);
    // Marks the collection complete once its rows are in.
    int updateUniqueFilterValues(bool enabled, const DatabaseInterruptor& interruptor);
    void addObserver(Observer observer);

    // A list's entry as the collection keeps it: the track, its number in the list and the
    // id of its entry row.
    struct Entry
    {
        long long trackId = -1;
        int trackNumber = 0;
        long long entryId = -1;
    };
    std::vector<Entry> entries() const;
    // Appends the entries and their track ids, keeps a position order and tells the
    // observers.
    int appendEntries(const std::vector<Entry>& entries);
    // Orders the entries; least form: by list position (column 24) only, else 88.
    int sortEntries(int column, int order);
    // Numbers the entries 1..n in their current order.
    void renumberEntries();

private:
    TrackCollection(std::weak_ptr<Librarian> librarian, int flags, bool uniqueFilterValues);

    mutable std::shared_mutex m_lock;
    std::weak_ptr<Librarian> m_librarian;
    int m_flags;
    bool m_uniqueFilterValues;
    bool m_isComplete = false;
    std::shared_ptr<List> m_list;
    std::vector<long long> m_ids;
    std::vector<Entry> m_entries;
    FilterValues m_filterValues;
    SortOrder m_sortOrder;
    std::vector<Observer> m_observers;
};

} // namespace librarian
