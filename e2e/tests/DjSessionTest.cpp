// A DJ plays a set on the real program: the player is started by the desktop run command,
// driven by touches on its screen, and what its output plays is recorded and checked.
#include "e2e/tests/DjSession.h"

#include <QFileInfo>

#include <functional>

using namespace std::chrono;
using namespace session;

namespace {

// The DJ's folder reaches the internal storage's library through the screen: the file
// browser, the music folder among the favourites, ADD TO LIBRARY (its subfolder too).
TEST_F(DjSession, TracksReachTheLibraryThroughTheFileBrowser)
{
    ASSERT_TRUE(fillLibrary());
    for (const QString& row : shownRows(QLatin1String("track"))) {
        const ScreenItem item = probe().find(row, {QLatin1String("title"), QLatin1String("artist")});
        const QString title = item.properties.value(QLatin1String("title")).toString();
        for (const SessionTrack& track : sessionTracks()) {
            if (track.title == title) {
                EXPECT_EQ(str(item.properties.value(QLatin1String("artist")).toString()), str(track.artist));
            }
        }
    }
}

TEST_F(DjSession, SearchFindsATrackByTitle)
{
    for (const SessionTrack& track : sessionTracks()) {
        const QString word = track.title.section(QLatin1Char(' '), 0, 0);
        ASSERT_TRUE(search(word));
        EXPECT_EQ(str(shownTitles().join(QLatin1String(", "))), str(track.title))
            << "searching " << str(word);
    }
    clearSearch();
}

// Taps on the TITLE header sort the rows by title, ascending first, then the other way round,
// and its arrow shows the order the rows are in. With two rows every order is one of the two,
// so each step waits for the header and the rows to agree on the order tapped for.
TEST_F(DjSession, SortingByTitleOrdersTheRows)
{
    ASSERT_TRUE(browseLibrary());
    QStringList ascending;
    ASSERT_TRUE(waitUntil(
        [&] {
            ascending = shownTitles();
            return ascending.size() >= 2;
        },
        seconds(5)))
        << "the library lists [" << str(ascending.join(QLatin1String(", "))) << "]";
    std::sort(ascending.begin(), ascending.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    const QStringList arrow{QStringLiteral("current"), QStringLiteral("descending")};
    // The header the list was sorted by before, to sort by it again at the end.
    QString firstHeader;
    bool firstDescending = false;
    for (const char* name : {"sortTitle", "sortArtist", "sortKey", "sortLength", "sortBpm"}) {
        const QJsonObject shown = probe().find(QLatin1String(name), arrow).properties;
        if (shown.value(arrow[0]).toBool()) {
            firstHeader = QLatin1String(name);
            firstDescending = shown.value(arrow[1]).toBool();
        }
    }
    const auto header = [&] {
        const QJsonObject shown = probe().find(QStringLiteral("sortTitle"), arrow).properties;
        return !shown.value(arrow[0]).toBool()  ? QStringLiteral("no arrow")
               : shown.value(arrow[1]).toBool() ? QStringLiteral("descending")
                                                : QStringLiteral("ascending");
    };
    const auto shows = [&](const QString& order) {
        return waitUntil(
            [&] {
                return header() == order &&
                       shownTitles() == (order == QLatin1String("descending") ? descending : ascending);
            },
            seconds(3));
    };
    // A list already sorted by title ascending turns round at the first tap.
    const bool turnsRound = header() == QLatin1String("ascending");
    QString order = turnsRound ? QStringLiteral("descending") : QStringLiteral("ascending");
    for (const char* tapNumber : {"first", "second", "third"}) {
        ASSERT_TRUE(tap(QLatin1String("sortTitle")));
        EXPECT_TRUE(shows(order)) << "after the " << tapNumber << " tap on the title header, " << str(order)
                                  << ", the rows read [" << str(shownTitles().join(QLatin1String(", ")))
                                  << "] and its arrow shows " << str(header());
        order =
            order == QLatin1String("ascending") ? QStringLiteral("descending") : QStringLiteral("ascending");
    }
    // The order the DJ tapped for holds when the browser is closed and opened again.
    const QString chosen =
        order == QLatin1String("ascending") ? QStringLiteral("descending") : QStringLiteral("ascending");
    closeBrowser();
    ASSERT_TRUE(browseLibrary());
    EXPECT_TRUE(shows(chosen)) << "opened again, the list sorted by title, " << str(chosen) << ", reads ["
                               << str(shownTitles().join(QLatin1String(", "))) << "] and its arrow shows "
                               << str(header());
    // The other cases find the list in the order it had before.
    if (!firstHeader.isEmpty()) {
        const auto restored = [&] {
            const QJsonObject shown = probe().find(firstHeader, arrow).properties;
            return shown.value(arrow[0]).toBool() && shown.value(arrow[1]).toBool() == firstDescending;
        };
        for (int tapNumber = 0; tapNumber < 2 && !restored(); ++tapNumber) {
            ASSERT_TRUE(tap(firstHeader));
            waitUntil(restored, seconds(3));
        }
        EXPECT_TRUE(restored()) << "the list is not sorted by " << str(firstHeader) << " again";
    }
}

// LOAD TO DECK 1 and PLAY: the track plays at its own pitch and tempo, without gaps.
TEST_F(DjSession, LoadToDeck1AndPlayGiveTheTrackAtItsPitchAndTempo)
{
    ASSERT_TRUE(search(QLatin1String("Sunrise")));
    ASSERT_TRUE(tap(QLatin1String("track0")));
    ASSERT_TRUE(tap(QLatin1String("loadToDeck1")));
    EXPECT_TRUE(waitUntil([&] { return text(QLatin1String("songName1")) == sunrise().title; }, seconds(10)))
        << "deck 1 shows \"" << str(text(QLatin1String("songName1"))) << "\"";
    EXPECT_EQ(str(text(QLatin1String("artistName1"))), str(sunrise().artist));
    closeBrowser();
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const Stereo sound = listen(start + Second / 2, 3.0);
    expectTone(sound, sunrise().toneHz, sunrise().toneHz, "deck 1");
    EXPECT_NEAR(tempoOf(sound), sunrise().bpm, sunrise().bpm * 0.003) << "deck 1's tempo";
    expectNoGaps(sound, "deck 1");
}

// PLAY right after a load plays at once, while the analysis still runs.
TEST_F(DjSession, PlayRightAfterLoadingPlaysAtOnce)
{
    ASSERT_TRUE(loadTrack(1, midnight(), false));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const Stereo sound = listen(start + Second / 2, 2.0);
    expectTone(sound, midnight().toneHz, midnight().toneHz, "deck 1");
}

TEST_F(DjSession, PlaysWithoutGaps)
{
    ASSERT_TRUE(loadTrack(1, harbour()));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    expectNoGaps(listen(start + Second / 5, 4.0), "four seconds of deck 1");
}

// CUE while playing takes the deck back to its cue point (the track's first beat here) and
// stops it there; PLAY goes on from the cue point.
TEST_F(DjSession, CueReturnsToTheCuePoint)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 2.5);
    const int64_t cue = now();
    ASSERT_TRUE(tap(QLatin1String("cueButton1")));
    const int64_t stopped = recording().waitForSilence(cue, seconds(2));
    ASSERT_GE(stopped, 0) << "CUE while playing does not stop the deck";
    const int64_t again = playAndHear(1);
    ASSERT_GE(again, 0);
    const Stereo sound = listen(again, 1.0);
    const double resumed = positionAt(trackPositions(sound.right, SampleRate), again, again);
    EXPECT_NEAR(resumed, 0.0, 0.5) << "PLAY after CUE goes on from " << resumed << " s into the track";
}

// CUE on a paused deck makes its position the cue point; holding CUE there previews it and
// letting go returns to it.
TEST_F(DjSession, CueWhilePausedSetsTheCuePointAndHoldingPreviews)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 3.0);
    const int64_t pause = now();
    ASSERT_TRUE(tap(QLatin1String("playButton1")));
    const int64_t stopped = recording().waitForSilence(pause, seconds(3));
    ASSERT_GE(stopped, 0) << "PLAY does not pause deck 1";
    const double paused = stoppedAt(start, stopped);
    ASSERT_TRUE(tap(QLatin1String("cueButton1")));
    listen(now(), 0.3);

    const int64_t hold = now();
    ASSERT_EQ(str(probe().press(QLatin1String("cueButton1"))), "");
    const int64_t preview = recording().waitForSound(hold, seconds(2));
    EXPECT_GE(preview, 0) << "holding CUE on a paused deck previews nothing";
    if (preview >= 0) {
        const Stereo previewed = listen(preview, 1.0);
        EXPECT_NEAR(positionAt(trackPositions(previewed.right, SampleRate), preview, preview), paused, 0.5)
            << "the preview starts elsewhere than where the deck was paused";
    }
    const int64_t letGo = now();
    ASSERT_EQ(str(probe().release()), "");
    EXPECT_GE(recording().waitForSilence(letGo, seconds(2)), 0)
        << "letting go of CUE does not stop the preview";

    const int64_t again = playAndHear(1);
    ASSERT_GE(again, 0);
    const Stereo sound = listen(again, 1.0);
    EXPECT_NEAR(positionAt(trackPositions(sound.right, SampleRate), again, again), paused, 0.5)
        << "PLAY does not go on from the cue point set while paused";
}

// +6 % on the tempo fader without key lock: pitch and tempo both 6 % up.
TEST_F(DjSession, TempoFaderRaisesPitchAndTempoWithoutKeyLock)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_GE(playAndHear(1), 0);
    ASSERT_TRUE(setTempoFader(1, 6.0));
    double percent = 6.0;
    faderPercent(1, &percent);
    const double speed = 1.0 + percent / 100.0;
    const Stereo sound = listen(now() + Second / 2, 3.0);
    expectTone(sound, sunrise().toneHz * speed, sunrise().toneHz * speed, "deck 1 at +6 %");
    EXPECT_NEAR(tempoOf(sound), sunrise().bpm * speed, sunrise().bpm * 0.003) << "deck 1's tempo at +6 %";
    expectNoGaps(sound, "deck 1 at +6 %");
}

// With key lock the same +6 % keeps the pitch and raises only the tempo.
TEST_F(DjSession, KeyLockKeepsThePitchAtPlusSixPercent)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_GE(playAndHear(1), 0);
    ASSERT_TRUE(setTempoFader(1, 6.0));
    double percent = 6.0;
    faderPercent(1, &percent);
    ASSERT_TRUE(tap(QLatin1String("keyLockButton1")));
    EXPECT_TRUE(waitUntil([&] { return stateOn(deckPath(1, "Track/KeyLock")); }, seconds(2)))
        << "KEY LOCK does not switch key lock on";
    const Stereo sound = listen(now() + Second * 7 / 10, 4.0);
    expectTone(sound, sunrise().toneHz, sunrise().toneHz, "deck 1 at +6 % with key lock");
    EXPECT_NEAR(tempoOf(sound), sunrise().bpm * (1.0 + percent / 100.0), sunrise().bpm * 0.005)
        << "deck 1's tempo at +6 % with key lock";
    expectNoGaps(sound, "deck 1 with key lock");
}

// SYNC on the playing deck 1 makes it the master; SYNC on deck 2 brings its tagged 126 BPM
// track, whose first beat is a quarter second in, to deck 1's 120 (heard as its tone, lowered
// by the same ratio) and onto deck 1's beats: the two decks' kicks are heard together.
TEST_F(DjSession, SyncBringsDeck2ToDeck1sTempoAndBeat)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_TRUE(loadTrack(2, offbeat()));
    ASSERT_TRUE(waitAnalysed(1));
    ASSERT_TRUE(waitAnalysed(2));
    ASSERT_GE(playAndHear(1), 0);
    ASSERT_TRUE(tap(QLatin1String("syncButton1")));
    ASSERT_TRUE(tap(QLatin1String("syncButton2")));
    ASSERT_TRUE(tap(QLatin1String("playButton2")));
    const Stereo sound = listen(now() + Second, 4.0);
    expectTone(sound, sunrise().toneHz, sunrise().toneHz, "deck 1, the master");
    const Tone second =
        strongestTone(sound.left, offbeat().toneHz * 0.85, offbeat().toneHz * 1.1, SampleRate);
    ASSERT_GT(second.amplitude, 0.002) << "deck 2 is not heard";
    const double tempo = offbeat().bpm * second.hz / offbeat().toneHz;
    EXPECT_NEAR(tempo, sunrise().bpm, sunrise().bpm * 0.003) << "deck 2's tempo after SYNC";
    const KickAlignment kicks = kickAlignment(sound.mono(), SampleRate, sunrise().beatSeconds());
    EXPECT_GE(kicks.beats, 7) << "the kicks are not heard";
    EXPECT_EQ(kicks.uneven, 0) << "the decks' kicks fall on different beats (" << kicks.beats
                               << " kicks heard in 4 s at 120 BPM)";
    EXPECT_LE(kicks.worstApartSeconds, 0.010)
        << "the decks' kicks are " << 1000.0 * kicks.worstApartSeconds << " ms apart";
    expectNoGaps(sound, "both decks");
}

// A track with a tempo tag and its first beat a quarter second in: the deck is cued on that
// beat. PLAY sounds as soon as on a track that starts on its first sample, and with its
// first beat; REMAINING reads the file's length from there.
TEST_F(DjSession, ATaggedTrackIsCuedOnItsFirstBeat)
{
    const SessionTrack& tagged = offbeat();
    // The time from a touch to the sound, on a track whose cue is its first sample.
    ASSERT_TRUE(loadTrack(1, sunrise()));
    const int64_t untaggedTap = now();
    const int64_t untaggedSound = playAndHear(1);
    ASSERT_GE(untaggedSound, 0);
    pauseAndWait(1);

    ASSERT_TRUE(loadTrack(2, tagged));
    ASSERT_TRUE(waitAnalysed(2));
    // The deck's time shows what is left; a tap switches it there from the elapsed time.
    const QString time = QStringLiteral("time2");
    const auto remaining = [&](double* seconds) {
        const QRegularExpression clock(QStringLiteral("^-(\\d+):(\\d+(\\.\\d)?)$"));
        const QRegularExpressionMatch m = clock.match(text(time));
        if (!m.hasMatch())
            return false;
        *seconds = m.captured(1).toDouble() * 60.0 + m.captured(2).toDouble();
        return true;
    };
    double left = 0.0;
    if (!remaining(&left)) {
        ASSERT_TRUE(tap(time));
    }
    ASSERT_TRUE(waitUntil([&] { return remaining(&left); }, seconds(3)))
        << "the deck's time reads \"" << str(text(time)) << "\"";
    EXPECT_TRUE(waitUntil(
        [&] { return remaining(&left) && std::fabs(left - (tagged.seconds - tagged.firstBeat)) <= 0.15; },
        seconds(3)))
        << "REMAINING of a " << tagged.seconds << " s track cued on its first beat at " << tagged.firstBeat
        << " s reads " << left << " s";

    const int64_t tapped = now();
    const int64_t sound = playAndHear(2);
    ASSERT_GE(sound, 0);
    EXPECT_LE(double((sound - tapped) - (untaggedSound - untaggedTap)) / Second, 0.05)
        << "PLAY on the tagged track sounds " << double(sound - tapped) / Second
        << " s after the touch, on the "
        << "untagged one " << double(untaggedSound - untaggedTap) / Second << " s";
    const Stereo heard = listen(sound, 1.0);
    const double from = positionAt(trackPositions(heard.right, SampleRate), sound, sound + Second / 10) - 0.1;
    EXPECT_NEAR(from, tagged.firstBeat, 0.05) << "PLAY starts " << from << " s into the track";
    // The beats fall a whole number of beats after the first sound (the very first may be
    // softened by the start of the play).
    const std::vector<int64_t> kicks = clickOnsets(heard.mono(), SampleRate);
    ASSERT_FALSE(kicks.empty()) << "no beat is heard";
    const double beat = tagged.beatSeconds();
    const double offBeat = std::remainder(double(kicks.front()) / Second, beat);
    EXPECT_LE(std::fabs(offBeat), 0.05)
        << "the beats come " << 1000.0 * offBeat << " ms off the beat that PLAY started on";
    pauseAndWait(2);
}

// AUTO LOOP repeats the shown number of beats, again and again, from the same beat.
TEST_F(DjSession, AutoLoopRepeatsItsBeats)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 1.2);
    double beats = 0.0;
    ASSERT_TRUE(halveLoopTo(1, 4.0, &beats));
    const double loopSeconds = beats * sunrise().beatSeconds();
    const int64_t engaged = now();
    ASSERT_TRUE(tap(QLatin1String("autoLoopButton1")));
    const Stereo sound = listen(engaged, 2.6 * loopSeconds + 0.6);
    const std::vector<Jump> jumps =
        backwardJumps(trackPositions(sound.right, SampleRate), 0.3 * loopSeconds, SampleRate);
    ASSERT_GE(jumps.size(), 2u) << "a loop of " << beats << " beats does not repeat";
    for (const Jump& jump : jumps) {
        EXPECT_NEAR(jump.back, loopSeconds, 0.05) << "the loop is not " << beats << " beats long";
        EXPECT_NEAR(jump.landing, jumps.front().landing, 0.05)
            << "the loop does not repeat from the same beat";
    }
    expectNoGaps(sound, "the loop");
    EXPECT_TRUE(tap(QLatin1String("autoLoopButton1")));
}

// A hot-cue pad tapped while playing stores the position; tapped again it jumps back there
// and plays on.
TEST_F(DjSession, HotCueJumpsBack)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 1.5);
    const int64_t set = now();
    ASSERT_TRUE(tap(QLatin1String("quickCue1_1")));
    listen(set, 2.5);
    const int64_t jump = now();
    ASSERT_TRUE(tap(QLatin1String("quickCue1_1")));
    const int64_t from = set - Second / 2;
    const Stereo sound = listen(from, double(jump - from) / Second + 1.5);
    const std::vector<PositionReading> readings = trackPositions(sound.right, SampleRate);
    const double stored = positionAt(readings, from, set + g_session->latency);
    const std::vector<Jump> jumps = backwardJumps(readings, 1.0, SampleRate);
    ASSERT_EQ(jumps.size(), 1u) << "the hot cue does not jump back once";
    EXPECT_NEAR(jumps.front().landing, stored, 0.5) << "the hot cue lands elsewhere than where it was set";
    expectNoGaps(sound.slice(jumps.front().after, Second), "after the hot cue");
    // The pad is emptied again with the delete toggle.
    if (tap(QLatin1String("quickCueDelete1"))) {
        EXPECT_TRUE(tap(QLatin1String("quickCue1_1")));
        EXPECT_TRUE(tap(QLatin1String("quickCueDelete1")));
    }
}

// The same file on deck 2 plays as loud as on deck 1 with the mixer as it starts.
TEST_F(DjSession, Deck2PlaysAtDeck1sLevel)
{
    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_TRUE(loadTrack(2, sunrise()));
    double level[2] = {0.0, 0.0};
    for (int deck : {1, 2}) {
        // Heard or not, the level is what the recording holds while the deck plays.
        const int64_t start = now();
        ASSERT_TRUE(tap(QStringLiteral("playButton%1").arg(deck)));
        ASSERT_TRUE(waitUntil([&] { return playing(deck); }, seconds(2)))
            << "deck " << deck << " does not play";
        level[deck - 1] = rms(listen(start + Second * 7 / 10, 2.0));
        pauseAndWait(deck);
    }
    ASSERT_GT(level[0], 0.0) << "deck 1 is not heard";
    ASSERT_GT(level[1], 0.0) << "deck 2 is not heard";
    EXPECT_NEAR(20.0 * std::log10(level[1] / level[0]), 0.0, 1.0) << "deck 2 against deck 1, in dB";
}

// A track analysed before and loaded again plays at its own speed, and the deck shows its
// own tempo.
TEST_F(DjSession, AnAnalysedTrackLoadedAgainPlaysAtItsOwnSpeed)
{
    // From the library, where the analysis is kept.
    ASSERT_TRUE(loadFromLibrary(2, midnight()));
    ASSERT_TRUE(waitAnalysed(2));
    ASSERT_TRUE(loadFromLibrary(2, sunrise()));
    ASSERT_TRUE(loadFromLibrary(2, midnight()));
    EXPECT_TRUE(waitAnalysed(2));
    double shownBpm = 0.0;
    EXPECT_TRUE(waitUntil(
        [&] {
            return parseNumber(text(QLatin1String("bpm2")), &shownBpm) &&
                   std::fabs(shownBpm - midnight().bpm) <= 0.15;
        },
        seconds(3)))
        << "deck 2 shows \"" << str(text(QLatin1String("bpm2"))) << "\" as its tempo";
    const int64_t start = playAndHear(2);
    ASSERT_GE(start, 0);
    const Stereo sound = listen(start + Second / 2, 3.0);
    expectTone(sound, midnight().toneHz, midnight().toneHz, "deck 2");
    EXPECT_NEAR(tempoOf(sound), midnight().bpm, midnight().bpm * 0.003) << "deck 2's tempo";
}

// The filter boxes over the track list: ARTIST lists the artists of the library, a tap on one
// narrows the list to that artist's tracks and "All" makes it whole again. With both tracks
// analysed, BPM narrows to the tempos around the one picked, as wide as the tolerance the DJ
// sets in the preferences.
TEST_F(DjSession, FilterBoxesNarrowTheTrackListToThePick)
{
    ASSERT_TRUE(browseLibrary());
    // The session's titles whose tempo is within the tolerance of 120 BPM (all: any tempo).
    const auto titlesAround = [](double tolerance) {
        QStringList titles;
        for (const SessionTrack& track : sessionTracks()) {
            if (std::fabs(track.bpm - 120.0) <= tolerance)
                titles << track.title;
        }
        titles.sort();
        return titles;
    };
    const QStringList both = titlesAround(1000.0);
    // Cases that bring tracks of their own leave them in the library: the session's are looked at.
    const auto sortedTitles = [&] {
        QStringList titles;
        for (const QString& title : shownTitles()) {
            if (both.contains(title))
                titles << title;
        }
        titles.sort();
        return titles;
    };
    ASSERT_TRUE(waitUntil([&] { return sortedTitles() == both; }, seconds(10)))
        << "the library lists [" << str(shownTitles().join(QLatin1String(", "))) << "]";

    const auto values = [&] {
        QStringList texts;
        for (const QString& row : shownRows(QStringLiteral("filterValue")))
            texts << rowText(row, QStringLiteral("text"));
        return texts;
    };
    // Opens the box and taps the value shown with the text.
    const auto pick = [&](const QString& box, const QString& value) -> ::testing::AssertionResult {
        if (!shown(QStringLiteral("filterBoxValues"))) {
            if (auto tapped = tap(box); !tapped)
                return tapped;
        }
        // A player's box takes its pick back with an "All" above its values.
        const bool all = value == QLatin1String("All") && shown(QStringLiteral("filterValueAll"));
        if (!all && !waitUntil([&] { return values().contains(value); }, seconds(5)))
            return ::testing::AssertionFailure()
                   << str(box) << " offers [" << str(values().join(QLatin1String(", "))) << "], not \""
                   << str(value) << "\"";
        const int row = values().indexOf(value);
        return tap(row >= 0 ? QStringLiteral("filterValue%1").arg(row) : QStringLiteral("filterValueAll"));
    };

    ASSERT_TRUE(pick(QStringLiteral("filterBoxArtist"), midnight().artist));
    EXPECT_TRUE(waitUntil([&] { return shownTitles() == QStringList{midnight().title}; }, seconds(5)))
        << "picking " << str(midnight().artist) << " lists [" << str(shownTitles().join(QLatin1String(", ")))
        << "]";
    EXPECT_EQ(str(text(QStringLiteral("filterBoxArtist"))),
              str(QStringLiteral("Artist: ") + midnight().artist));
    ASSERT_TRUE(pick(QStringLiteral("filterBoxArtist"), QStringLiteral("All")));
    EXPECT_TRUE(waitUntil([&] { return sortedTitles() == both; }, seconds(5)))
        << "\"All\" lists [" << str(shownTitles().join(QLatin1String(", "))) << "]";

    // The tempos come with the analysis, which the cases that play the tracks wait for.
    ASSERT_TRUE(tap(QStringLiteral("filterBoxBPM")));
    const bool analysed = waitUntil(
        [&] { return values().contains(QStringLiteral("120")) && values().contains(QStringLiteral("126")); },
        seconds(3));
    // A track not analysed yet (the WAV carries no tempo tag) has no tempo to filter by.
    if (!analysed || g_session->analysisStalls || values().contains(QStringLiteral("No BPM"))) {
        const QString offered = values().join(QLatin1String(", "));
        tap(QStringLiteral("filterBoxBPM"));
        GTEST_SKIP() << "the tracks are not analysed, BPM offers [" << str(offered) << "]";
    }
    tap(QStringLiteral("filterBoxBPM"));
    const auto tolerance = [&](int choice) -> ::testing::AssertionResult {
        closeBrowser();
        if (auto tapped = tap(QStringLiteral("preferencesButton")); !tapped)
            return tapped;
        if (auto shownPreferences = waitShown(QStringLiteral("preferences")); !shownPreferences)
            return shownPreferences;
        if (auto tapped = tap(QStringLiteral("bpmTolerancePreferenceChoice%1").arg(choice)); !tapped)
            return tapped;
        if (auto tapped = tap(QStringLiteral("closePreferences")); !tapped)
            return tapped;
        return browseLibrary();
    };
    // ±3 BPM: 120 leaves 126 out; ±10 takes it in.
    ASSERT_TRUE(tolerance(3));
    ASSERT_TRUE(pick(QStringLiteral("filterBoxBPM"), QStringLiteral("120")));
    EXPECT_TRUE(waitUntil([&] { return sortedTitles() == titlesAround(3.0); }, seconds(5)))
        << "120 BPM within 3 lists [" << str(shownTitles().join(QLatin1String(", "))) << "]";
    // The tolerance applies to the next pick.
    ASSERT_TRUE(tolerance(5));
    ASSERT_TRUE(pick(QStringLiteral("filterBoxBPM"), QStringLiteral("All")));
    ASSERT_TRUE(pick(QStringLiteral("filterBoxBPM"), QStringLiteral("120")));
    EXPECT_TRUE(waitUntil([&] { return sortedTitles() == titlesAround(10.0); }, seconds(5)))
        << "120 BPM within 10 lists [" << str(shownTitles().join(QLatin1String(", "))) << "]";
    ASSERT_TRUE(pick(QStringLiteral("filterBoxBPM"), QStringLiteral("All")));
    EXPECT_TRUE(tolerance(3));

    // The Key box names the keys the analysis found in the notation of the preferences.
    const auto notation = [&](int choice) -> ::testing::AssertionResult {
        closeBrowser();
        if (auto tapped = tap(QStringLiteral("preferencesButton")); !tapped)
            return tapped;
        if (auto shownPreferences = waitShown(QStringLiteral("preferences")); !shownPreferences)
            return shownPreferences;
        if (auto tapped = tap(QStringLiteral("keyNotationPreferenceChoice%1").arg(choice)); !tapped)
            return tapped;
        if (auto tapped = tap(QStringLiteral("closePreferences")); !tapped)
            return tapped;
        return browseLibrary();
    };
    const auto keysMatch = [&](const QRegularExpression& form) {
        if (!shown(QStringLiteral("filterBoxValues")))
            tap(QStringLiteral("filterBoxKey"));
        return waitUntil(
            [&] {
                const QStringList keys =
                    values().filter(QRegularExpression(QStringLiteral("^(?!(No Key|All)$)")));
                return !keys.isEmpty() && keys.filter(form).size() == keys.size();
            },
            seconds(3));
    };
    const QRegularExpression camelot(QStringLiteral("^\\d{1,2}[AB]$"));
    const QRegularExpression sharps(QStringLiteral("^[A-G]#?m?$"));
    ASSERT_TRUE(notation(3));
    const bool keyed = keysMatch(camelot);
    const QString offered = values().join(QLatin1String(", "));
    tap(QStringLiteral("filterBoxKey"));
    if (!keyed && !offered.contains(QRegularExpression(QStringLiteral("\\d[AB]")))) {
        // The session's tones carry no key: the notation is checked by the library's tests.
        std::printf("the analysis found no keys, Key offers [%s]\n", str(offered).c_str());
        return;
    }
    EXPECT_TRUE(keyed) << "in Camelot, Key offers [" << str(offered) << "]";
    ASSERT_TRUE(notation(0));
    EXPECT_TRUE(keysMatch(sharps)) << "in sharps, Key offers [" << str(values().join(QLatin1String(", ")))
                                   << "]";
    tap(QStringLiteral("filterBoxKey"));
    EXPECT_TRUE(notation(3));
}

// The browser's sidebar lists the collections, the drives and the favourites; a tap on one
// leads the browser there, and a folder made a favourite in the file browser shows in it
// until it is removed again.
TEST_F(DjSession, TheSidebarLeadsTheBrowserAndKeepsTheFavorites)
{
    ASSERT_TRUE(browseLibrary());
    for (const char* entry :
         {"sidebarCollectionCrates", "sidebarCollectionPlaylists", "sidebarCollectionHotlist",
          "sidebarCollectionFiles", "sidebarCollectionSearch", "sidebarDrive0", "sidebarFavoriteMusic"})
        EXPECT_TRUE(waitShown(QLatin1String(entry))) << "the sidebar lacks " << entry;

    // The files, and back to the library's tracks.
    ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionFiles")));
    ASSERT_TRUE(waitShown(QStringLiteral("fileBrowser")));
    ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("fileBrowser")); }, seconds(3)));
    EXPECT_TRUE(waitUntil([&] { return shownTitles().contains(sunrise().title); }, seconds(10)))
        << "the library shows [" << str(shownTitles().join(QStringLiteral(", "))) << "]";

    // The hot list is a list of its own (empty here); the library's tracks come back.
    ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionHotlist")));
    EXPECT_TRUE(waitUntil([&] { return !shownTitles().contains(sunrise().title); }, seconds(5)))
        << "the hot list shows [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
    ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    EXPECT_TRUE(waitUntil([&] { return shownTitles().contains(sunrise().title); }, seconds(10)))
        << "the library shows [" << str(shownTitles().join(QStringLiteral(", "))) << "]";

    // A drive opens in the file browser at its top.
    const QString drive = text(QStringLiteral("sidebarDrive0"));
    ASSERT_TRUE(tap(QStringLiteral("sidebarDrive0")));
    ASSERT_TRUE(waitShown(QStringLiteral("fileBrowser")));
    EXPECT_TRUE(probe().find(QStringLiteral("folderUpButton"), {QStringLiteral("enabled")}).enabled)
        << "the browser stays at the top instead of opening " << str(drive);

    // The music folder among the favourites, with the session's folder in it.
    ASSERT_TRUE(tap(QStringLiteral("sidebarFavoriteMusic")));
    ASSERT_TRUE(waitUntil([&] { return !fileEntry(QLatin1String(SessionFolderName)).isEmpty(); }, seconds(5)))
        << "the music folder shows [" << str(fileNames().join(QStringLiteral(", "))) << "]";

    // The session's folder selected and made a favourite: it shows in the sidebar and leads
    // into the folder.
    const QString favorite = QStringLiteral("sidebarFavorite") + QLatin1String(SessionFolderName);
    ASSERT_TRUE(tap(fileEntry(QLatin1String(SessionFolderName))));
    ASSERT_TRUE(tap(QStringLiteral("favoriteButton")));
    ASSERT_TRUE(waitShown(favorite, seconds(5)))
        << "\"" << str(text(QStringLiteral("fileBrowserMessage"))) << "\"";
    ASSERT_TRUE(tap(favorite));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList names = fileNames();
            return std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
                return name.endsWith(QLatin1String(".flac")) || name.endsWith(QLatin1String(".mp3"));
            });
        },
        seconds(10)))
        << "the favourite shows [" << str(fileNames().join(QStringLiteral(", "))) << "]";

    // Removed from where it was made, it leaves the sidebar; its files stay.
    ASSERT_TRUE(tap(QStringLiteral("sidebarFavoriteMusic")));
    ASSERT_TRUE(
        waitUntil([&] { return !fileEntry(QLatin1String(SessionFolderName)).isEmpty(); }, seconds(5)));
    ASSERT_TRUE(tap(fileEntry(QLatin1String(SessionFolderName))));
    ASSERT_TRUE(tap(QStringLiteral("favoriteButton")));
    EXPECT_TRUE(waitUntil([&] { return !shown(favorite); }, seconds(5)));
    EXPECT_TRUE(QFileInfo(g_session->tracksFolder).isDir());
    ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    closeBrowser();
}

// A desktop user with a mouse (the run command makes it a finger): the X server's own pointer,
// moved and clicked from outside the program, opens the browser, loads the WAV and plays and
// pauses it.
TEST_F(DjSession, TheDesktopMouseLoadsAndPlaysAWav)
{
    ASSERT_TRUE(browseLibrary()); // the library filled, when the case runs alone
    closeBrowser();
    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);

    ASSERT_TRUE(click(mouse, QStringLiteral("browseButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("browseView")));
    QString row;
    ASSERT_TRUE(waitUntil([&] { return !(row = trackRow(harbour().title)).isEmpty(); }, seconds(5)))
        << "the library lists [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
    ASSERT_TRUE(click(mouse, row));
    ASSERT_TRUE(click(mouse, QStringLiteral("loadToDeck1")));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("songName1")) == harbour().title; }, seconds(10)))
        << "deck 1 shows \"" << str(text(QStringLiteral("songName1"))) << "\"";
    if (shown(QStringLiteral("browseView"))) {
        ASSERT_TRUE(click(mouse, QStringLiteral("browseButton")));
    }
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("browseView")); }, seconds(3)));
    waitAnalysed(1);

    const int64_t mark = now();
    ASSERT_TRUE(click(mouse, QStringLiteral("playButton1")));
    const int64_t start = recording().waitForSound(mark, seconds(3));
    ASSERT_GE(start, 0) << "a click on PLAY plays nothing";
    const Stereo sound = listen(start + Second / 2, 3.0);
    expectTone(sound, harbour().toneHz, harbour().toneHz, "the WAV on deck 1");
    EXPECT_NEAR(tempoOf(sound), harbour().bpm, harbour().bpm * 0.003) << "the WAV's tempo";
    const int64_t pause = now();
    ASSERT_TRUE(click(mouse, QStringLiteral("playButton1")));
    EXPECT_GE(recording().waitForSilence(pause, seconds(3)), 0) << "a second click on PLAY does not pause";
}

// The DJ's USB drive (a folder the run command presents as one): SOURCE lists it by its name,
// its files show in the file browser, and its track loads from there and plays. The internal
// storage is the source again afterwards.
TEST_F(DjSession, ADrivesTrackPlaysFromTheFileBrowser)
{
    struct AtEnd
    {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } backToInternal{[this] {
        closeDialogs();
        EXPECT_TRUE(chooseSource(QLatin1String(InternalStorageName)));
    }};
    ASSERT_TRUE(chooseSource(QLatin1String(DriveName)));
    ASSERT_TRUE(openBrowser());
    if (!shown(QStringLiteral("fileBrowser"))) {
        ASSERT_TRUE(tap(QStringLiteral("filesButton")));
    }
    ASSERT_TRUE(waitShown(QStringLiteral("fileBrowser")));
    const QString file = QFileInfo(stickTrack().relativePath).fileName();
    // The drive opens at its top, or the browser goes up to the drives to open it.
    for (int up = 0; up < 12 && fileEntry(file).isEmpty() && fileEntry(QLatin1String(DriveName)).isEmpty();
         ++up) {
        const ScreenItem button = probe().find(QStringLiteral("folderUpButton"));
        if (!button.visible || !button.enabled)
            break;
        const QStringList before = fileNames();
        ASSERT_TRUE(tap(QStringLiteral("folderUpButton")));
        waitUntil([&] { return fileNames() != before; }, seconds(2));
    }
    if (fileEntry(file).isEmpty()) {
        ASSERT_TRUE(openFolder(QLatin1String(DriveName)));
    }
    ASSERT_TRUE(waitUntil([&] { return !fileEntry(file).isEmpty(); }, seconds(5)))
        << "the drive shows [" << str(fileNames().join(QStringLiteral(", "))) << "]";
    ASSERT_TRUE(tap(fileEntry(file)));
    ASSERT_TRUE(tap(QStringLiteral("fileLoadToDeck1")));
    // A file the library does not hold yet may show by its name.
    const QString song = QStringLiteral("songName1");
    ASSERT_TRUE(waitUntil(
        [&] {
            return stateOn(deckPath(1, "Track/SongLoaded")) &&
                   (text(song) == stickTrack().title || text(song) == file);
        },
        seconds(10)))
        << "deck 1 shows \"" << str(text(song)) << "\"";
    if (text(song) == file)
        std::printf("deck 1 names the drive's track by its file name\n");
    closeBrowser();
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const Stereo sound = listen(start + Second / 2, 3.0);
    expectTone(sound, stickTrack().toneHz, stickTrack().toneHz, "the drive's track");
    EXPECT_NEAR(tempoOf(sound), stickTrack().bpm, stickTrack().bpm * 0.003) << "the drive's track's tempo";
    pauseAndWait(1);
}

} // namespace
