/*
 * Builds old library files from fixed SQL, so that migrations can be tested on data this program
 * did not write through its own table classes. Each of the two structs composes one script for the
 * main file and one for the performance file, and fields set beforehand vary the version, the
 * layout, some values and whether sample rows are included. The scripts put tables first, then
 * indexes and triggers where the schema has them, and sample rows last, because the rows depend on
 * both the foreign keys and the triggers. A script reaches disk through one helper that opens the
 * file, runs everything and closes it again; the pair writer serves the newer library only, so the
 * oldest one is written by running its two scripts one by one.
 */
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace testsupport {

// A library pair as firmware of schema 1.11.2 left it, in plain SQL. With `currentTrackLayout`
// the track table already has the current column order (as this program's rebuild of 1.11.0
// makes it), else the order of the firmware of that time: "pdbImportKey" before the columns
// that later steps append.
struct OldLibrary
{
    bool currentTrackLayout = false;
    // These three numbers only go into the Information rows. Changing them does not change the
    // tables, which keep the 1.11.2 form apart from the track layout.
    int major = 1;
    int minor = 11;
    int patch = 2;
    // Path of track 2. It is pasted into a quoted SQL literal without escaping, so it must not
    // contain a single quote, and since Track.path is unique it must differ from the other sample
    // paths.
    std::string absoluteFile;
    // When false, both files have their tables and the Information row but no library content.
    bool rows = true;

    std::string mainSql() const
    {
        // The fifteen columns that both layouts share. The text stops after a comma, so that
        // further columns can follow directly.
        const std::string trackHead = "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "[playOrder] INTEGER, [length] INTEGER, "
                                      "[lengthCalculated] INTEGER, [bpm] INTEGER, [year] INTEGER, [path] "
                                      "TEXT, [filename] TEXT, [bitrate] "
                                      "INTEGER, [bpmAnalyzed] REAL, [trackType] INTEGER, [isExternalTrack] "
                                      "NUMERIC, [uuidOfExternalDatabase] "
                                      "TEXT, [idTrackInExternalDatabase] INTEGER, [idAlbumArt] INTEGER, ";
        // SQLite accepts table constraints only after the last column, which is why they are kept
        // apart from the head and added after the columns that differ.
        const std::string trackTail = "CONSTRAINT C_path UNIQUE ([path]), FOREIGN KEY ( [idAlbumArt] ) "
                                      "REFERENCES AlbumArt ( [id] )  ON DELETE "
                                      "RESTRICT);";
        // The current layout ends with fileBytes, pdbImportKey, uri; the old one has pdbImportKey
        // alone, directly after idAlbumArt. The sample rows name their columns, so the same
        // inserts fit both.
        const std::string track =
            currentTrackLayout
                ? trackHead + "[fileBytes] INTEGER, [pdbImportKey] INTEGER, [uri], " + trackTail
                : trackHead + "[pdbImportKey] INTEGER, " + trackTail;
        return "PRAGMA foreign_keys = ON;"
               "CREATE TABLE AlbumArt ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [hash] TEXT, [albumArt] "
               "BLOB);" +
               track + information() +
               "CREATE TABLE MetaData ( [id] INTEGER, [type] INTEGER, [text] TEXT, PRIMARY KEY ( [id], "
               "[type] ) , "
               "FOREIGN KEY ( [id] ) REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE MetaDataInteger ( [id] INTEGER, [type] INTEGER, [value] INTEGER, PRIMARY KEY ( "
               "[id], "
               "[type] ) , FOREIGN KEY ( [id] ) REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE CopiedTrack ( [trackId] INTEGER, [uuidOfSourceDatabase] TEXT, "
               "[idOfTrackInSourceDatabase] "
               "INTEGER, PRIMARY KEY ( [trackId] ) , FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON "
               "DELETE "
               "CASCADE);"
               "CREATE TABLE List ( [id] INTEGER, [type] INTEGER, [title] TEXT, [path] TEXT, [isFolder] "
               "NUMERIC, "
               "PRIMARY KEY ( [id], [type] ) );"
               "ALTER TABLE \"List\" ADD COLUMN [trackCount] INTEGER;"
               "CREATE VIEW Playlist AS SELECT id, title FROM List WHERE type = 1;"
               "CREATE VIEW Crate AS SELECT id AS id, title AS title, path AS path FROM List WHERE type = 4;"
               "CREATE TABLE ListTrackList ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [listId] INTEGER, "
               "[listType] "
               "INTEGER, [trackId] INTEGER, [trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, "
               "[trackNumber] "
               "INTEGER, FOREIGN KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE "
               "CASCADE, "
               "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE ListHierarchy ( [listId] INTEGER, [listType] INTEGER, [listIdChild] INTEGER, "
               "[listTypeChild] INTEGER, FOREIGN KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] "
               ")  ON "
               "DELETE CASCADE, FOREIGN KEY ( [listIdChild], [listTypeChild] ) REFERENCES List ( [id], "
               "[type] )  ON "
               "DELETE CASCADE);"
               "CREATE TABLE ListParentList ( [listOriginId] INTEGER, [listOriginType] INTEGER, "
               "[listParentId] "
               "INTEGER, [listParentType] INTEGER, FOREIGN KEY ( [listOriginId], [listOriginType] ) "
               "REFERENCES List "
               "( [id], [type] )  ON DELETE CASCADE, FOREIGN KEY ( [listParentId], [listParentType] ) "
               "REFERENCES "
               "List ( [id], [type] )  ON DELETE CASCADE);"
               // The indexes the table creation of that time made with each table.
               "CREATE INDEX index_Track_id ON Track ( id );"
               "CREATE INDEX index_Track_path ON Track ( path );"
               "CREATE INDEX index_Track_filename ON Track ( filename );"
               "CREATE INDEX index_Track_idAlbumArt ON Track ( idAlbumArt );"
               "CREATE INDEX index_MetaData_id ON MetaData ( id );"
               "CREATE INDEX index_MetaData_type ON MetaData ( type );"
               "CREATE INDEX index_MetaDataInteger_id ON MetaDataInteger ( id );"
               "CREATE INDEX index_MetaDataInteger_type ON MetaDataInteger ( type );"
               "CREATE INDEX index_ListTrackList_listId ON ListTrackList ( listId );"
               "CREATE INDEX index_ListTrackList_listType ON ListTrackList ( listType );"
               "CREATE INDEX index_ListTrackList_trackId ON ListTrackList ( trackId );"
               "CREATE INDEX index_ListHierarchy_listId ON ListHierarchy ( listId );"
               "CREATE INDEX index_ListHierarchy_listIdChild ON ListHierarchy ( listIdChild );"
               "CREATE INDEX index_ListParentList_listOriginId ON ListParentList ( listOriginId );"
               "CREATE INDEX index_ListParentList_listParentId ON ListParentList ( listParentId );"
               "CREATE TRIGGER trigger_after_insert_List AFTER INSERT ON List FOR EACH ROW BEGIN   UPDATE "
               "List   SET "
               "trackCount = 0    WHERE id = NEW.id AND type = NEW.type AND trackCount IS NULL   ;END;"
               "CREATE TRIGGER trigger_track_added_to_ListTrackList AFTER INSERT ON ListTrackList FOR EACH "
               "ROW BEGIN "
               "UPDATE List SET trackCount = trackCount + 1 WHERE id = NEW.listId AND type = NEW.listType; "
               "END;"
               "CREATE TRIGGER trigger_track_removed_from_ListTrackList AFTER DELETE ON ListTrackList FOR "
               "EACH ROW "
               "BEGIN UPDATE List SET trackCount = trackCount - 1 WHERE id = OLD.listId AND type = "
               "OLD.listType; END;" +
               (rows ? mainRows() : std::string());
    }

    // A few tracks, lists and entries, each standing for a case the steps treat on its own.
    std::string mainRows() const
    {
        // The paths cover upper-case extensions, an absolute file, a dot only in the folder
        // ('a.b/c'), no extension at all and no path. Tempo is given as bpm alone, as both values
        // or not at all. Metadata of type 13 is NULL twice and filled once, beside a NULL of type
        // 1. List 40 has a NULL type, which "type = NEW.type" never matches, so its trackCount
        // stays NULL. Playlist 10 is its own parent and crate 21 lies under crate 20. Parents are
        // inserted before the rows that refer to them.
        return "INSERT INTO AlbumArt (id, hash) VALUES (1, '');"
               "INSERT INTO Track (id, path, filename, bpm, bpmAnalyzed, idAlbumArt) VALUES"
               " (1, 'Music/Song.MP3', 'Song.MP3', 120, NULL, 1),"
               " (2, '" +
               absoluteFile +
               "', 'abs.wav', 128, 100.5, 1),"
               " (3, 'a.b/c', 'c', NULL, NULL, 1),"
               " (4, 'Music', 'Music', 90, NULL, 1),"
               " (5, 'Music/x.AAC', 'x.AAC', NULL, NULL, 1),"
               " (6, 'Music/empty.mp3', 'empty.mp3', NULL, NULL, 1),"
               " (7, NULL, NULL, NULL, NULL, NULL);"
               "INSERT INTO MetaDataInteger (id, type, value) VALUES (1, 12, 1), (5, 12, 1), (5, 11, 1);"
               "INSERT INTO MetaData (id, type, text) VALUES (1, 13, NULL), (3, 13, NULL), (2, 13, 'kept'), "
               "(4, 1, NULL);"
               "INSERT INTO List (id, type, title, path, isFolder) VALUES"
               " (10, 1, 'First', 'First;', 0), (11, 1, 'Second', 'Second;', 0), (12, 1, 'Third', 'Third;', "
               "0),"
               " (20, 4, 'Crate', 'Crate;', 0), (21, 4, 'Sub', 'Crate;Sub;', 0), (30, 5, 'Five', 'Five;', 0),"
               " (40, NULL, 'Untyped', 'Untyped;', 0);"
               "INSERT INTO ListTrackList (listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, "
               "trackNumber) VALUES (10, 1, 1, 1, 'u', 1), (10, 1, 2, 2, 'u', 2), (11, 1, 3, 3, 'u', 1), "
               "(21, 4, 1, 1, 'u', 1);"
               "INSERT INTO ListParentList VALUES (10, 1, 10, 1), (21, 4, 20, 4);"
               "INSERT INTO ListHierarchy VALUES (20, 4, 21, 4);";
    }

    // Goes into both scripts, so the main and the performance file agree on uuid and version.
    std::string information() const
    {
        // The two later columns come by ALTER TABLE, as in a file that was upgraded, and have to
        // exist before the INSERT that names them.
        return "CREATE TABLE Information ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, "
               "[schemaVersionMajor] "
               "INTEGER, [schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER);"
               "ALTER TABLE \"Information\" ADD COLUMN [currentPlayedIndiciator] INTEGER;"
               "ALTER TABLE \"Information\" ADD COLUMN [lastRekordBoxLibraryImportReadCounter] INTEGER;"
               "INSERT INTO Information (id, uuid, schemaVersionMajor, schemaVersionMinor, "
               "schemaVersionPatch, "
               "currentPlayedIndiciator, lastRekordBoxLibraryImportReadCounter) VALUES (1, "
               "'6f1c1c2e-0000-4000-8000-000000000001', " +
               std::to_string(major) + ", " + std::to_string(minor) + ", " + std::to_string(patch) +
               ", 0, 0);";
    }

    // The performance file repeats the Information table but has no Track table, so its ids match
    // tracks by value only and no foreign key guards them.
    std::string performanceSql() const
    {
        // Track 1 is marked as analyzed and track 2 is not; the other sample tracks have no row
        // here. All blobs are NULL, so this library gives a step no performance data to convert.
        return "CREATE TABLE PerformanceData ( [id] INTEGER PRIMARY KEY, [isAnalyzed] NUMERIC, [isRendered] "
               "NUMERIC, "
               "[trackData] BLOB, [highResolutionWaveFormData] BLOB, [overviewWaveFormData] BLOB, [beatData] "
               "BLOB, "
               "[quickCues] BLOB, [loops] BLOB, [hasSeratoValues] NUMERIC, [hasRekordboxValues] NUMERIC, "
               "[hasTraktorValues] NUMERIC);" +
               std::string(rows ? "INSERT INTO PerformanceData (id, isAnalyzed) VALUES (1, 1), (2, 0);"
                                : "") +
               information();
    }
};

// A library pair as the first firmware (schema 1.0.0) left it: the separate playlist, history,
// prepare-list and crate tables, metadata without keys, performance data with the oldest blob
// layouts.
struct OldestLibrary
{
    // Hex digits for the beatData blob of track 1, pasted between X' and '. SQLite rejects the
    // literal unless it has an even number of hex digits, and then the whole row insert fails.
    std::string beatDataHex;
    // The same for the loops blob, under the same rule.
    std::string loopsHex;
    // When false, the two hex texts are not used at all and only the tables and the Information
    // row are written.
    bool rows = true;

    // Static because the version is fixed at 1.0.0 and no field goes into it. The uuid differs
    // from the one of the newer library, so the two can be told apart.
    static std::string information()
    {
        // The INSERT names no columns and depends on their order: id, uuid, major, minor, patch.
        // The two columns that the newer library appends do not exist yet.
        return "CREATE TABLE Information ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, "
               "[schemaVersionMajor] INTEGER, [schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER);"
               "INSERT INTO Information VALUES (1, '6f1c1c2e-0000-4000-8000-000000000002', 1, 0, 0);";
    }

    std::string mainSql() const
    {
        // Several tables are looser than their successors. MetaData and MetaDataInteger have no
        // primary key and CrateTrackList has no unique constraint, so duplicates can be stored and
        // a later step has to cope with them. The entries of a prepare list refer to it through a
        // column named playlistId, as those of a playlist do. History entries carry a date where
        // the other two have a trackNumber. Lists of different kinds live in separate tables, so
        // their ids may overlap.
        return "PRAGMA foreign_keys = ON;"
               "CREATE TABLE AlbumArt ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [hash] TEXT, [albumArt] "
               "BLOB);"
               "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [playOrder] INTEGER, [length] "
               "INTEGER, [lengthCalculated] INTEGER, [bpm] INTEGER, [year] INTEGER, [path] TEXT, [filename] "
               "TEXT, [bitrate] INTEGER, [bpmAnalyzed] REAL, [trackType] INTEGER, [isExternalTrack] NUMERIC, "
               "[uuidOfExternalDatabase] TEXT, [idTrackInExternalDatabase] INTEGER, [idAlbumArt] INTEGER, "
               "CONSTRAINT C_path UNIQUE ([path]), FOREIGN KEY ( [idAlbumArt] ) REFERENCES AlbumArt ( [id] ) "
               " "
               "ON DELETE RESTRICT);" +
               information() +
               "CREATE TABLE MetaData ( [id] INTEGER, [type] INTEGER, [text] TEXT, FOREIGN KEY ( [id] ) "
               "REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE MetaDataInteger ( [id] INTEGER, [type] INTEGER, [value] INTEGER, FOREIGN KEY ( "
               "[id] ) REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE INDEX index_MetaData_id ON MetaData ( id );"
               "CREATE TABLE Playlist ( [id] INTEGER PRIMARY KEY, [title] TEXT);"
               "CREATE TABLE Historylist ( [id] INTEGER PRIMARY KEY, [title] TEXT);"
               "CREATE TABLE Preparelist ( [id] INTEGER PRIMARY KEY, [title] TEXT);"
               "CREATE TABLE PlaylistTrackList ( [playlistId] INTEGER, [trackId] INTEGER, "
               "[trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER, FOREIGN KEY ( "
               "[playlistId] ) REFERENCES Playlist ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) "
               "REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE PreparelistTrackList ( [playlistId] INTEGER, [trackId] INTEGER, "
               "[trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER, FOREIGN KEY ( "
               "[playlistId] ) REFERENCES Preparelist ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) "
               "REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE HistorylistTrackList ( [historylistId] INTEGER, [trackId] INTEGER, "
               "[trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [date] INTEGER, FOREIGN KEY ( "
               "[historylistId] ) REFERENCES Historylist ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( "
               "[trackId] "
               ") REFERENCES Track ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE Crate ( [id] INTEGER PRIMARY KEY, [title] TEXT, [path] TEXT);"
               "CREATE INDEX index_Crate_title ON Crate ( title );"
               "CREATE TABLE CrateParentList ( [crateOriginId] INTEGER, [crateParentId] INTEGER, FOREIGN KEY "
               "( [crateOriginId] ) REFERENCES Crate ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( "
               "[crateParentId] "
               ") REFERENCES Crate ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE CrateHierarchy ( [crateId] INTEGER, [crateIdChild] INTEGER, FOREIGN KEY ( "
               "[crateId] ) REFERENCES Crate ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [crateIdChild] ) "
               "REFERENCES Crate ( [id] )  ON DELETE CASCADE);"
               "CREATE TABLE CrateTrackList ( [crateId] INTEGER, [trackId] INTEGER, FOREIGN KEY ( [crateId] "
               ") "
               "REFERENCES Crate ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) REFERENCES Track ( "
               "[id] )  ON DELETE CASCADE);" +
               (rows ? mainRows() : std::string());
    }

    // Each group of rows sets up a collision or a gap that appears only when the separate tables
    // are merged or the paths are rewritten.
    std::string mainRows() const
    {
        // Tracks 4 and 5 differ as bytes, so the unique path lets both in. The title 'A;B' holds
        // the path separator. Playlist 1, history list 1 and crate 1 share an id across tables.
        // The history dates run against the track ids: track 3 is the earlier one. Crate paths are
        // empty, so the nesting Root, Sub, Leaf follows only from the parent rows; Root is its own
        // parent, and the hierarchy also lists the indirect pair (1, 3). Track 1 is in crate 3
        // twice.
        return "INSERT INTO AlbumArt (id, hash) VALUES (1, '');"
               "INSERT INTO Track (id, path, filename, bpm, bpmAnalyzed, idAlbumArt) VALUES"
               " (1, 'Music/Song.MP3', 'Song.MP3', 120, NULL, 1),"
               " (2, 'Music/AC:DC/Why?.mp3', 'Why?.mp3', 128, 127.5, 1),"
               " (3, 'Music/empty.mp3', 'empty.mp3', NULL, NULL, 1),"
               // Two paths that become one, and none at all.
               " (4, 'Music/Dup?.mp3', 'Dup?.mp3', NULL, NULL, 1),"
               " (5, 'Music/Dup\xEF\x80\xA5.mp3', 'Dup\xEF\x80\xA5.mp3', NULL, NULL, 1),"
               " (6, NULL, NULL, NULL, NULL, NULL);"
               "INSERT INTO MetaData VALUES (1, 1, 'Song'), (2, 1, 'Why'), (2, 2, 'AC/DC');"
               "INSERT INTO MetaDataInteger VALUES (1, 12, 1), (2, 5, 3);"
               "INSERT INTO Playlist VALUES (1, 'A;B'), (2, 'Other');"
               "INSERT INTO Historylist VALUES (1, 'Tonight');"
               "INSERT INTO Preparelist VALUES (3, 'Next');"
               "INSERT INTO PlaylistTrackList VALUES (1, 1, 1, 'u', 1), (1, 2, 2, 'u', 2), (2, 3, 3, 'u', 1);"
               "INSERT INTO PreparelistTrackList VALUES (3, 2, 2, 'u', 7);"
               "INSERT INTO HistorylistTrackList VALUES (1, 3, 3, 'u', 1600000000), (1, 1, 1, 'u', "
               "1600000100);"
               "INSERT INTO Crate VALUES (1, 'Root', ''), (2, 'Sub', ''), (3, 'Leaf', '');"
               "INSERT INTO CrateParentList VALUES (1, 1), (2, 1), (3, 2);"
               "INSERT INTO CrateHierarchy VALUES (1, 2), (2, 3), (1, 3);"
               "INSERT INTO CrateTrackList VALUES (3, 1), (3, 1), (3, 2), (2, 3);";
    }

    // Has the same columns as the newer table except the last three flags, hasSeratoValues,
    // hasRekordboxValues and hasTraktorValues.
    std::string performanceSql() const
    {
        // Row 1 carries the two blobs supplied by the test and row 2 has NULL in both. Row 99
        // belongs to no track, since the sample tracks end at 6; it can be stored because nothing
        // in this file refers to Track. Tracks 3 to 6 have no row.
        return "CREATE TABLE PerformanceData ( [id] INTEGER PRIMARY KEY, [isAnalyzed] NUMERIC, [isRendered] "
               "NUMERIC, [trackData] BLOB, [highResolutionWaveFormData] BLOB, [overviewWaveFormData] BLOB, "
               "[beatData] BLOB, [quickCues] BLOB, [loops] BLOB);" +
               information() +
               (rows ? "INSERT INTO PerformanceData (id, isAnalyzed, beatData, loops) VALUES (1, 1, X'" +
                           beatDataHex + "', X'" + loopsHex + "'), (2, 0, NULL, NULL), (99, 1, NULL, NULL);"
                     : std::string());
    }
};

// Runs a whole script in one go and reports success. The scripts create their tables
// unconditionally, so the file has to be new; a second run on it fails at the first CREATE TABLE.
inline bool runSql(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    // Opening creates a missing file but not a missing folder.
    if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK)
        return false;
    char* message = nullptr;
    // Stops at the first statement that fails. No transaction surrounds the script, so what ran
    // before the failure stays in the file.
    const bool ok = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    // SQLite's message goes to stderr with the file name, because the caller learns only true or
    // false.
    if (!ok)
        std::fprintf(stderr, "%s in %s\n", message ? message : "", file.c_str());
    // The message was allocated by SQLite and has to be released by it; after a successful run the
    // pointer is null, which sqlite3_free accepts.
    sqlite3_free(message);
    // Closed before returning, so that the code under test can open the file without this
    // connection still holding it.
    sqlite3_close(handle);
    return ok;
}

// Writes the pair into the library folder ("m.db", "p.db"); false when SQLite refuses.
inline bool writeOldLibrary(const OldLibrary& library, const std::string& folder)
{
    // The second file is written only if the first one succeeded, so a failure can leave "m.db"
    // without its partner. The folder must exist already.
    return runSql(folder + "/m.db", library.mainSql()) && runSql(folder + "/p.db", library.performanceSql());
}

} // namespace testsupport
