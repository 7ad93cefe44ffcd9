/*
 * Holds the databases opened under one root path and finds, opens or compares them. The list is
 * guarded by a shared mutex, and slow work such as opening a file or querying tracks is done
 * without holding it. Opening therefore checks the list twice, before the work and again before
 * adding the result.
 */
#include "library/Device.h"

#include "base/Errors.h"
#include "library/Database.h"
#include "library/DatabaseInterruptor.h"
#include "library/Librarian.h"
#include "pool/UniqueDatabaseConnection.h"
#include "tables/Information.h"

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

// Returns the first database, in the order they were added, that shares at least one bit with the
// mask; mask 6 finds type 2 or type 4.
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
    // Works on a copy of the list, so the lock is not held while the databases are queried.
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

// Unlike the mask in database(), the type must be equal here, and the path must match character
// for character. The folder is captured by value, so the predicate can outlive the argument.
std::function<bool(const Database&)> Device::matchesDatabase(unsigned type, const std::string& folder)
{
    return [type, folder](const Database& database) {
        return database.type() == type && database.path() == folder;
    };
}

bool Device::isSameDevice(const Device& other) const
{
    if (this == &other)
        return true;
    // Databases are compared by pointer, and in order. Each databases() call releases its lock
    // before returning, so the two devices are never locked together.
    return m_rootPath == other.m_rootPath && m_isDefault == other.m_isDefault &&
           databases() == other.databases();
}

std::shared_ptr<Database> Device::addDatabaseLocationRelative(const std::string& location,
                                                              bool createIfMissing, unsigned type,
                                                              const DatabaseInterruptor&,
                                                              const Acceptance& accept,
                                                              std::error_code& error)
{
    error.clear();
    std::string folder = m_rootPath;
    std::string rest = location;
    // Leading slashes are dropped so the location always lies under the root: root "/media/usb"
    // with "//Lib" gives "/media/usb/Lib". An empty location means the root itself.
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
    // Asked only for a folder that is not open yet; an empty callback accepts everything.
    if (accept && !accept(folder)) {
        error = makeErrorCode(error::NoDatabase);
        return nullptr;
    }
    std::shared_ptr<Database> database =
        Database::create(logger(), folder, m_librarian.lock(), createIfMissing, type);
    if (!database) {
        error = makeErrorCode(error::NoDatabase);
        return nullptr;
    }
    try {
        std::shared_ptr<UniqueDatabaseConnection> main = database->connection();
        if (!main) {
            error = makeErrorCode(error::OpenFailed);
            return nullptr;
        }
        // Only the major number is compared, so a newer minor version still opens.
        if (main->databaseVersion().major > Information::kCurrentMajor) {
            error = makeErrorCode(error::NewerDatabaseVersion);
            return nullptr;
        }
    } catch (const exception& e) {
        error = makeErrorCode(e.code());
        return nullptr;
    }

    // Another thread may have opened the same database meanwhile: keep one.
    std::unique_lock<std::shared_mutex> lock(m_databasesLock);
    // When another thread won, its database is returned and this one is never listed.
    for (const auto& existing : m_databases) {
        if (existing && matches(*existing))
            return existing;
    }
    m_databases.push_back(database);
    return database;
}

} // namespace librarian
