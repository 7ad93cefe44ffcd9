#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

#include <memory>

namespace librarian {

class Database;
class DatabaseInterruptor;
class DatabaseMigrationManagerSqlite;
class MigrationTransaction;

// One step of the migration chain: it takes a database from exactly one schema version to the
// next. The manager opens the step's transaction, runs the schema phase, then the data phase,
// writes the target version inside the same transaction and commits; a non-zero code (or a
// thrown librarian::exception) from either phase ends the migration and rolls the step back.
class DatabaseMigrationBase
{
public:
    DatabaseMigrationBase(DatabaseVersion from, DatabaseVersion to) : m_from(from), m_to(to) {}
    virtual ~DatabaseMigrationBase() = default;

    // The transaction both phases run in: both files of the database in one transaction over
    // the attached performance-data file. Null means the step keeps its own writes (a step
    // given as a plain function); the manager then writes no version for it.
    virtual std::shared_ptr<MigrationTransaction> beginTransaction(Database& database);

    DatabaseVersion from() const { return m_from; }
    // A version with a negative part: the step writes its own target version.
    DatabaseVersion to() const { return m_to; }

    virtual int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                              DatabaseMigrationManagerSqlite& manager) = 0;
    virtual int migrateData(Database& /*database*/, const DatabaseInterruptor& /*interruptor*/,
                            DatabaseMigrationManagerSqlite& /*manager*/)
    {
        return 0;
    }

private:
    DatabaseVersion m_from;
    DatabaseVersion m_to;
};

} // namespace librarian
