/*
 * Holds the databases opened under one root path and opens further ones on request.
 * addDatabaseLocationRelative builds the folder, looks for an open match, creates the database,
 * checks its versions, has the Librarian migrate it and only then files it in m_databases.
 * m_databasesLock guards that list and the report flag but is not held while files are opened and
 * migrated, so the list is searched again before the insert. Look-ups by mask treat the type as
 * bits, while reuse needs the exact type and folder.
 */
#include "Librarian/library/Device.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Information.h"

#include <mutex>

namespace librarian {

Device::Device(Logger logger, std::string rootPath, int kind, std::weak_ptr<Librarian> librarian)
    : LoggingObject(std::move(logger), "device."), m_rootPath(std::move(rootPath)), m_isDefault(kind),
      m_librarian(std::move(librarian))
{
}

Device::~Device() = default;

std::vector<std::shared_ptr<Database>> Device::databases() const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    return m_databases;
}

std::vector<std::weak_ptr<Database>> Device::databasesWeak() const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    return std::vector<std::weak_ptr<Database>>(m_databases.begin(), m_databases.end());
}

std::shared_ptr<Database> Device::database(unsigned typeMask) const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    for (const auto& database : m_databases) {
        if (database && (database->type() & typeMask))
            return database;
    }
    return nullptr;
}

bool Device::containsTrack(long long universalId) const
{
    // databases() returns a copy, so the track queries run without m_databasesLock. File-system
    // databases are passed over: a track known only there counts as not contained.
    for (const auto& database : databases()) {
        if (database && !(database->type() & EDatabaseType::FileSystem) &&
            database->containsTrack(universalId))
            return true;
    }
    return false;
}

bool Device::needsMigration() const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    return m_needsMigration;
}

std::function<bool(const Database&)> Device::matchesDatabase(unsigned type, const std::string& folder)
{
    // Type and folder are captured by value, so the returned function may outlive the arguments.
    // The type must be equal here; sharing a bit is not enough.
    return [type, folder](const Database& database) {
        return database.type() == type && database.path() == folder;
    };
}

bool Device::isSameDevice(const Device& other) const
{
    if (this == &other)
        return true;
    // The two lists are copied one after the other, so both devices' locks are not held together.
    // Two devices of the same path and kind without open databases count as the same.
    return m_rootPath == other.m_rootPath && m_isDefault == other.m_isDefault &&
           databases() == other.databases();
}

std::shared_ptr<Database> Device::addDatabaseLocationRelative(const std::string& location,
                                                              bool createIfMissing, unsigned type,
                                                              const DatabaseInterruptor& interruptor,
                                                              const Acceptance& accept,
                                                              std::error_code& error)
{
    error.clear();
    // Without a root the folder would be taken from the file-system root: a library is never
    // made outside its drive.
    if (m_rootPath.empty()) {
        error = makeErrorCode(error::NoDevice);
        return nullptr;
    }
    std::string folder = m_rootPath;
    std::string rest = location;
    // "./Library" and "Library" name the same folder.
    if (rest.rfind("./", 0) == 0)
        rest.erase(0, 2);
    // A leading slash does not lead out of the device: with the root "/media/USB", "/Halcyon
    // Library" becomes "/media/USB/Halcyon Library". An empty location leaves the root itself as
    // the folder.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    if (!rest.empty()) {
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        folder += rest;
    }
    const auto matches = matchesDatabase(type, folder);
    {
        std::shared_lock<std::shared_mutex> lock(m_databasesLock);
        for (const auto& database : m_databases) {
            if (database && matches(*database))
                return database;
        }
    }
    const std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian) {
        error = makeErrorCode(error::NoLibrarianOfDatabase);
        return nullptr;
    }
    std::shared_ptr<Database> database = Database::create(logger(), folder, librarian, createIfMissing, type);
    if (!database) {
        error = makeErrorCode(error::OpenFailed);
        return nullptr;
    }
    try {
        std::shared_ptr<UniqueDatabaseConnection> main = database->connection();
        if (!main) {
            error = makeErrorCode(error::OpenFailed);
            return nullptr;
        }
        // Checked before migration, and only for the major number. A file of the current major
        // with a higher minor goes on, and counts as not older below.
        if (main->databaseVersion().major > Information::kCurrentMajor) {
            error = makeErrorCode(error::NewerDatabaseVersion);
            return nullptr;
        }
        if (!database->performanceDataConnection()) {
            // Code 1: the performance-data file cannot be opened.
            error = makeErrorCode(error::MigrationStepException);
            return nullptr;
        }
    } catch (const exception& e) {
        error = makeErrorCode(e.code());
        return nullptr;
    }

    // The owner of the drive is asked before its database is upgraded, and only then.
    const DatabaseVersion version = database->databaseVersion();
    // The patch number plays no part: a file that differs only there is migrated without asking.
    const bool older = version.major < Information::kCurrentMajor ||
                       (version.major == Information::kCurrentMajor && version.minor < Information::kCurrentMinor);
    if (older && accept && !accept(folder)) {
        error = makeErrorCode(error::NoDatabase);
        return nullptr;
    }
    // Any value but zero is a failure. What the caller gets then depends on the version the file
    // has now, which is read again because some steps may have succeeded.
    if (const int migrated = librarian->migrateDatabase(*database, interruptor)) {
        logWarning() << "Incompatible database version. Failed to migrate database: " << migrated;
        const DatabaseVersion stored = database->databaseVersion();
        // No version to be read at all: the file itself is not usable (damaged, not a database).
        if (stored == DatabaseVersion()) {
            error = makeErrorCode(error::OpenFailed);
            return nullptr;
        }
        if (stored.major == Information::kCurrentMajor) {
            error = makeErrorCode(migrated);
            return nullptr;
        }
        bool report = false;
        {
            // The flag is read and set under one exclusive lock, so of two threads failing
            // together only one reports.
            std::unique_lock<std::shared_mutex> lock(m_databasesLock);
            report = !m_reportedIncompatible;
            m_reportedIncompatible = true;
        }
        if (report && stored.major > 1) {
            // Released first, so the listeners receive a device that no longer lists databases.
            releaseDatabases();
            librarian->reportIncompatibleDatabase(weak_from_this().lock());
        }
        error = makeErrorCode(error::MigrationNotRun);
        return nullptr;
    }

    // Another thread may have opened the same database meanwhile: keep one.
    std::unique_lock<std::shared_mutex> lock(m_databasesLock);
    for (const auto& existing : m_databases) {
        if (existing && matches(*existing))
            return existing;
    }
    m_databases.push_back(database);
    return database;
}

void Device::releaseDatabases()
{
    // Declared outside the block, so the databases let go here are destroyed after the lock is
    // released. A database with another owner lives on.
    std::vector<std::shared_ptr<Database>> released;
    {
        std::unique_lock<std::shared_mutex> lock(m_databasesLock);
        released.swap(m_databases);
    }
}

} // namespace librarian
