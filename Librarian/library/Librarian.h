#pragma once

#include "Librarian/base/LoggingObject.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/vfs/DatabaseConnectionSqliteVFS.h"
#include "core/notifier/Notifier.h"

#include <QDir>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

class veyFileFactory;

namespace librarian {

class DatabaseMigrationBase;

class Database;
struct DatabaseVersion;
class DatabaseConnectionInterface;
class DatabaseInterruptor;
class List;
class PerformanceData;
class Track;
class TrackCollection;
class MultipleDatabaseConnectionPool;
class UniqueMultipleDatabaseConnection;

// The one top object of the track library: the storage devices and their databases,
// the lookups by path and uuid, the multiple-database pool, the notifier, the SQLite
// file layer and the library-wide id counters. Owned by a std::shared_ptr.
class Librarian : public LoggingObject, public std::enable_shared_from_this<Librarian>
{
public:
    using Acceptance = Device::Acceptance;
    using DeviceListener = std::function<void(const std::shared_ptr<Device>&)>;
    using DatabasesResult = std::variant<std::shared_ptr<Database>, std::error_code>;

    // The media root stands for "/media" below the system root.
    static std::string mediaRoot();
    // The folder of every device's databases, below the device's root.
    static const std::string& libraryFolder();

    Librarian(Logger logger, std::shared_ptr<veyFileFactory> fileFactory, long long playedIndicator);
    ~Librarian() override;

    Librarian(const Librarian&) = delete;
    Librarian& operator=(const Librarian&) = delete;

    // Lookups by path. Paths below the media root have "/media/<name>" as root, other
    // local paths "/", "net://" paths are their own root, relative paths none.
    virtual std::shared_ptr<Database> databaseForFilePath(const std::string& path);
    virtual std::string databaseRootPathForPath(const std::string& path);
    virtual std::shared_ptr<Database> databaseForPathAndType(const std::string& path, unsigned type);
    virtual std::shared_ptr<Device> deviceForRootPath(const std::string& path);
    std::string cleanPath(const std::string& path);
    // The drive that holds a path: a network path's root ("net://" and the peer's uuid),
    // the mount point of an absolute local path; empty for other texts.
    std::string driveOfPath(const std::string& path);
    std::shared_ptr<Device> deviceForPath(const std::string& path);
    std::shared_ptr<Database> databaseByUuid(const std::string& uuid);
    std::vector<std::weak_ptr<Device>> devices();
    // Every open database of the attached devices, device by device, taken at the call.
    std::vector<std::shared_ptr<Database>> openDatabases();
    std::shared_ptr<Device> deviceOfDatabase(const Database& database);

    // Devices and their databases.
    std::shared_ptr<Device> addDevice(const std::string& rootPath, int kind);
    std::shared_ptr<Device> addDevice(const std::string& rootPath, int kind, std::shared_mutex& lock);
    // A path that no registered device holds and that lies outside every drive under the
    // media root gets no device (and no library) from these: none is returned.
    std::shared_ptr<Device> findOrAddDevice(const std::string& path);
    std::shared_ptr<Device> findOrAddDeviceWithDatabases(const std::string& path, bool createIfMissing);
    void createDatabasesIfMissing(const std::shared_ptr<Device>& device, bool createIfMissing);
    void addDefaultDevice(const std::string& path, const Acceptance& accept = {});
    std::shared_ptr<Database> getOrCreateDatabaseForDatabaseRootPath(const std::string& pathOfDatabase);
    std::shared_ptr<Device> getOrCreateDeviceForPath(const std::string& path);
    std::shared_ptr<Database> seratoDatabaseForPath(const std::string& path);
    bool attachToMultiConnection(const std::shared_ptr<Database>& database);
    // The caller holds lockForWriting().
    bool removeDevice(const std::shared_ptr<Device>& device);
    bool removeDeviceForPath(const std::string& path);
    DatabasesResult createDatabasesForDevice(const std::shared_ptr<Device>& device,
                                             const std::string& location, bool createIfMissing,
                                             const DatabaseInterruptor& interruptor,
                                             const Acceptance& accept);
    std::shared_ptr<Database> fixedDatabase(unsigned type);
    std::shared_ptr<Device> currentDevice() const;
    void setCurrentDevice(const std::shared_ptr<Device>& device);
    // The streaming database that streaming tracks are kept in from now on (the current
    // drive's); a null database is ignored.
    void setCurrentDatabase(const std::shared_ptr<Database>& streaming);

    // The steps of the migration chain that the library client adds (the two oldest ones,
    // which convert the tracks' analysis data), registered in every opened database's
    // migration manager beside the library's own steps; a later step of the same source
    // version replaces an earlier one. A null step is ignored.
    void addMigration(std::shared_ptr<DatabaseMigrationBase> step);
    // A step as a function, for the database at (major, minor, 0): it writes its own target
    // version and its own transactions.
    using MigrationStep = std::function<int(Database& database, const DatabaseInterruptor& interruptor)>;
    void addMigration(int major, int minor, MigrationStep step);
    // Brings an opened database to the current schema through its migration manager; 0 when
    // nothing was to do or every step ran, else the code the chain ended with.
    int migrateDatabase(Database& database, const DatabaseInterruptor& interruptor);
    // Adds to both files of a database that a migration has just made current what a new
    // library has and they lack; 0, or the code of the failure.
    int completeMigratedSchema(Database& database);
    // A performance-data file whose version is behind its main file's is given the main's.
    void repairPerformanceDataVersion(Database& database, const DatabaseVersion& mainVersion);
    // Track file types earlier versions stored as the streaming source (text category 17) go
    // back to category 13, where the schema's own steps and other players keep them.
    void repairMisplacedFileTypes(Database& database);
    // Tells the incompatible-database listeners of the device.
    void reportIncompatibleDatabase(const std::shared_ptr<Device>& device);

    // A damaged database takes its whole device out of service, once.
    void handleCorruptedDatabase(const std::shared_ptr<Database>& database);
    void addCorruptionListener(DeviceListener listener);
    void addIncompatibleDatabaseListener(DeviceListener listener);

    // Notifications.
    std::shared_ptr<vey::Notifier> notifier() const { return m_notifier; }
    // Tells every observer that the track was written: Changed with the track and its
    // library-wide id (-1 when unbound), on the calling thread.
    int postTrackChanged(Track& track);
    // Changed (no track) and PerformanceDataChanged for a library-wide id, on the calling
    // thread; remoteChange marks a change another player made.
    void notifyTrackChanged(long long universalId, bool remoteChange);
    void notifyPerformanceDataChanged(long long universalId, bool remoteChange);
    // The track of a library-wide id from the first database that maps it; none when no
    // database does.
    std::shared_ptr<Track> track(long long universalId);
    void postListEvent(const std::vector<std::string>& path, int type, std::uint64_t key, bool flag);
    // Adds each track to the crate of the path in its own database (or its device's
    // database of the mask); 38 for an empty track, 48 for an unresolvable reference.
    // Defined with the list operations (tables/ListMembership.cpp).
    int addTracksToList(const std::vector<std::shared_ptr<Track>>& tracks,
                        const std::vector<std::string>& listPath, unsigned databaseTypeMask, int position);
    void notifyDeviceRemoved(const std::shared_ptr<Device>& device);
    // Every collection controller empties its cache on a change of the library's lists or
    // tracks: each registers its own callback and removes it, by the returned id, when it
    // goes. The callbacks run on the notifying thread; removal waits for a running one.
    int addCollectionChangedCallback(std::function<void()> callback);
    void removeCollectionChangedCallback(int id);
    void notifyCollectionChanged();

    void setKeyNotationCallback(std::function<int()> callback);
    int keyNotation();

    // A pooled connection with every registered database attached; empty when none can
    // be made.
    std::shared_ptr<UniqueMultipleDatabaseConnection> multipleDatabaseConnection();
    std::shared_ptr<MultipleDatabaseConnectionPool> multipleDatabaseConnectionPool() const
    {
        return m_multiplePool;
    }

    void setSearchCategories(const std::vector<int>& categories);
    std::vector<int> searchCategories() const;

    long long nextTrackId() { return m_nextTrackId.fetch_add(1); }
    long long nextListId() { return m_nextListId.fetch_add(1); }
    long long nextThirdId() { return m_nextThirdId.fetch_add(1); }

    std::string dateFormat() const { return m_dateFormat; }
    // Set once at start-up, before any library thread reads them.
    void setDateFormats(std::string date, std::string dateTime)
    {
        m_dateFormat = std::move(date);
        m_dateTimeFormat = std::move(dateTime);
    }
    // Decimals of the tempo shown in the browser; searches and filters round to it.
    unsigned bpmDisplayPrecision() const { return m_bpmDisplayPrecision.load(); }
    void setBpmDisplayPrecision(unsigned decimals) { m_bpmDisplayPrecision.store(decimals); }
    // The track columns the browser offers as filters.
    std::vector<std::int32_t> filterColumns() const
    {
        std::lock_guard<std::mutex> lock(m_filterColumnsMutex);
        return m_filterColumns;
    }
    void setFilterColumns(std::vector<std::int32_t> columns)
    {
        std::lock_guard<std::mutex> lock(m_filterColumnsMutex);
        m_filterColumns = std::move(columns);
    }
    std::string dateTimeFormat() const { return m_dateTimeFormat; }
    std::shared_ptr<veyFileFactory> fileFactory() const { return m_fileFactory; }
    long long playedIndicator() const { return m_playedIndicator; }
    // An import of another DJ program's library file is writing into the library.
    bool importInProgress() const { return m_importInProgress.load(); }
    void setImportInProgress(bool running) { m_importInProgress.store(running); }
    DatabaseConnectionSqliteVFS& sqliteFileSystem() { return m_sqliteFileSystem; }

    // Every database made for this Librarian: its connections run through the
    // Librarian's file layer and are closed before that goes.
    void registerDatabase(const std::shared_ptr<Database>& database);

    // The Librarian lock: shared for readers of the tables, exclusive for changes.
    std::shared_mutex& lockForWriting() { return m_lock; }

    static QDir musicLocationDir();

    // Track, list and maintenance operations of the library's write tasks.
    // Titles of history lists made by the player: this prefix and the time in seconds.
    static const std::string& historyListNamePrefix();
    // The device registered for a drive root path.
    virtual std::shared_ptr<Device> databaseForRootPath(const std::string& rootPath);
    virtual std::shared_ptr<PerformanceData> findPerformanceData(long long trackId);
    // The performance-data row of a track, a new one keyed by the track's id when none is
    // stored yet (its database's row once saved); none for an id that no database maps.
    std::shared_ptr<PerformanceData> performanceData(long long trackId);

    // Tracks by path; each returns none when nothing is stored under the path.
    // In the main database responsible for the path.
    std::shared_ptr<Track> trackByPath(const std::string& path);
    // The same after the path was made lexically normal ("." and ".." segments).
    std::shared_ptr<Track> trackByNormalisedPath(const std::string& path);
    // In the fixed streaming database (type 32); none when it is not open.
    std::shared_ptr<Track> trackByPathInStreamingDatabase(const std::string& path);
    // The streaming database's track of a service's track, by its "streaming://" uri (exact).
    std::shared_ptr<Track> trackByUriInStreamingDatabase(const std::string& uri);
    // In the fixed database of type 2 (files outside any drive's library); none when not open.
    std::shared_ptr<Track> trackByPathInMainDatabase(const std::string& path);
    // The database a track row belongs to; none for a track bound to no database.
    virtual std::shared_ptr<Database> databaseOfTrack(const Track& track);
    // The database whose id map holds a library-wide track id; none when no database does.
    std::shared_ptr<Database> databaseOfTrack(long long universalId);
    // The library-wide ids of the tracks in the other databases that refer to this track
    // (by its database's uuid and its row id); 12 when the track's database is gone.
    int findExternalReferences(const Track& track, std::vector<long long>& out);
    // The row ids of the database that references in the other databases name, sorted: one
    // query per database instead of one per track when many tracks are stored.
    std::vector<long long> referencedRowIds(const std::shared_ptr<Database>& database);
    // Writes a track of another database into the target as a reference to it: a new row,
    // or an update of the reference the target already has. The reference's row id goes
    // to out, also when writing it failed.
    int createTrackReference(const std::shared_ptr<Database>& target, const Track& track, long long& out);
    virtual std::string absolutePathOfTrack(const Track& track);
    // Writes the track row (one column of it) through the database's connection.
    virtual int saveTrack(Track& track, const std::shared_ptr<Database>& database);
    virtual int saveTrackValue(Track& track, const std::shared_ptr<Database>& database, int column);
    // Marks the values that record new performance data as changed; a set analysis flag
    // among them is cleared first.
    virtual void markPerformanceDataValuesChanged(Track& track);
    // Marks every stored part as changed and writes the row to the performance-data file.
    virtual int savePerformanceData(PerformanceData& data, const std::shared_ptr<Database>& database);
    // 12 when the track's database is gone, 60 when its device has no current history list.
    virtual int addTrackToCurrentHistorylistOfTracksDevice(const Track& track, int first, int second);
    // A history list in the current device's main database; 57 without a current device.
    virtual int createListInCurrentDevice(const std::string& name);
    virtual int addTracksByUniversalIdsToList(long long listId, const std::vector<long long>& trackIds,
                                              int flag);
    // Appends entries (track paths) to the named list of a database.
    virtual int addEntriesToList(const std::shared_ptr<Database>& database, int listType,
                                 const std::string& listName, const std::vector<std::string>& entries);
    // The clean-up of one connection of a database.
    virtual int cleanUpConnection(DatabaseConnectionInterface& connection);

    // Moving tracks into a drive's library and storing new track records.
    using TrackRecord = std::pair<std::shared_ptr<Track>, std::shared_ptr<PerformanceData>>;
    // The database of a type for a path: the drive's own library (opened, created and
    // migrated when needed) for type 1, the fixed database for the others.
    std::shared_ptr<Database> databaseOfType(const std::string& path, unsigned type)
    {
        return databaseForPathAndType(path, type);
    }
    int findReferencingTracks(const Track& track, std::vector<long long>& out)
    {
        return findExternalReferences(track, out);
    }
    // The track of the path in any database of any device (devices in order, then their
    // databases).
    std::shared_ptr<Track> trackByPathOnDevices(const std::string& path);
    // Sets the file-availability value of the tracks in their own databases, one transaction
    // per database; tracks that hold the value already, or belong to no database, are not
    // written. 0 or the first failure's code.
    int setTracksAvailability(const std::vector<std::shared_ptr<Track>>& tracks, bool available);
    // The universal ids of the device's packed copies edited on the drive (either changed
    // flag set), from its first main database; empty when it has none.
    std::shared_ptr<TrackCollection> getAllModifiedTracksOfDevice(const std::shared_ptr<Device>& device,
                                                                  const DatabaseInterruptor& interruptor);
    // Stores each record's track and performance data in the database of the type for
    // the track's path and binds the track; records that fail stay unbound (id -1). The
    // first failing code, else 0.
    int copyTracksToDatabase(const std::vector<TrackRecord>& records, unsigned type,
                             DatabaseInterruptor interruptor, int flag = 0);
    // The same into one database, whatever the tracks' paths.
    int copyTracksToDatabase(const std::vector<TrackRecord>& records, const std::shared_ptr<Database>& target,
                             DatabaseInterruptor interruptor);
    // Copies a track of another database into its drive's library and turns the old row
    // and every reference to it into references to the copy. The result track receives
    // the values of the track that now stands for the source. Moves never overlap.
    int moveTrackToLibrarian(const std::shared_ptr<Track>& source, Track& result);
    // Deletes the lists of the type at the paths (joined list paths) and the lists below
    // them, in every database of the device whose type meets the mask; posts Removed per
    // path. 50 without a device.
    int removeListsFromDevice(const std::shared_ptr<Device>& device, unsigned databaseTypeMask, int listType,
                              const std::vector<std::string>& paths);
    // The same on every device; the first failure ends the walk.
    int removeFromAllDevices(int listType, const std::vector<std::string>& paths, unsigned databaseTypeMask);
    // Removes the tracks, the origins of removed references and the references to removed
    // tracks from every database; posts Removed. True when every database succeeded.
    bool removeTracks(const std::vector<long long>& ids);
    // The prepare list of the device's first database, created ("Prepare") when missing;
    // none on failure.
    std::shared_ptr<List> createPrepareList(const std::shared_ptr<Device>& device);
    // The list of a library-wide list id, read from the database that maps it and bound to it;
    // none when no open database maps the id or its row cannot be read.
    std::shared_ptr<List> list(long long universalId);

private:
    // Each group's records stored in its database in one transaction; result is the code so far.
    int storeTrackGroups(
        const std::vector<std::pair<std::shared_ptr<Database>, std::vector<const TrackRecord*>>>& groups,
        DatabaseInterruptor interruptor, int result);
    int copyIntoDriveLibrary(Track& work, std::vector<long long>& repoint, std::string& targetUuid,
                             long long& movedId, bool& repointing);
    // Whether a cleaned root may be registered on the fly as a drive of its own.
    static bool isDriveRoot(const std::string& root);
    std::shared_ptr<std::mutex> openingLock(const std::string& root);
    std::shared_ptr<Database> mainDatabaseForRoot(const std::string& root);
    void enterDatabase(const std::string& root, const std::shared_ptr<Database>& database, unsigned type);
    void enterUuids(const std::shared_ptr<Database>& database, bool mainFileOnly);

    DatabaseConnectionSqliteVFS m_sqliteFileSystem;
    std::vector<std::shared_ptr<Device>> m_devices;
    mutable std::mutex m_searchMutex;
    std::vector<int> m_searchCategories;
    std::atomic<long long> m_nextTrackId{1};
    std::atomic<long long> m_nextListId{1};
    std::atomic<long long> m_nextThirdId{1};
    std::atomic<bool> m_importInProgress{false};
    std::map<std::string, std::shared_ptr<Database>> m_mainDatabaseByRoot;
    std::map<std::string, std::shared_ptr<Database>> m_databaseByUuid;
    std::map<std::string, std::shared_ptr<Device>> m_deviceByRoot;
    std::map<std::string, std::shared_ptr<Database>> m_seratoDatabaseByRoot;
    std::map<std::string, std::shared_ptr<Database>> m_streamingDatabaseByRoot;
    std::shared_ptr<Device> m_currentDevice;
    std::shared_ptr<MultipleDatabaseConnectionPool> m_multiplePool;
    std::shared_ptr<Database> m_fileSystemDatabase;
    std::shared_ptr<Database> m_iTunesDatabase;
    std::shared_ptr<Database> m_seratoDatabase;
    std::shared_ptr<Database> m_traktorDatabase;
    std::shared_ptr<Database> m_rekordboxDatabase;
    std::shared_ptr<Database> m_streamingDatabase;
    mutable std::shared_mutex m_lock;
    std::shared_mutex m_collectionChangedLock;
    std::map<int, std::function<void()>> m_collectionChanged;
    int m_nextCollectionChangedId = 0;
    std::shared_mutex m_listenersLock;
    std::function<int()> m_keyNotation;
    std::vector<DeviceListener> m_corruptionListeners;
    std::shared_mutex m_incompatibleListenersLock;
    std::vector<DeviceListener> m_incompatibleListeners;
    std::shared_ptr<vey::Notifier> m_notifier;
    std::mutex m_prepareListMutex;
    std::string m_dateFormat;
    std::atomic<unsigned> m_bpmDisplayPrecision{1};
    mutable std::mutex m_filterColumnsMutex;
    std::vector<std::int32_t> m_filterColumns;
    std::string m_dateTimeFormat;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    long long m_playedIndicator;
    std::mutex m_createdMutex;
    std::vector<std::weak_ptr<Database>> m_created;
    std::mutex m_moveMutex;
    mutable std::mutex m_migrationsMutex;
    std::vector<std::shared_ptr<DatabaseMigrationBase>> m_migrations;
    std::mutex m_openingLocksMutex;
    std::map<std::string, std::shared_ptr<std::mutex>> m_openingLocks;
};

// The client's Librarian: logging through librarianLogSink, the application's file
// layer, and a random 64-bit played indicator.
std::shared_ptr<Librarian> createLibrarian(std::shared_ptr<veyFileFactory> fileFactory);

// The universal ids of the references in the connection's database to the row of the
// database with the uuid.
int findExternalReferenceIds(DatabaseConnectionInterface& connection, const std::string& uuid,
                             long long rowId, std::vector<long long>& out);
// The ids with every reference replaced by its origin's id, where the origin is found.
std::vector<long long> loadTracksByIds(Librarian& librarian, const std::vector<long long>& ids);
// The track the library copied this track from (its CopiedTrack row); none when unknown.
std::shared_ptr<Track> sourceTrackOfCopy(Librarian& librarian, DatabaseConnectionInterface& connection,
                                         const Track& track);

// Whether the database belongs to the device the Librarian added as its default.
bool isOnDefaultDevice(const std::shared_ptr<Database>& database);

// The list of a list description (kind and path, as another player names a list) in the
// database: the stored one, else, with createIfMissing, made there with the missing levels
// above it as folders. A crate is limited to the database's device. 0, 22 without a database, 90 for
// an empty path, 115 for a kind the library does not keep or a path that is no list path, 9
// when it is missing and not to be made; the path only ever reaches SQL as bound values.
int importJsonList(Librarian& librarian, const std::shared_ptr<Database>& database, int listType,
                   const std::vector<std::string>& path, bool createIfMissing, List& list);

// While one lives on a thread, the lists that thread makes are announced as another player's
// change: it applies a peer's event, which is not told to the other players again.
class RemoteChangeScope
{
public:
    RemoteChangeScope();
    ~RemoteChangeScope();
    RemoteChangeScope(const RemoteChangeScope&) = delete;
    RemoteChangeScope& operator=(const RemoteChangeScope&) = delete;
    static bool active();

private:
    bool m_outer;
};

} // namespace librarian
