#pragma once

#include "Librarian/library/Notifications.h"
#include "core/notifier/Notifier.h"
#include "Librarian/sqlite/ValueVariant.h"
#include "Librarian/tables/TrackColumn.h"

#include <atomic>
#include <cstdint>
#include <string>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class DatabaseInterruptor;
class Device;
class MultipleDatabaseConnectionInterface;
class Librarian;
class List;
class Track;
class TrackCollection;
class ValueBase;

// Told of a collection's changes, on the thread that made them; held by weak reference.
class TrackCollectionChangeObserverInterface
{
public:
    virtual ~TrackCollectionChangeObserverInterface() = default;
    virtual void tracksInserted(const std::shared_ptr<TrackCollection>& collection, int first, int count) = 0;
    virtual void collectionInvalidated(const std::shared_ptr<TrackCollection>& collection) = 0;
    virtual void collectionComplete(const std::shared_ptr<TrackCollection>& collection) = 0;
};

// The kind and database bits of a collection showing a list of the type in a database of
// the type.
int collectionFlags(int listType, int databaseType);

// An ordered collection of library-wide track ids, as the browser shows one: the ids, the
// order they were asked in, the filter values that narrow them and the list they show.
// Least form: what the track list queries read and write.
class TrackCollection : public std::enable_shared_from_this<TrackCollection>, public vey::Notifier::Observer
{
public:
    ~TrackCollection() override;

    // One row of a list shown in the collection: the track, its 1-based number in the list,
    // the id of its entry row and the list it came from (lists shown with their sub-lists).
    struct Entry
    {
        long long trackId = -1;
        int trackNumber = 0;
        long long entryId = -1;
        long long parentListId = 0;
        bool operator==(const Entry& other) const
        {
            return trackId == other.trackId && trackNumber == other.trackNumber && entryId == other.entryId &&
                   parentListId == other.parentListId;
        }
    };

    using FilterValues = std::map<int, std::set<ValueVariant>>;
    using SortOrder = std::vector<std::pair<int, int>>;
    // Told of the ids inserted at the end, on the inserting thread.
    using Observer = std::function<void(const std::vector<long long>& inserted)>;

    // With `computeTotals` every update of the filter values also sums the length and the
    // file sizes.
    static std::shared_ptr<TrackCollection> create(const std::shared_ptr<Librarian>& librarian, int flags,
                                                   bool computeTotals);

    int flags() const;
    bool isComplete() const;
    std::shared_ptr<List> list() const;
    std::size_t count() const;
    long long idAt(std::size_t index) const;
    std::vector<long long> ids() const;
    FilterValues filterValues() const;
    // An empty text selects the empty or NULL values: it is kept as the null value. The
    // distinct values are computed again when they are maintained.
    void setFilterValues(FilterValues values);
    bool hasActiveFilter() const;
    std::vector<std::string> searchWords() const;
    std::vector<int> searchColumns() const;
    void setSearch(std::vector<std::string> words, std::vector<int> columns);
    void setSourceDevice(const std::weak_ptr<Device>& device);
    // The device whose tracks the collection shows; none when unknown or gone.
    std::shared_ptr<Device> sourceDevice() const;
    // 0: another list, path or device; 1: other settings; 2: other rows; 3: the same.
    int compareWith(const TrackCollection& other) const;
    SortOrder sortOrder() const;
    void setSortOrder(SortOrder order);
    void setFlags(int flags);
    // Takes the list; the flags follow its type.
    void setList(const std::shared_ptr<List>& list);
    // Takes the ids in place of the held ones, then updates the filter values and totals.
    int setTrackIds(std::vector<long long> ids);
    int setTrackIds(std::vector<long long> ids, const DatabaseInterruptor& interruptor);
    // Appends the ids (only new ones unless duplicates are allowed; an id repeated in the
    // input counts once), refreshes maintained filter values and, when that succeeds, tells
    // the observers of the rows added. Returns the refresh's code.
    int insertRows(const std::vector<long long>& ids, bool allowDuplicates);
    int insertTrackIds(const std::vector<long long>& ids, bool allowDuplicates)
    {
        return insertRows(ids, allowDuplicates);
    }
    // The id of a track (−1 when it is not bound to a database), then insertTrackIds.
    void appendTrack(const Track& track);
    // Null pointers are reported and skipped.
    void appendTracks(const std::vector<std::shared_ptr<Track>>& tracks);
    // Every id of the other collection, duplicates kept, without notification.
    void append(const TrackCollection& other);
    // The row's track from the Librarian; none for a row out of range or an unbound track.
    std::shared_ptr<Track> trackAt(std::size_t row) const;
    // The track of an id this collection holds, from the same Librarian as `trackAt`.
    std::shared_ptr<Track> trackOfId(long long id) const;
    // Appends list rows with their positions; as insertTrackIds for the filter values.
    int appendListEntries(const std::vector<Entry>& entries);
    std::vector<Entry> entries() const;
    // The list row at a position; a default entry (number 0) beyond the end.
    Entry entryAt(std::size_t index) const;
    // Moves the inclusive entry ranges after the row at `destination` (0: to the top) and
    // renumbers the positions. 36 for a destination beyond the last row, 39 for nothing
    // to move or a range outside the entries; no change then.
    int moveRows(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, unsigned destination);

    // False once a notification made the content stale; never true again.
    bool contentValid() const { return m_contentValid.load(); }
    // Marks the content stale and tells the observers.
    void invalidate();
    void addObserver(const std::weak_ptr<TrackCollectionChangeObserverInterface>& observer);
    void removeObserver(const std::weak_ptr<TrackCollectionChangeObserverInterface>& observer);
    void notifyTracksInserted(int first, int count);
    void notifyInvalidated();
    void notifyComplete();

    // The database types a query of a collection with these flags searches.
    static int databaseTypeForFlags(int flags);
    // Runs this collection's request again: a collection of the same kind when the slot is
    // empty, the shown list's collection in the order, or else the search over the
    // databases of the flags filling the slot's collection. Hands the result back.
    std::shared_ptr<TrackCollection> requery(const SortOrder& order, std::shared_ptr<TrackCollection>& result,
                                             const DatabaseInterruptor& interruptor);

    // The path components of the shown list; empty without one.
    std::vector<std::string> listPath() const;
    // A list was removed: stale when it is the shown list or one below it.
    void onListRemoved(int listType, const std::vector<std::string>& path);
    // Tracks were added to or rearranged in the list with this library-wide id.
    void onListTracksChanged(long long listId);
    // With `enabled`: the totals, then the distinct values of the Librarian's filter
    // columns over every attached database; observers are told `collectionComplete`.
    // 29 (interrupted) is passed on silently, other failures are reported.
    int updateUniqueFilterValues(bool enabled, const DatabaseInterruptor& interruptor);
    int computeUniqueFilterValues(const DatabaseInterruptor& interruptor);
    int refreshUniqueFilterValues(const DatabaseInterruptor& interruptor);
    std::size_t uniqueFilterValueCount(int column) const;
    std::vector<ValueVariant> uniqueFilterValuesOf(int column) const;
    // One distinct value of a column, without copying the others; false when the column has
    // none at that position.
    bool uniqueFilterValue(int column, long long position, ValueVariant& value) const;
    bool uniqueFilterValuesCurrent() const { return m_uniqueFilterValuesCurrent.load(); }
    // Whether inserts, appended list rows and new filter values recompute the distinct
    // values at once; off until the collection's owner turns it on.
    bool uniqueFilterValuesEnabled() const { return m_uniqueFilterValuesEnabled.load(); }
    void setUniqueFilterValuesEnabled(bool enabled) { m_uniqueFilterValuesEnabled = enabled; }
    // The distinct values of one column over the collection's tracks, ordered by their
    // upper-case form; the tempo rounded to the shown decimals.
    int uniqueValuesOfColumn(MultipleDatabaseConnectionInterface& connection, Librarian& librarian,
                             int column, std::vector<ValueVariant>& out) const;
    // The sum of a Track column over the collection's tracks in every attached database.
    int sumOverTracks(MultipleDatabaseConnectionInterface& connection, const std::string& column,
                      long long& out) const;
    // The sums of several columns with one statement, in column order.
    int sumsOverTracks(MultipleDatabaseConnectionInterface& connection,
                       const std::vector<std::string>& columns, std::vector<long long>& out) const;
    long long totalLength() const { return m_totalLength.load(); }
    long long totalFileBytes() const { return m_totalFileBytes.load(); }
    void addObserver(Observer observer);

    // A list's entry as the collection keeps it: the track, its number in the list and the
    // id of its entry row.
    // Appends the entries and their track ids, keeps a position order and tells the
    // observers.
    int appendEntries(const std::vector<Entry>& entries);
    // Orders the entries; least form: by list position (column 24) only, else 88.
    int sortEntries(int column, int order);
    // Numbers the entries 1..n in their current order.
    void renumberEntries();

private:
    TrackCollection(std::weak_ptr<Librarian> librarian, int flags, bool computeTotals);

    void subscribeToNotifications();
    void invalidateWhenHolding(long long id);
    void onTrackChanged(const TrackNotification::Changed& notification);
    void onTrackUniversalIdChanged(const TrackNotification::UniversalIdChanged& notification);
    void onTrackRemoved(const TrackNotification::Removed& notification);
    void onTrackMovedToLibrarian(const TrackNotification::MovedToLibrarian& notification);
    void onListTrackCountChanged(const ListNotification::TrackCountChanged& notification);
    void onListRemovedNotification(const ListNotification::Removed& notification);
    void onListTracksRearranged(const ListNotification::TracksRearranged& notification);
    void onListTracksAdded(const ListNotification::TracksAdded& notification);
    std::vector<std::shared_ptr<TrackCollectionChangeObserverInterface>> liveObservers() const;
    // The own connection of the source device's main library when a category's values
    // are read from it alone (a whole device, or its crate root); else none.
    std::shared_ptr<DatabaseConnectionInterface> directValueConnection(int column) const;
    static int uniqueValuesOfColumnDirectly(DatabaseConnectionInterface& connection, const ValueBase& value,
                                            std::vector<ValueVariant>& out);

    mutable std::shared_mutex m_lock;
    std::weak_ptr<Librarian> m_librarian;
    int m_flags;
    bool m_computeTotals;
    std::atomic<bool> m_uniqueFilterValuesEnabled{false};
    bool m_isComplete = false;
    std::shared_ptr<List> m_list;
    std::vector<long long> m_ids;
    std::vector<Entry> m_entries;
    FilterValues m_filterValues;
    SortOrder m_sortOrder;
    std::vector<Observer> m_observers;
    mutable std::shared_mutex m_observersLock;
    std::vector<std::weak_ptr<TrackCollectionChangeObserverInterface>> m_changeObservers;
    std::atomic<bool> m_contentValid{true};
    bool m_hasActiveFilter = false;
    std::vector<std::string> m_searchWords;
    std::vector<int> m_searchColumns;
    std::weak_ptr<Device> m_sourceDevice;
    mutable std::shared_mutex m_uniqueValuesLock;
    std::map<int, std::vector<ValueVariant>> m_uniqueFilterValueMap;
    std::atomic<bool> m_uniqueFilterValuesCurrent{false};
    std::atomic<long long> m_totalLength{0};
    std::atomic<long long> m_totalFileBytes{0};
};

using TrackCollectionEntry = TrackCollection::Entry;

// The number of tracks of a collection held without keeping it alive; 0 once it is gone.
int trackCollectionCount(const std::weak_ptr<TrackCollection>& collection);

} // namespace librarian
