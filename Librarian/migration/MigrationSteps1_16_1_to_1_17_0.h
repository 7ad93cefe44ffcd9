#pragma once

#include "Librarian/migration/DatabaseMigrationBase.h"

namespace librarian {

class DatabaseConnectionInterface;

// Schema 1.16.1 to 1.16.2: "List" is rebuilt under its 1.16.2 definition through copies of the
// four list tables; the dependent rows come back once each and the entries recount the lists.
class DatabaseMigration1_16_1_to_1_16_2 : public DatabaseMigrationBase
{
public:
    // The stored definition of "List" from 1.16.2 on, byte for byte.
    static const char* const kListDefinition;

    DatabaseMigration1_16_1_to_1_16_2() : DatabaseMigrationBase({1, 16, 1}, {1, 16, 2}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.16.2 to 1.17.0: packs and the change log (in both files of a database that keeps
// them), the current stored definitions of "AlbumArt", "Track", "ListTrackList" and
// "Information", and the track triggers.
class DatabaseMigration1_16_2_to_1_17_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_16_2_to_1_17_0() : DatabaseMigrationBase({1, 16, 2}, {1, 17, 0}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
};

// Replaces the stored definitions of the four tables with what the current row classes
// generate, in place (writable schema), leaving the rows as they are. A table whose stored
// layout differs from the class's (columns by name, order and key, or the automatic indexes
// of its UNIQUE and key clauses) keeps its text: the rewrite would move values under other
// names or leave the file malformed. Failures throw librarian::exception.
void rewriteTableDefinitions(DatabaseConnectionInterface& connection);

} // namespace librarian
