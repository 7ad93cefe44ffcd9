/*
 * Checks the stored form and the editing rules of a track's cue points, loop regions and summary
 * chunk. The cue tests compare a serialised object with bytes built by hand, then feed damaged
 * blobs to a target that already holds data, so that a partial read would show. The loop tests do
 * the same through loopDataToRecords and also count the signals that an edit emits. The two
 * formats differ in byte order: the cue count is big-endian and the loop count little-endian,
 * which decides the byte a test patches to fake a wrong count.
 */
#include "engine/audiofile/TrackDataChunk.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"

#include <QDataStream>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// Builds the expected bytes without using CueData, so a change of the stored layout can't alter
// both sides of the comparison. The size is 8 for the count, 8 records of 1 + 8 + 4 = 13 bytes,
// then 8 + 1 + 8 for the tail: 8 + 104 + 17 = 129.
QByteArray freshCueBlob()
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out << qint64(8);
    for (int i = 0; i < 8; ++i) {
        out << qint8(0) << -1.0;
        // Written raw because streaming a char pointer into QDataStream would put a length in
        // front of the bytes.
        out.writeRawData("\0\0\0\0", 4);
    }
    out << -1.0 << false << -1.0;
    return blob;
}

// Returns a std::string so that EXPECT_EQ compares the text; two char pointers would be compared
// by address.
std::string textOf(const std::exception& e)
{
    return e.what();
}

} // namespace

TEST(CueData, FreshObjectSerialisesToTheGoldenBytesAndReadsBack)
{
    CueData cues;
    const QByteArray blob = cues.serialize();
    EXPECT_EQ(blob.size(), 129);
    EXPECT_EQ(blob, freshCueBlob());

    // The target is dirtied first: reading a fresh blob must reset the cue and the main cue
    // already set, not merely leave defaults alone.
    CueData other;
    other.setQuickCuePosition(3, 1000.5);
    other.mainCuePosition = 7.0;
    other.deserialize(blob);
    EXPECT_EQ(other.serialize(), blob);
    EXPECT_FALSE(other.exists(3));
    EXPECT_EQ(other.mainCuePosition, -1.0);
}

TEST(CueData, EditedCuesRoundTripAndLongNamesAreCut)
{
    CueData cues;
    // The name's length takes one byte of the record, so 255 characters is the most that can come
    // back from these 300.
    cues.setQuickCueName(2, QByteArray(300, 'x'));
    cues.setQuickCuePosition(2, 44100.25);
    cues.setQuickCueColor(2, QColor(10, 20, 30, 40));
    cues.mainCuePosition = 12.0;
    cues.mainCueSetExplicitly = true;
    cues.autoMainCuePosition = 3.0;

    CueData back;
    back.deserialize(cues.serialize());
    EXPECT_EQ(back.quickCueName(2), QByteArray(255, 'x'));
    EXPECT_EQ(back.quickCuePosition(2), 44100.25);
    EXPECT_EQ(back.quickCueColor(2), QColor(10, 20, 30, 40));
    EXPECT_EQ(back.mainCuePosition, 12.0);
    EXPECT_TRUE(back.mainCueSetExplicitly);
    EXPECT_EQ(back.autoMainCuePosition, 3.0);
}

TEST(CueData, WrongCountsAndShortBlobsAreRefusedWithoutChange)
{
    CueData source;
    source.setQuickCuePosition(0, 5.0);
    const QByteArray good = source.serialize();

    struct Case
    {
        const char* label;
        QByteArray blob;
        const char* message;
    };
    QByteArray seven = good;
    // QDataStream writes big-endian by default, so the low byte of the 64-bit count is at index 7,
    // not 0.
    seven[7] = 7;
    QByteArray nine = good;
    nine[7] = 9;
    // With empty names a record is 13 bytes, so 40 bytes end 6 bytes into the third record (8 + 2
    // * 13 = 34). The last case lacks one byte of the closing double, which is enough for a
    // refusal.
    const std::vector<Case> cases = {
        {"seven", seven, "Wrong number of quick cues in database"},
        {"nine", nine, "Wrong number of quick cues in database"},
        {"cut in a record", good.left(40), "Quick cue data in database is too short"},
        {"cut before the main cue", good.left(good.size() - 1), "Quick cue data in database is too short"},
    };
    for (const Case& c : cases) {
        CueData target;
        target.setQuickCuePosition(1, 99.0);
        try {
            target.deserialize(c.blob);
            ADD_FAILURE() << c.label << ": no exception";
        } catch (const std::length_error& e) {
            EXPECT_EQ(textOf(e), c.message) << c.label;
        }
        // The source blob has cue 0 at 5.0, and its record is complete even in the cut blobs. Cue
        // 0 still missing here and cue 1 still at 99.0 show that nothing is applied before the
        // whole blob has been accepted.
        EXPECT_EQ(target.quickCuePosition(1), 99.0) << c.label;
        EXPECT_FALSE(target.exists(0)) << c.label;
    }
}

TEST(CueData, PositionChangesUseARelativeToleranceAndExistsIsExact)
{
    CueData cues;
    QSignalSpy changed(&cues, &CueData::changed);
    // Zero is a real position at the start of the track; -1.0 marks an unset cue.
    cues.setQuickCuePosition(0, 0.0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(cues.exists(0));
    cues.setQuickCuePosition(0, 1000.0);
    // A relative difference of 1e-13 counts as the same position, so the signal count stays at 2.
    cues.setQuickCuePosition(0, 1000.0 * (1 + 1e-13));
    EXPECT_EQ(changed.count(), 2);
    cues.setQuickCuePosition(0, -1.0);
    EXPECT_FALSE(cues.exists(0));
    // Existence is an exact comparison with -1.0, so even a value this close to it counts as a set
    // cue.
    cues.setQuickCuePosition(0, -1.0000001);
    EXPECT_TRUE(cues.exists(0));
}

TEST(CueData, OutOfRangeIndexGivesNeutralValuesToQmlButSettersThrow)
{
    CueData cues;
    // Valid indexes are 0 to 7. Reads past them give the unset value, while the setters below
    // throw.
    EXPECT_EQ(cues.quickCuePosition(8), -1.0);
    EXPECT_FALSE(cues.quickCueColor(8).isValid());
    EXPECT_FALSE(cues.exists(100));
    EXPECT_THROW(cues.setQuickCuePosition(8, 1.0), std::out_of_range);
    EXPECT_THROW(cues.setQuickCueName(8, "a"), std::out_of_range);
    EXPECT_THROW(cues.setQuickCueColor(8, Qt::red), std::out_of_range);
}

TEST(LoopData, FreshBlobIs192BytesAndRegionsRoundTripUnlocked)
{
    LoopData loops;
    const std::vector<uint8_t> fresh = loopDataToRecords(loops);
    // The size is the 8-byte count plus 8 records of 23 bytes with empty names. It is an ASSERT
    // because the lines below index into the vector.
    ASSERT_EQ(fresh.size(), 192u);
    EXPECT_EQ(fresh[0], 8);
    EXPECT_EQ(fresh[8], 0);            // first name length
    EXPECT_EQ(fresh[8 + 1 + 7], 0xbf); // -1.0 little-endian, high byte
    EXPECT_EQ(fresh[8 + 1 + 6], 0xf0);

    loops.setLoopRegion(1, 100.0, 200.0, true);
    loops.setName(1, "drop");
    loops.setColor(1, QColor(1, 2, 3, 4));
    loops.lockLoop(1);
    loops.setLoopIn(5, 50.0); // half set
    const std::vector<uint8_t> blob = loopDataToRecords(loops);
    // Names are stored at their own length, so "drop" adds 4 bytes.
    EXPECT_EQ(blob.size(), 192u + 4u);

    LoopData back;
    // Reading replaces the region objects, so a pointer taken earlier no longer refers to the
    // current region and must be fetched again after the changed signal.
    LoopRegion* before = back.loopRegion(1);
    QSignalSpy changed(&back, &LoopData::changed);
    back.deserialize(blob);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(back.loopRegion(1), before);
    EXPECT_EQ(back.name(1), "drop");
    EXPECT_EQ(back.loopSize(1), 100.0);
    EXPECT_EQ(back.color(1), QColor(1, 2, 3, 4));
    EXPECT_FALSE(back.isLoopLocked(1));
    EXPECT_TRUE(back.loopInSet(5));
    EXPECT_FALSE(back.isFilled(5));
    EXPECT_EQ(back.loopSize(5), 0.0);
    // The source's loop 1 was locked and this copy is not, yet the bytes match: the lock is not
    // part of the stored data.
    EXPECT_EQ(loopDataToRecords(back), blob);
}

TEST(LoopData, BadBlobsAreRefusedWithoutChange)
{
    LoopData source;
    source.setName(0, "intro");
    const std::vector<uint8_t> good = loopDataToRecords(source);
    std::vector<uint8_t> seven = good;
    // The loop count is little-endian, so its low byte comes first, unlike in the cue blob.
    seven[0] = 7;
    struct Case
    {
        const char* label;
        std::vector<uint8_t> blob;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"count 7", seven, "Wrong number of loop regions in database"},
        {"under 8 bytes", {8, 0, 0}, "Wrong number of loop regions in database"},
        {"one byte short", {good.begin(), good.end() - 1}, "Loop data in database is too short"},
        {"name longer than the rest",
         {good.begin(), good.begin() + 14},
         "Loop data in database is too short"},
    };
    for (const Case& c : cases) {
        LoopData target;
        target.setLoopRegion(2, 1.0, 2.0, true);
        QSignalSpy changed(&target, &LoopData::changed);
        try {
            target.deserialize(c.blob);
            ADD_FAILURE() << c.label << ": no exception";
        } catch (const std::length_error& e) {
            EXPECT_EQ(textOf(e), c.message) << c.label;
        }
        EXPECT_TRUE(target.isFilled(2)) << c.label;
        EXPECT_EQ(changed.count(), 0) << c.label;
    }

    // An empty blob is accepted silently and leaves the object as it was, whereas the three-byte
    // blob above throws.
    LoopData untouched;
    QSignalSpy changed(&untouched, &LoopData::changed);
    untouched.deserialize({});
    EXPECT_EQ(changed.count(), 0);
}

TEST(LoopData, SlotsEmitTheirSignals)
{
    // Each row: an action on a prepared LoopData, and the counts of changed / nameChanged /
    // colorChanged it must emit.
    struct Case
    {
        const char* label;
        std::function<void(LoopData&)> action;
        int changed, names, colors;
    };
    // Against the state prepared in the loop below, region 0 is untouched, region 1 is filled,
    // named, blue and locked, and region 2 has just its start. Storing an equal value emits
    // nothing, and a bad index is ignored here instead of throwing as in CueData.
    const std::vector<Case> cases = {
        {"setLoopIn equal to stored", [](LoopData& l) { l.setLoopIn(0, -1.0); }, 0, 0, 0},
        {"setLoopIn new", [](LoopData& l) { l.setLoopIn(0, 10.0); }, 1, 0, 0},
        {"setName", [](LoopData& l) { l.setName(0, "x"); }, 0, 1, 0},
        {"setName same", [](LoopData& l) { l.setName(1, "one"); }, 0, 0, 0},
        {"setColor", [](LoopData& l) { l.setColor(0, Qt::red); }, 0, 0, 1},
        {"setLoopRegion same", [](LoopData& l) { l.setLoopRegion(1, 10.0, 20.0, true); }, 0, 0, 0},
        {"setLoopRegion new", [](LoopData& l) { l.setLoopRegion(0, 10.0, 20.0, true); }, 1, 0, 0},
        {"remove half-set", [](LoopData& l) { l.removeLoopRegion(2); }, 0, 0, 0},
        {"remove filled locked", [](LoopData& l) { l.removeLoopRegion(1); }, 1, 1, 0},
        {"lock twice",
         [](LoopData& l) {
             l.lockLoop(0);
             l.lockLoop(0);
         },
         1, 0, 0},
        {"unlock unlocked", [](LoopData& l) { l.unlockLoop(0); }, 0, 0, 0},
        {"bad index",
         [](LoopData& l) {
             l.setLoopIn(8, 1.0);
             l.setName(9, "x");
         },
         0, 0, 0},
    };
    for (const Case& c : cases) {
        LoopData loops;
        loops.setLoopRegion(1, 10.0, 20.0, true);
        loops.setName(1, "one");
        loops.setColor(1, Qt::blue);
        loops.lockLoop(1);
        loops.setLoopIn(2, 5.0);
        // The spies are attached after the preparation, so its own signals don't enter the counts.
        QSignalSpy changed(&loops, &LoopData::changed);
        QSignalSpy names(&loops, &LoopData::nameChanged);
        QSignalSpy colors(&loops, &LoopData::colorChanged);
        c.action(loops);
        EXPECT_EQ(changed.count(), c.changed) << c.label;
        EXPECT_EQ(names.count(), c.names) << c.label;
        EXPECT_EQ(colors.count(), c.colors) << c.label;
    }

    // Removal clears the lock, the name and the start but keeps the colour, which is why the table
    // expects no colorChanged for it.
    LoopData loops;
    loops.setLoopRegion(1, 10.0, 20.0, true);
    loops.setName(1, "one");
    loops.setColor(1, Qt::blue);
    loops.lockLoop(1);
    loops.removeLoopRegion(1);
    EXPECT_FALSE(loops.isLoopLocked(1));
    EXPECT_EQ(loops.name(1), "");
    EXPECT_EQ(loops.loopIn(1), -1.0);
    EXPECT_EQ(loops.color(1), QColor(Qt::blue));
}

TEST(LoopData, BadIndexGivesNeutralResultsAndValidityIsSilent)
{
    LoopData loops;
    // A bad index reads as 0.0 here, not as the -1.0 of an unset start.
    EXPECT_EQ(loops.loopIn(8), 0.0);
    EXPECT_FALSE(loops.color(8).isValid());
    EXPECT_EQ(loops.loopRegion(8), nullptr);
    EXPECT_FALSE(loops.lockLoop(8));
    EXPECT_FALSE(loops.isValidLoopRegion(8));
    // An infinite end can be set, but the region then doesn't count as valid.
    loops.setLoopRegion(0, 1.0, std::numeric_limits<double>::infinity(), true);
    EXPECT_FALSE(loops.isValidLoopRegion(0));
    loops.setLoopRegion(0, 1.0, 3.0, true);
    EXPECT_TRUE(loops.isValidLoopRegion(0));
    // Positions are scaled first and shifted afterwards: 1 * 2 + 1024 = 1026 and 3 * 2 + 1024 =
    // 1030. Shifting first would give 2050 for the start.
    loops.resampleShiftLoopInSamples(2.0, 1024.0);
    EXPECT_EQ(loops.loopIn(0), 1026.0);
    EXPECT_EQ(loops.loopOut(0), 1030.0);
}

TEST(TrackDataChunk, IsTwentyEightBytesAndRoundTrips)
{
    TrackDataChunk chunk;
    chunk.sampleRate = 48000.0;
    chunk.lengthInSamples = 1234567;
    chunk.autoGain = 0.3f;
    chunk.key = 7;
    const QByteArray bytes = chunk.serialize();
    ASSERT_EQ(bytes.size(), 28);
    const TrackDataChunk back(bytes);
    EXPECT_EQ(back.sampleRate, 48000.0);
    EXPECT_EQ(back.lengthInSamples, 1234567);
    // Exact equality is meant: the float must survive storage without any rounding.
    EXPECT_EQ(back.autoGain, 0.3f);
    EXPECT_EQ(back.key, 7);
    EXPECT_EQ(TrackDataChunk(bytes.left(20)).key, -1); // short: defaults, nothing half-read
}
