// The cue, loop and beat-grid objects another DJ program leaves in a file's tags.
#include "core/tests/TestSupport.h"

#include "library/import/ForeignMarkers.h"

#include <gtest/gtest.h>

#include <cstring>

using qm25test::MessageCapture;

namespace {

// Copies the bits without converting the number: 0.5f becomes 0x3F000000. The grid keeps its
// floats as such words, and ForeignBeatGrid::asFloat turns them back.
uint32_t floatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// A payload's entries after its two version bytes.
QByteArray entries(const QByteArray& payload)
{
    return payload.mid(2);
}

QByteArray introCue()
{
    // Index 0, 1000 ms, red, "Intro": 18 bytes of data.
    return entries(foreignMarkers2Payload({{0, 1000, 0xCC0000, "Intro"}}, {}));
}

std::pair<QVector<ForeignCue>, QVector<ForeignLoop>> parse(const QByteArray& bytes)
{
    // The end pointer is one past the last byte, so empty input is an empty range.
    return parseMarkers2Entries(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace

// Each row of the table gives some bytes, how many cues and loops must survive, and how often a
// warning must appear. Damage costs at most the damaged entry; a good cue after it is still found.
TEST(ForeignMarkers, EntriesAreReadAndDamageIsSkippedWithAWarning)
{
    const QByteArray cue = introCue();
    // The four bytes before it are "CUE" and its terminating zero. The length is big-endian, 0x12
    // for 18, so byte 7 is its lowest byte.
    ASSERT_EQ(cue.mid(4, 4), QByteArray("\0\0\0\x12", 4)) << "the writer's length field";
    QByteArray wrongLength = cue;
    // The entry now claims 64 bytes where 18 follow. The cue is still expected, with one warning.
    wrongLength[7] = 64;
    // The length of 8 matches the 8 bytes added next, but is too small for a cue. The reader has
    // to step over all 16 bytes to reach the good cue joined on in the table. The explicit sizes
    // keep the zeros inside these literals.
    QByteArray shortCue("CUE\0\0\0\0\x08", 8);
    shortCue += QByteArray(8, '\0');
    QByteArray bareLoop("LOOP\0\0\0\0\x14", 9);
    bareLoop += QByteArray(20, '\0');

    // A null warning means that the messages are not checked for that row. The three garbage bytes
    // give three warnings, one for each byte passed over. The cut length field has only two of its
    // four bytes left after "CUE" and its zero.
    const struct
    {
        const char* what;
        QByteArray bytes;
        int cues;
        int loops;
        const char* warning;
        int warnings;
    } cases[] = {
        {"a good cue", cue, 1, 0, nullptr, 0},
        {"a length past the end", wrongLength, 1, 0, "Tag size ignored", 1},
        {"a short cue before a good one", shortCue + cue, 1, 0, "Cue tag is corrupted - wrong size", 1},
        {"a loop of exactly 20 bytes", bareLoop, 0, 1, nullptr, 0},
        {"garbage before a cue", QByteArray("xyz") + cue, 1, 0, "Tag is corrupted - unknown type", 3},
        {"a cut length field", QByteArray("CUE\0\0\0", 6), 0, 0, "Tag is corrupted - wrong size", 1},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so that the count covers this row's messages alone.
        MessageCapture log;
        const auto [cues, loops] = parse(c.bytes);
        EXPECT_EQ(cues.size(), c.cues) << c.what;
        EXPECT_EQ(loops.size(), c.loops) << c.what;
        if (c.warning)
            EXPECT_EQ(log.count(QString::fromLatin1(c.warning)), c.warnings) << c.what;
        // Every row that yields a cue is built from introCue, so the same values fit them all.
        if (!cues.isEmpty()) {
            EXPECT_EQ(cues[0].index, 0u) << c.what;
            EXPECT_EQ(cues[0].position, 1000u) << c.what;
            EXPECT_EQ(cues[0].colour, 0xCC0000u) << c.what;
            EXPECT_EQ(cues[0].name, "Intro") << c.what;
        }
        if (!loops.isEmpty())
            EXPECT_TRUE(loops[0].name.isEmpty()) << c.what;
    }
}

TEST(ForeignMarkers, EveryWayOfCarryingTheObjectsDecodes)
{
    // Index 3 is written before index 1, and "Drop" is later expected at position 1: the cues keep
    // the order of the payload and are not sorted by index.
    const QVector<ForeignCue> cues{{3, 250, 0x00FF00, ""}, {1, 9000, 0x0000FF, "Drop"}};
    // The end comes first in this initialiser and the start third, so the loop runs from 2000 to
    // 4000.
    const QVector<ForeignLoop> loops{{4000, 2, 2000, 0x123456, "Roll"}};
    const QByteArray payload = foreignMarkers2Payload(cues, loops);
    const ForeignBeatGrid grid{{{floatWord(0.5f), 16}}, floatWord(8.5f), floatWord(120.0f)};
    const QByteArray gridBody = foreignBeatGridBody(grid);

    // The frame and the wrapped form both hold the framed payload, while the Base64 form encodes
    // the payload without the frame.
    for (const auto& [kind, data] :
         {std::make_pair(ForeignMarkersKind::Markers2Frame, foreignMarkers2Frame(payload)),
          std::make_pair(ForeignMarkersKind::Markers2Wrapped,
                         foreignWrapped("Some Markers2", foreignMarkers2Frame(payload))),
          std::make_pair(ForeignMarkersKind::Markers2Base64, payload.toBase64())}) {
        ForeignMarkers markers;
        parseForeignMarkersTag(markers, kind, data);
        ASSERT_EQ(markers.cues.size(), 2) << int(kind);
        EXPECT_EQ(markers.cues[1].name, "Drop");
        ASSERT_EQ(markers.loops.size(), 1) << int(kind);
        EXPECT_EQ(markers.loops[0].start, 2000u);
        EXPECT_EQ(markers.loops[0].end, 4000u);
        EXPECT_EQ(markers.loops[0].colour, 0x123456u);
    }
    for (const auto& [kind, data] :
         {std::make_pair(ForeignMarkersKind::BeatGridFrame, gridBody),
          std::make_pair(ForeignMarkersKind::BeatGridWrapped, foreignWrapped("Some BeatGrid", gridBody))}) {
        // A fresh object for each kind, so that a grid left by the previous one cannot make this
        // pass.
        ForeignMarkers markers;
        parseForeignMarkersTag(markers, kind, data);
        ASSERT_TRUE(markers.beatGrid) << int(kind);
        ASSERT_EQ(markers.beatGrid->markers.size(), 1);
        // 0.5 and 120 are exact in binary, so the floats can be compared for equality.
        EXPECT_EQ(ForeignBeatGrid::asFloat(markers.beatGrid->markers[0].first), 0.5f);
        EXPECT_EQ(markers.beatGrid->markers[0].second, 16u);
        EXPECT_EQ(ForeignBeatGrid::asFloat(markers.beatGrid->terminalTempo), 120.0f);
    }

    // A wrapper naming the other kind of object, or not wrapped at all, gives nothing.
    ForeignMarkers markers;
    // One object is used for all four calls on purpose: the first fills in two cues, so finding
    // none after the second shows that they were cleared. The grid calls below work the same way.
    parseForeignMarkersTag(markers, ForeignMarkersKind::Markers2Frame, foreignMarkers2Frame(payload));
    parseForeignMarkersTag(markers, ForeignMarkersKind::Markers2Wrapped,
                           foreignWrapped("Some BeatGrid", foreignMarkers2Frame(payload)));
    EXPECT_TRUE(markers.cues.isEmpty()) << "a Markers2 object replaces the cues, with nothing here";
    parseForeignMarkersTag(markers, ForeignMarkersKind::BeatGridFrame, gridBody);
    parseForeignMarkersTag(markers, ForeignMarkersKind::BeatGridWrapped, gridBody.toBase64());
    EXPECT_FALSE(markers.beatGrid) << "a grid that does not decode clears the earlier one";
}

// The count is the big-endian number in bytes 2 to 5 and includes the terminal marker, so a grid
// with no other markers has a count of 1. The changes below alter that number and leave the body's
// size as it was.
TEST(ForeignMarkers, BeatGridCountsMustFitTheBody)
{
    const ForeignBeatGrid terminalOnly{{}, floatWord(0.0f), floatWord(128.0f)};
    const QByteArray body = foreignBeatGridBody(terminalOnly);
    const auto one = parseForeignBeatGrid(body.constData(), body.size());
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->markers.isEmpty());
    EXPECT_EQ(ForeignBeatGrid::asFloat(one->terminalTempo), 128.0f);

    QByteArray none = body;
    none[5] = 0;
    EXPECT_FALSE(parseForeignBeatGrid(none.constData(), none.size())) << "N = 0";
    QByteArray tooMany = body;
    // A count of 2 promises one marker before the terminal one, which this body has no bytes for.
    tooMany[5] = 2;
    EXPECT_FALSE(parseForeignBeatGrid(tooMany.constData(), tooMany.size()));
    QByteArray huge = body;
    // Byte 2 is the highest of the count, which becomes 0xFF000001.
    huge[2] = char(0xFF);
    EXPECT_FALSE(parseForeignBeatGrid(huge.constData(), huge.size())) << "a count no body can hold";
    // Five bytes end just before the count's last byte.
    EXPECT_FALSE(parseForeignBeatGrid(body.constData(), 5));
}

TEST(ForeignMarkers, EveryCutOfAnObjectIsReadWithinItsBytes)
{
    const QByteArray payload =
        foreignMarkers2Payload({{0, 1000, 0xCC0000, "Intro"}}, {{4000, 1, 2000, 0x00FF00, "Roll"}});
    const QByteArray grid = foreignBeatGridBody({{{floatWord(0.5f), 16}}, floatWord(8.5f), floatWord(120.0f)});
    MessageCapture quiet;
    // Runs from no bytes at all to the whole payload. It holds one cue and one loop, so a cut may
    // lose them but must never yield more.
    for (int cut = 0; cut <= payload.size(); ++cut) {
        // A copy of its own, so that a read past the cut is a read past the buffer.
        const QByteArray part(payload.constData(), cut);
        // With a cut below 2 there is nothing after the version bytes, and the parser gets an
        // empty range.
        const auto [cues, loops] = parse(part.mid(2));
        EXPECT_LE(cues.size(), 1) << cut;
        EXPECT_LE(loops.size(), 1) << cut;
        ForeignMarkers markers;
        parseForeignMarkersTag(markers, ForeignMarkersKind::Markers2Frame, foreignMarkers2Frame(part));
        EXPECT_LE(markers.cues.size(), 1) << cut;
    }
    // The longest piece tried here lacks two bytes; the body without just its last byte is not
    // tested.
    for (int cut = 0; cut < grid.size() - 1; ++cut) {
        const QByteArray part(grid.constData(), cut);
        EXPECT_FALSE(parseForeignBeatGrid(part.constData(), part.size())) << cut;
    }
}
