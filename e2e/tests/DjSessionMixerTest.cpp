// The mixer between the decks, driven by touches: the fades and the tone shaping a DJ does
// there, heard in the recording and compared with the gains the engine's own curves give.
#include "e2e/tests/DjSession.h"

#include "engine/mixer/FaderCurves.h"
#include "engine/tests/fixtures/AudioFixtures.h"

using namespace std::chrono;
using namespace session;

namespace {

// The channel faders' curve byte (the engine's volume stage keeps it at the middle curve),
// and the crossfader's while no one changes "CrossfaderCurve".
constexpr int ChannelFaderCurveByte = 64;
constexpr int CrossfaderCurveByte = 64;

double decibels(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-9));
}

// The channel fader's gain at a position: positions 0 and 1 close it.
double channelFaderGain(int position)
{
    const auto& curves = djfx::channelFaderCurves();
    return curves.gain(djfx::FaderCurveMap::curveForByte(ChannelFaderCurveByte),
                       position <= 1 ? 0 : position);
}

// Channel 1 sits on the crossfader's left side: its gain runs the curve mirrored.
double leftCrossfaderGain(int position)
{
    const auto& curves = djfx::crossfaderCurves();
    return curves.gain(djfx::FaderCurveTable::curveForByte(CrossfaderCurveByte), 127 - position);
}

// The peak of the tone (or of a click's partial) between the two frequencies, in dB, on the
// left channel, where the session tracks carry their steady tone.
double bandDb(const Stereo& sound, double low, double high)
{
    return decibels(strongestTone(sound.left, low, high, SampleRate).amplitude);
}

::testing::AssertionResult doubleTap(ProbeClient& probe, const QString& name)
{
    for (int i = 0; i < 2; ++i) {
        if (const QString error = probe.tap(name); !error.isEmpty())
            return ::testing::AssertionFailure() << "tap on \"" << str(name) << "\": " << str(error);
    }
    return ::testing::AssertionSuccess();
}

// A double tap returns a control to its default, which its read-out then shows.
::testing::AssertionResult resetControl(ProbeClient& probe, const QString& name, const QString& display,
                                        const QString& shown)
{
    if (auto tapped = doubleTap(probe, name); !tapped)
        return tapped;
    if (waitUntil([&] { return probe.find(display).text() == shown; }, seconds(2)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "after a double tap \"" << str(display) << "\" shows \"" << str(probe.find(display).text())
           << "\" instead of \"" << str(shown) << "\"";
}

::testing::AssertionResult setFader(ProbeClient& probe, const QString& name, const QString& display,
                                    double target)
{
    return dragFaderTo(probe, name, display, target, 0.5);
}

// Runs its work when the case ends, however it ends: a case leaves the mixer as it found it.
template <class Work> struct Finally
{
    Work work;
    ~Finally() { work(); }
};
template <class Work> Finally<Work> finally(Work work)
{
    return {std::move(work)};
}

// The screen's strip shows both channels' controls with their values before any touch.
TEST_F(DjSession, TheMixerShowsEachChannelAndTheCrossfaderAtTheirDefaults)
{
    ASSERT_TRUE(waitShown(QStringLiteral("mixerStrip")));
    for (int channel : {1, 2}) {
        const QString n = QString::number(channel);
        EXPECT_EQ(str(text(QStringLiteral("channelFaderValue") + n)), "102") << "channel " << channel;
        for (const char* band : {"eqHigh", "eqMid", "eqLow"})
            EXPECT_EQ(str(text(QLatin1String(band) + QStringLiteral("Value") + n)), "0.0 dB")
                << "channel " << channel << " " << band;
        EXPECT_TRUE(shown(QStringLiteral("mixerCue") + n)) << "channel " << channel;
        EXPECT_TRUE(shown(QStringLiteral("channelFilterOn") + n)) << "channel " << channel;
    }
    EXPECT_EQ(str(text(QStringLiteral("crossfaderValue"))), "64");
    EXPECT_TRUE(shown(QStringLiteral("cueMix")));
}

// A DJ fades deck 1 with its channel fader, then across with the crossfader: each position
// changes the level heard by what the engine's curve gives there, and a double tap on each
// brings it back to its default (and the level with it).
TEST_F(DjSession, AChannelFaderAndTheCrossfaderChangeTheLevelByTheirCurves)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_GE(playAndHear(1), 0);
    const QString fader = QStringLiteral("channelFader1"), faderValue = QStringLiteral("channelFaderValue1");
    const QString crossfader = QStringLiteral("crossfader"),
                  crossfaderValue = QStringLiteral("crossfaderValue");
    const auto restore = finally([&] {
        EXPECT_TRUE(resetControl(probe(), fader, faderValue, QStringLiteral("102")));
        EXPECT_TRUE(resetControl(probe(), crossfader, crossfaderValue, QStringLiteral("64")));
    });
    // One second (two beats of the track, so that every window holds as many clicks) once
    // the last touch is heard.
    auto levelDb = [&] { return decibels(rms(listen(now() + g_session->latency + Second / 5, 1.0))); };

    ASSERT_TRUE(setFader(probe(), fader, faderValue, 127));
    const double open = levelDb();
    for (int position : {96, 64, 32}) {
        ASSERT_TRUE(setFader(probe(), fader, faderValue, position));
        EXPECT_NEAR(levelDb() - open, decibels(channelFaderGain(position)), 0.5)
            << "channel fader at " << position;
    }
    ASSERT_TRUE(setFader(probe(), fader, faderValue, 0));
    EXPECT_LT(levelDb(), open - 80.0) << "the closed channel fader still lets deck 1 through";

    // A finger slides a fader at its end only away from it: back up by the default first.
    ASSERT_TRUE(resetControl(probe(), fader, faderValue, QStringLiteral("102")));
    ASSERT_TRUE(setFader(probe(), fader, faderValue, 127));
    ASSERT_TRUE(setFader(probe(), crossfader, crossfaderValue, 64));
    const double centre = levelDb();
    EXPECT_NEAR(centre, open, 0.5) << "the crossfader's centre";
    for (int position : {32, 96, 112}) {
        ASSERT_TRUE(setFader(probe(), crossfader, crossfaderValue, position));
        EXPECT_NEAR(levelDb() - centre, decibels(leftCrossfaderGain(position)), 0.5)
            << "crossfader at " << position;
    }
    ASSERT_TRUE(setFader(probe(), crossfader, crossfaderValue, 127));
    EXPECT_LT(levelDb(), centre - 80.0) << "the crossfader's far end still lets deck 1 through";

    ASSERT_TRUE(resetControl(probe(), crossfader, crossfaderValue, QStringLiteral("64")));
    ASSERT_TRUE(resetControl(probe(), fader, faderValue, QStringLiteral("102")));
    EXPECT_NEAR(levelDb() - open, decibels(channelFaderGain(102)), 0.5) << "the channel fader's default";
}

// The tone shaping, heard on the track's 440 Hz tone and the 8 kHz partial of its clicks: the
// HI cut takes the clicks' top down and leaves the tone, the MID cut the other way round; the
// filter's low-pass side takes both down, the top far more, its high-pass side removes the
// tone and keeps the top. Double taps undo it all.
TEST_F(DjSession, AnEqCutAndTheFilterChangeTheSpectrum)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_GE(playAndHear(1), 0);
    const QString filter = QStringLiteral("channelFilter1"),
                  filterValue = QStringLiteral("channelFilterValue1");
    const QString filterOn = QStringLiteral("channelFilterOn1");
    const auto restore = finally([&] {
        for (const char* band : {"eqHigh", "eqMid"})
            EXPECT_TRUE(resetControl(probe(), QLatin1String(band) + QStringLiteral("1"),
                                     QLatin1String(band) + QStringLiteral("Value1"),
                                     QStringLiteral("0.0 dB")));
        if (text(filterValue) != QLatin1String("OFF")) {
            EXPECT_TRUE(resetControl(probe(), filter, filterValue, QStringLiteral("0 %")));
            EXPECT_TRUE(tap(filterOn));
        }
    });

    const double tone = sunrise().toneHz;
    auto measure = [&](double* toneDb, double* topDb) {
        const Stereo sound = listen(now() + g_session->latency + Second / 5, 1.0);
        *toneDb = bandDb(sound, tone - 20, tone + 20);
        *topDb = bandDb(sound, 7500, 8500);
    };
    double toneFlat = 0, topFlat = 0;
    measure(&toneFlat, &topFlat);
    ASSERT_GT(toneFlat, -40.0) << "deck 1's tone is not heard";

    struct Case
    {
        const char* band;
        // Changes in dB at the knob's cutting end: the tone's and the top's, each within bounds.
        double toneLow, toneHigh, topLow, topHigh;
    };
    const Case cases[] = {
        {"eqHigh", -1.0, 1.0, -18.0, -10.0},
        {"eqMid", -15.0, -4.0, -1.5, 1.5},
    };
    for (const Case& c : cases) {
        const QString slider = QLatin1String(c.band) + QStringLiteral("1");
        const QString display = QLatin1String(c.band) + QStringLiteral("Value1");
        ASSERT_TRUE(setFader(probe(), slider, display, -15.0));
        double toneDb = 0, topDb = 0;
        measure(&toneDb, &topDb);
        EXPECT_GE(toneDb - toneFlat, c.toneLow) << c.band << ": the tone";
        EXPECT_LE(toneDb - toneFlat, c.toneHigh) << c.band << ": the tone";
        EXPECT_GE(topDb - topFlat, c.topLow) << c.band << ": the top";
        EXPECT_LE(topDb - topFlat, c.topHigh) << c.band << ": the top";
        ASSERT_TRUE(resetControl(probe(), slider, display, QStringLiteral("0.0 dB")));
    }

    // The sweep knob filters once the filter is switched on.
    EXPECT_EQ(str(text(filterValue)), "OFF");
    ASSERT_TRUE(tap(filterOn));
    ASSERT_TRUE(waitUntil([&] { return text(filterValue) == QLatin1String("0 %"); }, seconds(2)))
        << "the filter shows \"" << str(text(filterValue)) << "\" once on";
    double toneDb = 0, topDb = 0;
    measure(&toneDb, &topDb);
    EXPECT_NEAR(toneDb, toneFlat, 1.0) << "the filter at its centre changes the tone";
    EXPECT_NEAR(topDb, topFlat, 1.0) << "the filter at its centre changes the top";

    ASSERT_TRUE(setFader(probe(), filter, filterValue, -80));
    measure(&toneDb, &topDb);
    EXPECT_LT(toneDb - toneFlat, -10.0) << "the low-pass keeps the tone";
    EXPECT_LT(topDb - topFlat, -30.0) << "the low-pass keeps the top";

    ASSERT_TRUE(setFader(probe(), filter, filterValue, 80));
    measure(&toneDb, &topDb);
    EXPECT_LT(toneDb - toneFlat, -30.0) << "the high-pass keeps the tone";
    // Its resonance sits below the top and lifts it a little.
    EXPECT_GT(topDb - topFlat, -4.0) << "the high-pass takes the top";
    EXPECT_LT(topDb - topFlat, 8.0) << "the high-pass takes the top";

    // Slid to its end the filter lets nothing through, and the knob says the channel is cut.
    {
        const ScreenItem knob = probe().find(filter);
        ASSERT_TRUE(probe().press(filter, {0.9, 0.5}).isEmpty());
        for (int step = 1; step <= 5; ++step) {
            probe().moveTo(
                QPointF(knob.rect.right() - knob.rect.width() * 0.1 + step * 20.0, knob.rect.center().y()));
            QThread::msleep(30);
        }
        probe().release();
    }
    EXPECT_TRUE(waitUntil([&] { return text(filterValue) == QLatin1String("CUT"); }, seconds(2)))
        << "the filter at its end shows \"" << str(text(filterValue)) << "\"";
    measure(&toneDb, &topDb);
    EXPECT_LT(toneDb - toneFlat, -60.0) << "the cut channel is heard";

    ASSERT_TRUE(resetControl(probe(), filter, filterValue, QStringLiteral("0 %")));
    ASSERT_TRUE(tap(filterOn));
    EXPECT_TRUE(waitUntil([&] { return text(filterValue) == QLatin1String("OFF"); }, seconds(2)));
    measure(&toneDb, &topDb);
    EXPECT_NEAR(toneDb, toneFlat, 1.0) << "the tone after the filter is off again";
}

// The headphone cue is an output of its own, which a desktop run presents as the sink
// "qm25-cue": with channel 1's fader down the main output loses deck 1, CUE on channel 1 with
// the cue mix at CUE brings it to the headphones, and the cue mix at MAIN takes it away again
// (the main mix, which no longer holds it, is all the headphones hear then).
TEST_F(DjSession, TheCueOutputPreListensAChannelWhoseFaderIsDown)
{
    ASSERT_TRUE(g_session->cueError.isEmpty())
        << "the cue output cannot be recorded: " << str(g_session->cueError);
    Recording& cue = cueRecording();
    const QString fader = QStringLiteral("channelFader1"), faderValue = QStringLiteral("channelFaderValue1");
    const QString cueButton = QStringLiteral("mixerCue1");
    const QString blendDefault = text(QStringLiteral("cueMixValue"));
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_GE(playAndHear(1), 0);
    const auto restore = finally([&] {
        if (lit(cueButton))
            tap(cueButton);
        EXPECT_TRUE(resetControl(probe(), fader, faderValue, QStringLiteral("102")));
        EXPECT_TRUE(
            resetControl(probe(), QStringLiteral("cueMix"), QStringLiteral("cueMixValue"), blendDefault));
        pauseAndWait(1);
    });
    auto mainDb = [&] { return decibels(rms(listen(now() + g_session->latency + Second / 5, 1.0))); };
    auto cueSound = [&] {
        const int64_t from = cue.frames() + g_session->latency + Second / 5;
        EXPECT_TRUE(cue.waitFor(from, Second, seconds(15))) << "the cue recording does not go on";
        return cue.read(from, Second);
    };
    const double open = mainDb();
    ASSERT_TRUE(setFader(probe(), fader, faderValue, 0));
    EXPECT_LT(mainDb(), open - 60.0) << "the closed channel fader still lets deck 1 into the main output";

    ASSERT_TRUE(tap(cueButton));
    ASSERT_TRUE(waitUntil([&] { return lit(cueButton); }, seconds(2))) << "CUE does not light";
    ASSERT_TRUE(dragFaderTo(probe(), QStringLiteral("cueMix"), QStringLiteral("cueMixValue"), -100.0, 2.0));
    const Stereo cued = cueSound();
    const Tone tone = strongestTone(cued.left, sunrise().toneHz * 0.9, sunrise().toneHz * 1.1, SampleRate);
    EXPECT_NEAR(tone.hz, sunrise().toneHz, 2.0) << "the headphones do not hear deck 1's tone";
    const double cuedDb = decibels(rms(cued));
    EXPECT_GT(cuedDb, open - 12.0) << "deck 1 is barely heard on the cue output";
    EXPECT_LT(mainDb(), open - 60.0) << "CUE brought deck 1 back into the main output";

    ASSERT_TRUE(dragFaderTo(probe(), QStringLiteral("cueMix"), QStringLiteral("cueMixValue"), 100.0, 2.0));
    EXPECT_LT(decibels(rms(cueSound())), cuedDb - 40.0)
        << "the cue mix at MAIN still lets the cued channel into the headphones";
}

// Gain staging at the defaults: a file at full scale (a 1 kHz sine peaking at 0 dBFS) plays at
// the level the default positions give by the engine's curves (channel fader 102, crossfader
// centre, EQ flat) less the player's fixed output pad of each channel (its headroom), with no
// stage clipping it on the way.
constexpr double PlayerPadDb = -4.0;
constexpr double FullScaleHz = 1000.0;
const char* const FullScaleFolder = "qm25-levels";
const char* const FullScaleFile = "Full Scale.flac";
// The file at full scale in the session's music folder: a bare tone, with no beat.
::testing::AssertionResult writeFullScaleTone()
{
    const QString path = g_session->run.musicFolder() + QLatin1Char('/') + QLatin1String(FullScaleFolder) +
                         QLatin1Char('/') + QLatin1String(FullScaleFile);
    if (QFileInfo::exists(path))
        return ::testing::AssertionSuccess();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return ::testing::AssertionFailure() << "no folder for " << str(path);
    const fixtures::Signal signal = [](int, int64_t frame) {
        return int16_t(
            std::lround(32767.0 * std::sin(2.0 * M_PI * FullScaleHz * double(frame) / SampleRate)));
    };
    if (!fixtures::writeFlac(
            path, 2, 20 * SampleRate, signal,
            fixtures::Tags{QLatin1String(BeatlessToneTitle), QStringLiteral("Level Bench"), {}}, SampleRate))
        return ::testing::AssertionFailure() << "cannot write " << str(path);
    return ::testing::AssertionSuccess();
}

TEST_F(DjSession, AFullScaleFileComesOutAtTheLevelTheDefaultsGive)
{
    constexpr double Hz = FullScaleHz;
    ASSERT_TRUE(writeFullScaleTone());
    ASSERT_TRUE(loadFromMusicFolder(1, QLatin1String(FullScaleFolder), QLatin1String(FullScaleFile)));
    // A bare tone has no beat: analysed all the same, the deck says so and shows no tempo.
    EXPECT_TRUE(waitUntil(
        [&] { return text(QStringLiteral("analysisState1")) == QStringLiteral("Analysed: no beat found"); },
        seconds(30)))
        << "the deck says \"" << str(text(QStringLiteral("analysisState1"))) << "\"";
    EXPECT_EQ(str(text(QStringLiteral("bpm1"))), "--");
    EXPECT_EQ(str(text(QStringLiteral("channelFaderValue1"))), "102");
    EXPECT_EQ(str(text(QStringLiteral("crossfaderValue"))), "64");
    for (const char* band : {"eqHighValue1", "eqMidValue1", "eqLowValue1"})
        EXPECT_EQ(str(text(QLatin1String(band))), "0.0 dB") << band;
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const Stereo sound = listen(start + Second, 2.0);
    pauseAndWait(1);
    const double expected = decibels(std::sqrt(0.5)) + decibels(channelFaderGain(102)) +
                            decibels(leftCrossfaderGain(64)) + PlayerPadDb;
    const double heard = decibels(rms(sound));
    std::printf("a 0 dBFS sine at the defaults: %.2f dB RMS on the main output (the curves give %.2f dB)\n",
                heard, expected);
    EXPECT_NEAR(heard, expected, 1.0) << "the main output's level at the defaults";
    float peak = 0.0f;
    for (const auto* channel : {&sound.left, &sound.right})
        for (float v : *channel)
            peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.999f) << "a stage clips the full-scale file at the defaults";
    EXPECT_NEAR(strongestTone(sound.left, Hz * 0.9, Hz * 1.1, SampleRate).hz, Hz, 2.0);
}

// A hot cue set on a track without a beat is kept with it, and the track loaded again is
// still one with no beat found and no tempo: no grid the deck made up comes back as its own.
TEST_F(DjSession, AHotCueOnABeatlessTrackKeepsItBeatless)
{
    const QString folder = QLatin1String(FullScaleFolder), file = QLatin1String(FullScaleFile);
    const auto showsNoBeat = [&] {
        return waitUntil(
            [&] {
                return text(QStringLiteral("analysisState1")) == QLatin1String("Analysed: no beat found") &&
                       text(QStringLiteral("bpm1")) == QLatin1String("--");
            },
            seconds(30));
    };
    const auto padLit = [&] {
        return probe()
            .find(QStringLiteral("quickCue1_1"), {QStringLiteral("lit")})
            .properties.value(QStringLiteral("lit"))
            .toBool();
    };
    ASSERT_TRUE(writeFullScaleTone());
    ASSERT_TRUE(loadFromMusicFolder(1, folder, file));
    ASSERT_TRUE(showsNoBeat()) << "the deck says \"" << str(text(QStringLiteral("analysisState1")))
                               << "\" at \"" << str(text(QStringLiteral("bpm1"))) << "\"";
    ASSERT_FALSE(padLit()) << "hot cue 1 of the tone is set before the case";
    ASSERT_TRUE(tap(QStringLiteral("quickCue1_1")));
    ASSERT_TRUE(waitUntil(padLit, seconds(3))) << "the tapped pad is not lit";

    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_TRUE(loadFromMusicFolder(1, folder, file));
    EXPECT_TRUE(showsNoBeat()) << "loaded again, the deck says \""
                               << str(text(QStringLiteral("analysisState1"))) << "\" at \""
                               << str(text(QStringLiteral("bpm1"))) << "\"";
    EXPECT_TRUE(waitUntil(padLit, seconds(5))) << "the hot cue set is gone";
    // The pad is emptied again with the delete toggle.
    if (padLit() && tap(QStringLiteral("quickCueDelete1"))) {
        EXPECT_TRUE(tap(QStringLiteral("quickCue1_1")));
        EXPECT_TRUE(tap(QStringLiteral("quickCueDelete1")));
    }
}

} // namespace
