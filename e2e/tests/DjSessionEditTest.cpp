// A DJ corrects a deck's beat grid and its hot cues on the screen: GRID and CUES on the deck
// open their editors, and what is moved there is what the deck then counts and plays.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

// The grid's arrows move the downbeat a beat at a time under a paused deck: the beat the deck
// counts at the same place follows, as does the grid's tempo halved and doubled; RESET brings
// the analysed grid back; and the music the deck plays is the same throughout.
TEST_F(DjSession, TheGridMovedOnTheScreenMovesTheBeatTheDeckCounts)
{
    // The beat of the bar that the grid editor lights, 0 for the downbeat; -1 when none is.
    const auto litBeat = [this](int deck) {
        for (int box = 1; box <= 4; ++box) {
            if (lit(QStringLiteral("gridEditBeatBox%1_%2").arg(deck).arg(box)))
                return box - 1;
        }
        return -1;
    };
    const auto waitBeat = [&](int deck, int expected) -> ::testing::AssertionResult {
        if (waitUntil([&] { return litBeat(deck) == expected; }, seconds(3)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the grid editor lights beat " << litBeat(deck) + 1 << " instead of " << expected + 1;
    };
    const auto waitTempo = [this](int deck, double bpm) -> ::testing::AssertionResult {
        const QString name = QStringLiteral("gridEditTempo%1").arg(deck);
        double shownBpm = 0.0;
        if (waitUntil([&] { return parseNumber(text(name), &shownBpm) && std::fabs(shownBpm - bpm) < 0.01; },
                      seconds(3)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the grid editor shows \"" << str(text(name)) << "\" BPM, not "
                                             << bpm;
    };
    // The editor closed and the analysed grid back, however the case ends: the grid is the
    // track's in the library, which the other cases load.
    const std::shared_ptr<void> closeEditor(nullptr, [this](void*) {
        if (shown(QStringLiteral("gridEditView1"))) {
            tap(QStringLiteral("gridResetTempo1"));
            tap(QStringLiteral("gridEditDone1"));
        }
    });
    ASSERT_TRUE(loadTrack(1, sunrise()));
    const double bpm = sunrise().bpm;

    // Half a beat into the track's third bar, well away from a beat's edge.
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 4.0 * 2 * sunrise().beatSeconds() + sunrise().beatSeconds() / 2);
    pauseAndWait(1);

    ASSERT_TRUE(tap(QStringLiteral("gridEditButton1")));
    ASSERT_TRUE(waitShown(QStringLiteral("gridEditView1")));
    EXPECT_TRUE(lit(QStringLiteral("gridEditButton1")));
    ASSERT_TRUE(waitTempo(1, bpm));
    int counted = -1;
    ASSERT_TRUE(waitUntil([&] { return (counted = litBeat(1)) >= 0; }, seconds(3)))
        << "the grid editor lights no beat of the analysed track";

    // The downbeat a beat later: the place the deck is at becomes the beat before.
    ASSERT_TRUE(tap(QStringLiteral("gridShiftForward1")));
    EXPECT_TRUE(waitBeat(1, (counted + 3) % 4));
    ASSERT_TRUE(tap(QStringLiteral("gridShiftBackward1")));
    ASSERT_TRUE(waitBeat(1, counted));
    ASSERT_TRUE(tap(QStringLiteral("gridShiftBackward1")));
    EXPECT_TRUE(waitBeat(1, (counted + 1) % 4));
    EXPECT_TRUE(waitTempo(1, bpm)) << "a shift by whole beats keeps the tempo";

    ASSERT_TRUE(tap(QStringLiteral("gridHalveTempo1")));
    EXPECT_TRUE(waitTempo(1, bpm / 2));
    // The grid's tempo is the track's label, not its speed: the clicks come as before.
    const int64_t resumed = playAndHear(1);
    ASSERT_GE(resumed, 0);
    const Stereo played = listen(resumed + Second / 4, 3.0);
    EXPECT_NEAR(tempoOf(played), bpm, 0.5) << "halving the grid's tempo changed what the deck plays";
    expectNoGaps(played, "deck 1 with its grid halved");
    pauseAndWait(1);
    ASSERT_TRUE(tap(QStringLiteral("gridDoubleTempo1")));
    EXPECT_TRUE(waitTempo(1, bpm));

    // RESET: the analysed grid again, wherever the deck has got to; the downbeat is still a
    // beat early here, so the place the deck is at becomes the beat before.
    const int shifted = litBeat(1);
    ASSERT_GE(shifted, 0);
    ASSERT_TRUE(tap(QStringLiteral("gridResetTempo1")));
    EXPECT_TRUE(waitBeat(1, (shifted + 3) % 4));
    EXPECT_TRUE(waitTempo(1, bpm));

    ASSERT_TRUE(tap(QStringLiteral("gridEditDone1")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("gridEditView1")); }, seconds(3)));
    EXPECT_FALSE(lit(QStringLiteral("gridEditButton1")));
}

// A hot cue set a little early is moved on the screen by two beats; the pad then lands where
// the editor says, and the editor's DELETE empties it.
TEST_F(DjSession, AHotCueMovedOnTheScreenIsWhereThePadLands)
{
    // The chosen cue's place as the cue editor shows it ("01:23.456"); NaN when it shows none.
    const auto shownCueSeconds = [this](int deck) {
        const QStringList parts = text(QStringLiteral("cueEditTime%1").arg(deck)).split(QLatin1Char(':'));
        double minutes = 0.0, seconds = 0.0;
        if (parts.size() != 2 || !parseNumber(parts[0], &minutes) || !parseNumber(parts[1], &seconds))
            return std::nan("");
        return minutes * 60.0 + seconds;
    };
    const std::shared_ptr<void> closeEditor(nullptr, [this](void*) {
        if (shown(QStringLiteral("cueEditView1")))
            tap(QStringLiteral("cueEditDone1"));
    });
    ASSERT_TRUE(loadTrack(1, sunrise()));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 1.5);
    const int64_t set = now();
    ASSERT_TRUE(tap(QStringLiteral("quickCue1_1")));
    listen(set, 0.5);

    ASSERT_TRUE(tap(QStringLiteral("cueEditButton1")));
    ASSERT_TRUE(waitShown(QStringLiteral("cueEditView1")));
    double before = std::nan("");
    ASSERT_TRUE(waitUntil([&] { return !std::isnan(before = shownCueSeconds(1)); }, seconds(3)))
        << "the cue editor shows \"" << str(text(QStringLiteral("cueEditTime1"))) << "\" for the cue just set";
    const double twoBeats = 2 * sunrise().beatSeconds();
    ASSERT_TRUE(tap(QStringLiteral("cueMoveBeatForward1")));
    ASSERT_TRUE(tap(QStringLiteral("cueMoveBeatForward1")));
    double after = before;
    EXPECT_TRUE(waitUntil([&] { return std::fabs((after = shownCueSeconds(1)) - (before + twoBeats)) < 0.002; },
                          seconds(3)))
        << "the cue moved from " << before << " s to " << after << " s";
    ASSERT_TRUE(tap(QStringLiteral("cueEditDone1")));
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("cueEditView1")); }, seconds(3)));

    listen(now(), 2.0);
    const int64_t jump = now();
    ASSERT_TRUE(tap(QStringLiteral("quickCue1_1")));
    const Stereo sound = listen(jump - Second / 2, 2.0);
    const std::vector<Jump> jumps =
        backwardJumps(trackPositions(sound.right, SampleRate), 0.5, SampleRate);
    ASSERT_EQ(jumps.size(), 1u) << "the pad does not jump back once";
    EXPECT_NEAR(jumps.front().landing, after, 0.1) << "the pad lands elsewhere than the editor shows";
    expectNoGaps(sound.slice(jumps.front().after, Second / 2), "after the moved hot cue");

    ASSERT_TRUE(tap(QStringLiteral("cueEditButton1")));
    ASSERT_TRUE(waitShown(QStringLiteral("cueEditDelete1")));
    ASSERT_TRUE(tap(QStringLiteral("cueEditDelete1")));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("cueEditName1")) == QStringLiteral("Empty"); },
                          seconds(3)));
    pauseAndWait(1);
}

} // namespace
