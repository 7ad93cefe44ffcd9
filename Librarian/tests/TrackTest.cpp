/*
 * Exercises the track record from plain object to stored row on real SQLite databases. The first
 * tests use unbound objects and cover default values, length texts, copying, merging and the rules
 * of single values. The fixture tests then store, save, batch-write, look up and delete tracks and
 * read the tables directly, so they see what was written and not just what the object holds. A
 * track is a row in Track with category rows in MetaData and MetaDataInteger and a picture row in
 * AlbumArt that tracks can share. Further tests follow references between databases, the
 * notifications that keep objects of one row in step, and the batched reading of results.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/query/ResultGatherer.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/TrackColumn.h"

#include <sqlite3.h>

#include <algorithm>

#include <thread>

using namespace librarian;

namespace {

// Compares as variants, so a NULL and an empty text count as different. Fields outside the track's
// value iterator, such as m_metaDataText14, are not seen here and need checks of their own.
std::vector<ValueVariant> listedVariants(const Track& track)
{
    std::vector<ValueVariant> values;
    for (const ValueBase& value : track.valueIterator())
        values.push_back(value.toVariant());
    return values;
}

// Gives names and not a count, so a failed check prints which fields were left modified. List
// positions are not in the iterator: a copy can have a modified m_listTrackNumber1 while this
// gives an empty list.
std::vector<std::string> modifiedNames(const Track& track)
{
    std::vector<std::string> names;
    for (const ValueBase& value : track.valueIterator()) {
        if (value.isDirty())
            names.push_back(value.name());
    }
    return names;
}

} // namespace

TEST(TrackRecord, NewTrackAndItsColumnValues)
{
    const Track track;
    EXPECT_EQ(track.id(), -1);
    EXPECT_FALSE(track.isBound());
    EXPECT_FALSE(track.isExternalOrInMainDatabase());
    EXPECT_FALSE(track.hasModifiedValue());
    // These fields start with a value, unlike m_title, which starts as NULL. The defaults do not
    // count as edits: the new track reports no modified value.
    EXPECT_EQ(track.m_trackType.value(), 1);
    EXPECT_EQ(track.m_idAlbumArt.value(), -1);
    EXPECT_EQ(track.m_key.toVariant(), ValueVariant(-1));
    EXPECT_EQ(track.m_metaDataFlag16.toVariant(), ValueVariant(true));
    EXPECT_EQ(track.m_metaDataInteger12.toVariant(), ValueVariant(2));
    EXPECT_EQ(track.m_pdbImportKey.toVariant(), ValueVariant(0));
    EXPECT_TRUE(track.m_title.isNull());

    Track writable;
    EXPECT_EQ(writable.findPrimaryKeyValue(), &writable.m_id);
    writable.m_path.setValue("/a.mp3");
    // Without key fields this gives one value for each of the 18 columns of the Track row, in
    // column order. The first is the id, still 0, and fields that were not set come as NULL or as
    // their default.
    const std::vector<ValueVariant> columns = writable.collectColumnValues({});
    const std::vector<ValueVariant> expected = {
        ValueVariant(0LL),     NullValue(),   NullValue(),        NullValue(), NullValue(), NullValue(),
        std::string("/a.mp3"), std::string(), NullValue(),        NullValue(), 1,           false,
        NullValue(),           NullValue(),   ValueVariant(-1LL), NullValue(), 0,           NullValue()};
    EXPECT_EQ(columns, expected);
    // The fields passed in are appended after the 18 columns, so the key values sit at positions
    // 18 and 19. m_title has no column in Track, and the track's id takes its place there.
    const std::vector<ValueVariant> withKey =
        writable.collectColumnValues({&writable.m_path, &writable.m_title});
    ASSERT_EQ(withKey.size(), 20u);
    EXPECT_EQ(withKey[18], ValueVariant(std::string("/a.mp3")));
    EXPECT_EQ(withKey[19], ValueVariant(0LL)) << "a category value is named by its owner key";
    EXPECT_FALSE(isDatabaseOfAnyConnection(nullptr, {}));
}

TEST(TrackRecord, LengthGivesCalculatedLengthAndClockText)
{
    struct Case
    {
        int seconds;
        int calculated;
        const char* text;
    };
    // The calculated length is at least 1: 0 and -5 both give 1 and the text 00:01, while m_length
    // keeps the number it was given. Hours appear from 3600 on and are not padded, so 3599 gives
    // 59:59 and 3600 gives 1:00:00.
    for (const Case& c :
         {Case{0, 1, "00:01"}, Case{65, 65, "01:05"}, Case{3599, 3599, "59:59"}, Case{3600, 3600, "1:00:00"},
          Case{36000, 36000, "10:00:00"}, Case{-5, 1, "00:01"}}) {
        Track track;
        track.setLength(c.seconds);
        EXPECT_EQ(track.m_length.toVariant(), ValueVariant(c.seconds)) << c.seconds;
        EXPECT_EQ(track.m_lengthCalculated.toVariant(), ValueVariant(c.calculated)) << c.seconds;
        EXPECT_EQ(track.m_lengthText.value(), c.text) << c.seconds;
        EXPECT_TRUE(track.m_lengthText.isDirty());
        // Setting the same length again has to leave the track unmodified, also for 0 and -5,
        // where the calculated value differs from the given one. Otherwise each repeated call
        // would cause a write.
        track.clearModifiedFlags();
        track.setLength(c.seconds);
        EXPECT_FALSE(track.hasModifiedValue()) << c.seconds;
    }
}

TEST(TrackRecord, CopiesAndMerges)
{
    Track source;
    source.m_path.setValue("/media/usb/a.mp3");
    source.m_title.setValue("Deep House");
    source.m_bpm.setValue(124);
    source.m_dateCreated.setValue(86400);
    source.m_metaDataText14.setValue("/media/usb");
    source.m_listTrackNumber1.setValue(7);
    source.m_drive.setValue("/media/usb");
    // The picture is handed over by move and leaves the caller's blob empty, so the bytes are not
    // held twice.
    Blob picture{1, 2, 3};
    source.setAlbumArtData(std::move(picture));
    EXPECT_TRUE(picture.empty());
    source.setAlbumArtHash("h");

    const Track copy(source);
    EXPECT_EQ(listedVariants(copy), listedVariants(source));
    // This field is not carried into a copy, while the drive, the picture and its hash are.
    EXPECT_TRUE(copy.m_metaDataText14.isNull());
    EXPECT_EQ(copy.m_drive.value(), "/media/usb");
    EXPECT_EQ(copy.albumArtData(), (Blob{1, 2, 3}));
    EXPECT_EQ(copy.albumArtHash(), "h");
    // The source was edited in several fields, yet none of the copy's listed values counts as
    // modified.
    EXPECT_TRUE(modifiedNames(copy).empty());
    // The list-query values come over by their setters: non-null and modified.
    EXPECT_EQ(copy.m_listTrackNumber1.toVariant(), ValueVariant(7));
    // Two of these were not set on the source at all. They still come out non-null and modified,
    // because their held defaults go through the setters as well.
    for (const ValueBase* value : {static_cast<const ValueBase*>(&copy.m_listTrackNumber1),
                                   static_cast<const ValueBase*>(&copy.m_listTrackNumber2),
                                   static_cast<const ValueBase*>(&copy.m_isInCopiedTrack)}) {
        EXPECT_TRUE(value->isDirty());
        EXPECT_FALSE(value->isNull());
    }
    EXPECT_TRUE(copy.m_id.isKeyPending()) << "a copy of a never-stored track keeps its key unassigned";

    // Merging keeps the target's edits only when asked to; the rest always comes over.
    // A refresh (keepModified) keeps the target's identity; a copy takes the source's.
    for (const bool keepModified : {true, false}) {
        // The target is edited in title, list position and drive and has an identity of its own.
        // With keepModified it ends with "Mine", row id 99 and key 8; without it with "Deep
        // House", 5 and 4. The drive and the list position come from the source both times,
        // although the target had edited them.
        Track target;
        target.m_title.setValue("Mine");
        target.m_listTrackNumber1.setValue(3);
        target.m_drive.setValue("/elsewhere");
        target.m_id.setValue(8);
        target.setRowId(99);
        source.m_id.setValue(4);
        source.setRowId(5);
        source.mergeInto(target, keepModified);
        EXPECT_EQ(target.m_title.value(), keepModified ? "Mine" : "Deep House");
        // Modified in both cases: either the target's own edit was kept, or the incoming title
        // counts as a change.
        EXPECT_TRUE(target.m_title.isDirty());
        EXPECT_EQ(target.m_bpm.toVariant(), ValueVariant(124));
        EXPECT_EQ(target.m_drive.value(), "/media/usb");
        EXPECT_EQ(target.rowId(), keepModified ? 99 : 5);
        EXPECT_EQ(target.m_id.value(), keepModified ? 8 : 4);
        EXPECT_EQ(target.albumArtHash(), "h");
        EXPECT_EQ(target.m_listTrackNumber1.toVariant(), ValueVariant(7));
    }

    // A NULL list position still hands over its held value.
    Track empty;
    Track holder;
    holder.m_listTrackNumber1.setValue(3);
    // Both calls make sure that the modified flag found at the end comes from the merge and not
    // from setting the 3.
    holder.clearModifiedFlags();
    holder.m_listTrackNumber1.clearDirty();
    empty.mergeInto(holder, false);
    EXPECT_EQ(holder.m_listTrackNumber1.toVariant(), ValueVariant(0));
    EXPECT_TRUE(holder.m_listTrackNumber1.isDirty());
}

TEST(TrackRecord, CategoryValueSemantics)
{
    Track track;
    // An empty text is NULL.
    track.m_title.setValue("");
    EXPECT_TRUE(track.m_title.isNull());
    EXPECT_EQ(track.m_title.toVariant(), ValueVariant(NullValue()));
    // A fresh int given its held value becomes a value, and a change.
    track.m_rating.setValue(0);
    EXPECT_FALSE(track.m_rating.isNull());
    EXPECT_TRUE(track.m_rating.isDirty());
    // 64-bit fields refuse a 32-bit variant and hold 0.
    track.m_metaDataInteger10.setValue(5);
    EXPECT_EQ(track.m_metaDataInteger10.setFromVariant(ValueVariant(5)), error::WrongValueKind);
    // The refusal is not without effect: the 5 set before is gone and the field holds 0.
    EXPECT_EQ(track.m_metaDataInteger10.value(), 0);
    EXPECT_EQ(track.m_dateCreated.setFromVariant(ValueVariant(1)), error::WrongValueKind);
    // A NULL keeps the held value; setting it again is a change.
    track.m_key.setValue(9);
    // Cleared so that the flag checked at the end cannot stem from this first setValue.
    track.m_key.clearDirty();
    EXPECT_EQ(track.m_key.setFromVariant(ValueVariant(NullValue())), 0);
    EXPECT_EQ(track.m_key.value(), 9);
    // The held value is already 9, but the field is NULL at this point. Comparing numbers alone
    // would miss that the field changes from NULL to a value.
    track.m_key.setValue(9);
    EXPECT_FALSE(track.m_key.isNull());
    EXPECT_TRUE(track.m_key.isDirty());
    EXPECT_EQ(track.m_dateCreated.valueKind(), ValueKind::Date);
    EXPECT_EQ(track.m_timeLastPlayed.valueKind(), ValueKind::Time);
    EXPECT_EQ(track.m_title.setAuxiliaryFromVariant(ValueVariant(std::string("x"))), error::NotSupported);
    // A stored column without a NULL state refuses NULL and keeps its text.
    track.m_path.setValue("/a.mp3");
    EXPECT_EQ(track.m_path.setFromVariant(ValueVariant(NullValue())), error::NullValue);
    EXPECT_EQ(track.m_path.value(), "/a.mp3");
}

namespace {

// Adds raw SQL to the drive database. run goes straight to SQLite and gives its message, so a test
// can see a trigger's text, while executeWithValues of the connection gives the Librarian's error
// code for the same failure.
class TrackDatabaseTest : public testsupport::DriveDatabaseTest
{
protected:
    // The cast to a reference throws std::bad_cast if the pooled connection is not an SQLite one,
    // so a wrong kind does not go on as a null handle.
    sqlite3* handle() { return dynamic_cast<DatabaseConnectionSqlite&>(m_connection->pooled()).handle(); }

    // Runs the SQL directly; SQLite's message, empty on success.
    std::string run(const std::string& sql)
    {
        // SQLite allocates the message, so it is copied into the string before sqlite3_free
        // releases it. On success the pointer stays null, which sqlite3_free accepts.
        char* message = nullptr;
        sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, &message);
        const std::string text = message ? message : "";
        sqlite3_free(message);
        return text;
    }

    // Only makes the object and stores nothing, so a test can set more fields first and choose the
    // connection. The title tells which path a row came from.
    std::shared_ptr<Track> newTrack(const std::string& path)
    {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(path);
        track->m_title.setValue("Title of " + path);
        return track;
    }
};

} // namespace

TEST_F(TrackDatabaseTest, TriggersGuardTheIdNumbering)
{
    struct Stored
    {
        const char* name;
        std::size_t length;
    };
    // The stored trigger texts are compared by length. "IF NOT EXISTS " has 14 characters, so a
    // statement of 228 is kept as 214. A change to a trigger's text needs its number changed here.
    for (const Stored& trigger :
         {Stored{"trigger_after_insert_Track", 228}, Stored{"trigger_before_update_Track", 173},
          Stored{"trigger_after_delete_Track", 218}}) {
        const std::string sql = testsupport::scalar<std::string>(
            *m_connection, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?",
            {std::string(trigger.name)});
        // SQLite keeps the text without its "IF NOT EXISTS ".
        EXPECT_EQ(sql.size() + 14, trigger.length) << trigger.name;
    }

    // The three rows get the ids 1, 2 and 3. Deleting 2 leaves a gap that must not be filled
    // again: the raw insert gets the trigger's message, the insert through the connection a
    // constraint violation.
    EXPECT_EQ(run("INSERT INTO Track (path) VALUES ('/a.mp3')"), "");
    EXPECT_EQ(run("INSERT INTO Track (path) VALUES ('/b.mp3')"), "");
    EXPECT_EQ(run("INSERT INTO Track (path) VALUES ('/c.mp3')"), "");
    EXPECT_EQ(run("DELETE FROM Track WHERE id = 2"), "");
    EXPECT_EQ(run("INSERT INTO Track (id, path) VALUES (2, '/b.mp3')"),
              "Recycling deleted track id's are not allowed");
    EXPECT_EQ(m_connection->executeWithValues("INSERT INTO Track (id, path) VALUES (2, '/b.mp3')", {}),
              error::ConstraintViolation);
    EXPECT_EQ(run("UPDATE Track SET id = 7 WHERE id = 1"), "Changing track id's are not allowed");
    // The guard refuses a changed id only; an update of another column passes.
    EXPECT_EQ(run("UPDATE Track SET bpm = 120 WHERE id = 1"), "");

    // Deleting the highest row leaves one placeholder with the next id; deleting that one
    // again leaves the next.
    EXPECT_EQ(run("DELETE FROM Track WHERE id = 3"), "");
    // The highest id is 4 and not 1: the placeholder holds the place, so the numbering goes on
    // after the deleted rows and a later track does not get an id that was in use.
    EXPECT_EQ(count("SELECT MAX(id) FROM Track"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path IS NULL"), 1);
    EXPECT_EQ(run("DELETE FROM Track WHERE id = 4"), "");
    EXPECT_EQ(count("SELECT MAX(id) FROM Track"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path IS NULL"), 1);
    // Row 1 is not the highest, so deleting it adds no placeholder, and row 5 is all that remains.
    EXPECT_EQ(run("DELETE FROM Track WHERE id = 1"), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track"), 1);

    // Creating the triggers once more has to succeed and add nothing; the count below stays at
    // four.
    EXPECT_EQ(Track::createTriggers(*m_connection), 0);
    // The three id guards and the change-log trigger of the library.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'Track'"), 4);
}

TEST_F(TrackDatabaseTest, StoreWritesTheRowItsCategoriesAndNotifies)
{
    auto track = newTrack(media("usb1/Music/a.mp3"));
    track->m_key.setValue(4);
    track->m_metaDataFlag12.setValue(true);

    // A clone bound to the same row follows the store.
    auto watcher = std::make_shared<Track>();
    // Bound to row 1 before that row exists. The table is empty, so the store below gives the id
    // 1, and the watcher is then an object of the same row. Database and id are set before
    // subscribing, since the notifications are matched by id.
    watcher->setDatabase(m_database);
    watcher->setRowId(m_database->addTrackIdMapping(1));
    Track::subscribeToTrackNotifications(*watcher, *m_librarian);

    ASSERT_EQ(track->store(true, *m_connection), 0);
    const long long id = track->m_id.value();
    EXPECT_EQ(id, 1);
    // Asking for the mapping of a row again gives the same universal id, so it can be compared
    // with the one the store set.
    EXPECT_EQ(track->id(), m_database->addTrackIdMapping(id));
    EXPECT_TRUE(track->isBound());
    EXPECT_TRUE(track->isExternalOrInMainDatabase());
    EXPECT_EQ(track->m_path.value(), "../Music/a.mp3") << "kept relative to the library's folder";
    // Not set by the test: the store fills this field with the absolute folder of the file,
    // although the path itself is kept relative.
    EXPECT_EQ(track->m_metaDataText14.value(), media("usb1/Music"));
    // No length was set, and the store still provides the text, the same one that a length of 0
    // gives.
    EXPECT_EQ(track->m_lengthText.value(), "00:01");
    EXPECT_TRUE(modifiedNames(*track).empty());
    EXPECT_FALSE(track->m_drive.isDirty());

    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE id = ? AND path = '../Music/a.mp3'", {id}), 1);
    // Category rows are written whether or not the field has a value: 15 text rows, of which 11
    // hold NULL and 4 a text, and 12 integer rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE id = ?", {id}), 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaDataInteger WHERE id = ?", {id}), 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE id = ? AND text IS NULL", {id}), 11);
    EXPECT_EQ(testsupport::scalar<std::string>(*m_connection,
                                               "SELECT text FROM MetaData WHERE id = ? AND type = 12", {id}),
              "1")
        << "a flag kept as text is bound as 0 or 1";
    // A track without a picture still points at a row of AlbumArt, the one with the empty hash.
    // Lookups depend on it, as a track whose picture row is missing is not found.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM AlbumArt WHERE hash = '' AND id = ?", {track->m_idAlbumArt.value()}), 1);
    // The statement left in the connection's cache shows the order of columns, from id to uri. The
    // values bound to it have to come in this same order.
    const auto insert = m_connection->cachedStatement("Track", 0);
    ASSERT_NE(insert, nullptr);
    const std::string& sql = static_cast<StatementSqlite&>(*insert).sql();
    EXPECT_EQ(sql.rfind("INSERT INTO Track ( id, playOrder, length, lengthCalculated, ", 0), 0u) << sql;
    EXPECT_NE(sql.find(" uri ) VALUES  ( ?, ?, "), std::string::npos) << sql;

    // The watcher was not touched by the test after it subscribed, so title and key can only have
    // come from the store.
    EXPECT_EQ(watcher->m_title.value(), track->m_title.value());
    EXPECT_EQ(watcher->m_key.toVariant(), ValueVariant(4));

    // A second track takes another's path: a conflict, and the edit stays to retry.
    auto second = newTrack(track->m_path.value());
    // The path has to be unique in the table. The modified flag must survive the failure, or a
    // later save would take the title as already written.
    EXPECT_EQ(second->store(false, *m_connection), error::ConstraintViolation);
    EXPECT_TRUE(second->m_title.isDirty());
    // An unbound track is refused before anything is written.
    auto removed = newTrack("/x.mp3");
    // Calls the handler directly with the track's own row id, which unbinds it just as a posted
    // removal would.
    removed->onRemoved({{removed->rowId()}});
    EXPECT_EQ(removed->store(true, *m_connection), error::TrackNotFound);
    // One row in all: neither the conflicting store nor the refused one left anything behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track"), 1);
}

TEST_F(TrackDatabaseTest, SaveWritesChangesOnly)
{
    auto track = newTrack("Music/a.mp3");
    ASSERT_EQ(track->store(false, *m_connection), 0);
    const long long id = track->m_id.value();

    // An unmodified track makes save return at once. An update would have left its statement in
    // the cache, so the null below shows that none was prepared.
    EXPECT_EQ(track->save(), 0) << "nothing modified: nothing written";
    EXPECT_EQ(m_connection->cachedStatement("TrackTrackid", 10), nullptr);

    track->m_title.setValue("Renamed");
    track->m_bpm.setValue(128);
    EXPECT_EQ(track->save(), 0);
    const auto update = m_connection->cachedStatement("TrackTrackid", 10);
    ASSERT_NE(update, nullptr);
    const std::string& sql = static_cast<StatementSqlite&>(*update).sql();
    // The update sends the whole list of columns and not just the changed ones, the id included.
    // The trigger against changed ids lets this pass because the id is the same as before. The key
    // comes last, after the column values.
    EXPECT_EQ(sql.rfind("UPDATE Track SET id = ? , playOrder = ? , length = ? , ", 0), 0u) << sql;
    EXPECT_EQ(sql.substr(sql.size() - 21), "uri = ?  WHERE id = ?") << sql;
    EXPECT_EQ(count("SELECT bpm FROM Track WHERE id = ?", {id}), 128);
    EXPECT_EQ(testsupport::scalar<std::string>(*m_connection,
                                               "SELECT text FROM MetaData WHERE id = ? AND type = 1", {id}),
              "Renamed");
    // Equal pointers mean that the cache holds this very object, so others who ask for the id
    // share it.
    EXPECT_EQ(m_database->trackCache().find(track->id()), track);
    EXPECT_FALSE(track->hasModifiedValue());

    // A failing category store keeps the edit for the next save.
    ASSERT_EQ(run("ALTER TABLE MetaData RENAME TO MetaDataAway"), "");
    // The table is out of reach under its new name, so writing the title fails. It gets its name
    // back afterwards, because the later stores in this test need it.
    track->m_title.setValue("Lost?");
    EXPECT_NE(track->save(), 0);
    EXPECT_TRUE(track->m_title.isDirty());
    ASSERT_EQ(run("ALTER TABLE MetaDataAway RENAME TO MetaData"), "");

    // Unbound, database gone.
    auto unbound = newTrack("Music/b.mp3");
    ASSERT_EQ(unbound->store(false, *m_connection), 0);
    unbound->m_bpm.setValue(1);
    // The handler takes the old and the new id. Afterwards rowId() gives 42 but id() gives -1, and
    // the save is refused: a number alone does not bind a track to a row.
    unbound->onUniversalIdChanged({unbound->rowId(), 42});
    EXPECT_EQ(unbound->rowId(), 42);
    EXPECT_EQ(unbound->id(), -1);
    EXPECT_EQ(unbound->save(), error::TrackNotFound);
    auto orphan = newTrack("Music/c.mp3");
    orphan->m_bpm.setValue(1);
    // An empty weak pointer acts like a database that is gone. The bpm was edited first so that
    // there is something to save.
    orphan->setDatabase(std::weak_ptr<Database>());
    EXPECT_EQ(orphan->save(), error::NoDatabaseForObject);
}

TEST_F(TrackDatabaseTest, BatchWritersGiveIdsAndRollBack)
{
    std::vector<std::shared_ptr<Track>> tracks;
    for (const char* path : {"Music/1.mp3", "Music/2.mp3", "Music/3.mp3"})
        tracks.push_back(newTrack(path));
    // This row takes the id 1 ahead of the batch, so the new ids have to go on from the highest
    // one present: 2, 3 and 4.
    ASSERT_EQ(run("INSERT INTO Track (path) VALUES ('Music/0.mp3')"), "");
    // The rows are prepared first and inserted second, as two calls on the same range. After both,
    // the objects carry their new ids.
    ASSERT_EQ(Track::prepareRowsForStore(*m_connection, tracks.begin(), tracks.end()), 0);
    ASSERT_EQ(Track::insertRows(*m_connection, tracks.begin(), tracks.end(), false), 0);
    EXPECT_EQ(tracks[0]->m_id.value(), 2);
    EXPECT_EQ(tracks[2]->m_id.value(), 4);
    // The three stored tracks have a title row each, while the row inserted by plain SQL has none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE type = 1"), 3);

    // The second update fails on the unique path: nothing of the first stays.
    tracks[0]->m_bpm.setValue(100);
    // Music/3.mp3 belongs to the third track, so this update breaks the rule of unique paths.
    tracks[1]->m_path.setValue("Music/3.mp3");
    EXPECT_EQ(Track::updateRows(*m_connection, {tracks[0], tracks[1]}), error::ConstraintViolation);
    // The first update was valid by itself and is undone with the second. Its modified flag stays
    // set, which lets the retry below write bpm 100 once the path is free.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE bpm = 100"), 0);
    EXPECT_TRUE(tracks[0]->m_bpm.isDirty());
    tracks[1]->m_path.setValue("Music/2b.mp3");
    tracks[1]->m_genre.setValue("Techno");
    EXPECT_EQ(Track::updateRows(*m_connection, {tracks[0], tracks[1]}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE bpm = 100"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE type = 4 AND text = 'Techno'"), 1);
    EXPECT_FALSE(tracks[1]->hasModifiedValue());
}

TEST_F(TrackDatabaseTest, AlbumArtRowsAreSharedByHash)
{
    struct Vector
    {
        std::string bytes;
        const char* hash;
    };
    // The text is not always 40 digits long: a byte below 16 is written with a single digit, so
    // "8" gives 39 characters and "9" gives 38. Empty input gives an empty text. Pictures are
    // shared by comparing this text, so its form has to stay the same for rows already stored.
    for (const Vector& v : {Vector{"", ""}, Vector{"8", "fe5dbbcea5ce7e2988b8c69bcfdfde894aabc1f"},
                            Vector{"9", "ade7c2cf97f75d09975f4d720d1fa6c19f4897"},
                            Vector{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"}})
        EXPECT_EQ(
            sha1Hex(reinterpret_cast<const unsigned char*>(v.bytes.data()), static_cast<int>(v.bytes.size())),
            v.hash)
            << v.bytes;

    const Blob picture{0x89, 'P', 'N', 'G'};
    const std::string hash = sha1Hex(picture.data(), static_cast<int>(picture.size()));
    std::vector<std::shared_ptr<Track>> tracks{newTrack("Music/1.mp3"), newTrack("Music/2.mp3")};
    for (const auto& track : tracks) {
        // setAlbumArtData takes the bytes away from its argument, so each track gets a copy of its
        // own.
        Blob bytes = picture;
        track->setAlbumArtData(std::move(bytes));
        track->setAlbumArtHash(hash);
        ASSERT_EQ(track->store(false, *m_connection), 0);
    }
    // The second store finds the row with this hash and uses it, so both tracks show the same
    // picture row.
    EXPECT_EQ(tracks[0]->m_idAlbumArt.value(), tracks[1]->m_idAlbumArt.value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt WHERE hash = ?", {hash}), 1);

    // Updating from another track: per-database values and the picture id stay own.
    Track other(*tracks[1]);
    // The other row id matters: updateFrom takes nothing from a track of the same row, as the
    // second half of this test shows.
    other.setRowId(tracks[1]->rowId() + 100);
    other.m_title.setValue("New title");
    other.m_path.setValue("Elsewhere/2.mp3");
    other.m_metaDataIntegerFlag6.setValue(true);
    other.setAlbumArtHash("other picture");
    tracks[0]->updateFrom(other);
    EXPECT_EQ(tracks[0]->m_title.value(), "New title");
    EXPECT_TRUE(tracks[0]->m_title.isDirty());
    // The path belongs to the database the track is in and is not taken over, and neither is the
    // flag set on the other track. The title is taken and counts as a change to be saved.
    EXPECT_EQ(tracks[0]->m_path.value(), "Music/1.mp3");
    EXPECT_TRUE(tracks[0]->m_metaDataIntegerFlag6.isNull());
    EXPECT_NE(tracks[0]->m_idAlbumArt.value(), tracks[1]->m_idAlbumArt.value()) << "the other picture's row";
    // The same row: nothing to take.
    Track same(*tracks[1]);
    same.m_title.setValue("Ignored");
    // Both objects stand for one row here, so the edited title of the copy is not taken.
    tracks[1]->updateFrom(same);
    EXPECT_EQ(tracks[1]->m_title.value(), "Title of Music/2.mp3");

    tracks[0]->setDatabase(std::weak_ptr<Database>());
    EXPECT_EQ(tracks[0]->storeAlbumArt(), error::NoDatabaseForObject);
}

TEST_F(TrackDatabaseTest, PathsAndExternalTracks)
{
    auto track = newTrack("Music/a.mp3");
    track->setDatabase(m_database);
    // folder("usb1") is the library's folder and media("usb1") the drive above it. Relative paths
    // count from the library's folder, so Music/a.mp3 lies inside it and ../Music/a.mp3 beside it.
    // An absolute path stays as it is, and without a database there is no folder to start from, so
    // the stored path comes back unchanged.
    const std::string library = folder("usb1");
    EXPECT_EQ(track->absolutePath(), library + "/Music/a.mp3");
    track->m_path.setValue("../Music/a.mp3");
    EXPECT_EQ(track->absolutePath(), media("usb1/Music/a.mp3"));
    EXPECT_EQ(Track::folderInDatabase(*track, *m_database), media("usb1/Music"));
    track->m_path.setValue("/media/usb/Music/a.mp3");
    EXPECT_EQ(track->absolutePath(), "/media/usb/Music/a.mp3");
    track->m_path.setValue("Music/a.mp3");
    track->setDatabase(std::weak_ptr<Database>());
    EXPECT_EQ(track->absolutePath(), "Music/a.mp3");

    // Databases that keep paths only normalise them; a network root keeps its uuid.
    auto keeping = makeDatabase("files", EDatabaseType::FileSystem);
    ASSERT_NE(keeping, nullptr);
    const std::string root = "net://12345678-1234-1234-1234-123456789abc";
    struct Case
    {
        std::string path;
        std::string expected;
    };
    for (const Case& c :
         {Case{"Music/./a.mp3", "Music/a.mp3"}, Case{root + "/Music/../a.mp3", root + "/a.mp3"},
          Case{"net://x/../a.mp3", "net:/a.mp3"}}) {
        track->m_path.setValue(c.path);
        EXPECT_EQ(Track::absolutePathInDatabase(*track, *keeping), c.expected) << c.path;
    }

    // An external track resolves through the database of its uuid; a cycle ends at the
    // track's own path.
    auto other = m_librarian->databaseForPathAndType(media("usb2/Music/b.mp3"), EDatabaseType::Library);
    ASSERT_NE(other, nullptr);
    auto otherConnection = other->connection();
    auto target = newTrack("Music/b.mp3");
    ASSERT_EQ(target->store(false, *otherConnection), 0);
    auto external = newTrack("Music/ref.mp3");
    // A reference needs three fields together: the flag, the uuid of the other database and the
    // row id there.
    external->m_isExternalTrack.setValue(true);
    external->m_uuidOfExternalDatabase.setValue(otherConnection->uuid());
    external->m_idTrackInExternalDatabase.setValue(target->m_id.value());
    ASSERT_EQ(external->store(false, *m_connection), 0);
    // The path comes from the track in usb2; the reference's own Music/ref.mp3 is not used.
    EXPECT_EQ(external->absolutePath(), folder("usb2") + "/Music/b.mp3");
    const auto resolved = Track::resolveExternalTrack(*external, *m_librarian);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->m_title.value(), "Title of Music/b.mp3");
    EXPECT_EQ(resolved->database(), other);

    // Now each of the two tracks names the other as its origin. Following the references has to
    // notice this and stop, and external falls back to its own path on usb1.
    target->m_isExternalTrack.setValue(true);
    target->m_uuidOfExternalDatabase.setValue(m_connection->uuid());
    target->m_idTrackInExternalDatabase.setValue(external->m_id.value());
    ASSERT_EQ(target->saveChangedValues(false, *otherConnection), 0);
    EXPECT_EQ(external->absolutePath(), folder("usb1") + "/Music/ref.mp3");

    // A reference to the own row is cleared on store.
    auto self = newTrack("Music/self.mp3");
    // Stored once before it is turned into a reference, because a reference to itself needs the
    // row id that only the store provides.
    ASSERT_EQ(self->store(false, *m_connection), 0);
    self->m_isExternalTrack.setValue(true);
    self->m_uuidOfExternalDatabase.setValue(m_connection->uuid());
    self->m_idTrackInExternalDatabase.setValue(self->m_id.value());
    EXPECT_TRUE(self->isSelfReference());
    ASSERT_EQ(self->save(false), 0);
    // The reference is gone from the object as well as from the row, so the track counts as an
    // ordinary one again.
    EXPECT_FALSE(self->m_isExternalTrack.value());
    EXPECT_TRUE(self->m_uuidOfExternalDatabase.isNull());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE isExternalTrack = 0 AND id = ?", {self->m_id.value()}),
              1);
}

TEST_F(TrackDatabaseTest, ReferencesInOtherDatabasesFollowTheTrack)
{
    auto origin = m_librarian->databaseForPathAndType(media("usb2/Music/b.mp3"), EDatabaseType::Library);
    auto third = m_librarian->databaseForPathAndType(media("usb3/Music/c.mp3"), EDatabaseType::Library);
    ASSERT_NE(origin, nullptr);
    ASSERT_NE(third, nullptr);
    auto originConnection = origin->connection();
    auto track = newTrack("Music/b.mp3");
    ASSERT_EQ(track->store(false, *originConnection), 0);

    long long reference = -1;
    ASSERT_EQ(m_librarian->createTrackReference(m_database, *track, reference), 0);
    // Counts the references in m_database only; the third database is checked through its own
    // connection.
    const auto referenceRows = [this] {
        return count("SELECT COUNT(*) FROM Track WHERE isExternalTrack = 1");
    };
    EXPECT_EQ(referenceRows(), 1);
    // The reference names the origin's uuid and row, and keeps the origin's absolute path in the
    // form in which its own database stores paths.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE id = ? AND uuidOfExternalDatabase = ? AND "
                    "idTrackInExternalDatabase = ? AND path = ?",
                    {reference, originConnection->uuid(), track->m_id.value(),
                     m_database->storedTrackPath(folder("usb2") + "/Music/b.mp3")}),
              1);
    // The reference also gets its own row of performance data, under the reference's row id.
    EXPECT_EQ(testsupport::scalar<long long>(*m_database->performanceDataConnection(),
                                             "SELECT COUNT(*) FROM PerformanceData WHERE id = ?",
                                             {reference}),
              1);
    long long again = -1;
    ASSERT_EQ(m_librarian->createTrackReference(m_database, *track, again), 0);
    EXPECT_EQ(again, reference) << "the reference the target has is updated, not doubled";
    EXPECT_EQ(referenceRows(), 1);
    long long same = -1;
    EXPECT_EQ(m_librarian->createTrackReference(origin, *track, same), error::SameDatabase);

    // A reference to a reference names the track the chain starts from.
    const std::shared_ptr<Track> held = m_database->track(m_database->addTrackIdMapping(reference));
    ASSERT_NE(held, nullptr);
    long long chained = -1;
    // held is itself a reference. The new row in the third database has to name the track in usb2
    // directly, which keeps each reference one step away from its origin.
    ASSERT_EQ(m_librarian->createTrackReference(third, *held, chained), 0);
    auto thirdConnection = third->connection();
    EXPECT_EQ(testsupport::scalar<long long>(
                  *thirdConnection, "SELECT idTrackInExternalDatabase FROM Track WHERE id = ?", {chained}),
              track->m_id.value());
    std::vector<long long> found;
    ASSERT_EQ(m_librarian->findExternalReferences(*track, found), 0);
    // Both lists are sorted, because the order in which the databases are searched is not part of
    // the check.
    std::sort(found.begin(), found.end());
    std::vector<long long> expected{m_database->addTrackIdMapping(reference),
                                    third->addTrackIdMapping(chained)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    // Saving the track rewrites both references; the date the target recorded stays.
    ASSERT_EQ(m_connection->executeWithValues(
                  "UPDATE MetaDataInteger SET value = 86400 WHERE id = ? AND type = 2", {reference}),
              0);
    track->m_title.setValue("Renamed");
    // The save goes to the origin's database only, yet the titles in the other two databases have
    // to follow. These are found through the references, so no further call is needed.
    ASSERT_EQ(track->saveChangedValues(false, *originConnection), 0);
    EXPECT_EQ(testsupport::scalar<std::string>(
                  *m_connection, "SELECT text FROM MetaData WHERE id = ? AND type = 1", {reference}),
              "Renamed");
    EXPECT_EQ(testsupport::scalar<std::string>(
                  *thirdConnection, "SELECT text FROM MetaData WHERE id = ? AND type = 1", {chained}),
              "Renamed");
    EXPECT_EQ(count("SELECT value FROM MetaDataInteger WHERE id = ? AND type = 2", {reference}), 86400);
    EXPECT_EQ(referenceRows(), 1);

    Track unbound;
    EXPECT_EQ(m_librarian->findExternalReferences(unbound, found), error::NoDatabaseForObject);
}

TEST_F(TrackDatabaseTest, NotificationsFollowTheRow)
{
    auto track = newTrack("Music/a.mp3");
    ASSERT_EQ(track->store(false, *m_connection), 0);
    auto held = m_database->track(track->id());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(m_database->track(track->id()), held) << "cached";
    // A clone is subscribed to the notifications of its row, while the copy made next is not. The
    // handler counts below show one and zero.
    auto clone = held->clone();
    const Track copy(*held);
    auto notifier = m_librarian->notifier();
    // Looks at the handlers for Removed only and tells them apart by the address of their
    // observer.
    const auto handlersOf = [&notifier](const vey::Notifier::Observer* observer) {
        int found = 0;
        for (auto* handler : notifier->handlersFor(typeid(TrackNotification::Removed)))
            found += handler->observer() == observer ? 1 : 0;
        return found;
    };
    EXPECT_EQ(handlersOf(clone.get()), 1);
    EXPECT_EQ(handlersOf(&copy), 0);
    Track::subscribeToTrackNotifications(*clone, *m_librarian);
    EXPECT_EQ(handlersOf(clone.get()), 1) << "subscribing twice keeps one handler";

    // A change carried by another track: edits of the receiver stay.
    clone->m_album.setValue("Mine");
    // An unsubscribed copy serves as the carrier, so editing it changes no other object until it
    // is posted.
    Track changed(*held);
    changed.m_title.setValue("Changed");
    changed.m_album.setValue("Theirs");
    notifier->notify(TrackNotification::Changed{&changed, false, held->id()});
    // Both objects take the new title. The clone has an edited album and keeps it; held has no
    // edit there and takes "Theirs".
    EXPECT_EQ(clone->m_title.value(), "Changed");
    EXPECT_EQ(clone->m_album.value(), "Mine");
    EXPECT_EQ(held->m_title.value(), "Changed");
    EXPECT_EQ(held->m_album.value(), "Theirs");
    changed.m_title.setValue("For another row");
    // Posted under an id that neither object has, so both ignore it, even though the carrier is a
    // copy of held.
    notifier->notify(TrackNotification::Changed{&changed, false, held->id() + 1});
    EXPECT_EQ(held->m_title.value(), "Changed");

    // The carrier's values come over, never its identity: a copy of another row posted under
    // this row's id leaves the cached track on its own row.
    auto other = newTrack("Music/b.mp3");
    ASSERT_EQ(other->store(false, *m_connection), 0);
    Track foreign(*other);
    foreign.m_title.setValue("Foreign");
    const long long ownRow = held->m_id.value();
    const long long ownId = held->id();
    // The message names the row of held, but the track it carries comes from another row. Taking
    // over the carrier's ids as well would make the cached track write to the wrong row.
    notifier->notify(TrackNotification::Changed{&foreign, false, ownId});
    EXPECT_EQ(held->m_title.value(), "Foreign");
    EXPECT_EQ(held->m_id.value(), ownRow);
    EXPECT_EQ(held->id(), ownId);
    EXPECT_EQ(clone->m_id.value(), ownRow);
    EXPECT_EQ(m_database->track(ownId)->m_id.value(), ownRow);
    // Puts the title back to "Changed", which the last check of this test expects.
    changed.m_title.setValue("Changed");
    notifier->notify(TrackNotification::Changed{&changed, false, ownId});

    // A change without a track: the receiver takes the Librarian's track of the row.
    held->m_comment.setValue("From the row");
    // held is the object the database keeps for the row, so the clone gets its comment although
    // that was not saved.
    notifier->notify(TrackNotification::Changed{nullptr, true, held->id()});
    EXPECT_EQ(clone->m_comment.value(), "From the row");

    // Removal is matched by id too: an id that is not theirs leaves both objects bound, and the
    // next message unbinds both.
    notifier->notify(TrackNotification::Removed{{held->id() + 5}});
    EXPECT_TRUE(clone->isBound());
    notifier->notify(TrackNotification::Removed{{held->rowId()}});
    EXPECT_EQ(clone->id(), -1);
    EXPECT_EQ(held->id(), -1);
    EXPECT_EQ(clone->m_title.value(), "Changed") << "values stay";
}

// A cached track hears the changes of its own row wherever its id moves: by a new id given to
// the track, or by the library renumbering it.
TEST_F(TrackDatabaseTest, ACachedTrackFollowsTheChangesOfItsRowWhenItsIdMoves)
{
    auto track = std::make_shared<Track>();
    track->m_path.setValue("../Music/moving.mp3");
    ASSERT_EQ(track->store(false, *m_database->connection()), 0);
    const std::shared_ptr<Track> held = m_database->track(track->id());
    ASSERT_NE(held, nullptr);
    auto notifier = m_librarian->notifier();
    const long long first = held->rowId();
    Track changed(*held);
    // Gives the carrier the same id as the message, so each step is a complete change of the row
    // with that id.
    const auto changeTo = [&](const char* title, long long id) {
        changed.m_title.setValue(title);
        changed.setRowId(id);
        notifier->notify(TrackNotification::Changed{&changed, false, id});
    };

    changeTo("First", first);
    EXPECT_EQ(held->m_title.value(), "First");

    // Changing the id has to move the subscription along. Otherwise the track would go on taking
    // changes of the row it left and miss those of its new one.
    held->setRowId(first + 100);
    changeTo("Old row", first);
    EXPECT_EQ(held->m_title.value(), "First") << "the id it left";
    changeTo("New row", first + 100);
    EXPECT_EQ(held->m_title.value(), "New row");

    // Here the id changes by a message and not by a direct call. The outcome has to be the same:
    // the track hears the new id and no longer the old one.
    notifier->notify(TrackNotification::UniversalIdChanged{first + 100, first + 200});
    changeTo("Renumbered", first + 200);
    EXPECT_EQ(held->m_title.value(), "Renumbered");
    changeTo("Left behind", first + 100);
    EXPECT_EQ(held->m_title.value(), "Renumbered");
}

TEST_F(TrackDatabaseTest, NoHandlerRunsOnADestroyedTrack)
{
    auto notifier = m_librarian->notifier();
    std::atomic<bool> stop{false};
    // Posts without a pause for the ids that the tracks below use, so a message may arrive at any
    // point between subscribing and destruction.
    std::thread poster([&notifier, &stop] {
        while (!stop.load()) {
            notifier->notify(TrackNotification::Removed{{1}});
            notifier->notify(TrackNotification::UniversalIdChanged{1, 2});
        }
    });
    for (int i = 0; i < 300; ++i) {
        auto track = std::make_shared<Track>();
        // Given the id 1, so that the posted messages concern this track and its handlers have
        // work to do.
        track->setRowId(1);
        Track::subscribeToTrackNotifications(*track, *m_librarian);
        track.reset();
    }
    // The flag has to be set before the join, as the other thread loops until it sees it.
    stop.store(true);
    poster.join();
    // There is no value to compare. The test passes if it gets here, because a handler running on
    // a destroyed track would show as a crash or as a report of a memory checker.
    SUCCEED();
}

// Texts from outside (a peer's, an importer's) may hold a NUL: stored and read whole, never cut
// into the text of another row.
TEST_F(TrackDatabaseTest, TextsWithANulAreStoredWhole)
{
    // The length is passed because a string made from the literal alone would end at the NUL: 7
    // characters, the NUL and 5 more make 13. For the title it is 4, 1 and 5.
    const std::string path("Music/x\0y.mp3", 13);
    const std::string title("Deep\0House", 10);
    auto track = newTrack(path);
    track->m_title.setValue(title);
    ASSERT_EQ(track->store(false, *m_connection), 0);
    // "Music/x" is what the first path would be if it were cut at the NUL. As paths are unique,
    // this store would then fail.
    ASSERT_EQ(newTrack("Music/x")->store(false, *m_connection), 0) << "no other row's path";
    const std::shared_ptr<Track> read = m_database->track(track->id());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_path.value(), path);
    EXPECT_EQ(read->m_title.value(), title);
}

TEST_F(TrackDatabaseTest, LookupReadsTheRowWithItsCategoriesAndDrive)
{
    auto stored = newTrack("Music/a.mp3");
    stored->m_filename.setValue("a.mp3");
    stored->m_uri.setValue("file:///Music/A.mp3");
    stored->m_dateCreated.setValue(86400);
    ASSERT_EQ(stored->store(false, *m_connection), 0);
    const long long id = stored->m_id.value();
    // The lookup answers m_isInCopiedTrack by whether a row like this exists for the track.
    ASSERT_EQ(run("INSERT INTO CopiedTrack (trackId) VALUES (" + std::to_string(id) + ")"), "");

    struct Case
    {
        std::string column;
        std::string text;
        int exact;
        int expected;
    };
    // With 1 the text has to match in upper and lower case, with 0 the case is ignored. 59 is what
    // findTrack answers here when no row matches.
    for (const Case& c :
         {Case{"path", "Music/a.mp3", 1, 0}, Case{"path", "MUSIC/A.MP3", 1, 59},
          Case{"uri", "FILE:///music/a.mp3", 0, 0}, Case{"uri", "FILE:///music/a.mp3", 1, 59}}) {
        // The key track only carries search values. The field passed to findTrack tells both the
        // column to search and the text to look for.
        Track key;
        key.m_path.setValue(c.text);
        key.m_uri.setValue(c.text);
        const ValueBase* column =
            c.column == "path" ? static_cast<const ValueBase*>(&key.m_path) : &key.m_uri;
        Track found;
        EXPECT_EQ(Track::findTrack({column}, c.exact, *m_connection, found), c.expected)
            << c.column << c.text;
        if (c.expected != 0)
            continue;
        EXPECT_EQ(found.m_id.value(), id);
        EXPECT_EQ(found.m_title.value(), "Title of Music/a.mp3");
        EXPECT_EQ(found.m_dateCreated.value(), 86400);
        EXPECT_FALSE(found.m_dateCreated.toString().empty());
        EXPECT_EQ(found.m_isInCopiedTrack.toVariant(), ValueVariant(true));
        // The drive is not among the values the test set; it is the root of the drive that holds
        // the library, filled in while reading. That does not count as a change.
        EXPECT_EQ(found.m_drive.value(), media("usb1"));
        EXPECT_EQ(found.albumArtHash(), "");
        EXPECT_FALSE(found.hasModifiedValue());
    }
    // The statement's name in the cache ends in the column and the 0 for ignoring case.
    const auto lookup = m_connection->cachedStatement("TrackTrackuri0", 24);
    ASSERT_NE(lookup, nullptr);
    const std::string& sql = static_cast<StatementSqlite&>(*lookup).sql();
    EXPECT_EQ(sql.rfind("SELECT t.id, t.playOrder, t.length, t.lengthCalculated, ", 0), 0u);
    // Case is ignored by putting both sides in upper case. SQLite's own UPPER handles only ASCII
    // letters by default, so other letters still have to match exactly.
    EXPECT_EQ(sql.substr(sql.size() - 34), " WHERE UPPER( t.uri ) = UPPER( ? )");

    // A row without category rows reads NULL values; one whose picture row is missing is
    // not found.
    ASSERT_EQ(run("INSERT INTO Track (path, filename, idAlbumArt) VALUES ('Music/b/a.mp3', 'a.mp3', 1)"), "");
    Track bare;
    // The row inserted above follows directly after the first, hence id + 1. Loading also binds
    // the object to its database and gives it a universal id.
    ASSERT_EQ(Track::loadById(id + 1, *m_connection, bare), 0);
    EXPECT_TRUE(bare.m_title.isNull());
    EXPECT_TRUE(bare.m_rating.isNull());
    EXPECT_EQ(bare.database(), m_database);
    EXPECT_EQ(bare.id(), m_database->addTrackIdMapping(id + 1));
    std::vector<std::shared_ptr<Track>> named;
    EXPECT_EQ(Track::findTracksByFilename("a.mp3", *m_connection, named), 0);
    // Both rows have the file name a.mp3 in different folders, so a search by name can give
    // several tracks.
    ASSERT_EQ(named.size(), 2u);
    EXPECT_TRUE(named[1]->isBound());
    // With foreign keys enforced, SQLite would refuse a picture id that has no row.
    ASSERT_EQ(run("PRAGMA foreign_keys = OFF"), "");
    ASSERT_EQ(run("UPDATE Track SET idAlbumArt = 999 WHERE id = " + std::to_string(id)), "");
    Track dangling;
    EXPECT_EQ(Track::loadById(id, *m_connection, dangling), error::TrackRowNotFound);
    // The failed load leaves the object without a row id, so it cannot be taken for the row it
    // failed to read.
    EXPECT_EQ(dangling.rowId(), -1);
}

// Both row readers place each value by its column: every listed value given a value of its
// own comes back from the lookup (with its categories, date texts after their numbers) and
// every stored column from the generic selection.
TEST_F(TrackDatabaseTest, EveryValueReadsBackFromItsOwnColumn)
{
    auto stored = newTrack("Music/all.mp3");
    // The running number goes into each value, so two columns that were swapped would show
    // different numbers.
    int n = 0;
    for (ValueBase* value : stored->columns()) {
        ++n;
        // These fields cannot take a made-up value: the store assigns the id and the picture, the
        // path is already set, and the external flag would turn the track into a reference.
        if (value == &stored->m_id || value == &stored->m_path || value == &stored->m_idAlbumArt ||
            value == &stored->m_isExternalTrack)
            continue;
        // The variant has to be of the field's own kind, as setFromVariant refuses others. The
        // default case covers the 64-bit, date and time fields, which need a 64-bit number; 86400
        // times n gives each its own full day.
        switch (value->valueKind()) {
        case ValueKind::Int:
            value->setFromVariant(100 + n);
            break;
        case ValueKind::String:
            value->setFromVariant("text " + std::to_string(n));
            break;
        case ValueKind::Double:
            value->setFromVariant(0.5 + n);
            break;
        case ValueKind::Bool:
            value->setFromVariant(true);
            break;
        default:
            value->setFromVariant(86400LL * n);
            break;
        }
        // Marked by hand, so that the store treats each field as edited whatever setFromVariant
        // did with the flag.
        value->setDirty(true);
    }
    ASSERT_EQ(stored->store(false, *m_connection), 0);

    Track found;
    ASSERT_EQ(Track::loadById(stored->m_id.value(), *m_connection, found), 0);
    std::vector<std::shared_ptr<Track>> selected;
    ASSERT_EQ(Track::selectRows(*m_connection,
                                {{&found.m_id, QueryOperator::Equal, stored->m_id.toVariant()}}, selected),
              0);
    ASSERT_EQ(selected.size(), 1u);
    // Taken after the store, so values that the store itself fills in are compared in their final
    // form. columns() has the same order for each track, so equal positions mean the same field.
    const std::vector<ValueBase*> expected = stored->columns();
    const std::vector<ValueBase*> lookedUp = found.columns();
    const std::vector<ValueBase*> read = selected.front()->columns();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string name = expected[i]->columnName() + " " + expected[i]->name();
        EXPECT_EQ(lookedUp[i]->toVariant(), expected[i]->toVariant()) << name;
        EXPECT_EQ(lookedUp[i]->isNull(), expected[i]->isNull()) << name;
        if (expected[i]->isDate() || expected[i]->isTime())
            EXPECT_FALSE(lookedUp[i]->toString().empty()) << name;
        // The generic selection reads the columns of Track only, so fields kept in category rows
        // are left out of this comparison.
        if (!expected[i]->isReference())
            EXPECT_EQ(read[i]->toVariant(), expected[i]->toVariant()) << name;
    }
}

TEST_F(TrackDatabaseTest, QuoteInTheDriveRootStaysText)
{
    // The quote is part of the drive's folder name. The drive is read back with the track, and a
    // quote taken as the end of a text would cut the name or break the statement.
    auto quoted = m_librarian->databaseForPathAndType(media("us\"b/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(quoted, nullptr);
    auto connection = quoted->connection();
    auto track = newTrack("Music/a.mp3");
    ASSERT_EQ(track->store(false, *connection), 0);
    Track found;
    ASSERT_EQ(Track::loadById(track->m_id.value(), *connection, found), 0);
    EXPECT_EQ(found.m_drive.value(), media("us\"b"));
}

TEST(TrackColumns, NumbersSelectTheirFields)
{
    Track track;
    // These numbers stand for no field of their own and fall back to m_id, so a caller gets a
    // valid reference for them too. Addresses are compared, since two fields may hold equal
    // values.
    for (int number : {26, 33, -1, 1000})
        EXPECT_EQ(&track.valueForColumn(number), &track.m_id) << number;
    EXPECT_EQ(&track.valueForColumn(TrackColumnDrive), &track.m_drive);
    EXPECT_EQ(&track.valueForColumn(TrackColumnListTrackNumber1), &track.m_listTrackNumber1);
    EXPECT_EQ(&track.valueForColumn(TrackColumnTimeLastPlayed), &track.m_timeLastPlayed);
    EXPECT_EQ(&track.valueForColumn(TrackColumnTitle), &track.m_title);
}

TEST_F(TrackDatabaseTest, GathererFlushesAfterFiftyThenEveryFiveHundred)
{
    // Makes a statement with the given number of rows: the first column counts from 1, the second
    // is NULL. No table is needed.
    const auto numbers = [this](int rows) {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(
            m_connection->createStatement("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                          "WHERE x < " +
                                              std::to_string(rows) + ") SELECT x, NULL FROM c",
                                          statement),
            0);
        return statement;
    };
    struct Case
    {
        int rows;
        bool batching;
        bool receivers;
        std::vector<std::size_t> flushedAt;
    };
    // The first flush comes after 50 rows, the next 500 later at 550. With 49 rows there is none,
    // and with 551 the last row is left without one, so gather does not flush a remainder; the
    // caller has to deal with it. Without batching nothing is flushed.
    for (const Case& c :
         {Case{49, true, true, {}}, Case{50, true, true, {50}}, Case{551, true, true, {50, 550}},
          Case{551, false, true, {}}, Case{551, true, false, {50, 550}}}) {
        ResultGatherer gatherer(numbers(c.rows));
        std::vector<int> received;
        std::vector<std::size_t> flushedAt;
        std::size_t rows = 0;
        if (c.receivers) {
            // Receivers take the columns in the order they were added, and a result of 0 lets the
            // reading go on. The nullable one gets the value 0 together with the NULL flag.
            gatherer.addReceiver<int>([&received, &rows](const int& value) {
                received.push_back(value);
                ++rows;
                return 0;
            });
            gatherer.addNullableReceiver<long long>([](const long long& value, bool isNull) {
                EXPECT_TRUE(isNull);
                EXPECT_EQ(value, 0);
                return 0;
            });
        }
        gatherer.setFlush([&flushedAt, &received, &c] {
            // Without receivers there is no count of rows, so the position is worked out from the
            // number of flushes: 0 * 500 + 50 gives 50 and 1 * 500 + 50 gives 550. That case
            // therefore checks how often the flush runs, not when.
            flushedAt.push_back(c.receivers ? received.size() : flushedAt.size() * 500 + 50);
            return 0;
        });
        gatherer.setBatching(c.batching);
        // Reading to the end is reported as Done and not as 0.
        EXPECT_EQ(gatherer.gather(), error::Done) << c.rows;
        EXPECT_EQ(flushedAt, c.flushedAt) << c.rows;
        if (c.receivers) {
            EXPECT_EQ(received.size(), static_cast<std::size_t>(c.rows));
        }
    }

    // A NULL for a receiver without NULL flag ends the row after the earlier columns.
    ResultGatherer strict(numbers(3));
    int calls = 0;
    // The comma counts the call and then returns 0, so that the row goes on to the next column.
    strict.addReceiver<int>([&calls](const int&) { return ++calls, 0; });
    strict.addReceiver<long long>([](const long long&) { return 0; });
    EXPECT_EQ(strict.gather(), error::NullValue);
    // The first column of the first row was delivered before the NULL in the second ended
    // everything, and the other two rows were not read.
    EXPECT_EQ(calls, 1);
    // A flush that is interrupted stops before the next row.
    ResultGatherer interrupted(numbers(100));
    int seen = 0;
    interrupted.addReceiver<int>([&seen](const int&) { return ++seen, 0; });
    // Batching was not switched on here, so the case relies on it being on by default. The first
    // flush comes at row 50 and its result ends the reading, which leaves rows 51 to 100 unread.
    interrupted.setFlush([] { return static_cast<int>(error::Interrupted); });
    EXPECT_EQ(interrupted.gather(), error::Interrupted);
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(ResultGatherer(nullptr).gather(), error::NoStatement);
}

TEST_F(TrackDatabaseTest, MaintenanceMaximaAndIntegerRows)
{
    // Maxima: 0 on an empty table, per column, and the track id for a category value.
    Track prototype;
    ValueVariant maximum;
    // The field only names the column to be searched; the prototype's own value plays no part.
    EXPECT_EQ(prototype.m_pdbImportKey.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(0LL));

    const auto stored = [this](const std::string& path, const std::string& hash) {
        auto track = newTrack(path);
        track->setAlbumArtHash(hash);
        EXPECT_EQ(track->store(false, *m_connection), 0);
        return track;
    };
    // Two tracks share a picture and the third has its own, which the removal further down depends
    // on.
    auto first = stored("Music/1.mp3", "shared");
    auto second = stored("Music/2.mp3", "shared");
    auto third = stored("Music/3.mp3", "own");
    EXPECT_EQ(prototype.m_rating.queryMaximum(*m_connection, maximum), 0);
    // The maximum for a category value comes as an int, the one for the id column below as a
    // 64-bit number. The kinds have to match, since variants of different kinds are not equal.
    EXPECT_EQ(maximum, ValueVariant(static_cast<int>(third->m_id.value())));

    MetaDataInteger row;
    row.m_id.setValue(first->m_id.value());
    row.m_value.setValue(5);
    // Removes the highest type, so the largest one left is 11 and the new row, which has no type
    // set, gets 12. In an empty table the numbering starts at 1.
    ASSERT_EQ(run("DELETE FROM MetaDataInteger WHERE type = 12"), "");
    ASSERT_EQ(row.insert(*m_connection), 0);
    EXPECT_EQ(row.m_type.value(), 12) << "the largest type was 11";
    EXPECT_EQ(row.m_id.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(third->m_id.value()));
    ASSERT_EQ(run("DELETE FROM MetaDataInteger"), "");
    MetaDataInteger firstRow;
    firstRow.m_id.setValue(first->m_id.value());
    ASSERT_EQ(firstRow.insert(*m_connection), 0);
    EXPECT_EQ(firstRow.m_type.value(), 1);

    // Removing tracks takes the pictures only they showed; their category rows cascade.
    ASSERT_EQ(run("INSERT INTO AlbumArt (hash) VALUES ('unused')"), "");
    // "shared" survives because the second track still uses it. "own" loses its last track and
    // goes, and so does "unused", which no track ever showed.
    EXPECT_EQ(Track::deleteTracks(*m_connection, {third->m_id.value(), first->m_id.value()}), 0);
    // The highest row was among those deleted, so the trigger left a placeholder without a path.
    // The condition keeps it out of the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path NOT NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt WHERE hash IN ('own', 'unused')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt WHERE hash = 'shared'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE id = ?", {first->m_id.value()}), 0);

    ASSERT_EQ(run("UPDATE Track SET bpm = 120, bpmAnalyzed = 99.5 WHERE path NOT NULL"), "");
    ASSERT_EQ(run("INSERT INTO Track (path, idAlbumArt, bpm) VALUES ('Music/4.mp3', 1, 128)"), "");
    ASSERT_EQ(run("INSERT INTO Track (path, idAlbumArt) VALUES ('Music/5.mp3', 1)"), "");
    // Fills the gap from bpm only where there is one: the 99.5 stays, the row with bpm 128 gets
    // 128, and the row with neither stays NULL.
    EXPECT_EQ(Track::fillMissingBpmAnalyzed(*m_connection), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path = 'Music/2.mp3' AND bpmAnalyzed = 99.5"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path = 'Music/4.mp3' AND bpmAnalyzed = 128"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path = 'Music/5.mp3' AND bpmAnalyzed IS NULL"), 1);
}

TEST_F(TrackDatabaseTest, LoadingFormsInUtc)
{
    // The date texts depend on the local time zone: 86400 seconds is 2 January 1970 in UTC but
    // still the 1st further west. The old setting is kept to be restored at the end, and tzset
    // makes the C library read the new one.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    auto track = newTrack("Music/a.mp3");
    ASSERT_EQ(track->store(false, *m_connection), 0);
    const long long id = track->m_id.value();
    // Prepares the three states to load: no title row, a key row that holds NULL, and dates of
    // exactly one day.
    ASSERT_EQ(
        run("DELETE FROM MetaData WHERE type = 1; UPDATE MetaDataInteger SET value = NULL WHERE type = 4; "
            "UPDATE MetaDataInteger SET value = 86400 WHERE type IN (1, 2)"),
        "");

    Track loaded;
    // The id is all the object needs, because each value is loaded from its category row with this
    // id and its own type.
    loaded.m_id.setValue(id);
    // No title row: empty and NULL. A NULL key row: NULL, the held -1 kept.
    EXPECT_EQ(loaded.m_title.loadReference(*m_connection), 0);
    EXPECT_TRUE(loaded.m_title.isNull());
    EXPECT_EQ(loaded.m_key.loadReference(*m_connection), 0);
    EXPECT_TRUE(loaded.m_key.isNull());
    EXPECT_EQ(loaded.m_key.value(), -1);
    // Takes the NULL row away as well, so the next load finds no row at all. The two cases differ
    // for an integer: a NULL row gives NULL, a missing one gives 0.
    ASSERT_EQ(run("DELETE FROM MetaDataInteger WHERE type = 4"), "");
    EXPECT_EQ(loaded.m_key.loadReference(*m_connection), 0);
    EXPECT_EQ(loaded.m_key.toVariant(), ValueVariant(0)) << "no row: 0, not NULL";
    EXPECT_EQ(loaded.m_dateCreated.loadReference(*m_connection), 0);
    EXPECT_EQ(loaded.m_dateCreated.toString(), "02/01/1970");
    EXPECT_EQ(loaded.m_timeLastPlayed.loadReference(*m_connection), 0);
    EXPECT_EQ(loaded.m_timeLastPlayed.toString(), "02/01/1970 00:00");
    // Plain, date and time values read from the same table and columns but keep separate
    // statements, each with its own name and number in the cache.
    for (int kind : {34, 35, 36})
        EXPECT_EQ(m_connection->cachedStatement(
                      kind == 34   ? "ValueReferenceWithCategoryBase value MetaDataInteger id type"
                      : kind == 35 ? "ValueDateReferenceWithCategory value MetaDataInteger id type"
                                   : "ValueTimeReferenceWithCategory value MetaDataInteger id type",
                      kind) != nullptr,
                  true)
            << kind;
    // A variable that was not set has to be removed again, which is not the same as setting it to
    // an empty text. The second tzset makes later tests in this process use the old zone.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TEST(TrackRecord, SearchableSelectorsSortTheSearchedFields)
{
    const Track prototype;
    const Track asked;
    // Asked in another order, with a field outside the value list and a list position.
    const std::vector<const ValueBase*> fields{
        &asked.m_key,   &asked.m_filename,       &asked.m_artist,
        &asked.m_title, &asked.m_metaDataText14, &asked.m_listTrackNumber1,
        &asked.m_bpm,   &asked.m_dateCreated};
    // The fields asked for belong to another track, so they are matched by what they are and not
    // by address. The answer points into the prototype and follows its order, with m_bpm ahead of
    // m_filename although it was asked later. The list position and m_metaDataText14 drop out.
    EXPECT_EQ(Track::searchablePlainValues(prototype, fields),
              (std::vector<const ValueBase*>{&prototype.m_bpm, &prototype.m_filename}));
    const Track::CategoryGroups groups = Track::searchableCategoryGroups(prototype, fields);
    // Fields of one category table are grouped under the table and its id column, so one group can
    // be searched together. The groups are ordered by name, with MetaData first.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first, std::make_pair(std::string("MetaData"), std::string("id")));
    EXPECT_EQ(groups.begin()->second,
              (std::vector<const ValueBase*>{&prototype.m_title, &prototype.m_artist}));
    EXPECT_EQ(groups.rbegin()->second,
              (std::vector<const ValueBase*>{&prototype.m_key, &prototype.m_dateCreated}));
}

TEST_F(TrackDatabaseTest, DriveOfAPath)
{
    // A network root with a uuid is itself the drive. A relative path has no root, so the answer
    // is empty.
    EXPECT_EQ(m_librarian->driveOfPath("net://12345678-1234-1234-1234-123456789abc/Music/a.mp3"),
              "net://12345678-1234-1234-1234-123456789abc");
    EXPECT_EQ(m_librarian->driveOfPath("Music/a.mp3"), "");
    // The mount point holding the library folder holds its files too.
    const std::string drive = m_librarian->driveOfPath(folder("usb1") + "/Music/missing.mp3");
    EXPECT_FALSE(drive.empty());
    // Which mount point that is depends on the machine running the test, so the check only asks
    // that the folder's path starts with it.
    EXPECT_EQ(folder("usb1").rfind(drive, 0), 0u);
    EXPECT_EQ(m_librarian->driveOfPath(folder("usb1")), drive);

    // A file-system library knows no drive of its own: a track read from it takes the
    // drive that holds its file, and is not left modified by that.
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    auto files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
    ASSERT_NE(files, nullptr);
    auto filesConnection = files->connection();
    // Stored with its absolute path, since the drive can only be told from the path in this
    // database.
    auto track = newTrack(folder("usb1") + "/Music/a.mp3");
    ASSERT_EQ(track->store(false, *filesConnection), 0);
    Track read;
    ASSERT_EQ(Track::loadById(track->m_id.value(), *filesConnection, read), 0);
    EXPECT_EQ(read.m_drive.value(), drive);
    EXPECT_FALSE(read.hasModifiedValue());
}

TEST_F(TrackDatabaseTest, TrackTableIndices)
{
    // Fixes the set of indices on Track, so one that is added or dropped has to be entered here.
    // The name pattern leaves out those that SQLite makes by itself for unique columns, whose
    // names start with sqlite_autoindex.
    std::shared_ptr<StatementInterface> statement;
    ASSERT_EQ(
        m_connection->createStatement("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                      "'Track' AND name LIKE 'index_Track_%' ORDER BY name",
                                      statement),
        0);
    std::vector<std::string> names;
    // A result of 0 means that a row is ready; any other ends the loop, an error included. The
    // comparison below would then show the names that are lacking.
    while (statement->executeForNextResult() == 0) {
        std::string name;
        statement->readString(0, name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "index_Track_filename", "index_Track_id", "index_Track_idAlbumArt",
                         "index_Track_idTrackInExternalDatabase", "index_Track_isExternalTrack",
                         "index_Track_path", "index_Track_uri", "index_Track_uuidOfExternalDatabase"}));
}
