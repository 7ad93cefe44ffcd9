// The status bar's switches and the deck's readouts on the real program: QUANTIZE and CONTINUE
// switch what a controller's buttons would, with the quantize grid preference open only while
// quantize is on; the beat keeper and the bar counter go with the beats a DJ hears.
#include "e2e/tests/DjSession.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace std::chrono;
using namespace session;

namespace {

// Each switch's lamp and the player's own state go together, tap after tap; the Quantize
// preference can be chosen only while quantize is on (with the grid counting only then), so the
// preferences, open beside the bar, grey it out and back.
TEST_F(DjSession, StatusBarSwitchesLightAndSwitchWhatTheyShow)
{
    struct Case
    {
        const char* button;
        const char* lamp;
        const char* path;
    };
    const QString preference = QStringLiteral("quantizePreference");
    const auto choosable = [&] {
        return probe()
            .find(preference, {QStringLiteral("enabled")})
            .properties.value(QLatin1String("enabled"))
            .toBool();
    };
    ASSERT_TRUE(openPreferences(QStringLiteral("Preferences")));
    ASSERT_TRUE(waitShown(preference));
    const std::shared_ptr<void> closed(nullptr, [this](void*) { EXPECT_TRUE(closePreferences()); });

    for (const Case& c :
         {Case{"quantizeButton", "quantizeIndicator", "/Engine/Master/QuantizeEnabled"},
          Case{"continueButton", "continueIndicator", "/Client/Preferences/Profile/Application/AutoPlay"}}) {
        const QString button = QLatin1String(c.button);
        const QString path = QLatin1String(c.path);
        const bool was = stateOn(path);
        ASSERT_EQ(lit(button), was) << c.button << " shows the switch " << (was ? "off" : "on");
        for (bool on : {!was, was}) {
            ASSERT_TRUE(tap(button));
            EXPECT_TRUE(waitUntil([&] { return stateOn(path) == on && lit(button) == on; }, seconds(2)))
                << c.button << " tapped to " << (on ? "on" : "off") << ": the switch is "
                << (stateOn(path) ? "on" : "off") << ", the button " << (lit(button) ? "lit" : "dark");
            EXPECT_EQ(lit(QLatin1String(c.lamp)), on) << c.lamp;
            if (button == QLatin1String("quantizeButton")) {
                EXPECT_TRUE(waitUntil([&] { return choosable() == on; }, seconds(2)))
                    << "the Quantize preference is " << (choosable() ? "choosable" : "greyed out")
                    << " with quantize " << (on ? "on" : "off");
            }
        }
    }
}

struct BeatShown
{
    int64_t frame;
    int beat;
    QString bars;
};

// Playing a track, the beat keeper lights one beat after the other in the order of the bar, one
// step for every beat heard and at the same point of each beat; the bar counter moves on by one
// where the beat keeper starts its bar again.
TEST_F(DjSession, BeatKeeperAndBarCounterGoWithTheBeatsHeard)
{
    const QString keeper = QStringLiteral("beatKeeper1");
    const QString bars = QStringLiteral("bars1");
    const auto shownBeat = [&] {
        return probe()
            .find(keeper, {QStringLiteral("beat")})
            .properties.value(QLatin1String("beat"))
            .toInt(-2);
    };
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    // The counter of bars played, not of those left.
    const auto counting = [&] {
        return probe()
            .find(QStringLiteral("barInfo1"), {QStringLiteral("showsElapsed")})
            .properties.value(QLatin1String("showsElapsed"))
            .toBool();
    };
    if (!counting()) {
        ASSERT_TRUE(tap(QStringLiteral("barInfo1")));
    }
    ASSERT_TRUE(waitUntil(counting, seconds(2))) << "a tap on the bar readout does not switch it";
    double bar = 0;
    ASSERT_TRUE(waitUntil([&] { return parseNumber(text(bars), &bar); }, seconds(2)))
        << "the bar readout shows \"" << str(text(bars)) << "\"";

    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const double beat = sunrise().beatSeconds();
    std::vector<BeatShown> shown;
    const int64_t from = now();
    const int64_t until = from + int64_t(10.5 * beat * Second);
    while (now() < until) {
        const int b = shownBeat();
        const QString barText = text(bars);
        if (shown.empty() || shown.back().beat != b || shown.back().bars != barText)
            shown.push_back({now(), b, barText});
    }
    const Stereo sound = listen(from, double(until - from) / Second);
    const std::vector<PositionReading> readings = trackPositions(sound.right, SampleRate);
    ASSERT_FALSE(readings.empty()) << "deck 1 is not heard";

    // Where in its beat the track is heard at each step of the beat keeper.
    std::vector<double> phases;
    int steps = 0;
    for (size_t i = 1; i < shown.size(); ++i) {
        const BeatShown& before = shown[i - 1];
        const BeatShown& step = shown[i];
        ASSERT_GE(step.beat, 0) << "the beat keeper goes dark while the deck plays";
        if (step.beat == before.beat) {
            // Only the bar readout changed: that is where the bar starts again.
            continue;
        }
        ++steps;
        EXPECT_EQ(step.beat, (before.beat + 1) % 4)
            << "the beat keeper goes from beat " << before.beat + 1 << " to " << step.beat + 1;
        const double heard = positionAt(readings, from, step.frame);
        if (!std::isnan(heard))
            phases.push_back(std::fmod(heard / beat, 1.0));
    }
    const double beatsHeard = (readings.back().seconds - readings.front().seconds) / beat;
    EXPECT_NEAR(steps, beatsHeard, 1.5)
        << "the beat keeper steps " << steps << " times over " << beatsHeard << " beats heard";
    // The steps come at one point of the beats heard, wherever the screen's delay puts it.
    ASSERT_GE(phases.size(), 6u);
    double spread = 0.0;
    for (double p : phases) {
        double d = std::fabs(p - phases.front());
        spread = std::max(spread, std::min(d, 1.0 - d));
    }
    EXPECT_LT(spread, 0.3) << "the beat keeper steps at scattered points of the beats heard";

    // The bar counter: one up each time the beat keeper lights the bar's first beat, else still.
    for (size_t i = 1; i < shown.size(); ++i) {
        double was = 0;
        double is = 0;
        ASSERT_TRUE(parseNumber(shown[i - 1].bars, &was) && parseNumber(shown[i].bars, &is))
            << "the bar readout shows \"" << str(shown[i].bars) << "\"";
        if (is == was)
            continue;
        EXPECT_EQ(is, was + 1) << "the bar counter goes from " << was << " to " << is;
        // The bar and the beat may reach the screen one poll apart.
        const bool atFirstBeat =
            shown[i].beat == 0 || shown[i - 1].beat == 0 || (i + 1 < shown.size() && shown[i + 1].beat == 0);
        EXPECT_TRUE(atFirstBeat) << "the bar counter moves on at beat " << shown[i].beat + 1;
    }
    double first = 0;
    double last = 0;
    ASSERT_TRUE(parseNumber(shown.front().bars, &first) && parseNumber(shown.back().bars, &last));
    EXPECT_NEAR(last - first, beatsHeard / 4.0, 1.0)
        << "the bar counter moves " << last - first << " bars over " << beatsHeard << " beats heard";
    pauseAndWait(1);
}

// A playing deck warns of its track's end: its frame flashes once less than the warning time of
// the preferences is left, and not before.
TEST_F(DjSession, APlayingDeckFlashesAsItsTrackNearsItsEnd)
{
    const QString frame = QStringLiteral("trackEndWarning1");
    const auto warns = [&] {
        return probe()
            .find(frame, {QStringLiteral("warns")})
            .properties.value(QLatin1String("warns"))
            .toBool();
    };
    const auto left = [&] {
        return -translatorField(deckPath(1, "Track/RemainingTime"), QStringLiteral("seconds")).toDouble();
    };
    // The warning comes only for a track longer than twice the warning time: 15 s for this one.
    const QString warningTime = QStringLiteral("/Client/Preferences/Profile/Application/TrackEndWarningTime");
    const double before = translatorField(warningTime, QStringLiteral("unnormalized")).toDouble();
    setState(warningTime, QStringLiteral("unnormalized"), QStringLiteral("15"));
    const std::shared_ptr<void> restored(nullptr, [&](void*) {
        setState(warningTime, QStringLiteral("unnormalized"), QString::number(before));
    });
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    ASSERT_GE(playAndHear(1), 0);
    EXPECT_FALSE(waitUntil(warns, seconds(1))) << "the deck warns with " << left() << " s left";
    EXPECT_FALSE(shown(frame));

    // The DJ jumps to 10 s before the end on the overview.
    ASSERT_EQ(str(probe().press(QStringLiteral("overviewSeek1"), {0.75, 0.5})), "");
    ASSERT_EQ(str(probe().release()), "");
    ASSERT_TRUE(waitUntil(warns, seconds(3))) << "no warning with " << left() << " s left";
    EXPECT_LT(left(), 15.5);
    bool seenShown = false;
    bool seenHidden = false;
    waitUntil(
        [&] {
            (shown(frame) ? seenShown : seenHidden) = true;
            return seenShown && seenHidden;
        },
        seconds(3));
    EXPECT_TRUE(seenShown && seenHidden)
        << "the frame does not flash: it stays " << (seenShown ? "shown" : "hidden");
    pauseAndWait(1);
    EXPECT_TRUE(waitUntil([&] { return !warns(); }, seconds(2))) << "a paused deck still warns";
}

// With key lock on, the key change's sharp raises the deck a semitone and its flat lowers it
// again, heard at the same tempo, and the deck shows the semitones it is moved; without key lock
// neither takes a tap.
TEST_F(DjSession, TheKeyChangeMovesTheDeckASemitoneWithKeyLock)
{
    const auto enabled = [&](const char* name) {
        return probe()
            .find(QLatin1String(name), {QStringLiteral("enabled")})
            .properties.value(QLatin1String("enabled"))
            .toBool();
    };
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    EXPECT_FALSE(enabled("keyUp1") || enabled("keyDown1")) << "the key change takes taps without key lock";
    ASSERT_GE(playAndHear(1), 0);
    ASSERT_TRUE(tap(QLatin1String("keyLockButton1")));
    ASSERT_TRUE(waitUntil([&] { return enabled("keyUp1") && enabled("keyDown1"); }, seconds(2)))
        << "the key change stays greyed out with key lock on";

    const double semitone = std::pow(2.0, 1.0 / 12.0);
    struct Step
    {
        const char* button;
        double ratio;
        const char* offset;
    };
    for (const Step& step : {Step{"keyUp1", semitone, "+1"}, Step{"keyDown1", 1.0, ""}}) {
        ASSERT_TRUE(tap(QLatin1String(step.button)));
        const Stereo sound = listen(now() + Second * 7 / 10, 2.5);
        expectTone(sound, sunrise().toneHz * step.ratio, sunrise().toneHz, step.button);
        EXPECT_NEAR(tempoOf(sound), sunrise().bpm, sunrise().bpm * 0.005) << step.button << ": tempo";
        const bool shows = shown(QStringLiteral("keyOffset1"));
        EXPECT_EQ(str(shows ? text(QStringLiteral("keyOffset1")) : QString()), step.offset) << step.button;
    }
    pauseAndWait(1);
}

} // namespace
