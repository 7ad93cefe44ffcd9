/*
 * Registers storage devices and finds or opens the databases that belong to a path, a uuid or a
 * type. A path is reduced to its drive root, and the cleaned root is the key that leads to a
 * device and its main database. createDatabasesForDevice does the opening: it has the Device open
 * and migrate the files, files the results in the maps, attaches them to the multi-database pool
 * and tells the observers. m_lock guards the maps and is not recursive, so helpers such as
 * deviceForRootPath and removeDevice leave the locking to their callers.
 */
#include "Librarian/library/Librarian.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/DeviceMigrationManager.h"
#include "Librarian/migration/DatabaseMigrationBase.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/migration/MigrationTransaction.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/tables/Information.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/SysRoot.h"
#include "network/file/veyFileFactory.h"

#include <boost/filesystem.hpp>

#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace librarian {

namespace fs = boost::filesystem;

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

const fs::path& systemRoot()
{
    static const fs::path root("/");
    return root;
}

bool acceptAll(const std::string&)
{
    return true;
}

template <class Map, class Value> void eraseValue(Map& map, const Value& value)
{
    // One value may stand under several keys, as a database does whose two files have different
    // uuids, so the walk goes on after a hit. erase returns the next iterator; the erased one must
    // not be advanced.
    for (auto it = map.begin(); it != map.end();) {
        if (it->second == value)
            it = map.erase(it);
        else
            ++it;
    }
}

} // namespace

std::string Librarian::mediaRoot()
{
    return vey::devicePath(QStringLiteral("/media")).toStdString();
}

const std::string& Librarian::libraryFolder()
{
    static const std::string folder = "/Halcyon Library";
    return folder;
}

// Members are initialised in the order the class declares them, not in the order of this list.
// m_dateTimeFormat is built from m_dateFormat, giving "%d/%m/%Y %H:%M", and fileFactory is moved
// away for m_fileFactory after m_sqliteFileSystem has received it, so in both pairs the member
// used first must be declared first.
Librarian::Librarian(Logger logger, std::shared_ptr<veyFileFactory> fileFactory, long long playedIndicator)
    : LoggingObject(logger, std::string()), m_sqliteFileSystem(logger, fileFactory),
      m_multiplePool(std::make_shared<MultipleDatabaseConnectionPool>(logger, std::string(), 0)),
      m_notifier(std::make_shared<vey::Notifier>()), m_dateFormat("%d/%m/%Y"),
      m_dateTimeFormat(m_dateFormat + " " + "%H:%M"), m_fileFactory(std::move(fileFactory)),
      m_playedIndicator(playedIndicator)
{
    setSearchCategories({2, 1, 8, 9, 6, 15, 12, 4, 5, 3, 16, 14, 0, 11, 13, 17, 21, 19, 32});
}

Librarian::~Librarian()
{
    // Clearing needs the database's connections, so it comes before they are closed below. A
    // failure is only logged and does not stop the closing.
    if (m_fileSystemDatabase && m_fileSystemDatabase->clearMetaAndPerformanceData() != error::Success)
        logWarning() << "Failed to clean up filesystem database";
    // Every connection opened through the file layer must be closed before the file
    // layer goes, also those of databases and handles that outlive the Librarian.
    m_multiplePool->closeAll();
    std::vector<std::weak_ptr<Database>> created;
    {
        std::lock_guard<std::mutex> lock(m_createdMutex);
        // The list is taken out under the mutex and worked through without it, so closing
        // connections does not block on or re-enter m_createdMutex.
        created.swap(m_created);
    }
    for (const auto& entry : created) {
        if (std::shared_ptr<Database> database = entry.lock())
            database->closeConnections();
    }
}

void Librarian::registerDatabase(const std::shared_ptr<Database>& database)
{
    std::lock_guard<std::mutex> lock(m_createdMutex);
    // Entries are weak, so registering does not keep a database alive. Expired ones are dropped at
    // each call, which keeps the list from growing with databases long gone.
    m_created.erase(std::remove_if(m_created.begin(), m_created.end(),
                                   [](const std::weak_ptr<Database>& entry) { return entry.expired(); }),
                    m_created.end());
    m_created.push_back(database);
}

// Compares the path with the media root component by component; the next component names the
// drive. With the media root "/media", "/media/USB/Music/a.mp3" gives "/media/USB", while
// "/home/a.mp3" and "/media" itself give "/". A network path comes back whole, and an empty or
// relative path gives an empty string. The answer also depends on the disk, which is asked about
// the candidate.
std::string Librarian::databaseRootPathForPath(const std::string& path)
{
    if (startsWith(path, "net://"))
        return path;
    if (path.empty())
        return {};
    const fs::path file(path);
    if (!file.has_root_directory() && (path.size() < 2 || path[1] != ':'))
        return {};

    const fs::path media(mediaRoot());
    auto component = file.begin();
    for (auto mediaComponent = media.begin(); mediaComponent != media.end(); ++mediaComponent, ++component) {
        if (component == file.end() || *component != *mediaComponent)
            return "/";
    }
    if (component == file.end() || *component == ".")
        return "/";
    const fs::path candidate = media / *component;

    boost::system::error_code error;
    // A file lying directly in the media root is no drive. The error is ignored, so a candidate
    // that does not exist is not taken for a file.
    if (fs::is_regular_file(candidate, error))
        return "/";
    // An entry of the media root may lead to the system's own root, as a symbolic link can; it
    // must then share the key "/" and not appear as a second drive.
    if (fs::equivalent(candidate, systemRoot()))
        return "/";
    return candidate.string();
}

std::string Librarian::driveOfPath(const std::string& path)
{
    if (startsWith(path, "net://")) {
        const std::size_t rootEnd = path.find('/', 6);
        return path.substr(0, rootEnd);
    }
    if (path.empty() || (path.front() != '/' && !(path.size() > 1 && path[1] == ':')))
        return std::string();
    // Walk up while the folders stay on the same file system.
    boost::filesystem::path current = boost::filesystem::path(path).lexically_normal();
    boost::system::error_code error;
    // Climbs to the nearest folder that exists, so a path still to be created gets a drive too.
    while (!current.empty() && !boost::filesystem::exists(current, error))
        current = current.parent_path();
    struct stat own
    {
    };
    if (current.empty() || ::stat(current.c_str(), &own) != 0)
        return std::string();
    // A change of st_dev between a folder and its parent marks a mount point. From
    // "/media/USB/Music", with the drive mounted at "/media/USB", the walk moves up to
    // "/media/USB" and stops there because "/media" has another device number. The top folder ends
    // the walk as well.
    for (;;) {
        const boost::filesystem::path parent = current.parent_path();
        struct stat above
        {
        };
        if (parent.empty() || parent == current || ::stat(parent.c_str(), &above) != 0 ||
            above.st_dev != own.st_dev)
            return current.string();
        current = parent;
    }
}

// Gives one spelling for paths that differ in "." components, which the maps need for their keys:
// "/media/USB/./Music" becomes "/media/USB/Music". The components of the root are skipped in the
// path and taken from the root instead; the rest is appended. ".." and symbolic links are left as
// they are.
std::string Librarian::cleanPath(const std::string& path)
{
    if (startsWith(path, "net://"))
        return path;
    const fs::path root(databaseRootPathForPath(path));
    const fs::path file(path);
    fs::path result = root;
    auto component = file.begin();
    for (auto rootComponent = root.begin(); rootComponent != root.end() && component != file.end();
         ++rootComponent)
        ++component;
    for (; component != file.end(); ++component) {
        if (*component != ".")
            result /= *component;
    }
    return result.string();
}

std::shared_ptr<Database> Librarian::databaseForFilePath(const std::string& path)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    const auto found = m_mainDatabaseByRoot.find(cleanPath(databaseRootPathForPath(path)));
    return found == m_mainDatabaseByRoot.end() ? nullptr : found->second;
}

// Reads m_deviceByRoot without locking, so the caller must hold m_lock; taking it here would block
// callers that hold it exclusively. A path inside a drive finds the device of the drive.
std::shared_ptr<Device> Librarian::deviceForRootPath(const std::string& path)
{
    const auto found = m_deviceByRoot.find(cleanPath(databaseRootPathForPath(path)));
    return found == m_deviceByRoot.end() ? nullptr : found->second;
}

std::shared_ptr<Device> Librarian::deviceForPath(const std::string& path)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return deviceForRootPath(path);
}

std::shared_ptr<Database> Librarian::databaseByUuid(const std::string& uuid)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    const auto found = m_databaseByUuid.find(uuid);
    return found == m_databaseByUuid.end() ? nullptr : found->second;
}

int Librarian::postTrackChanged(Track& track)
{
    TrackNotification::Changed changed;
    changed.track = &track;
    changed.remoteChange = false;
    // An unbound track has no row to name, so observers get -1 as the id and have to go by the
    // track pointer.
    changed.id = track.boundFlag() ? track.rowId() : -1;
    m_notifier->notify(changed);
    return error::Success;
}

void Librarian::notifyTrackChanged(long long universalId, bool remoteChange)
{
    m_notifier->notify(TrackNotification::Changed{nullptr, remoteChange, universalId});
}

void Librarian::notifyPerformanceDataChanged(long long universalId, bool remoteChange)
{
    // The record's reload flag is what marks a change taken from another player.
    m_notifier->notify(TrackNotification::PerformanceDataChanged{universalId, remoteChange});
}

std::shared_ptr<Track> Librarian::track(long long universalId)
{
    const std::shared_ptr<Database> database = databaseOfTrack(universalId);
    return database ? database->track(universalId) : nullptr;
}

std::vector<std::weak_ptr<Device>> Librarian::devices()
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // Handed out as weak pointers, so a caller that keeps the list does not keep removed devices
    // alive; each entry has to be locked before use, as openDatabases does.
    return std::vector<std::weak_ptr<Device>>(m_devices.begin(), m_devices.end());
}

std::vector<std::shared_ptr<Database>> Librarian::openDatabases()
{
    std::vector<std::shared_ptr<Database>> open;
    for (const std::weak_ptr<Device>& entry : devices()) {
        const std::shared_ptr<Device> device = entry.lock();
        if (!device)
            continue;
        for (const std::shared_ptr<Database>& database : device->databases()) {
            if (database)
                open.push_back(database);
        }
    }
    return open;
}

// Compares path, pathsAsGiven and type instead of the object, so a second Database object for the
// same files finds its device too. Each device's own lock is taken inside m_lock here; code
// holding a device's lock must therefore not ask for m_lock.
std::shared_ptr<Device> Librarian::deviceOfDatabase(const Database& database)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const auto& device : m_devices) {
        for (const auto& held : device->databases()) {
            if (held && held->path() == database.path() && held->pathsAsGiven() == database.pathsAsGiven() &&
                held->type() == database.type())
                return device;
        }
    }
    return nullptr;
}

std::shared_ptr<Device> Librarian::addDevice(const std::string& rootPath, int kind)
{
    return addDevice(rootPath, kind, m_lock);
}

// Returns null when the device is already known, not only on trouble. With "/media/USB"
// registered, "/media/USB/Music" is refused because its root is taken. For "/home/a" the root "/"
// is skipped, so a device at "/" does not stand in the way. The mutex to take is a parameter, and
// the notification goes out after it is released.
std::shared_ptr<Device> Librarian::addDevice(const std::string& rootPath, int kind, std::shared_mutex& lock)
{
    std::shared_ptr<Device> device;
    {
        std::unique_lock<std::shared_mutex> guard(lock);
        const std::string cleaned = cleanPath(rootPath);
        // Looked up under the key it is filed under. A folder inside a drive under "/media"
        // belongs to that drive; outside "/media" every root only stands for the system's
        // own, so there the folder itself is the device.
        const std::string root = cleanPath(databaseRootPathForPath(cleaned));
        for (const std::string& key : {cleaned, root}) {
            if (key == "/" && key != cleaned)
                continue;
            const auto found = m_deviceByRoot.find(key);
            if (found != m_deviceByRoot.end() && found->second)
                return nullptr;
        }
        device = std::make_shared<Device>(logger(), cleaned, kind, weak_from_this());
        // weak_from_this is empty when no shared_ptr owns the Librarian. Thrown before the device
        // is filed, so the list and the map stay unchanged.
        if (device->librarian().expired())
            throw std::bad_weak_ptr();
        m_devices.push_back(device);
        m_deviceByRoot[cleaned] = device;
    }
    m_notifier->notify(DeviceNotification::Added{{device}});
    return device;
}

bool Librarian::isDriveRoot(const std::string& root)
{
    // Outside the media root every path has "/" as its root: a library made there would sit
    // at the top of the system's own file system.
    return !root.empty() && root != systemRoot().string();
}

std::shared_ptr<Device> Librarian::findOrAddDevice(const std::string& path)
{
    std::shared_ptr<Device> device = deviceForRootPath(path);
    if (device)
        return device;
    const std::string root = databaseRootPathForPath(path);
    if (!isDriveRoot(cleanPath(root)))
        return nullptr;
    // Neither look-up nor insertion takes m_lock on this way, so the caller has to hold it
    // exclusively. The local mutex only satisfies the parameter of addDevice; locking m_lock there
    // would deadlock with the caller.
    std::shared_mutex unshared;
    return addDevice(root, 0, unshared);
}

// Look-up and insertion happen under one exclusive lock, so two threads asking for the same new
// drive end with one device. The databases are opened after the lock is released, because
// createDatabasesForDevice takes m_lock itself. A device is returned even when opening its
// databases failed.
std::shared_ptr<Device> Librarian::findOrAddDeviceWithDatabases(const std::string& path, bool createIfMissing)
{
    std::shared_ptr<Device> device;
    bool added = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        device = deviceForRootPath(path);
        if (!device) {
            const std::string root = cleanPath(databaseRootPathForPath(path));
            if (!isDriveRoot(root)) {
                logWarning() << "No drive holds the path, no library is made for it: " << path;
                return nullptr;
            }
            device = std::make_shared<Device>(logger(), root, 0, weak_from_this());
            m_devices.push_back(device);
            m_deviceByRoot[device->path()] = device;
            added = true;
        }
    }
    // Posted outside the lock, so that observers may call the Librarian.
    if (added)
        m_notifier->notify(DeviceNotification::Added{{device}});
    createDatabasesIfMissing(device, createIfMissing);
    return device;
}

std::shared_ptr<std::mutex> Librarian::openingLock(const std::string& root)
{
    std::lock_guard<std::mutex> lock(m_openingLocksMutex);
    // The reference points into the map, so filling it in stores the new mutex. Entries are kept,
    // so later callers for the root get the same mutex; it is handed back unlocked.
    std::shared_ptr<std::mutex>& opening = m_openingLocks[root];
    if (!opening)
        opening = std::make_shared<std::mutex>();
    return opening;
}

void Librarian::createDatabasesIfMissing(const std::shared_ptr<Device>& device, bool createIfMissing)
{
    if (!device || !device->databases().empty())
        return;
    // Opening is serialised per root: a second caller finds what the first opened.
    std::shared_ptr<std::mutex> opening = openingLock(device->path());
    std::lock_guard<std::mutex> guard(*opening);
    if (!device->databases().empty())
        return;
    const DatabasesResult result =
        createDatabasesForDevice(device, libraryFolder(), createIfMissing, DatabaseInterruptor(), &acceptAll);
    // The failure goes no further than the log; a caller learns of it by finding the device
    // without databases.
    if (std::holds_alternative<std::error_code>(result))
        logWarning() << "Failed to create database for: " << device->path();
}

// Opens the databases of the player's own library. createDatabasesForDevice brings the main,
// Serato and streaming ones and must succeed; the four other types follow in a loop, and one that
// cannot be opened is left out. The acceptance is asked about the main database only.
void Librarian::addDefaultDevice(const std::string& path, const Acceptance& accept)
{
    const std::string root = databaseRootPathForPath(path);
    // The Device joins root and location again: "/home/user/Music" has the root "/", so the
    // location is "home/user/Music" and the folder comes out as the path given.
    const std::string location = path.empty() ? root : fs::path(path).lexically_relative(root).string();
    std::shared_ptr<Device> device = addDevice(root, 1);
    const DatabasesResult result = createDatabasesForDevice(device, location, true, DatabaseInterruptor(),
                                                            accept ? accept : Acceptance(&acceptAll));
    // Also reached when the root was registered before: addDevice then returned null, and
    // createDatabasesForDevice answered NoDevice.
    if (const std::error_code* error = std::get_if<std::error_code>(&result))
        throw std::system_error(*error);

    for (unsigned type : {EDatabaseType::FileSystem, EDatabaseType::ITunes, EDatabaseType::Traktor,
                          EDatabaseType::Rekordbox}) {
        std::error_code error;
        std::shared_ptr<Database> database = device->addDatabaseLocationRelative(
            location, true, type, DatabaseInterruptor(), &acceptAll, error);
        if (!database)
            continue;
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            switch (type) {
            case EDatabaseType::FileSystem:
                m_fileSystemDatabase = database;
                break;
            case EDatabaseType::ITunes:
                m_iTunesDatabase = database;
                break;
            case EDatabaseType::Traktor:
                m_traktorDatabase = database;
                break;
            default:
                m_rekordboxDatabase = database;
                break;
            }
        }
        if (type == EDatabaseType::Rekordbox) {
            std::shared_ptr<UniqueDatabaseConnection> main = database->connection();
            // A Rekordbox database is filed under its uuid only if it could be attached. The types
            // in the other branch are filed whether or not attaching worked.
            if (main && attachToMultiConnection(database)) {
                const std::string uuid = main->uuid();
                std::unique_lock<std::shared_mutex> lock(m_lock);
                m_databaseByUuid[uuid] = database;
            }
        } else {
            attachToMultiConnection(database);
            if (std::shared_ptr<UniqueDatabaseConnection> main = database->connection()) {
                const std::string uuid = main->uuid();
                std::unique_lock<std::shared_mutex> lock(m_lock);
                m_databaseByUuid[uuid] = database;
            }
        }
        // Cleared at the start as well as in the destructor, so that what a run without an orderly
        // end left behind does not reach this one.
        if (type == EDatabaseType::FileSystem && database->clearMetaAndPerformanceData() != error::Success)
            logWarning() << "Failed to clean up filesystem database";
    }

    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        for (const auto& database : device->databases()) {
            if (!database)
                continue;
            // Only an empty member is filled, so the first database of the type is kept, as is one
            // set earlier.
            if (!m_seratoDatabase && (database->type() & EDatabaseType::Serato))
                m_seratoDatabase = database;
            if (!m_streamingDatabase && (database->type() & EDatabaseType::Streaming))
                m_streamingDatabase = database;
        }
    }
    setCurrentDevice(device);
}

std::shared_ptr<Database> Librarian::mainDatabaseForRoot(const std::string& root)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    const auto found = m_mainDatabaseByRoot.find(root);
    return found == m_mainDatabaseByRoot.end() ? nullptr : found->second;
}

std::shared_ptr<Database> Librarian::getOrCreateDatabaseForDatabaseRootPath(const std::string& pathOfDatabase)
{
    // Cleaned before the root is taken, because a "." can hide the drive: with the media root
    // "/media", "/media/./USB" has the root "/", but its cleaned form "/media/USB" has the root
    // "/media/USB".
    const std::string cleaned = cleanPath(pathOfDatabase);
    const std::string root = cleanPath(databaseRootPathForPath(cleaned));
    if (std::shared_ptr<Database> database = mainDatabaseForRoot(root))
        return database;

    // Two threads opening one new root would make two Database objects for the same
    // files, both attached: every cross-database query would list their tracks twice.
    std::shared_ptr<std::mutex> opening = openingLock(root);
    // Held through the whole opening, which takes m_lock on its way. The order is opening lock
    // first, then m_lock; asking for an opening lock with m_lock held could deadlock.
    std::lock_guard<std::mutex> guard(*opening);
    if (std::shared_ptr<Database> database = mainDatabaseForRoot(root))
        return database;

    std::shared_ptr<Device> device;
    bool added = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        device = deviceForRootPath(cleaned);
        if (!device && isDriveRoot(root)) {
            device = std::make_shared<Device>(logger(), root, 0, weak_from_this());
            m_devices.push_back(device);
            m_deviceByRoot[root] = device;
            added = true;
        }
        if (!device) {
            logWarning()
                << "Librarian::getOrCreateDatabaseForDatabaseRootPath(const boost::filesystem::path& "
                   "pathOfDatabase) > unable to find device for path: "
                << cleaned;
            return nullptr;
        }
    }
    if (added)
        m_notifier->notify(DeviceNotification::Added{{device}});
    const DatabasesResult result =
        createDatabasesForDevice(device, libraryFolder(), true, DatabaseInterruptor(), &acceptAll);
    // The result holds either the main database or an error code. The code is dropped here, so the
    // caller sees only null.
    const std::shared_ptr<Database>* database = std::get_if<std::shared_ptr<Database>>(&result);
    return database ? *database : nullptr;
}

std::shared_ptr<Device> Librarian::getOrCreateDeviceForPath(const std::string& path)
{
    // The returned database is not looked at: the device is filed before its databases are opened,
    // so it can be found below even if opening them failed.
    getOrCreateDatabaseForDatabaseRootPath(databaseRootPathForPath(path));
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return deviceForRootPath(path);
}

std::shared_ptr<Database> Librarian::databaseForPathAndType(const std::string& path, unsigned type)
{
    // The type has to be exactly one of these values; a mask of several bits ends in the default
    // case. Only the library and Serato databases depend on the path, the others exist once for
    // the Librarian.
    switch (type) {
    case EDatabaseType::Library:
        return getOrCreateDatabaseForDatabaseRootPath(databaseRootPathForPath(path));
    case EDatabaseType::Serato:
        return seratoDatabaseForPath(path);
    case EDatabaseType::FileSystem:
    case EDatabaseType::ITunes:
    case EDatabaseType::Traktor:
    case EDatabaseType::Streaming:
    case EDatabaseType::Rekordbox:
        return fixedDatabase(type);
    default:
        return nullptr;
    }
}

std::shared_ptr<Database> Librarian::seratoDatabaseForPath(const std::string& path)
{
    const std::string root = databaseRootPathForPath(path);
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        const auto found = m_seratoDatabaseByRoot.find(root);
        if (found != m_seratoDatabaseByRoot.end())
            return found->second;
    }
    // Called without m_lock, which it takes itself. The shared lock above ended with its block, so
    // the map is filled afterwards under a new exclusive lock.
    std::shared_ptr<Device> device = findOrAddDeviceWithDatabases(root, true);
    if (!device)
        return nullptr;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    for (const auto& database : device->databases()) {
        if (database && (database->type() & EDatabaseType::Serato))
            m_seratoDatabaseByRoot[root] = database;
    }
    return m_seratoDatabaseByRoot[root];
}

std::shared_ptr<Database> Librarian::fixedDatabase(unsigned type)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    switch (type) {
    case EDatabaseType::FileSystem:
        return m_fileSystemDatabase;
    case EDatabaseType::ITunes:
        return m_iTunesDatabase;
    case EDatabaseType::Serato:
        return m_seratoDatabase;
    case EDatabaseType::Traktor:
        return m_traktorDatabase;
    case EDatabaseType::Streaming:
        return m_streamingDatabase;
    case EDatabaseType::Rekordbox:
        return m_rekordboxDatabase;
    default:
        return nullptr;
    }
}

std::shared_ptr<Device> Librarian::currentDevice() const
{
    // The pointer is read and replaced with the atomic shared_ptr functions instead of m_lock, so
    // it may be asked for by code that already holds that lock. Plain access to the member
    // elsewhere would be a data race.
    return std::atomic_load(&m_currentDevice);
}

void Librarian::setCurrentDevice(const std::shared_ptr<Device>& device)
{
    std::atomic_store(&m_currentDevice, device);
}

void Librarian::setCurrentDatabase(const std::shared_ptr<Database>& streaming)
{
    // Null is ignored, so this call can replace the streaming database but not clear it;
    // removeDevice does that.
    if (!streaming)
        return;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_streamingDatabase = streaming;
}

bool Librarian::attachToMultiConnection(const std::shared_ptr<Database>& database)
{
    if (!database)
        return false;
    if (const int code = m_multiplePool->addDatabase(database)) {
        logWarning() << "Failed to attach database to multi-connection (error code: " << code << ").";
        return false;
    }
    return true;
}

// Takes the device out of the list, the pool and the maps. The caller must hold m_lock
// exclusively. No connection is closed and no observer is told, and the Device keeps its own list
// of databases, which handleCorruptedDatabase still needs afterwards.
bool Librarian::removeDevice(const std::shared_ptr<Device>& device)
{
    m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                   [&device](const std::shared_ptr<Device>& held) {
                                       return held && device && held->isSameDevice(*device);
                                   }),
                    m_devices.end());
    // The databases are the trail to the other entries: the pool and the maps are searched for
    // these objects, whatever key they were filed under.
    const std::vector<std::shared_ptr<Database>> databases = device->databases();
    if (m_multiplePool) {
        for (const auto& database : databases)
            m_multiplePool->removeDatabase(database);
    }
    for (auto it = m_deviceByRoot.begin(); it != m_deviceByRoot.end(); ++it) {
        if (it->second && it->second->isSameDevice(*device)) {
            m_deviceByRoot.erase(it);
            break;
        }
    }
    for (const auto& database : databases) {
        eraseValue(m_mainDatabaseByRoot, database);
        eraseValue(m_seratoDatabaseByRoot, database);
        eraseValue(m_databaseByUuid, database);
    }
    if (std::shared_ptr<Database> streaming = device->database(EDatabaseType::Streaming)) {
        // The member may hold a streaming database set from elsewhere through setCurrentDatabase;
        // it is reset only if it is the one of this device.
        if (m_streamingDatabase == streaming)
            m_streamingDatabase.reset();
        eraseValue(m_streamingDatabaseByRoot, streaming);
    }
    return true;
}

bool Librarian::removeDeviceForPath(const std::string& path)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    std::shared_ptr<Device> device = deviceForRootPath(path);
    // A path without a device counts as success, since the wanted state is already there. A path
    // inside a drive removes the whole drive.
    return device ? removeDevice(device) : true;
}

// Opens the three databases of a device in turn, then files them, attaches them and posts
// Migrated. Only the main database decides the result; without it the call ends with an error
// code. It must be entered without m_lock, which it takes for the filing, and observers are
// notified while that lock is free.
Librarian::DatabasesResult Librarian::createDatabasesForDevice(const std::shared_ptr<Device>& device,
                                                               const std::string& location,
                                                               bool createIfMissing,
                                                               const DatabaseInterruptor& interruptor,
                                                               const Acceptance& accept)
{
    const auto started = std::chrono::steady_clock::now();
    if (!device)
        return makeErrorCode(error::NoDevice);
    m_notifier->notify(DeviceNotification::AboutToMigrate{{device}});

    // The device's combined progress is held back under its key until each database is open.
    const auto key = std::uint64_t(reinterpret_cast<std::uintptr_t>(device.get()));
    // The path is cleaned because the handler compares it with cleaned database paths. The object
    // lives on the stack, and its destructor ends the subscription on whichever way the function
    // is left.
    DeviceMigrationManager migration(*this, cleanPath(device->path()), key);
    m_notifier->subscribe<DatabaseMigrationNotification::Progress>(
        &migration, &DeviceMigrationManager::onDatabaseMigrationProgress);
    // Drops what is still held back under the key when the function ends, so the progress of a
    // database that failed to open is not delivered later. Declared after the migration object and
    // therefore destroyed before it.
    struct DropPending
    {
        vey::Notifier& notifier;
        std::uint64_t key;
        ~DropPending() { notifier.dropDeferred(key); }
    } dropPending{*m_notifier, key};

    std::error_code failure;
    std::shared_ptr<Database> main =
        device->addDatabaseLocationRelative(location, createIfMissing, EDatabaseType::Library, interruptor,
                                            accept ? accept : Acceptance(&acceptAll), failure);
    // The device's listeners learn of a failure as well.
    const auto failed = [&](std::error_code code) {
        m_notifier->notify(DeviceNotification::Migrated{{device}, false});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        logInfo() << "Took " << seconds << " seconds to create the database for " << device->path();
        return code;
    };
    // No deferred progress has been released at this point. If the Device gave no reason of its
    // own, NoDatabase stands in, so the caller does not receive an empty error code.
    if (!main)
        return failed(failure ? failure : makeErrorCode(error::NoDatabase));
    m_notifier->runDeferred(key);
    // Serato and streaming are optional: their errors are not looked at, and a null pointer keeps
    // them out of the steps below. They are opened without asking, as the acceptance was given for
    // the main database.
    std::error_code ignored;
    std::shared_ptr<Database> serato = device->addDatabaseLocationRelative(
        location, createIfMissing, EDatabaseType::Serato, interruptor, &acceptAll, ignored);
    if (serato)
        m_notifier->runDeferred(key);
    std::shared_ptr<Database> streaming = device->addDatabaseLocationRelative(
        location, createIfMissing, EDatabaseType::Streaming, interruptor, &acceptAll, ignored);
    if (streaming)
        m_notifier->runDeferred(key);

    // The uuids of both files of each database; reading them opens the files.
    std::vector<std::pair<std::string, std::shared_ptr<Database>>> uuids;
    for (const auto& database : {main, serato, streaming}) {
        if (!database)
            continue;
        if (auto connection = database->connection())
            uuids.emplace_back(connection->uuid(), database);
        if (auto connection = database->performanceDataConnection())
            uuids.emplace_back(connection->uuid(), database);
    }

    const std::string root = cleanPath(device->path());
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        // A damaged file found while opening has taken the device out of service (its
        // database could not be opened); another device may stand for the root instead.
        const auto registered = m_deviceByRoot.find(root);
        // Comparing the pointer matters, not just finding the key: filing these databases under a
        // root that now belongs to another device would mix the two. An empty place gives
        // OpenFailed, a foreign device NoDevice.
        if (registered == m_deviceByRoot.end() || registered->second != device) {
            logWarning() << "Device was removed while its databases were opened: " << device->path();
            const int code = registered == m_deviceByRoot.end() ? error::OpenFailed : error::NoDevice;
            // Released by hand because failed notifies observers, and one of them calling back
            // into the Librarian would block on m_lock.
            lock.unlock();
            return failed(makeErrorCode(code));
        }
        m_mainDatabaseByRoot[root] = main;
        for (const auto& [uuid, database] : uuids) {
            // Without this check databases lacking a uuid would share the empty key, and the last
            // one would replace the others.
            if (!uuid.empty())
                m_databaseByUuid[uuid] = database;
        }
        if (serato)
            m_seratoDatabaseByRoot[root] = serato;
        if (streaming)
            m_streamingDatabaseByRoot[root] = streaming;
    }
    if (!attachToMultiConnection(main))
        logWarning() << "Failed to add database connection to multi-connection";
    if (serato && !attachToMultiConnection(serato))
        logWarning() << "Failed to add Serato database connection to multi-connection";
    if (streaming && !attachToMultiConnection(streaming))
        logWarning() << "Failed to add Streaming database connection to multi-connection";
    if (streaming)
        streaming->setCurrentPlayedIndicator(m_playedIndicator);
    // The main database of a network device is left without this player's indicator; the streaming
    // database above gets it in either case.
    if (device->path().find("net:") == std::string::npos)
        main->setCurrentPlayedIndicator(m_playedIndicator);

    m_notifier->notify(DeviceNotification::Migrated{{device}, true});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    logInfo() << "Took " << seconds << " seconds to create the database for " << device->path();
    return main;
}

// Takes the whole device out of service, not just the damaged database. It leaves the maps first,
// so that look-ups stop finding it; its connections are closed after m_lock is released, and the
// listeners are told last.
void Librarian::handleCorruptedDatabase(const std::shared_ptr<Database>& database)
{
    if (!database)
        return;
    std::shared_ptr<Device> device;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        device = deviceForRootPath(database->path());
        // Gone already: an earlier report took the device out of service.
        if (!device)
            return;
        removeDevice(device);
    }
    logCritical() << "Found corrupted database: " << database->path();
    for (const auto& held : device->databases()) {
        if (held)
            held->closeConnections();
    }
    // The listeners run under the shared lock, so one that calls addCorruptionListener or
    // setKeyNotationCallback would deadlock, as both take this mutex exclusively.
    std::shared_lock<std::shared_mutex> lock(m_listenersLock);
    for (const auto& listener : m_corruptionListeners)
        listener(device);
}

void Librarian::addCorruptionListener(DeviceListener listener)
{
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    m_corruptionListeners.push_back(std::move(listener));
}

void Librarian::reportIncompatibleDatabase(const std::shared_ptr<Device>& device)
{
    // The exclusive lock lets only one report run at a time. A listener must not add another
    // listener or set off a further report, since either would wait for this same lock.
    std::unique_lock<std::shared_mutex> lock(m_incompatibleListenersLock);
    for (const DeviceListener& listener : m_incompatibleListeners)
        listener(device);
}

namespace {

// A step given as a function: no transaction of the manager's, no target version of its own.
class FunctionMigration final : public DatabaseMigrationBase
{
public:
    // The step starts from major.minor.0, so a file at another patch number does not equal its
    // starting version.
    FunctionMigration(int major, int minor, Librarian::MigrationStep step)
        : DatabaseMigrationBase({major, minor, 0}, {}), m_step(std::move(step))
    {
    }
    std::shared_ptr<MigrationTransaction> beginTransaction(Database&) override { return nullptr; }
    int migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override
    {
        return error::Success;
    }
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite&) override
    {
        // The work happens in the data phase; the schema phase above does nothing. An empty
        // function counts as a step that succeeded.
        return m_step ? m_step(database, interruptor) : int(error::Success);
    }

private:
    Librarian::MigrationStep m_step;
};

} // namespace

void Librarian::addMigration(int major, int minor, MigrationStep step)
{
    addMigration(std::make_shared<FunctionMigration>(major, minor, std::move(step)));
}

void Librarian::addMigration(std::shared_ptr<DatabaseMigrationBase> step)
{
    if (!step)
        return;
    std::lock_guard<std::mutex> lock(m_migrationsMutex);
    const DatabaseVersion from = step->from();
    // At most one step is kept per starting version: a later one replaces the earlier, which keeps
    // the choice of the next step unambiguous.
    m_migrations.erase(std::remove_if(m_migrations.begin(), m_migrations.end(),
                                      [&from](const auto& held) { return held->from() == from; }),
                       m_migrations.end());
    m_migrations.push_back(std::move(step));
}

void Librarian::repairPerformanceDataVersion(Database& database, const DatabaseVersion& mainVersion)
{
    // Earlier versions committed a step's data before its version and wrote the two files'
    // versions one after the other: a stop between them left the performance-data file one
    // step behind with its data already converted. Its version follows the main file's.
    std::shared_ptr<UniqueDatabaseConnection> performanceData = database.performanceDataConnection();
    // A negative major number leaves both files untouched, here for the main file and below for
    // the performance data: there is then no usable version to copy or compare.
    if (!performanceData || mainVersion.major < 0)
        return;
    const DatabaseVersion stored = performanceData->databaseVersion();
    // Compares major, then minor, then patch as numbers: 2.9.5 is below 2.10.0, because the minor
    // numbers decide before the patch is looked at.
    const auto below = [](const DatabaseVersion& a, const DatabaseVersion& b) {
        return a.major != b.major   ? a.major < b.major
               : a.minor != b.minor ? a.minor < b.minor
                                    : a.patch < b.patch;
    };
    // The version is only ever raised. Performance data at the main file's version or above it
    // stays as it is.
    if (stored.major < 0 || !below(stored, mainVersion))
        return;
    logWarning() << "Performance data of " << database.path() << " at version " << stored.major << "."
                 << stored.minor << "." << stored.patch << " behind its main file; set to "
                 << mainVersion.major << "." << mainVersion.minor << "." << mainVersion.patch;
    if (const int result = performanceData->setDatabaseVersion(mainVersion))
        logWarning() << "Unable to repair the version of the performance data: " << result;
}

// Repairs the version of the performance data, runs the steps that are due, completes the schema
// and moves misplaced file types. Returns Success or the code of the migration or schema step that
// failed; addDatabaseLocationRelative refuses the database on any other value than Success.
int Librarian::migrateDatabase(Database& database, const DatabaseInterruptor& interruptor)
{
    std::vector<std::shared_ptr<DatabaseMigrationBase>> added;
    {
        std::lock_guard<std::mutex> lock(m_migrationsMutex);
        // Copied so that m_migrationsMutex is free while the steps run, which may take long; a
        // step added meanwhile does not join this run.
        added = m_migrations;
    }
    // The manager and the scope need shared ownership, so a Database that no shared_ptr owns
    // cannot be migrated and gives NoDatabase.
    std::shared_ptr<Database> owned = database.weak_from_this().lock();
    if (!owned)
        return error::NoDatabase;
    // The database's files stay pinned to this thread for the whole chain.
    Database::ThreadConnectionScope scope(owned);
    // Done before the manager is created, so that the steps begin with both files at the repaired
    // version. A failed repair is logged and does not end the migration.
    repairPerformanceDataVersion(database, database.databaseVersion());
    const std::shared_ptr<DatabaseMigrationManagerSqlite> manager =
        DatabaseMigrationManagerSqlite::create(owned, database.engineKind());
    if (!manager)
        return error::Success;
    for (const auto& step : added)
        manager->registerMigration(step);
    const bool migrating = bool(manager->needsMigration(interruptor));
    int result = migrating ? manager->migrate(interruptor) : int(error::Success);
    // Only after steps have really run. A file that was current from the start skips this, and a
    // failure here becomes the result of the whole migration.
    if (result == error::Success && migrating)
        result = completeMigratedSchema(database);
    // Left out after a failure, because the statements expect the tables of the current version.
    // Its own errors do not change the result.
    if (result == error::Success)
        repairMisplacedFileTypes(database);
    return result;
}

int Librarian::completeMigratedSchema(Database& database)
{
    // The steps bring a file to the current version, not to every table and index a new
    // library has; the file was opened before it was current, so no opening completed it.
    for (const auto& connection : {database.connection(), database.performanceDataConnection()}) {
        // Only an SQLite connection has a schema to complete here. The cast gives null for another
        // engine, and the loop passes on to the next file.
        auto* sqlite = connection ? dynamic_cast<DatabaseConnectionSqlite*>(&connection->pooled()) : nullptr;
        if (!sqlite)
            continue;
        if (const int result = sqlite->completeSchema()) {
            logWarning() << "Unable to complete the schema of the migrated database " << database.path() << ": "
                         << result;
            return result;
        }
    }
    return error::Success;
}

void Librarian::repairMisplacedFileTypes(Database& database)
{
    // Earlier versions of this program wrote a track's file type into text category 17, the
    // streaming source, instead of 13. Such a text is the file's own suffix, empty, or the name
    // of a set kind; an account label never is, so the rule can run at every open.
    std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return;
    // The nested calls cut out the suffix behind the last dot. For "Music/a.b.mp3", rtrim removes
    // trailing characters other than dots and leaves "Music/a.b."; replacing that with nothing in
    // the full path leaves "mp3".
    static const std::string misplaced =
        "type = 17 AND (text = '' OR text IN ('Clip Set', 'Drum Set') OR text = (SELECT replace(path, "
        "rtrim(path, replace(path, '.', '')), '') FROM Track WHERE Track.id = MetaData.id))";
    // The order matters. First an existing category 13 row without a text takes over the misplaced
    // one, then tracks lacking such a row get a new one, and last the category 17 rows go, since
    // the first two statements read from them. OR IGNORE skips a row that would break a uniqueness
    // rule, so a file type already present is kept.
    static const std::string statements[] = {
        "UPDATE MetaData SET text = (SELECT source.text FROM MetaData AS source "
        "WHERE source.id = MetaData.id AND source.type = 17) "
        "WHERE type = 13 AND text IS NULL AND id IN (SELECT id FROM MetaData WHERE " +
            misplaced + ")",
        "INSERT OR IGNORE INTO MetaData (id, type, text) SELECT id, 13, text FROM MetaData WHERE " +
            misplaced,
        "DELETE FROM MetaData WHERE " + misplaced,
    };
    for (const std::string& statement : statements) {
        if (const int code = executeStatement(statement, *connection)) {
            logWarning() << "Unable to move file types out of the streaming source of " << database.path()
                         << ": " << code;
            // Stopping here keeps the deletion from running after a failed copy, which would lose
            // the text. The rows still match the rule, so the next opening tries again.
            return;
        }
    }
}

void Librarian::addIncompatibleDatabaseListener(DeviceListener listener)
{
    std::unique_lock<std::shared_mutex> lock(m_incompatibleListenersLock);
    m_incompatibleListeners.push_back(std::move(listener));
}

void Librarian::postListEvent(const std::vector<std::string>& path, int type, std::uint64_t key, bool flag)
{
    ListNotification::TrackCountChanged notification;
    notification.byId = false;
    notification.flag = flag;
    notification.designation = ListNotification::ListByPath{path, type, std::string()};
    // Posted under the key and not notified at once, so delivery follows that key, as with the
    // device progress in createDatabasesForDevice.
    m_notifier->post(notification, key);
}

void Librarian::notifyDeviceRemoved(const std::shared_ptr<Device>& device)
{
    // removeDevice tells nobody, so this is a separate call. The collection callbacks run before
    // the observers receive Removed.
    notifyCollectionChanged();
    m_notifier->notify(DeviceNotification::Removed{{device}});
}

int Librarian::addCollectionChangedCallback(std::function<void()> callback)
{
    std::unique_lock<std::shared_mutex> lock(m_collectionChangedLock);
    // The id is counted up under the lock and not handed out a second time after a removal, so a
    // stale id cannot remove someone else's callback.
    const int id = m_nextCollectionChangedId++;
    m_collectionChanged.emplace(id, std::move(callback));
    return id;
}

void Librarian::removeCollectionChangedCallback(int id)
{
    std::unique_lock<std::shared_mutex> lock(m_collectionChangedLock);
    m_collectionChanged.erase(id);
}

void Librarian::notifyCollectionChanged()
{
    // Callbacks run under the shared lock: one that adds or removes a callback would wait for the
    // exclusive lock and deadlock.
    std::shared_lock<std::shared_mutex> lock(m_collectionChangedLock);
    for (const auto& entry : m_collectionChanged)
        if (entry.second)
            entry.second();
}

void Librarian::setKeyNotationCallback(std::function<int()> callback)
{
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    m_keyNotation = std::move(callback);
}

int Librarian::keyNotation()
{
    std::shared_lock<std::shared_mutex> lock(m_listenersLock);
    // Calling an empty std::function would throw, so 0 is returned along with a warning. The
    // callback itself runs under the shared lock and must not replace itself.
    if (!m_keyNotation) {
        logWarning() << "No key notation callback installed";
        return 0;
    }
    return m_keyNotation();
}

std::shared_ptr<UniqueMultipleDatabaseConnection> Librarian::multipleDatabaseConnection()
{
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        pool = m_multiplePool;
    }
    // Waiting for a full pool happens without the Librarian lock, which a writer
    // (a device being added or removed) may be waiting for.
    try {
        // The local shared_ptr keeps the pool alive while this waits. An exception of whatever
        // type becomes null, so callers have to check the result before use.
        return std::make_shared<UniqueMultipleDatabaseConnection>(logger(), pool);
    } catch (...) {
        return nullptr;
    }
}

void Librarian::setSearchCategories(const std::vector<int>& categories)
{
    std::lock_guard<std::mutex> lock(m_searchMutex);
    m_searchCategories = categories;
}

std::vector<int> Librarian::searchCategories() const
{
    std::lock_guard<std::mutex> lock(m_searchMutex);
    return m_searchCategories;
}

QDir Librarian::musicLocationDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
}

std::shared_ptr<Librarian> createLibrarian(std::shared_ptr<veyFileFactory> fileFactory)
{
    // One random number fills the upper 32 bits and another the lower ones: 1 and 5 give
    // 4294967296 + 5 = 4294967301. rand returns no negative number, so the sign bit stays clear
    // for values of up to 31 bits.
    const long long playedIndicator =
        (static_cast<long long>(std::rand()) << 32) ^ static_cast<long long>(std::rand());
    return std::make_shared<Librarian>(&librarianLogSink, std::move(fileFactory), playedIndicator);
}

bool isOnDefaultDevice(const std::shared_ptr<Database>& database)
{
    if (!database)
        return false;
    // A database whose Librarian is gone, or whose device has been removed, counts as not on the
    // default device, just like null.
    std::shared_ptr<Librarian> owner = database->librarian();
    if (!owner)
        return false;
    std::shared_ptr<Device> device = owner->deviceOfDatabase(*database);
    return device && device->isDefault();
}

} // namespace librarian

namespace librarian {

const std::string& Librarian::historyListNamePrefix()
{
    static const std::string prefix = "%%%TITLE_NOT_EDITED%%%";
    return prefix;
}

// Returns a Device, and only for its exact root: unlike deviceForPath it does not reduce the path
// to a drive. With "/media/USB" registered, "/media/USB/Music" finds nothing here.
std::shared_ptr<Device> Librarian::databaseForRootPath(const std::string& rootPath)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    const auto found = m_deviceByRoot.find(cleanPath(rootPath));
    return found == m_deviceByRoot.end() ? nullptr : found->second;
}

// findPerformanceData and the track look-ups by path live in TrackLookups.cpp.

std::shared_ptr<Database> Librarian::databaseOfTrack(const Track& track)
{
    return track.boundFlag() ? track.database() : nullptr;
}

std::string Librarian::absolutePathOfTrack(const Track& track)
{
    // Hands back the stored path field as it is; no root is put in front of it here.
    return track.m_path.value();
}

int Librarian::saveTrack(Track& track, const std::shared_ptr<Database>& database)
{
    // The two failures stay apart: TrackNotFound means that no database was given, NotFound that
    // the given one has no connection.
    if (!database)
        return error::TrackNotFound;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NotFound;
    return detail::insertOrReplaceRows(*connection, {&track}, true, true);
}

int Librarian::saveTrackValue(Track& track, const std::shared_ptr<Database>& database, int)
{
    // The number of the field is not used: the whole track is written, so other changed fields of
    // the object are stored along with it.
    return saveTrack(track, database);
}

void Librarian::markPerformanceDataValuesChanged(Track&) {}

int Librarian::savePerformanceData(PerformanceData& data, const std::shared_ptr<Database>& database)
{
    // Performance data lies in its own file, so it needs that file's connection and not the one
    // saveTrack uses. A null database and a missing connection give the same code.
    std::shared_ptr<UniqueDatabaseConnection> connection =
        database ? database->performanceDataConnection() : nullptr;
    if (!connection)
        return error::NoPerformanceDataConnection;
    return detail::insertOrReplaceRows(*connection, {&data}, true, true);
}

int Librarian::cleanUpConnection(DatabaseConnectionInterface& connection)
{
    return connection.vacuumIfModified();
}

} // namespace librarian
