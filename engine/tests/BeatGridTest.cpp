/*
 * Tests the beat grid, a list of anchors that tie beat numbers to sample positions, with evenly
 * spaced beats between two neighbours. The tests convert positions both ways, alone and in runs,
 * edit grids by inserting anchors or changing the tempo, and write grids to byte blobs and read
 * them back. Reading is the strict step: a grid with impossible values can be built and
 * serialized, and deserialize is what refuses it. Edits that can't be carried out leave the
 * anchors as they were. The helpers at the top build a grid with two tempos and damage blobs at
 * chosen byte offsets.
 */
#include <engine/audiofile/BeatGrid.h>

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Writes through replace(): GCC mistakes writes through data() for overflows.
template <class T> void putBig(QByteArray& b, int at, T v)
{
    char t[sizeof(T)];
    qToBigEndian(v, t);
    // Removes and inserts the same number of bytes, so the fields behind this one keep their
    // offsets.
    b.replace(at, int(sizeof(T)), t, int(sizeof(T)));
}

template <class T> void putLittle(QByteArray& b, int at, T v)
{
    char t[sizeof(T)];
    qToLittleEndian(v, t);
    b.replace(at, int(sizeof(T)), t, int(sizeof(T)));
}

// 176400 / 8 = 22050 samples per beat, then 26460. The last anchor, beat 18 at sample 441000, only
// closes the second segment, so its count of beats to the next is 0.
BeatAnchorCollection::Anchors threeAnchors()
{
    // 120 BPM for 8 beats, then 100 BPM.
    return {{0.0, 0, 8, 0}, {176400.0, 8, 10, 0}, {176400.0 + 10 * 26460.0, 18, 0, 0}};
}

// Returns an empty array if the file can't be opened. Deserialize refuses an empty blob as well,
// so a test that expects a refusal must first check that the fixture was read.
QByteArray fuzzFixture(const char* name)
{
    QFile file(QStringLiteral(QM25_TEST_DATA_DIR "/fuzz/beatgrid/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray blobWithCounts(qint64 r, qint64 c)
{
    // Two doubles and a flag byte put the first count at byte 17. Its two anchors of 24 bytes
    // start at 25, so the second count stands at 25 + 48 = 73.
    QByteArray b = BeatGrid::makeDefault()->serialize();
    // R and C of a 2 + 2 blob.
    putBig(b, 17, r);
    // Only the counts change, not the anchors behind them, so anything but 2 and 2 disagrees with
    // the size of the blob.
    putBig(b, 25 + 48, c);
    return b;
}

} // namespace

TEST(BeatGrid, DefaultAndCreatedGridsRunAt120Bpm)
{
    auto def = BeatGrid::makeDefault();
    // A default grid converts beats like any other but is marked as not valid, which lets a reader
    // tell it from a real one.
    EXPECT_FALSE(def->valid);
    EXPECT_DOUBLE_EQ(def->bpm(), 120.0);
    const auto& a = def->anchors.anchors;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_DOUBLE_EQ((a[1].samplePosition - a[0].samplePosition) / a[0].beatsToNext, 22050.0);
    EXPECT_EQ(def->anchors.beatAtSamplePosition(0.0), 0.0);

    auto grid = BeatGrid::create(44100.0, 44100.0 * 180, 1000.0, true, 0.0);
    EXPECT_NEAR(grid->bpm(), 120.0, 1e-9);
    EXPECT_EQ(grid->anchors.referenceAnchors.size(), 2u);
    // The first bar lies on 1000 and the grid ends on the first beat at or after the end.
    EXPECT_EQ(std::fmod(grid->anchors.beatAtSamplePosition(1000.0), 4.0), 0.0);
    const double end = grid->anchors.anchors.back().samplePosition;
    EXPECT_GE(end, 44100.0 * 180);
    EXPECT_LT(end - 22050.0, 44100.0 * 180);
}

TEST(BeatGrid, ConversionsAcrossSegmentsAreExactAtAnchors)
{
    BeatGrid grid(threeAnchors(), 44100.0, 600000.0);
    const auto& c = grid.anchors;
    for (const BeatAnchor& a : c.anchors) {
        // Compared exactly, since a beat that comes back a hair below its integer would fall into
        // the segment before.
        EXPECT_EQ(c.beatAtSamplePosition(a.samplePosition), double(a.beatNumber));
        EXPECT_EQ(c.samplePositionOfBeat(double(a.beatNumber)), a.samplePosition);
        // A hair off still gives the integer beat.
        EXPECT_EQ(c.beatAtSamplePosition(a.samplePosition + 1e-13), double(a.beatNumber));
    }
    EXPECT_DOUBLE_EQ(c.samplePositionOfBeat(4.0), 88200.0);
    // Beat 13 is 5 beats behind the anchor at beat 8, so the spacing of the second segment
    // applies.
    EXPECT_DOUBLE_EQ(c.samplePositionOfBeat(13.0), 176400.0 + 5 * 26460.0);
    // Beyond either end the outer segments extend.
    EXPECT_DOUBLE_EQ(c.samplePositionOfBeat(-1.0), -22050.0);
    EXPECT_DOUBLE_EQ(c.samplePositionOfBeat(20.0), 176400.0 + 12 * 26460.0);
    // Past the end the search stops at the second-to-last anchor, because a spacing can only be
    // worked out where another anchor follows.
    EXPECT_EQ(c.getAnchorIteratorBeforeSamplePosition(1e9) - c.anchors.begin(), 1);
    EXPECT_EQ(c.getAnchorIteratorBeforeBeatPosition(-50.0) - c.anchors.begin(), 0);
}

TEST(BeatGrid, ARunOfBeatsConvertsAsEachBeatAlone)
{
    // Forward and backward through every segment, onto the anchors and beyond both ends.
    BeatGrid grid(threeAnchors(), 44100.0, 600000.0);
    std::vector<double> beats;
    for (double b = -2.0; b <= 21.0; b += 0.37)
        beats.push_back(b);
    // The steps of 0.37 miss most anchors, so these are added by hand. Their order jumps between
    // the segments, which would expose a run that keeps using the segment of the beat before.
    for (double b : {8.0, 18.0, 0.0, 7.999999, 18.0})
        beats.push_back(b);
    for (double b = 21.0; b >= -2.0; b -= 1.13)
        beats.push_back(b);
    std::vector<double> positions(beats.size());
    grid.anchors.samplePositionsOfBeats(beats.data(), int(beats.size()), positions.data());
    // The values must be identical, not just close: a run may save searches but not change a
    // result.
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_EQ(positions[i], grid.anchors.samplePositionOfBeat(beats[i])) << "beat " << beats[i];
}

TEST(BeatGrid, ARunOfBeatsOutsideTheSampleRangeComesBackUnrounded)
{
    // The deck reads its runs on the audio thread: a beat far past the grid must not throw.
    BeatGrid grid(threeAnchors(), 44100.0, 600000.0);
    // Even 1e15 beats count as too far: times 26460 samples that is about 2.6e19, above the int64
    // limit of 9.2e18.
    const double beats[] = {1e300, -1e300, std::numeric_limits<double>::infinity(), 1e15 + 0.5};
    double positions[4] = {};
    grid.anchors.samplePositionsOfBeats(beats, 4, positions);
    // Outside the range the run must give the plain conversion, without the rounding step that
    // throws there.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(positions[i], grid.anchors.samplePositionOfBeatUnchecked(beats[i])) << "beat " << beats[i];
    EXPECT_TRUE(std::isinf(positions[2]));
    EXPECT_GT(std::fabs(positions[0]), 1e300);
}

TEST(BeatGrid, InsertAnchorRefusesOccupiedOrNegativeBeats)
{
    BeatGrid grid(threeAnchors(), 44100.0, 600000.0);
    auto& c = grid.anchors;
    EXPECT_FALSE(c.insertAnchor(8.0, 0.0)) << "an anchor stands there";
    // Beat -2 lies at sample -44100, before the start of the track.
    EXPECT_FALSE(c.insertAnchor(-2.0, 0.0)) << "negative position";
    EXPECT_EQ(c.anchors.size(), 3u);

    ASSERT_TRUE(c.insertAnchor(12.0, 0.0));
    ASSERT_EQ(c.anchors.size(), 4u);
    EXPECT_DOUBLE_EQ(c.samplePositionOfBeat(c.anchors[2].beatNumber), 176400.0 + 4 * 26460.0);
    // Beat 12 splits the 10 beats of the segment into 4 and 6. The sum has to stay 10, or the
    // anchor after it would no longer match its beat number.
    EXPECT_EQ(c.anchors[1].beatsToNext + c.anchors[2].beatsToNext, 10u);
}

// An analyser numbers its grid from the track's first beat. Laying a (tagged) tempo over it
// keeps beat 0, where the cue goes, on that beat, and the grid ends where the track does.
TEST(BeatGrid, RelaidAnalysedGridsKeepBeatZeroOnTheFirstBeat)
{
    const double rate = 44100.0;
    const double length = 100.0 * rate;
    struct Case
    {
        const char* what;
        double firstBeat;    // where the analyser found beat 0
        int64_t firstNumber; // the number of its first anchor
    };
    const Case cases[] = {
        {"first beat on the first sample", 0.0, 0},
        {"first beat at 0.25 s", 0.25 * rate, 0},
        {"first anchor a beat after beat 0", 0.25 * rate, 1},
        {"a created grid's numbering", 0.25 * rate, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 21168 samples per beat.
        const double analysedSpb = 60.0 / 125.0 * rate;
        // Places the first anchor so that beat 0 falls on firstBeat whatever number the anchor
        // has. With number -4 and beat 0 at 11025 it lies at 11025 - 4 * 21168 = -73647, before
        // the track.
        const double at = c.firstBeat + double(c.firstNumber) * analysedSpb;
        // The cast rounds down, so the analysed grid may stop short of the track's end, and the
        // new tempo has to cover the rest.
        const auto beats = uint32_t((length - at) / analysedSpb);
        BeatGrid grid(
            {{at, c.firstNumber, beats, 0}, {at + beats * analysedSpb, c.firstNumber + beats, 0, 0}}, rate,
            length);
        ASSERT_DOUBLE_EQ(grid.anchors.samplePositionOfBeat(0.0), c.firstBeat);

        grid.anchors.setConstantTempo(126.0, length, rate, 0.0);
        EXPECT_NEAR(grid.bpm(), 126.0, 1e-9);
        EXPECT_NEAR(grid.anchors.samplePositionOfBeat(0.0), c.firstBeat, 1e-6);
        const double end = grid.anchors.anchors.back().samplePosition;
        EXPECT_GE(end, length);
        // At 126 BPM a beat is 21000 samples, so the grid runs less than one beat past the end.
        EXPECT_LT(end - 21000.0, length);
    }
}

TEST(BeatGrid, TempoChangeStaysWithinLimits)
{
    const double length = 44100.0 * 60;
    auto grid = BeatGrid::create(44100.0, length, 0.0, true, 0.0);
    BeatGridMutator::relativeTempoChange(grid->anchors, 2.5, length, 44100.0, 10, 500, 0.0);
    ASSERT_NEAR(grid->bpm(), 300.0, 1e-6);
    // A copy, because the mutator changes the anchors in place.
    const auto before = grid->anchors.anchors;
    // 300 * 2 = 600 BPM is above the limit of 500. The change is dropped as a whole and not cut to
    // 500.
    BeatGridMutator::relativeTempoChange(grid->anchors, 2.0, length, 44100.0, 10, 500, 0.0);
    EXPECT_EQ(grid->anchors.anchors.size(), before.size());
    EXPECT_EQ(grid->anchors.anchors.back().samplePosition, before.back().samplePosition);
    BeatGridMutator::relativeTempoChange(grid->anchors, 0.5, length, 44100.0, 10, 500, 0.0);
    // Half of 300, which also shows that the refused change left the tempo alone.
    EXPECT_NEAR(grid->bpm(), 150.0, 1e-6);
}

TEST(BeatGrid, BlobLayoutAndRoundTrip)
{
    BeatGrid grid(threeAnchors(), 44100.0, 600000.0);
    // Two reference anchors against three anchors give the blob two different counts, so mixing up
    // the lists would show.
    grid.anchors.referenceAnchors.resize(2);
    grid.anchors.referenceAnchors[1] = {5.0, 1, 0, 0};
    grid.anchors.referenceAnchors[0].beatsToNext = 1;
    EXPECT_EQ(grid.sourceMarker, 2) << "a grid from an anchor list";
    grid.startOffset = 12.5;
    const QByteArray blob = grid.serialize();
    // 25 bytes of header and first count, 2 * 24 of reference anchors, 8 for the second count, 3 *
    // 24 of anchors, 1 marker byte and 8 for the start offset.
    ASSERT_EQ(blob.size(), 162);
    // Big-endian header, little-endian anchors.
    EXPECT_EQ(qFromBigEndian<double>(blob.constData()), 44100.0);
    EXPECT_EQ(qFromBigEndian<qint64>(blob.constData() + 17), 2);
    EXPECT_EQ(qFromBigEndian<qint64>(blob.constData() + 25 + 48), 3);
    // The anchors start at 81, behind the second count at 73, and 24 more bytes lead to the second
    // anchor.
    EXPECT_EQ(qFromLittleEndian<double>(blob.constData() + 81 + 24), 176400.0);
    EXPECT_EQ(qFromLittleEndian<qint64>(blob.constData() + 81 + 24 + 8), 8);
    EXPECT_EQ(qFromLittleEndian<quint32>(blob.constData() + 81 + 24 + 16), 10u);
    EXPECT_EQ(blob.at(153), 2);

    auto back = BeatGrid::deserialize(blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serialize(), blob);
    EXPECT_TRUE(back->hasStartOffset);
    EXPECT_EQ(back->startOffset, 12.5);

    // The first 153 bytes end with the last anchor. The marker and the start offset are optional:
    // without them the marker reads as 0 and no offset is reported.
    auto cut = BeatGrid::deserialize(blob.left(153));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->sourceMarker, 0);
    EXPECT_FALSE(cut->hasStartOffset);
    EXPECT_EQ(cut->anchors.anchors.size(), 3u);
    // One byte more keeps the marker but still drops the start offset.
    auto markerOnly = BeatGrid::deserialize(blob.left(154));
    ASSERT_TRUE(markerOnly);
    EXPECT_EQ(markerOnly->sourceMarker, 2);
    EXPECT_FALSE(markerOnly->hasStartOffset);
}

TEST(BeatGrid, LegacySixteenByteAnchorsAreRead)
{
    // Older firmware: 33 + 16 (R + C) bytes, anchors (double, u32 beatsToNext, u32 beat).
    QByteArray b(33 + 16 * 4, '\0');
    putBig(b, 0, 44100.0);
    putBig(b, 8, 88200.0);
    b[16] = 1;
    // In this layout the beat count comes before the beat number and both have 32 bits, so the
    // negative number -4 must be sign-extended when read.
    auto anchor = [&](int at, double pos, quint32 toNext, qint32 beat) {
        putLittle(b, at, pos);
        putLittle(b, at + 8, toNext);
        putLittle(b, at + 12, quint32(beat));
    };
    putBig(b, 17, qint64(2));
    anchor(25, -88200.0, 8, -4);
    anchor(41, 88200.0, 0, 4);
    // The second count follows two anchors of 16 bytes: 25 + 32 = 57. Its position differs from
    // the 24-byte layout, where it would be 73.
    putBig(b, 57, qint64(2));
    anchor(65, -88200.0, 8, -4);
    anchor(81, 88200.0, 0, 4);
    auto grid = BeatGrid::deserialize(b);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->anchors.anchors[0].beatNumber, -4);
    EXPECT_EQ(grid->anchors.anchors[1].beatNumber, 4);
    // 176400 samples over 8 beats are 22050 per beat.
    EXPECT_DOUBLE_EQ(grid->bpm(), 120.0);
    EXPECT_FALSE(grid->hasStartOffset);
}

TEST(BeatGrid, CorruptBlobsAreRefused)
{
    // The undamaged blob has to pass, or the refusals below would prove nothing.
    EXPECT_TRUE(BeatGrid::deserialize(blobWithCounts(2, 2)));
    struct Case
    {
        const char* what;
        QByteArray blob;
    };
    QByteArray nanFirst = BeatGrid::makeDefault()->serialize();
    // Byte 81 holds the sample position of the first anchor in the second list.
    putLittle(nanFirst, 25 + 48 + 8, std::numeric_limits<double>::quiet_NaN());
    QByteArray zeroStep = BeatGrid(threeAnchors(), 44100.0, 1.0).serialize();
    // This grid has three reference anchors, 72 bytes, and the beat count lies 16 bytes into an
    // anchor. A count of 0 between two anchors would mean a division by zero when the spacing is
    // worked out.
    putLittle(zeroStep, 25 + 72 + 8 + 16, quint32(0));
    QByteArray oneAnchor = BeatGrid({{0.0, 0, 0, 0}}, 44100.0, 1.0).serialize();
    // Multiplying the huge R of 2^60 by 24 bytes overflows 64 bits, so it must be refused before
    // such a product is relied on.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", QByteArray(20, '\0')},
        {"negative R", blobWithCounts(-1, 2)},
        {"huge R", blobWithCounts(qint64(1) << 60, 2)},
        {"C past the end", blobWithCounts(2, 3)},
        {"negative C", blobWithCounts(2, -2)},
        {"trailing garbage", BeatGrid::makeDefault()->serialize() + QByteArray(3, 'x')},
        {"NaN first anchor", nanFirst},
        {"inner beatsToNext 0", zeroStep},
        {"one anchor", oneAnchor},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(BeatGrid::deserialize(c.blob)) << c.what;
}

TEST(BeatGrid, RoundingOutsideTheIntegerRangeOverflows)
{
    // Off by 1e-10, within the tolerance of 1e-6, so it snaps to 3. The 3.1 below is too far off
    // and stays as it is.
    EXPECT_EQ(roundIfNearInteger(3.0000000001, 1e-6), 3.0);
    EXPECT_EQ(roundIfNearInteger(3.1, 1e-6), 3.1);
    // 1e19 is above the int64 maximum of about 9.2e18.
    EXPECT_THROW(roundIfNearInteger(1e19, 1.0), std::overflow_error);
    EXPECT_THROW(roundIfNearInteger(-std::numeric_limits<double>::infinity(), 1.0), std::overflow_error);
}

TEST(BeatGrid, BlobsWithValuesNoTrackHasAreRefused)
{
    // Neither the constructor nor serialize objects to bad values, so they reach the blob
    // unchanged.
    auto serialized = [](double rate, double length, double offset, BeatAnchorCollection::Anchors list) {
        BeatGrid grid(list, rate, length);
        grid.startOffset = offset;
        return grid.serialize();
    };
    const BeatAnchorCollection::Anchors plain = {{0.0, 0, 4, 0}, {88200.0, 4, 0, 0}};
    // The plain grid is accepted, so a case below that alters one value of it is refused for that
    // value.
    ASSERT_TRUE(BeatGrid::deserialize(serialized(44100.0, 1e6, 0.0, plain)));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        QByteArray blob;
    };
    // In the out-of-step case the first anchor promises 4 beats but the next one has number 5. The
    // last case starts at 2^31, one above the largest 32-bit int, with a spacing that is otherwise
    // fine.
    const Case cases[] = {
        {"start offset 1e300", fuzzFixture("start-offset-1e300")},
        {"second anchor NaN", fuzzFixture("second-anchor-nan")},
        {"beat numbers at the int64 limits", fuzzFixture("beat-numbers-int64-limits")},
        {"zero sample rate", serialized(0.0, 1e6, 0.0, plain)},
        {"infinite length", serialized(44100.0, inf, 0.0, plain)},
        {"negative length", serialized(44100.0, -1.0, 0.0, plain)},
        {"negative start offset", serialized(44100.0, 1e6, -5.0, plain)},
        {"infinite last anchor", serialized(44100.0, 1e6, 0.0, {{0.0, 0, 4, 0}, {inf, 4, 0, 0}})},
        {"beats out of step", serialized(44100.0, 1e6, 0.0, {{0.0, 0, 4, 0}, {88200.0, 5, 0, 0}})},
        {"anchors going back", serialized(44100.0, 1e6, 0.0, {{0.0, 0, 4, 0}, {-88200.0, 4, 0, 0}})},
        {"anchors too close", serialized(44100.0, 1e6, 0.0, {{0.0, 0, 4, 0}, {0.001, 4, 0, 0}})},
        // Beat 0 would lie 2^32 beats of 3e9 samples away.
        {"beats over a minute long", fuzzFixture("minute-long-beats-far-from-zero")},
        {"beat numbers past the int range",
         serialized(44100.0, 1e6, 0.0,
                    {{0.0, int64_t(1) << 31, 4, 0}, {88200.0, (int64_t(1) << 31) + 4, 0, 0}})},
    };
    for (const Case& c : cases) {
        // Keeps a fixture that could not be read from passing as a refused blob.
        ASSERT_FALSE(c.blob.isEmpty()) << c.what;
        EXPECT_FALSE(BeatGrid::deserialize(c.blob)) << c.what;
    }
}

TEST(BeatGrid, EditsThatWouldBreakTheGridLeaveItAsItIs)
{
    // Anchors at 3e9 frames, past the range of an int.
    auto grid = BeatGrid::deserialize(fuzzFixture("positions-3e9-frames"));
    ASSERT_TRUE(grid);
    EXPECT_DOUBLE_EQ(grid->bpm(), 120.0);
    auto& c = grid->anchors;
    const auto before = c.anchors;
    // The sizes are compared first, because std::equal with three iterators would read past the
    // end of a shorter list.
    auto unchanged = [&] {
        return c.anchors.size() == before.size() &&
               std::equal(before.begin(), before.end(), c.anchors.begin(), [](const auto& a, const auto& b) {
                   return a.samplePosition == b.samplePosition && a.beatNumber == b.beatNumber &&
                          a.beatsToNext == b.beatsToNext;
               });
    };
    EXPECT_FALSE(c.insertAnchor(5.0, grid->startOffset)) << "past the last anchor";
    EXPECT_FALSE(c.insertAnchor(std::numeric_limits<double>::quiet_NaN(), grid->startOffset));
    // A start two segments past the first anchor, an end before the second-to-last one.
    c.normalizeStart(3e9 + 1e6);
    // A return value of 0 reports that nothing was moved.
    EXPECT_EQ(c.fitLastAnchor(1.0, 0.0), 0);
    // The factor of 1 is harmless. It is the track length far below zero that leaves no room for a
    // grid.
    BeatGridMutator::relativeTempoChange(c, 1.0, -1e12, 44100.0, 10, 500, 0.0);
    EXPECT_TRUE(unchanged());
    // Within the grid the usual edits still work there.
    EXPECT_EQ(c.fitLastAnchor(441000.0, 3e9), -19);
    // 441000 samples at 22050 per beat are 20 beats, counted from beat 0 at 3e9.
    EXPECT_EQ(c.anchors.back().beatNumber, 20);
    EXPECT_DOUBLE_EQ(c.anchors.back().samplePosition, 3e9 + 441000.0);
}
