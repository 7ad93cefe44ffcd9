// A DJ's deck on the real program: an auto loop tapped between two beats, and SYNC on both
// decks when the leading deck gets a new track.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

// Where a loop starts, from the positions heard over whole repeats of it: they spread evenly
// over the loop, so their mean lies half a loop after its start.
double loopStartOf(const std::vector<PositionReading>& readings, const Jump& first, const Jump& last,
                   double loopSeconds)
{
    double sum = 0.0;
    int count = 0;
    for (const PositionReading& r : readings) {
        if (r.frame >= first.after && r.frame <= last.before) {
            sum += r.seconds;
            ++count;
        }
    }
    return count > 0 ? sum / count - loopSeconds / 2.0 : std::nan("");
}

// With quantize on, AUTO LOOP tapped between two beats starts the loop on the nearer beat, not
// where the deck was at the tap; the loop is as long as it shows.
TEST_F(DjSession, AQuantizedAutoLoopTappedBetweenBeatsStartsOnTheBeat)
{
    // The DJ switches quantize on in the status bar, and off again however the case ends.
    ASSERT_TRUE(switchQuantize(true));
    const std::shared_ptr<void> quantizeOff(nullptr, [this](void*) { EXPECT_TRUE(switchQuantize(false)); });
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    double beats = 0.0;
    ASSERT_TRUE(halveLoopTo(1, 2.0, &beats));
    const double beat = sunrise().beatSeconds();
    const double loopSeconds = beats * beat;

    // The tap is aimed at a third of a beat past a beat, from where the deck is heard now and
    // how long a tap takes to be heard.
    listen(start, 1.0);
    const int64_t heard = now();
    const std::vector<PositionReading> before =
        trackPositions(recording().read(heard - Second / 2, Second / 2).right, SampleRate);
    ASSERT_FALSE(before.empty()) << "deck 1 is not heard playing";
    const double at = positionAt(before, heard - Second / 2, heard);
    const double arrival = at + double(g_session->latency) / Second;
    const double wait = std::fmod(beat + beat / 3.0 - std::fmod(arrival, beat), beat);
    ASSERT_TRUE(recording().waitFor(heard, int64_t(wait * Second), seconds(3)))
        << "the recording does not go on";

    const int64_t engaged = now();
    ASSERT_TRUE(tap(QLatin1String("autoLoopButton1")));
    const Stereo sound = listen(engaged - Second / 2, 3.5 * loopSeconds + 1.0);
    const std::vector<PositionReading> readings = trackPositions(sound.right, SampleRate);
    const double tapped = positionAt(readings, engaged - Second / 2, engaged + g_session->latency);
    const std::vector<Jump> jumps = backwardJumps(readings, 0.3 * loopSeconds, SampleRate);
    EXPECT_TRUE(tap(QLatin1String("autoLoopButton1")));
    ASSERT_GE(jumps.size(), 3u) << "a loop of " << beats << " beats does not repeat";
    for (const Jump& jump : jumps)
        EXPECT_NEAR(jump.back, loopSeconds, 0.05) << "the loop is not " << beats << " beats long";
    const double loopStart = loopStartOf(readings, jumps.front(), jumps.back(), loopSeconds);
    const double nearestBeat = std::round(loopStart / beat) * beat;
    EXPECT_NEAR(loopStart, nearestBeat, 0.03)
        << "the loop starts at " << loopStart << " s, between the beats; AUTO LOOP was tapped at about "
        << tapped << " s";
    EXPECT_LT(std::fabs(nearestBeat - tapped), 0.6 * beat)
        << "the loop starts on the beat at " << nearestBeat << " s, not the one nearest the tap at " << tapped
        << " s";
    expectNoGaps(sound, "the loop");
}

// SYNC on the playing deck 1 makes it the leader, deck 2 follows, and both play. A new track on
// the leader ends its sync while it loads; a deck that was synced syncs again once the track is
// ready, and now follows deck 2, which leads. Each SYNC button shows the sync its deck is in: lit,
// with its tempo fader at the leader's tempo. A load reports no failed job on the way.
TEST_F(DjSession, SyncButtonsShowEachDecksSyncWhenTheLeaderLoadsANewTrack)
{
    const auto lit = [&](int deck) {
        return probe()
            .find(QStringLiteral("syncButton%1").arg(deck), {QStringLiteral("lit")})
            .properties.value(QLatin1String("lit"))
            .toBool();
    };
    const auto state = [&](int deck) {
        return QStringLiteral("deck %1: SYNC %2, sync mode %3, tempo %4")
            .arg(deck)
            .arg(lit(deck) ? QStringLiteral("lit") : QStringLiteral("dark"))
            .arg(stateText(deckPath(deck, "SyncMode")))
            .arg(text(QStringLiteral("tempoValue%1").arg(deck)));
    };
    const auto tempoPercent = [&](int deck) {
        double percent = std::nan("");
        parseNumber(text(QStringLiteral("tempoValue%1").arg(deck)), &percent);
        return percent;
    };
    const double toSunrise = (sunrise().bpm / midnight().bpm - 1.0) * 100.0;
    const int logBefore = int(g_session->run.log().size());
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(loadFromLibrary(2, midnight()));
    ASSERT_TRUE(waitAnalysed(1));
    ASSERT_TRUE(waitAnalysed(2));
    ASSERT_GE(playAndHear(1), 0);
    ASSERT_TRUE(tap(QLatin1String("syncButton1")));
    ASSERT_TRUE(tap(QLatin1String("syncButton2")));
    ASSERT_TRUE(tap(QLatin1String("playButton2")));
    ASSERT_TRUE(waitUntil([&] { return lit(1) && lit(2) && std::fabs(tempoPercent(2) - toSunrise) < 0.05; },
                          seconds(3)))
        << str(state(1)) << "; " << str(state(2));

    ASSERT_TRUE(loadFromLibrary(1, midnight()));
    ASSERT_TRUE(waitAnalysed(1));
    EXPECT_TRUE(waitUntil([&] { return lit(1) && lit(2) && std::fabs(tempoPercent(1) - toSunrise) < 0.05; },
                          seconds(3)))
        << "after the leader's new track: " << str(state(1)) << "; " << str(state(2));
    EXPECT_TRUE(playing(2)) << "deck 2 stops";
    // A tap on a lit SYNC ends that deck's sync, and its button goes dark; the other stays lit.
    ASSERT_TRUE(tap(QLatin1String("syncButton1")));
    EXPECT_TRUE(waitUntil([&] { return !lit(1) && lit(2); }, seconds(2)))
        << "after SYNC on deck 1: " << str(state(1)) << "; " << str(state(2));
    ASSERT_TRUE(tap(QLatin1String("syncButton2")));
    EXPECT_TRUE(waitUntil([&] { return !lit(1) && !lit(2); }, seconds(2)))
        << "after SYNC on deck 2: " << str(state(1)) << "; " << str(state(2));
    const QStringList failed =
        g_session->run.log().mid(logBefore).split(QLatin1Char('\n')).filter(QStringLiteral("Job failed"));
    EXPECT_TRUE(failed.isEmpty()) << "loading reports failed jobs: " << str(failed.join(QLatin1String("; ")));
}

} // namespace
