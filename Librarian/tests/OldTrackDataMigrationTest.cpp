// The two oldest migration steps: loops from beats to samples (1.0.0), beat grids and cue
// positions (1.1.0), on the blobs alone and on a library reopened after an update.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "Librarian/tests/OldTrackData.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/migration/DatabaseMigration1_1_0_to_1_2_0.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <QDataStream>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using namespace librarian;
using Loops = DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper;
using Cues = DatabaseMigration1_1_0_to_1_2_0::CueDataHelper;

namespace {

Blob oldBeatData(qint32 sampleRate, qint64 length, double bpm, qint64 firstBeat, bool hasFirstBeats = true)
{
    return oldtrackdata::beatData(sampleRate, length, bpm, firstBeat, hasFirstBeats);
}

Loops::LoopRegionHelper region(double in, double out, bool inSet, bool outSet, std::string name = "L")
{
    return oldtrackdata::loopRegion(in, out, inSet, outSet, std::move(name));
}

Blob oldCues(const std::vector<std::pair<std::string, qint64>>& cues, qint64 mainCue)
{
    return oldtrackdata::cues(cues, mainCue);
}

// Gives the two tests that open a real library a librarian and a media folder. The plain TESTs
// need neither, as they call the conversion helpers directly on blobs.
class OldTrackDataMigrationTest : public testsupport::LibraryTest
{
};

} // namespace

// Tempos are held between 30 and 240, both ends included, so later divisions by the tempo never
// meet zero or NaN.
TEST(OldTrackDataMigration, TemposAreKeptWithinTheirRange)
{
    struct Case
    {
        double stored;
        double used;
    };
    // Every comparison with NaN is false, so a clamp has to be written so that NaN still ends at a
    // bound. Here it must end at 30, the same as a tempo that is too slow.
    for (const Case& c : {Case{300, 240}, Case{240, 240}, Case{120, 120}, Case{30, 30}, Case{20, 30},
                          Case{std::numeric_limits<double>::quiet_NaN(), 30}})
        EXPECT_EQ(DatabaseMigration1_0_0_to_1_1_0::clampTempo(c.stored), c.used) << c.stored;
    // Three bytes are too few even for the four-byte size that qCompress puts in front. The reader
    // must answer with zeros, and the tempo then stands at its lower bound instead of 0.
    const auto empty = DatabaseMigration1_0_0_to_1_1_0::BeatDataHelper::read(Blob{1, 2, 3});
    EXPECT_EQ(empty.sampleRate, 0.0) << "bytes that do not decompress read as no data";
    EXPECT_EQ(empty.bpm, 30.0);
}

TEST(OldTrackDataMigration, LoopsSetAtBothEndsMoveFromBeatsToSamples)
{
    Loops loops;
    // The five regions cover the three states: 0 to 2 have no end set, 3 has both and 4 has its
    // start alone. Only region 3 may be converted.
    loops.regions = {region(0, 1, false, false), region(0, 1, false, false), region(0, 1, false, false),
                     region(2.0, 6.0, true, true, std::string(255, 'n')), region(2.0, 6.0, true, false)};
    // Writing and reading back first shows that the helper keeps the count and the long name, so
    // that later differences come from the conversion.
    const Loops read = Loops::read(loops.write());
    ASSERT_EQ(read.regions.size(), 5u);
    EXPECT_EQ(read.regions[3].name, std::string(255, 'n')) << "a name of 255 bytes is kept whole";

    struct Case
    {
        const char* what;
        Blob beats;
        double in;
        double out;
    };
    // At 120 BPM and 44100 samples a second a beat is 44100 * 60 / 120 = 22050 samples. Beats 2
    // and 6 therefore become 45100 and 133300 when the first beat is at 1000, and 44100 and 132300
    // when no first beat is stored. Without a sample rate both ends become 0.
    for (const Case& c :
         {Case{"120 BPM, first beat at 1000", oldBeatData(44100, 441000, 120, 1000), 1000 + 2 * 22050.0,
               1000 + 6 * 22050.0},
          Case{"no first beats", oldBeatData(44100, 441000, 120, 1000, false), 2 * 22050.0, 6 * 22050.0},
          Case{"no sample rate", oldBeatData(0, 441000, 120, 1000), 0, 0}}) {
        // Read anew for each case, because the conversion changes the regions in place and a
        // second run would take samples for beats.
        Loops converted = Loops::read(loops.write());
        DatabaseMigration1_0_0_to_1_1_0::convertLoopsToSamples(
            converted, DatabaseMigration1_0_0_to_1_1_0::BeatDataHelper::read(c.beats));
        EXPECT_DOUBLE_EQ(converted.regions[3].loopIn, c.in) << c.what;
        EXPECT_DOUBLE_EQ(converted.regions[3].loopOut, c.out) << c.what;
        EXPECT_EQ(converted.regions[4].loopIn, 2.0) << c.what << ": one end set keeps its beats";
        // An unset region must not even be shifted by the first beat, which would turn its 0 into
        // 1000 in the first case.
        EXPECT_EQ(converted.regions[0].loopIn, 0.0) << c.what;
    }

    // A count larger than the bytes: only the regions that are there.
    Blob cut = loops.write();
    // Ten bytes less cut into the last region while the stored count still says five. The
    // incomplete region is dropped and the four before it are kept.
    cut.resize(cut.size() - 10);
    EXPECT_EQ(Loops::read(cut).regions.size(), 4u);
    EXPECT_TRUE(Loops::read(Blob{0xFF, 0xFF}).regions.empty());
}

TEST(OldTrackDataMigration, TheBeatGridStartsOnTheBarOfTheFirstBeatAndEndsAtTheTrack)
{
    std::array<DatabaseMigration1_1_0_to_1_2_0::Anchor, 2> grid{};
    // From sample 1000 to the end at 441000 there are 440000 / 22050 = 19.95 beats, which count as
    // 20. The second anchor therefore lies at 442000, a little past the end of the track, so that
    // the grid covers all of it.
    ASSERT_TRUE(DatabaseMigration1_1_0_to_1_2_0::buildGrid(120, 1000, 44100, 441000, grid));
    EXPECT_DOUBLE_EQ(grid[0].samplePosition, 1000);
    EXPECT_EQ(grid[0].beatsToNextAnchor, 20u);
    EXPECT_EQ(grid[0].beatIndex, 0u);
    EXPECT_DOUBLE_EQ(grid[1].samplePosition, 1000 + 20 * 22050.0);
    // No anchor follows the last one, so its distance is 0, while its index equals the beats
    // counted by the first.
    EXPECT_EQ(grid[1].beatsToNextAnchor, 0u);
    EXPECT_EQ(grid[1].beatIndex, 20u);
    // A first beat a whole bar in gives the same grid; one beat before the start lies three in.
    std::array<DatabaseMigration1_1_0_to_1_2_0::Anchor, 2> shifted{};
    // Bars have four beats, so 1000 + 4 * 22050 = 89200 goes back by one bar to 1000.
    ASSERT_TRUE(DatabaseMigration1_1_0_to_1_2_0::buildGrid(120, 1000 + 4 * 22050.0, 44100, 441000, shifted));
    EXPECT_DOUBLE_EQ(shifted[0].samplePosition, 1000);
    // A negative start is moved forward by one bar: -22050 + 4 * 22050 = 66150, which is beat
    // three of the first bar in the track.
    ASSERT_TRUE(DatabaseMigration1_1_0_to_1_2_0::buildGrid(120, -22050.0, 44100, 441000, shifted));
    EXPECT_DOUBLE_EQ(shifted[0].samplePosition, 3 * 22050.0);
    EXPECT_FALSE(DatabaseMigration1_1_0_to_1_2_0::buildGrid(120, 0, 0, 441000, shifted)) << "no sample rate";

    // The written beat data: rate, length, the length flag and two lists of two anchors.
    for (const auto& [length, flag] :
         {std::make_pair(qint64(441000), true), std::make_pair(qint64(1), false)}) {
        const Blob written =
            DatabaseMigration1_1_0_to_1_2_0::convertBeatData(oldBeatData(44100, length, 120, 0));
        ASSERT_FALSE(written.empty()) << length;
        // The new beat data is compressed like the old, and has to be unpacked before its fields
        // can be read in order.
        QByteArray data = qUncompress(bytesOf(written));
        QDataStream in(data);
        double rate = 0;
        double count = 0;
        // Starts as the opposite of what is expected, so a flag that was left untouched would fail
        // the check below.
        bool lengthFlag = !flag;
        qint64 anchors = 0;
        in >> rate >> count >> lengthFlag >> anchors;
        EXPECT_EQ(rate, 44100.0);
        EXPECT_EQ(count, double(length));
        EXPECT_EQ(lengthFlag, flag) << length;
        EXPECT_EQ(anchors, 2);
        // The total is 97 bytes: 17 for rate, length and flag, then two lists of 40, each an
        // eight-byte count and two anchors of 16 bytes. Checking the size also covers the second
        // list, which isn't read here.
        EXPECT_EQ(data.size(), 8 + 8 + 1 + 2 * (8 + 2 * 16));
    }
    // No beat fits: the grid would divide by no beats, so the old data is kept.
    EXPECT_TRUE(DatabaseMigration1_1_0_to_1_2_0::convertBeatData(oldBeatData(44100, 0, 120, 1000)).empty());
    // An empty result is the sign for "nothing to write", and a missing sample rate gives it just
    // as a missing length does.
    EXPECT_TRUE(DatabaseMigration1_1_0_to_1_2_0::convertBeatData(oldBeatData(0, 441000, 120, 1000)).empty());
}

// The old layout holds cue positions as 64-bit integers and the new one as doubles. Both take
// eight bytes, so a mix-up would not change the size of the blob and shows only in the values.
TEST(OldTrackDataMigration, CuePositionsBecomeDoublesAndNamesStayWhole)
{
    // 255 is the longest name the length byte can express. As a signed byte it reads as -1, so the
    // reader must treat it as unsigned or the name is lost.
    const Cues cues = Cues::read(oldCues({{std::string(255, 'c'), 123456}, {"Drop", 7}}, 99));
    ASSERT_EQ(cues.cues.size(), 2u);
    EXPECT_EQ(cues.cues[0].name, std::string(255, 'c'));
    EXPECT_EQ(cues.cues[0].position, 123456.0);
    EXPECT_EQ(cues.mainCuePosition, 99.0);
    EXPECT_TRUE(cues.mainCueFlag);
    const Blob written = cues.write();
    QByteArray data(reinterpret_cast<const char*>(written.data()), int(written.size()));
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_5_12);
    qint64 count = 0;
    qint8 length = 0;
    in >> count >> length;
    EXPECT_EQ(count, 2);
    // The byte arrives as -1 in the signed variable and is cast back to give 255.
    EXPECT_EQ(quint8(length), 255);
    // Steps over the name, so that the stream stands on the position that follows it.
    in.skipRawData(255);
    double position = 0;
    in >> position;
    EXPECT_EQ(position, 123456.0);

    // A count that promises more than the bytes hold reads only what is there.
    Blob huge = oldCues({{"One", 1}}, 0);
    // The count fills the first eight bytes and QDataStream stores it big-endian, so the largest
    // value is written over it in that order. A reader that reserved room by this count would ask
    // for far more memory than there is.
    qToBigEndian<qint64>(std::numeric_limits<qint64>::max(), huge.data());
    // The blob has 41 bytes: 8 for the count, 16 for the cue and 17 for the main cue part. The
    // limit is then 41 / 13 + 1 = 4 cues.
    EXPECT_LE(Cues::read(huge).cues.size(), huge.size() / 13 + 1) << "at least 13 bytes a cue";
}

// Stores one track with old blobs, marks the library as 1.0.0 and opens it again with a librarian
// that has the migrations. Both blob conversions must have run in order, and the version must have
// reached the current one.
TEST_F(OldTrackDataMigrationTest, AnOldLibraryIsConvertedWhenItsDriveIsOpened)
{
    QDir().mkpath(QString::fromStdString(media("usb1")));
    // Used for the first opening and again after the update. It reads m_librarian at the time of
    // the call, so the second use goes through the new librarian.
    const auto open = [this] {
        return m_librarian->createDatabasesForDevice(m_librarian->addDevice(media("usb1"), 0),
                                                     "Halcyon Library", true, DatabaseInterruptor(), {});
    };
    Blob stored;
    long long trackId = -1;
    {
        const auto made = open();
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Database>>(made));
        const auto database = std::get<std::shared_ptr<Database>>(made);
        Track track;
        track.m_path.setValue("../Music/old.mp3");
        // The track goes in first because its new id is also the id of its performance data row.
        ASSERT_EQ(track.store(false, *database->connection()), 0);
        trackId = track.m_id.value();
        Loops loops;
        loops.regions = {region(2.0, 6.0, true, true)};
        PerformanceData row;
        row.m_id.setValue(trackId);
        row.m_beatData.setValue(oldBeatData(44100, 441000, 120, 1000));
        row.m_loops.setValue(loops.write());
        row.m_quickCues.setValue(oldCues({{"A", 500}}, 0));
        ASSERT_EQ(row.insert(*database->performanceDataConnection()), 0);
        // A stopped step leaves the loops as they were, to be converted whole later.
        DatabaseInterruptor stopped;
        stopped.interrupt();
        DatabaseMigrationManagerSqlite progress;
        // The interruptor is set before the step starts, so the step has to notice it and answer
        // Interrupted.
        EXPECT_EQ(DatabaseMigration1_0_0_to_1_1_0().migrateData(*database, stopped, progress), error::Interrupted);
        // Compares the stored loops with the original bytes; one match means that the row was not
        // touched.
        EXPECT_EQ(testsupport::scalar<long long>(*database->performanceDataConnection(),
                                                 "SELECT COUNT(*) FROM PerformanceData WHERE loops = ?",
                                                 {ValueVariant(loops.write())}),
                  1);
        // Comes last, after the rows are in, so that the next opening finds a library at 1.0.0 and
        // begins with the first step. The handles of this block are gone before that.
        ASSERT_EQ(database->setSchemaVersion({1, 0, 0}), 0);
    }
    // After an update the library knows the two steps.
    m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
    // The steps form a chain: 1.0.0 to 1.1.0, on to 1.2.0, and from there a test step leads to the
    // current version. A gap would leave the library short of 1.17.0.
    m_librarian->addMigration(std::make_shared<DatabaseMigration1_0_0_to_1_1_0>());
    m_librarian->addMigration(std::make_shared<DatabaseMigration1_1_0_to_1_2_0>());
    m_librarian->addMigration(std::make_shared<testsupport::SkipToCurrentMigration>(DatabaseVersion{1, 2, 0}));
    const auto reopened = open();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Database>>(reopened));
    const auto database = std::get<std::shared_ptr<Database>>(reopened);
    EXPECT_EQ(database->databaseVersion(), (DatabaseVersion{1, 17, 0}));
    std::shared_ptr<StatementInterface> read;
    ASSERT_EQ(database->performanceDataConnection()->createStatement(
                  "SELECT loops, quickCues FROM PerformanceData WHERE id = ?", read),
              0);
    ASSERT_EQ(read->bindValues({ValueVariant(trackId)}), 0);
    ASSERT_EQ(read->executeForNextResult(), 0);
    Blob loops;
    Blob cues;
    ASSERT_EQ(read->readBlob(0, loops), 0);
    ASSERT_EQ(read->readBlob(1, cues), 0);
    const Loops converted = Loops::read(loops);
    ASSERT_EQ(converted.regions.size(), 1u);
    // Beat 2 becomes sample 45100. A second conversion would take that for a beat and give 1000 +
    // 45100 * 22050, over 994 million.
    EXPECT_DOUBLE_EQ(converted.regions[0].loopIn, 1000 + 2 * 22050.0) << "converted once, by the first step";
    // The expected bytes come from running the helper directly on the same old cues, so the stored
    // blob must match it byte for byte.
    EXPECT_EQ(Cues::read(oldCues({{"A", 500}}, 0)).write(), cues) << "the cues in the 1.2.0 layout";
}

// Here the two files of a library disagree about their version. The main file decides: the other
// one takes its version without running the step between them.
TEST_F(OldTrackDataMigrationTest, APerformanceDataFileLeftAStepBehindIsGivenItsMainFilesVersion)
{
    // An earlier version wrote the two files' versions one after the other; a stop between
    // them left the performance data, already converted, one step behind.
    QDir().mkpath(QString::fromStdString(media("usb1")));
    const auto open = [this] {
        return m_librarian->createDatabasesForDevice(m_librarian->addDevice(media("usb1"), 0),
                                                     "Halcyon Library", true, DatabaseInterruptor(), {});
    };
    // Already in the new layout, as the finished conversion would have left it.
    const Blob converted = Cues::read(oldCues({{"A", 500}}, 0)).write();
    {
        const auto made = open();
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Database>>(made));
        const auto database = std::get<std::shared_ptr<Database>>(made);
        Track track;
        track.m_path.setValue("../Music/old.mp3");
        ASSERT_EQ(track.store(false, *database->connection()), 0);
        PerformanceData row;
        row.m_id.setValue(track.m_id.value());
        row.m_quickCues.setValue(converted);
        ASSERT_EQ(row.insert(*database->performanceDataConnection()), 0);
        // Each file is marked through its own connection, because this state can't be made by
        // setting one version for the whole library.
        ASSERT_EQ(database->connection()->setDatabaseVersion({1, 2, 0}), 0);
        ASSERT_EQ(database->performanceDataConnection()->setDatabaseVersion({1, 1, 0}), 0);
    }
    m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
    m_librarian->addMigration(std::make_shared<DatabaseMigration1_0_0_to_1_1_0>());
    m_librarian->addMigration(std::make_shared<DatabaseMigration1_1_0_to_1_2_0>());
    m_librarian->addMigration(std::make_shared<testsupport::SkipToCurrentMigration>(DatabaseVersion{1, 2, 0}));
    const auto reopened = open();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Database>>(reopened));
    const auto database = std::get<std::shared_ptr<Database>>(reopened);
    EXPECT_EQ(database->databaseVersion(), (DatabaseVersion{1, 17, 0}));
    // Checked apart from the library's version, since the performance data file carries its own
    // number.
    EXPECT_EQ(database->performanceDataConnection()->databaseVersion(), (DatabaseVersion{1, 17, 0}));
    // The same bytes must still be there. Converting again would read the double 500.0 as a 64-bit
    // integer and store a huge position.
    EXPECT_EQ(testsupport::scalar<long long>(*database->performanceDataConnection(),
                                             "SELECT COUNT(*) FROM PerformanceData WHERE quickCues = ?",
                                             {ValueVariant(converted)}),
              1)
        << "its data is not converted again";
}
