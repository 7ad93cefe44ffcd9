#pragma once

#include "Librarian/migration/DatabaseMigrationBase.h"

namespace librarian {

// The steps of the chain from schema 1.2.0 to 1.11.2 (the three list steps, 1.7.1 to 1.8.0,
// 1.8.1 to 1.9.0 and 1.9.2 to 1.10.0, are ListMigrations.h's). Each runs inside the manager's
// transaction over both files; where a step changes the performance-data file it does so
// through that transaction's connection, so both files move together.

// A step that changes only the schema (its data phase is the base's).
#define QM25_SCHEMA_STEP(Name, a, b, c, d, e, f)                                                             \
    class Name : public DatabaseMigrationBase                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        Name() : DatabaseMigrationBase({a, b, c}, {d, e, f}) {}                                              \
        int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,                        \
                          DatabaseMigrationManagerSqlite& manager) override;                                 \
    };

// A step that changes only data (its schema phase does nothing).
#define QM25_DATA_STEP(Name, a, b, c, d, e, f)                                                               \
    class Name : public DatabaseMigrationBase                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        Name() : DatabaseMigrationBase({a, b, c}, {d, e, f}) {}                                              \
        int migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override   \
        {                                                                                                    \
            return 0;                                                                                        \
        }                                                                                                    \
        int migrateData(Database& database, const DatabaseInterruptor& interruptor,                          \
                        DatabaseMigrationManagerSqlite& manager) override;                                   \
    };

// "CopiedTrack" as 1.3.0 knew it; "MetaData" and "MetaDataInteger" rebuilt under their 1.3.0
// definitions with every row kept.
QM25_SCHEMA_STEP(DatabaseMigration1_2_0_to_1_3_0, 1, 2, 0, 1, 3, 0)
// "CopiedTrack" in its 1.4.0 form where there is none.
QM25_SCHEMA_STEP(DatabaseMigration1_3_0_to_1_4_0, 1, 3, 0, 1, 4, 0)
// "PerformanceData" gets "hasSeratoValues".
QM25_SCHEMA_STEP(DatabaseMigration1_4_0_to_1_5_0, 1, 4, 0, 1, 5, 0)
// "Information" of both files gets "currentPlayedIndiciator".
QM25_SCHEMA_STEP(DatabaseMigration1_5_0_to_1_6_0, 1, 5, 0, 1, 6, 0)
// The read counter of the other software's library in both files, "hasRekordboxValues" and
// "pdbImportKey".
QM25_SCHEMA_STEP(DatabaseMigration1_6_0_to_1_7_0, 1, 6, 0, 1, 7, 0)
// "pdbImportKey" where the step before did not add it.
QM25_SCHEMA_STEP(DatabaseMigration1_7_0_to_1_7_1, 1, 7, 0, 1, 7, 1)
// "ListTrackList" rebuilt under its current definition, its entries renumbered.
QM25_SCHEMA_STEP(DatabaseMigration1_8_0_to_1_8_1, 1, 8, 0, 1, 8, 1)
// A missing analysed tempo takes the tag's tempo.
QM25_DATA_STEP(DatabaseMigration1_9_0_to_1_9_1, 1, 9, 0, 1, 9, 1)
// Folders hold no entries of their own.
QM25_DATA_STEP(DatabaseMigration1_9_1_to_1_9_2, 1, 9, 1, 1, 9, 2)
// "trigger_after_insert_List".
QM25_DATA_STEP(DatabaseMigration1_10_0_to_1_10_1, 1, 10, 0, 1, 10, 1)
// Every track has integer category 12 set to 2.
QM25_DATA_STEP(DatabaseMigration1_10_1_to_1_10_2, 1, 10, 1, 1, 10, 2)
// One entry per track and crate, and the crates recounted.
QM25_DATA_STEP(DatabaseMigration1_10_2_to_1_10_3, 1, 10, 2, 1, 10, 3)
// The track, metadata, copied-track and entry tables rebuilt under their current definitions,
// the list views and triggers in their current form, orphans gone from both files.
QM25_DATA_STEP(DatabaseMigration1_10_3_to_1_11_0, 1, 10, 3, 1, 11, 0)
// "PerformanceData" gets "hasTraktorValues".
QM25_DATA_STEP(DatabaseMigration1_11_0_to_1_11_1, 1, 11, 0, 1, 11, 1)
// Every track path in the form the drive's file system accepts, with its file name.
QM25_DATA_STEP(DatabaseMigration1_11_1_to_1_11_2, 1, 11, 1, 1, 11, 2)

#undef QM25_SCHEMA_STEP
#undef QM25_DATA_STEP

} // namespace librarian
