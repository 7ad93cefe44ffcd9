/*
 * Checks how tracks in a drive's library are looked up on real databases: by path, by normalised
 * path, by id and through the device that owns the database. Rows are mostly written through a
 * database connection and then read back through the Librarian, which has to pick the responsible
 * database from an absolute path. The stored paths are relative ("../Music/a.mp3"), so a lookup
 * also has to translate between the two forms. Ids from the Librarian are universal ids and are
 * turned into the row ids of one database with localTrackId. The last test changes a flag on
 * tracks of two databases in one call.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Device.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/FileNameCharacters.h"

#include <algorithm>

using namespace librarian;

namespace {

class TrackLookupTest : public testsupport::DriveDatabaseTest
{
protected:
    // The title is derived from the path, so a lookup that hits the wrong row shows up by its
    // title.
    std::shared_ptr<Track> store(const std::string& storedPath)
    {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(storedPath);
        track->m_title.setValue("Title of " + storedPath);
        EXPECT_EQ(track->store(false, *m_database->connection()), 0);
        return track;
    }
};

} // namespace

TEST(FileNameCharacters, ReservedStandInsAreDecoded)
{
    // U+F025 is a question mark, U+F029 a trailing full stop; U+F040 has no entry.
    EXPECT_EQ(decodePrivateUseCharacters("why\xEF\x80\xA5 end\xEF\x80\xA9"), "why? end.");
    // U+F040 is not decoded, so its three bytes stay. The trailing EF 80 is a three-byte sequence
    // cut short: it has to be copied as it is, without reading past the end of the text.
    EXPECT_EQ(decodePrivateUseCharacters("keep\xEF\x81\x80 \xEF\x80"), "keep\xEF\x81\x80 \xEF\x80");
}

TEST_F(TrackLookupTest, PathsFindTheirRowsInTheResponsibleDatabase)
{
    store("../Music/a.mp3");
    store("../Music/dot\xEF\x80\xA9");
    store("../Music/end.");

    const std::shared_ptr<Track> found = m_librarian->trackByPath(media("usb1/Music/a.mp3"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_title.value(), "Title of ../Music/a.mp3");
    EXPECT_EQ(found->database(), m_database);
    EXPECT_TRUE(found->isBound());

    // A "." segment is only found once the path was normalised.
    EXPECT_EQ(m_librarian->trackByPath(media("usb1/Music/./a.mp3")), nullptr);
    // Normalising turns usb1/Music/./a.mp3 into usb1/Music/a.mp3, which matches the stored
    // ../Music/a.mp3.
    ASSERT_NE(m_librarian->trackByNormalisedPath(media("usb1/Music/./a.mp3")), nullptr);

    // A stand-in in the given path also finds the plain stored spelling; a stored stand-in is
    // not found by the plain spelling (only the given path is decoded).
    EXPECT_NE(m_librarian->trackByPath(media("usb1/Music/end\xEF\x80\xA9")), nullptr);
    EXPECT_EQ(m_librarian->trackByPath(media("usb1/Music/dot.")), nullptr);
    EXPECT_NE(m_librarian->trackByPath(media("usb1/Music/dot\xEF\x80\xA9")), nullptr);

    // Two ways to miss: usb1 has a library without such a row, and nothing was stored for usb9.
    // Both give null.
    EXPECT_EQ(m_librarian->trackByPath(media("usb1/Music/none.mp3")), nullptr);
    EXPECT_EQ(m_librarian->trackByPath(media("usb9/Music/a.mp3")), nullptr);
    // No fixed database is open in this library.
    EXPECT_EQ(m_librarian->trackByPathInMainDatabase(media("usb1/Music/a.mp3")), nullptr);
    EXPECT_EQ(m_librarian->trackByPathInStreamingDatabase(media("usb1/Music/a.mp3")), nullptr);

    // The private copy is bound to the same database and is not the row object itself.
    const std::shared_ptr<Track> copy = found->boundCopy();
    // Comparing shared pointers compares addresses, so this asks for a second object, while the id
    // below has to be equal.
    EXPECT_NE(copy, found);
    EXPECT_EQ(copy->id(), found->id());
    EXPECT_EQ(copy->database(), m_database);
}

TEST_F(TrackLookupTest, PerformanceDataIsReadOrMadeForTheTrack)
{
    const std::shared_ptr<Track> track = store("../Music/a.mp3");
    const std::shared_ptr<Track> bound = m_librarian->trackByPath(media("usb1/Music/a.mp3"));
    ASSERT_NE(bound, nullptr);

    // findPerformanceData only looks, so it gives null while the track has no data. It has to be
    // asked before performanceData, which makes an object for the same id.
    EXPECT_EQ(m_librarian->findPerformanceData(bound->id()), nullptr);
    const std::shared_ptr<PerformanceData> made = m_librarian->performanceData(bound->id());
    ASSERT_NE(made, nullptr);
    // The object was asked for by universal id but carries the row id, so it matches the Track row
    // in the same database. An id of no track, such as -5, gets no object.
    EXPECT_EQ(made->m_id.value(), track->m_id.value());
    EXPECT_EQ(m_librarian->performanceData(-5), nullptr);

    made->m_isAnalyzed.setValue(true);
    ASSERT_EQ(m_librarian->savePerformanceData(*made, m_database), 0);
    // With the cached object erased, the next find has to read the row; otherwise it could hand
    // back the object that was just edited.
    m_database->performanceDataCache().erase(bound->id());
    const std::shared_ptr<PerformanceData> read = m_librarian->findPerformanceData(bound->id());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->m_isAnalyzed.value());
    EXPECT_FALSE(read->isModified());
}

TEST_F(TrackLookupTest, AllTrackIdsAreThoseOfRowsWithAPath)
{
    // insertTrackRow gives row ids of this database, whereas allTrackIds gives universal ids;
    // localTrackId converts them for the comparison.
    const long long first = testsupport::insertTrackRow(*m_connection, "../Music/a.mp3");
    const long long second = testsupport::insertTrackRow(*m_connection, "../Music/b.mp3");
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO Track (path, idAlbumArt, trackType) VALUES (NULL, 1, 1)", {}),
              0);

    // The -7 is a marker: three entries afterwards are the marker and the two rows with a path.
    std::vector<long long> ids{-7};
    ASSERT_TRUE(m_database->allTrackIds(ids));
    ASSERT_EQ(ids.size(), 3u) << "a row without a path is left out";
    EXPECT_EQ(ids[0], -7) << "the ids are appended";
    std::vector<long long> local{m_database->localTrackId(ids[1]), m_database->localTrackId(ids[2])};
    std::sort(local.begin(), local.end());
    EXPECT_EQ(local, (std::vector<long long>{first, second}));

    const std::shared_ptr<Device> device = m_librarian->deviceOfDatabase(*m_database);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->allTrackIds(EDatabaseType::Library), (std::vector<long long>{ids[1], ids[2]}));
    // The streaming bit is never a drive's: no ids, and an empty collection rather than none.
    EXPECT_TRUE(device->allTrackIds(32).empty());
    const std::shared_ptr<TrackCollection> none = device->collectionOfAllTracks(32);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0u);
    // All bits are set, the streaming bit included, and the result is still just the library's two
    // tracks.
    const std::shared_ptr<TrackCollection> all = device->collectionOfAllTracks(~0u);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->ids(), (std::vector<long long>{ids[1], ids[2]}));
}

TEST_F(TrackLookupTest, AvailabilityIsWrittenThroughEachHeldTracksOwnDatabase)
{
    const std::shared_ptr<Database> other =
        m_librarian->databaseForPathAndType(media("usb2/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(other, nullptr);
    // Returns the object the database hands out for the stored row, not the local one that wrote
    // it, so the test works on what the database holds.
    const auto held = [](const std::shared_ptr<Database>& database, const std::string& path, bool available) {
        Track track;
        track.m_path.setValue(path);
        track.m_metaDataFlag16.setValue(available);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return database->track(track.id());
    };
    const std::shared_ptr<Track> here = held(m_database, "../Music/a.mp3", true);
    const std::shared_ptr<Track> there = held(other, "../Music/b.mp3", true);
    const std::shared_ptr<Track> already = held(m_database, "../Music/c.mp3", false);
    ASSERT_TRUE(here && there && already);
    auto unbound = std::make_shared<Track>();
    unbound->m_path.setValue("../Music/d.mp3");
    unbound->m_metaDataFlag16.setValue(true);

    // One call mixes two databases, a track without one, a track that already has the value and a
    // null pointer. The result is 0, so the last three do not count as failures.
    EXPECT_EQ(m_librarian->setTracksAvailability({here, unbound, there, already, nullptr}, false), 0);
    EXPECT_FALSE(here->m_metaDataFlag16.value()) << "the held object carries the value";
    EXPECT_TRUE(unbound->m_metaDataFlag16.value()) << "a track of no database is left alone";
    // Erasing the cache entry forces a read of the row. Without it the check would only see the
    // held object again.
    const auto stored = [](const std::shared_ptr<Database>& database, const std::shared_ptr<Track>& track) {
        database->trackCache().erase(track->id());
        return database->track(track->id())->m_metaDataFlag16.value();
    };
    EXPECT_FALSE(stored(m_database, here));
    EXPECT_FALSE(stored(other, there));
    EXPECT_FALSE(stored(m_database, already));
}
