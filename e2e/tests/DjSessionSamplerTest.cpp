// The deck panel's sampler as a DJ fills it (a track of the library chosen in the browser for a
// pad of the second bank is heard when that pad is tapped), and the sweep knob as the wash.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, ATrackLoadedFromTheBrowserIntoAPadIsHeardWhenThePadIsTapped)
{
    const SessionTrack& track = harbour();
    const QString pad = QStringLiteral("samplerPad2_11");
    const QString deckType = deckPath(2, "Type");
    // The other cases find deck 2 playing its track, with its pads as they were.
    const auto trackAgain = atEnd([&] {
        setState(deckPath(2, "Sampler/Pad11/Stop"), QStringLiteral("state"), QStringLiteral("true"));
        setState(deckPath(2, "Sampler/Pad11/Eject"), QStringLiteral("state"), QStringLiteral("true"));
        setState(deckType, QStringLiteral("index"), QStringLiteral("0"));
        tap(QStringLiteral("samplerBank2"));
        tap(QStringLiteral("padModeCue2"));
    });
    ASSERT_TRUE(tap(QStringLiteral("padModeSampler2")));
    ASSERT_TRUE(waitShown(QStringLiteral("clipDeck2")));
    if (translatorField(deckType, QStringLiteral("index")).toInt() != 1)
        ASSERT_TRUE(tap(QStringLiteral("clipDeck2")));
    ASSERT_TRUE(waitUntil([&] { return translatorField(deckType, QStringLiteral("index")).toInt() == 1; },
                          seconds(3)))
        << "deck 2 does not become a clip deck";
    ASSERT_TRUE(tap(QStringLiteral("samplerBank2")));
    ASSERT_TRUE(waitShown(pad)) << "PADS 9-16 does not show the second bank";
    EXPECT_FALSE(probe().find(pad).enabled) << "the pad plays before it holds a sample";

    // LOAD, then the pad: the browser opens for it.
    ASSERT_TRUE(waitUntil([&] { return probe().find(QStringLiteral("samplerLoad2")).enabled; }, seconds(3)));
    ASSERT_TRUE(tap(QStringLiteral("samplerLoad2")));
    ASSERT_TRUE(tap(pad));
    ASSERT_TRUE(waitShown(QStringLiteral("loadToPad"))) << "a tap on the pad does not open the browser for it";
    ASSERT_TRUE(browseLibrary());
    QString row = trackRow(track.title);
    if (row.isEmpty()) {
        ASSERT_TRUE(search(track.title.section(QLatin1Char(' '), 0, 0)));
        row = trackRow(track.title);
    }
    ASSERT_FALSE(row.isEmpty()) << "the browser lists no \"" << str(track.title) << "\"";
    ASSERT_TRUE(tap(row));
    ASSERT_TRUE(waitUntil(
        [&] {
            const ScreenItem item = probe().find(row, {QStringLiteral("title"), QStringLiteral("chosen")});
            return item.properties.value(QStringLiteral("title")).toString() == track.title &&
                   item.properties.value(QStringLiteral("chosen")).toBool();
        },
        seconds(2)))
        << "a tap does not choose \"" << str(track.title) << "\"";
    ASSERT_TRUE(tap(QStringLiteral("loadToPad")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("browseView")); }, seconds(3)))
        << "the browser stays open after the load";
    ASSERT_TRUE(waitUntil([&] { return probe().find(pad).enabled; }, seconds(10)))
        << "the pad does not take the track: it shows \"" << str(text(pad)) << "\", holds \""
        << str(stateText(deckPath(2, "Sampler/Pad11/SamplePath"))) << "\"";
    EXPECT_EQ(text(pad), track.title) << "the pad is not named after its sample";

    const int64_t mark = now();
    ASSERT_TRUE(tap(pad));
    const int64_t sound = recording().waitForSound(mark, seconds(3));
    ASSERT_GE(sound, 0) << "nothing is heard after a tap on the pad";
    expectTone(listen(sound + Second / 10, 0.5), track.toneHz, track.toneHz, "the pad's sample");
    // A looping pad plays on until tapped again.
    ASSERT_TRUE(tap(pad));
    EXPECT_GE(recording().waitForSilence(now(), seconds(5)), 0) << "the pad goes on after a second tap";
}

// The wash turned all the way to the left echoes half a beat: a 120 BPM track's clicks come
// twice as often; switched off, its tail is gone and the clicks are a beat apart again.
TEST_F(DjSession, TheWashEchoesHalfABeatLeftOfTheCentre)
{
    const auto dry = atEnd([this] { dryChannel(1); });
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    waitAnalysed(1);
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const double bpm = sunrise().bpm;
    EXPECT_NEAR(tempoOf(listen(start + Second / 2, 2.0)), bpm, 1.0) << "the dry clicks";

    ASSERT_TRUE(openEffects());
    ASSERT_TRUE(tap(QStringLiteral("sweepWashOn1")));
    ASSERT_TRUE(waitUntil([&] { return probe().find(QStringLiteral("sweepFilter1")).enabled; }, seconds(2)))
        << "the knob does not take a touch with the wash chosen";
    ASSERT_TRUE(dragFaderTo(probe(), QStringLiteral("sweepFilter1"), QStringLiteral("sweepFilterValue1"), -100.0,
                            2.0));
    EXPECT_NEAR(tempoOf(listen(now() + Second, 3.0)), 2 * bpm, 2.0)
        << "the wash at the left end does not repeat each click half a beat later";

    ASSERT_TRUE(tap(QStringLiteral("sweepWashOn1")));
    EXPECT_NEAR(tempoOf(listen(now() + Second / 2, 2.0)), bpm, 1.0) << "the wash is heard once switched off";
    closeEffects();
    pauseAndWait(1);
}

} // namespace
