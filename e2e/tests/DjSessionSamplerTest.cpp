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
    ASSERT_TRUE(showClipDeck(2));
    ASSERT_TRUE(tap(QStringLiteral("samplerBank2")));
    ASSERT_TRUE(waitShown(pad)) << "PADS 9-16 does not show the second bank";
    EXPECT_FALSE(probe().find(pad).enabled) << "the pad plays before it holds a sample";

    ASSERT_TRUE(loadIntoPad(2, pad, track));

    const int64_t mark = now();
    ASSERT_TRUE(tap(pad));
    const int64_t sound = recording().waitForSound(mark, seconds(3));
    ASSERT_GE(sound, 0) << "nothing is heard after a tap on the pad";
    expectTone(listen(sound + Second / 10, 0.5), track.toneHz, track.toneHz, "the pad's sample");
    // A looping pad plays on until tapped again.
    ASSERT_TRUE(tap(pad));
    EXPECT_GE(recording().waitForSilence(now(), seconds(5)), 0) << "the pad goes on after a second tap";
}

// A pad plays samples of up to 45 s. Opened for a pad, the browser says so for a longer track
// and offers no LOAD TO PAD for it, while a short one loads; the pad stays as it was, and the
// deck buttons give their room to the pad's, so that every button of the row is whole.
TEST_F(DjSession, TheBrowserSaysWhichTracksAPadCanTake)
{
    const QString pad = QStringLiteral("samplerPad2_3");
    const QString deckType = deckPath(2, "Type");
    const auto trackAgain = atEnd([&] {
        closeDialogs();
        setState(deckType, QStringLiteral("index"), QStringLiteral("0"));
        tap(QStringLiteral("padModeCue2"));
    });
    ASSERT_TRUE(showClipDeck(2));
    ASSERT_TRUE(waitShown(pad));
    ASSERT_TRUE(choosePadTrack(2, pad, offbeat()));
    const ScreenItem limit = probe().find(QStringLiteral("loadToPadLimit"));
    EXPECT_TRUE(waitShown(QStringLiteral("loadToPadLimit")))
        << "nothing says that a pad cannot take a minute";
    EXPECT_TRUE(text(QStringLiteral("loadToPadLimit")).contains(QStringLiteral("45")))
        << "the browser says \"" << str(text(QStringLiteral("loadToPadLimit"))) << "\"";
    EXPECT_FALSE(probe().find(QStringLiteral("loadToPad")).enabled)
        << "LOAD TO PAD is offered for a track the pad refuses";
    // The row of buttons lies inside the browser, none over another.
    const QRectF view = probe().find(QStringLiteral("browseView")).rect;
    QList<QRectF> taken;
    for (const char* button : {"loadToPad", "trackInfoButton", "closeBrowseView"}) {
        const ScreenItem item = probe().find(QLatin1String(button));
        EXPECT_TRUE(item.visible) << button;
        EXPECT_TRUE(view.contains(item.rect)) << button << " runs off the browser";
        for (const QRectF& other : taken)
            EXPECT_FALSE(other.intersects(item.rect)) << button << " lies over another button";
        taken << item.rect;
    }
    for (int deck : {1, 2})
        EXPECT_FALSE(shown(QStringLiteral("loadToDeck%1").arg(deck)))
            << "LOAD TO DECK " << deck << " beside LOAD TO PAD";

    // A short track is offered and taken.
    ASSERT_TRUE(browseLibrary());
    QString row = trackRow(harbour().title);
    if (row.isEmpty()) {
        ASSERT_TRUE(search(QStringLiteral("Harbour")));
        row = trackRow(harbour().title);
    }
    ASSERT_TRUE(tap(row));
    EXPECT_TRUE(waitUntil([&] { return probe().find(QStringLiteral("loadToPad")).enabled; }, seconds(2)))
        << "LOAD TO PAD stays greyed for a 30 s track";
    EXPECT_FALSE(shown(QStringLiteral("loadToPadLimit")));
    closeBrowser();
    EXPECT_FALSE(probe().find(pad).enabled) << "the pad holds something after the browser closed";
}

// The mixer channel takes the sampler in place of the track and unloads the track as it does:
// CLIP DECK on a deck with a track says so first, naming it, and CANCEL keeps it; once
// unloaded, the pads' hint no longer says that the deck plays its track.
TEST_F(DjSession, ClipDeckSaysItUnloadsTheTrackBeforeItDoes)
{
    const SessionTrack& track = sunrise();
    const QString deckType = deckPath(2, "Type");
    const QString question = QStringLiteral("clipDeckQuestion2");
    const auto trackAgain = atEnd([&] {
        if (shown(QStringLiteral("clipDeckCancel2")))
            tap(QStringLiteral("clipDeckCancel2"));
        setState(deckType, QStringLiteral("index"), QStringLiteral("0"));
        tap(QStringLiteral("padModeCue2"));
    });
    ASSERT_TRUE(loadTrack(2, track, false));
    ASSERT_TRUE(tap(QStringLiteral("padModeSampler2")));
    ASSERT_TRUE(waitShown(QStringLiteral("clipDeck2")));
    ASSERT_TRUE(tap(QStringLiteral("clipDeck2")));
    ASSERT_TRUE(waitShown(question)) << "CLIP DECK unloads the deck's track without a word";
    EXPECT_TRUE(text(QStringLiteral("clipDeckQuestionText2")).contains(track.title))
        << "the question says \"" << str(text(QStringLiteral("clipDeckQuestionText2"))) << "\"";
    EXPECT_EQ(translatorField(deckType, QStringLiteral("index")).toInt(), 0)
        << "the deck switched before the answer";

    ASSERT_TRUE(tap(QStringLiteral("clipDeckCancel2")));
    EXPECT_TRUE(waitUntil([&] { return !shown(question); }, seconds(2)));
    EXPECT_EQ(translatorField(deckType, QStringLiteral("index")).toInt(), 0);
    EXPECT_EQ(str(text(QStringLiteral("songName2"))), str(track.title)) << "CANCEL lost the track";

    ASSERT_TRUE(tap(QStringLiteral("clipDeck2")));
    ASSERT_TRUE(waitShown(question));
    ASSERT_TRUE(tap(QStringLiteral("clipDeckConfirm2")));
    ASSERT_TRUE(waitUntil([&] { return translatorField(deckType, QStringLiteral("index")).toInt() == 1; },
                          seconds(3)))
        << "deck 2 does not become a clip deck";
    ASSERT_TRUE(tap(QStringLiteral("clipDeck2")));
    ASSERT_TRUE(waitUntil([&] { return translatorField(deckType, QStringLiteral("index")).toInt() == 0; },
                          seconds(3)));
    ASSERT_TRUE(waitShown(QStringLiteral("samplerHint2")));
    const QString hint = text(QStringLiteral("samplerHint2"));
    EXPECT_FALSE(hint.contains(QStringLiteral("PLAYS ITS TRACK")))
        << "the hint claims a track the deck lost: " << str(hint);
    // The hint has a strip of its own: no pad lies under it.
    const QRectF strip = probe().find(QStringLiteral("samplerHintStrip2")).rect;
    for (int pad = 1; pad <= 8; ++pad) {
        const ScreenItem item = probe().find(QStringLiteral("samplerPad2_%1").arg(pad));
        EXPECT_FALSE(item.rect.intersects(strip)) << "the sampler's hint is drawn over pad " << pad;
    }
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
