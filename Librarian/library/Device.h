#pragma once

#include "Librarian/base/LoggingObject.h"

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <vector>

namespace librarian {

class Database;
class DatabaseInterruptor;
class TrackCollection;
class Librarian;
class UniqueDatabaseConnection;

// One storage location that can hold library databases (internal storage, a drive, a
// network share), with the databases opened for it.
class Device : public LoggingObject, public std::enable_shared_from_this<Device>
{
public:
    // Accepts or refuses a database path during opening.
    using Acceptance = std::function<bool(const std::string& path)>;

    Device(Logger logger, std::string rootPath, int kind, std::weak_ptr<Librarian> librarian);
    ~Device() override;

    std::string path() const { return m_rootPath; }
    int kind() const { return m_isDefault; }
    bool isDefault() const { return m_isDefault == 1; }
    std::weak_ptr<Librarian> librarian() const { return m_librarian; }

    std::vector<std::shared_ptr<Database>> databases() const;
    // The library-wide ids of the tracks of the live databases whose type shares one of the
    // bits 1 to 16 with the mask, in database order; a database that cannot be read adds none.
    std::vector<long long> allTrackIds(unsigned typeMask) const;
    // The same tracks as a collection; an empty collection when none matches, none without a
    // Librarian.
    std::shared_ptr<TrackCollection> collectionOfAllTracks(unsigned typeMask) const;
    // The calling thread's connections of the main (type bit 1) databases, in order; those
    // without a connection are left out.
    std::vector<std::shared_ptr<UniqueDatabaseConnection>> mainDatabaseConnections() const;
    std::vector<std::weak_ptr<Database>> databasesWeak() const;
    // The first database whose type shares a bit with the mask.
    std::shared_ptr<Database> database(unsigned typeMask) const;
    bool containsTrack(long long universalId) const;
    bool needsMigration() const;

    static std::function<bool(const Database&)> matchesDatabase(unsigned type, const std::string& folder);

    // Opens or creates the database of a type in a folder below the device. An open
    // database of that type and folder is returned as it is. Two threads opening the
    // same one end with the same object.
    std::shared_ptr<Database> addDatabaseLocationRelative(const std::string& location, bool createIfMissing,
                                                          unsigned type,
                                                          const DatabaseInterruptor& interruptor,
                                                          const Acceptance& accept, std::error_code& error);

    // Lets go of every database of the device.
    void releaseDatabases();
    // Same identity: path, kind and the same database objects in the same order.
    bool isSameDevice(const Device& other) const;

private:
    const std::string m_rootPath;
    const int m_isDefault;
    const std::weak_ptr<Librarian> m_librarian;
    std::vector<std::shared_ptr<Database>> m_databases;
    mutable std::shared_mutex m_databasesLock;
    bool m_needsMigration = false;
    // An incompatible database is reported once per device.
    bool m_reportedIncompatible = false;
};

} // namespace librarian
