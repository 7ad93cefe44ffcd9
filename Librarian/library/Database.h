#pragma once

#include "Librarian/base/LoggingObject.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/library/RowCache.h"
#include "core/notifier/Notifier.h"
#include "Librarian/sqlite/DatabaseConnection.h"

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionPool;
class DatabaseInterruptor;
class Librarian;
class List;
class PerformanceData;
class Track;
class TrackCollection;
class UniqueDatabaseConnection;

// Bits of a library database's type; lookups combine them into masks.
namespace EDatabaseType {
enum : unsigned
{
    Library = 1,
    FileSystem = 2,
    ITunes = 4,
    Serato = 8,
    Traktor = 16,
    Streaming = 32,
    Rekordbox = 64,
};
} // namespace EDatabaseType

// The key under which a notification posted through the connection waits: the
// connection's identity while it is inside a transaction (delivered after the commit),
// else 0 (delivered at once).
std::uint64_t notificationKeyOf(DatabaseConnectionInterface& connection);

// One library database of one type in one folder: its main file, its performance-data
// file, a connection pool for each, and the map between the library-wide ids and the
// row ids of its own files.
class Database : public LoggingObject,
                 public vey::Notifier::Observer,
                 public std::enable_shared_from_this<Database>
{
public:
    // Pins the calling thread to one connection per file while it lives.
    class ThreadConnectionScope
    {
    public:
        explicit ThreadConnectionScope(std::shared_ptr<Database> database);
        ~ThreadConnectionScope();
        ThreadConnectionScope(const ThreadConnectionScope&) = delete;
        ThreadConnectionScope& operator=(const ThreadConnectionScope&) = delete;

    private:
        std::shared_ptr<Database> m_database;
        bool m_registered = false;
    };

    // Makes a group of changes atomic across both files. Notifications posted under
    // its key are delivered after the commit and dropped otherwise.
    class Transaction
    {
    public:
        explicit Transaction(const std::shared_ptr<Database>& database);
        // A transaction on one connection only: no Librarian, no key.
        explicit Transaction(const std::shared_ptr<DatabaseConnectionInterface>& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        void commit();
        std::uint64_t notificationKey() const { return m_notificationKey; }

    private:
        void begin(const std::shared_ptr<DatabaseConnectionInterface>& connection);
        void end(DatabaseConnectionInterface& connection);
        void rollBackRest(std::size_t from) noexcept;

        bool m_committing = false;
        std::unique_ptr<ThreadConnectionScope> m_threadScope;
        std::shared_ptr<Librarian> m_librarian;
        std::uint64_t m_notificationKey = 0;
        bool m_finished = false;
        std::vector<std::shared_ptr<DatabaseConnectionInterface>> m_begunConnections;
    };

    // The factory. With create false the folder must exist already; otherwise the result
    // is empty. No file is opened here: the pools open them on first use.
    static std::shared_ptr<Database> create(Logger logger, const std::string& folder,
                                            const std::shared_ptr<Librarian>& librarian, bool create,
                                            unsigned type);
    // The same with an explicit option word (see kKeepsChangeLog); the form above gives
    // the player's own library the change log and every other database none.
    static std::shared_ptr<Database> create(Logger logger, const std::string& folder,
                                            const std::shared_ptr<Librarian>& librarian, bool create,
                                            unsigned type, unsigned options);
    ~Database() override;

    // Option bit: the database keeps packs and a change log of its track rows.
    static constexpr unsigned kKeepsChangeLog = 1;
    static unsigned defaultOptions(unsigned type);
    unsigned options() const { return m_options; }

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::string path() const { return m_path; }
    const std::string& libraryFolder() const { return m_libraryFolder; }
    unsigned type() const { return m_type; }
    int connectionType() const { return m_connectionType; }
    // The database engine: 1, SQLite.
    int engineKind() const { return m_connectionType; }
    bool pathsAsGiven() const { return m_pathsAsGiven; }
    std::shared_ptr<Librarian> librarian() const { return m_librarian.lock(); }
    std::weak_ptr<Librarian> librarianReference() const { return m_librarian; }

    // The calling thread's registered connection, else a new handle on the pool; empty
    // when the pool can make none.
    std::shared_ptr<UniqueDatabaseConnection> connection();
    std::shared_ptr<UniqueDatabaseConnection> performanceDataConnection();
    std::shared_ptr<DatabaseConnectionPool> mainPool() const { return m_mainPool; }
    std::shared_ptr<DatabaseConnectionPool> performanceDataPool() const { return m_performanceDataPool; }
    // Closes every connection of both pools (a damaged file). True when all closed.
    bool closeConnections();

    // Library-wide ids and the row ids of this database.
    long long localTrackId(long long universalId) const;
    bool containsTrack(long long universalId) const;
    long long universalTrackId(long long localId);
    long long addTrackIdMapping(long long localId) { return universalTrackId(localId); }
    long long universalListId(long long localId, int listType);
    std::pair<long long, int> localListId(long long universalId) const;
    bool containsList(long long universalId) const;
    long long addSourceIdMapping(long long localId, int listType)
    {
        return universalListId(localId, listType);
    }
    std::pair<long long, int> sourceIdOf(long long universalId) const { return localListId(universalId); }
    // The ids this thread gives out while its write transaction on the main file (through the
    // connection) is open are noted: a rollback takes back those whose rows it undid, checked
    // through the connection; a commit keeps them, and so does a close, which cannot check.
    // Called by the connection.
    void beginIdJournal(const void* connection);
    void endIdJournal(const void* connection);
    void rollBackIdJournal(const void* connection, DatabaseConnectionInterface& checked);

    // The bound track of a library-wide id: the cached one, else read from the main file,
    // subscribed to the Librarian's track notifications and cached. None when the id is
    // not this database's or its row cannot be read.
    std::shared_ptr<Track> track(long long universalId);
    // The tracks of the ids in their order, each as track() gives it (none where it gives
    // none); the rows not cached are read with one statement per chunk of ids.
    std::vector<std::shared_ptr<Track>> tracks(const std::vector<long long>& universalIds);
    // The track stored under a path (in this database's stored form, or that form with its
    // reserved file-name characters decoded); none when there is none or no connection. Neither
    // reads nor fills the track cache.
    std::shared_ptr<Track> trackByPath(const std::string& path);
    // The performance-data row of a library-wide track id: the cached one, else read from the
    // performance-data file and cached; none when the id is not this database's or has no row.
    std::shared_ptr<PerformanceData> performanceData(long long universalId);
    // Appends the library-wide ids of every track of this database with a path; false, and
    // nothing added, without a connection or when the read fails.
    bool allTrackIds(std::vector<long long>& ids);
    // The same tracks as a collection; none without a connection or when the read fails.
    std::shared_ptr<TrackCollection> collectionOfAllTracks();
    // The tracks whose analysed mark is missing or off, by library-wide id; empty when there
    // is no connection or the query was interrupted.
    std::shared_ptr<TrackCollection> unanalyzedTracks(const DatabaseInterruptor& interruptor);
    // Row objects read from this database, by library-wide track id.
    // Deletes the rows and performance data of the tracks this database holds among the
    // universal ids; 0 when it holds none.
    int deleteTracks(const std::vector<long long>& universalIds);
    RowCache<Track>& trackCache() { return m_trackCache; }
    RowCache<PerformanceData>& performanceDataCache() { return m_performanceDataCache; }
    // Creates a list under the parent (-1: at the top level; a child takes the parent's type)
    // at the ordering (-1: after its last sibling), records its parent and announces it (after
    // the commit when the calling thread is inside a transaction). The list ends as the new row.
    int createList(List& list, const std::string& title, long long parentId, int type,
                   const std::vector<std::string>& parentComponents, bool isFolder, int ordering);
    // The history list the history job fills while the program runs.
    std::shared_ptr<List> currentHistoryList() const;
    void setCurrentHistoryList(std::shared_ptr<List> list);

    DatabaseVersion databaseVersion();
    int setSchemaVersion(const DatabaseVersion& version);
    int clearMetaAndPerformanceData();
    // Deletes the lists of the type that have no entries; 0 without a connection.
    int removeEmptyLists(int listType);
    // The form in which this database stores a track's path: relative to the library
    // folder for the player's own and Serato libraries, unchanged otherwise.
    std::string storedTrackPath(const std::string& path) const;
    void setCurrentPlayedIndicator(long long value);
    // The Information row's played indicator, read once and then kept; 0 when it cannot be
    // read.
    long long currentPlayedIndicator();

    void onPerformanceDataChanged(const TrackNotification::PerformanceDataChanged& notification);

private:
    Database(Logger logger, const std::shared_ptr<Librarian>& librarian, std::string folder, unsigned type,
             unsigned options);
    void prepareFolder();
    std::shared_ptr<UniqueDatabaseConnection>
    threadConnection(std::map<std::thread::id, std::shared_ptr<UniqueDatabaseConnection>>& registered,
                     const std::shared_ptr<DatabaseConnectionPool>& pool);

    struct IdJournal
    {
        std::thread::id thread;
        std::vector<long long> tracks;
        std::vector<long long> lists;
    };
    // Notes a new id for the open journal of the calling thread; the caller holds the map's lock.
    void noteNewId(long long universalId, bool list);
    std::optional<IdJournal> takeIdJournal(const void* connection);

    using TrackIdMap = boost::bimap<boost::bimaps::set_of<long long>, boost::bimaps::set_of<long long>>;
    using ListIdMap =
        boost::bimap<boost::bimaps::set_of<long long>, boost::bimaps::set_of<std::pair<long long, int>>>;

    std::weak_ptr<Librarian> m_librarian;
    std::string m_path;
    std::string m_libraryFolder;
    TrackIdMap m_trackIdMap;
    ListIdMap m_listIdMap;
    bool m_pathsAsGiven = false;
    mutable std::shared_mutex m_trackIdMapLock;
    mutable std::shared_mutex m_listIdMapLock;
    std::mutex m_idJournalsMutex;
    std::map<const void*, IdJournal> m_idJournals;
    std::atomic<int> m_openIdJournals{0};
    mutable std::shared_mutex m_connectionsLock;
    const int m_connectionType = 1;
    const unsigned m_type;
    const unsigned m_options;
    std::shared_ptr<DatabaseConnectionPool> m_mainPool;
    std::shared_ptr<DatabaseConnectionPool> m_performanceDataPool;
    RowCache<Track> m_trackCache;
    RowCache<PerformanceData> m_performanceDataCache;
    mutable std::mutex m_historyListMutex;
    std::shared_ptr<List> m_currentHistoryList;
    std::mutex m_playedIndicatorMutex;
    bool m_playedIndicatorCached = false;
    long long m_playedIndicator = 0;
    std::map<std::thread::id, std::shared_ptr<UniqueDatabaseConnection>> m_mainThreadConnections;
    std::map<std::thread::id, std::shared_ptr<UniqueDatabaseConnection>> m_performanceDataThreadConnections;
};

} // namespace librarian
