#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

#include <memory>

namespace librarian {

class Database;
class UniqueDatabaseConnection;

// One transaction over both files of a database, for a migration step. The performance-data
// file is attached to the calling thread's connection to the main file, so that the step's
// changes of both files and the new version of each commit together or not at all: SQLite
// commits a transaction over attached files atomically through its super-journal, in the
// rollback-journal modes the library's files use. A kill at any moment of a step therefore
// leaves the database at the step's source version with its old data, or at its target
// version with its new data, never in between.
class MigrationTransaction
{
public:
    // The schema name of the attached performance-data file.
    static constexpr const char* kPerformanceData = "migratedPerformanceData";

    explicit MigrationTransaction(Database& database);
    // Rolls back unless committed, and detaches the performance-data file.
    ~MigrationTransaction();
    MigrationTransaction(const MigrationTransaction&) = delete;
    MigrationTransaction& operator=(const MigrationTransaction&) = delete;

    // 0 when the transaction is open; else why not (46 or 15 for a missing connection).
    int result() const { return m_result; }
    // The main file's connection, with the performance-data file under kPerformanceData.
    DatabaseConnectionInterface& connection() const;
    // Writes the version into the Information row of both files, inside the transaction.
    int writeVersion(const DatabaseVersion& version);
    int commit();

    // The transaction open for the database on the calling thread, or null.
    static MigrationTransaction* current(const Database& database);

private:
    void finish();

    const Database* m_database;
    std::shared_ptr<void> m_threadScope;
    std::shared_ptr<UniqueDatabaseConnection> m_main;
    MigrationTransaction* m_outer = nullptr;
    int m_result = 0;
    bool m_attached = false;
    bool m_open = false;
    bool m_registered = false;
};

} // namespace librarian
