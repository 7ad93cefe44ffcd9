#pragma once

#include "Librarian/migration/DatabaseMigrationBase.h"

namespace librarian {

// Schema 1.11.2 to 1.12.0: "List" gets "ordering"; the lists of each type 1 to 5 are numbered
// from 0 in the order the table returns them, and lists inserted later go last.
class DatabaseMigration1_11_2_to_1_12_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_11_2_to_1_12_0() : DatabaseMigrationBase({1, 11, 2}, {1, 12, 0}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.12.0 to 1.13.0: the table "InternalDatabase".
class DatabaseMigration1_12_0_to_1_13_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_12_0_to_1_13_0() : DatabaseMigrationBase({1, 12, 0}, {1, 13, 0}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.13.0 to 1.13.1: ".aac" tracks get integer category 12 set to 2.
class DatabaseMigration1_13_0_to_1_13_1 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_13_0_to_1_13_1() : DatabaseMigrationBase({1, 13, 0}, {1, 13, 1}) {}
    int migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override
    {
        return 0;
    }
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.13.1 to 1.13.2: a missing analysed tempo takes the tag's tempo.
class DatabaseMigration1_13_1_to_1_13_2 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_13_1_to_1_13_2() : DatabaseMigrationBase({1, 13, 1}, {1, 13, 2}) {}
    int migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override
    {
        return 0;
    }
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.13.2 to 1.14.0: "Track" gets "fileBytes", filled with the size of each track's file.
class DatabaseMigration1_13_2_to_1_14_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_13_2_to_1_14_0() : DatabaseMigrationBase({1, 13, 2}, {1, 14, 0}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.14.0 to 1.14.1: "Track" gets the indexed "uri".
class DatabaseMigration1_14_0_to_1_14_1 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_14_0_to_1_14_1() : DatabaseMigrationBase({1, 14, 0}, {1, 14, 1}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.14.1 to 1.15.0: "List" gets "isExplicitlyExported", set for crates only.
class DatabaseMigration1_14_1_to_1_15_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_14_1_to_1_15_0() : DatabaseMigrationBase({1, 14, 1}, {1, 15, 0}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.15.0 to 1.16.0: "InternalDatabase" goes again.
class DatabaseMigration1_15_0_to_1_16_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_15_0_to_1_16_0() : DatabaseMigrationBase({1, 15, 0}, {1, 16, 0}) {}
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
};

// Schema 1.16.0 to 1.16.1: text category 13 without a text takes the extension of the path.
class DatabaseMigration1_16_0_to_1_16_1 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_16_0_to_1_16_1() : DatabaseMigrationBase({1, 16, 0}, {1, 16, 1}) {}
    int migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override
    {
        return 0;
    }
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

} // namespace librarian
