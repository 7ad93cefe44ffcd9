#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

namespace librarian {

class Database;
class DatabaseInterruptor;

// One step of the migration chain: it takes a database from exactly one schema version to the
// next. The schema phase runs first, then the data phase; a non-zero code ends the migration.
// Least form: what the two oldest steps need; the chain's manager, its transactions over both
// files and the steps from 1.2.0 on are not built yet.
class DatabaseMigrationBase
{
public:
    DatabaseMigrationBase(DatabaseVersion from, DatabaseVersion to) : m_from(from), m_to(to) {}
    virtual ~DatabaseMigrationBase() = default;

    DatabaseVersion from() const { return m_from; }
    DatabaseVersion to() const { return m_to; }

    virtual int migrateSchema(Database& database, const DatabaseInterruptor& interruptor) = 0;
    virtual int migrateData(Database& /*database*/, const DatabaseInterruptor& /*interruptor*/) { return 0; }

private:
    DatabaseVersion m_from;
    DatabaseVersion m_to;
};

} // namespace librarian
