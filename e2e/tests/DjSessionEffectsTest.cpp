// The DJ's effects and pads on the screen: an effect picked in the effect view is heard as
// it says (an echo's repeats a set number of beats after each click, a filter cutting above
// or below its frequency), and the pads' modes play what they show.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-9));
}

// Seconds from each onset to the one before it.
std::vector<double> onsetIntervals(const Stereo& sound)
{
    const std::vector<int64_t> onsets = clickOnsets(sound.mono(), SampleRate);
    std::vector<double> intervals;
    for (size_t i = 1; i < onsets.size(); ++i)
        intervals.push_back(double(onsets[i] - onsets[i - 1]) / SampleRate);
    return intervals;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The echo repeats what it is fed the picked number of beats later: at half a beat, a
// repeat falls between every two clicks of a 120 BPM track, 250 ms after each.
TEST_F(DjSession, EchoRepeatsEachClickItsBeatsLater)
{
    const auto dry = atEnd([this] { dryChannel(1); });
    // The deck's track from the library, playing and heard.
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    waitAnalysed(1);
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const double beat = sunrise().beatSeconds();
    const double before = median(onsetIntervals(listen(start + Second / 2, 2.0)));
    EXPECT_NEAR(before, beat, 0.01) << "the dry clicks are not a beat apart";

    ASSERT_TRUE(openEffects());
    const QString active = QStringLiteral("/Engine/Mixer/Channel1/DJFx/Active");
    ASSERT_TRUE(tapShowing(QStringLiteral("djFxType1_"), QStringLiteral("Echo")));
    ASSERT_TRUE(
        waitUntil([&] { return text(QStringLiteral("djFxName1")) == QLatin1String("Echo"); }, seconds(2)))
        << "FX 1 shows \"" << str(text(QStringLiteral("djFxName1"))) << "\" after a tap on Echo";
    ASSERT_TRUE(tapShowing(QStringLiteral("djFxRate1_"), QStringLiteral("1/2")));
    ASSERT_TRUE(tap(QStringLiteral("djFxOn1")));
    ASSERT_TRUE(waitUntil([&] { return stateOn(active); }, seconds(2))) << "FX 1 does not switch on";
    const int64_t on = now();
    const Stereo echoed = listen(on + Second, 3.0);
    const std::vector<double> intervals = onsetIntervals(echoed);
    EXPECT_NEAR(median(intervals), beat / 2, 0.01)
        << "with the echo at 1/2 beat the clicks are not half a beat apart (" << intervals.size()
        << " onsets)";

    ASSERT_TRUE(tap(QStringLiteral("djFxOn1")));
    ASSERT_TRUE(waitUntil([&] { return !stateOn(active); }, seconds(2))) << "FX 1 does not switch off";
    // What the echo still holds dies away; then the clicks are dry again.
    const Stereo after = listen(now() + 3 * Second, 2.0);
    EXPECT_NEAR(median(onsetIntervals(after)), beat, 0.01) << "the echo goes on once switched off";
    closeEffects();
    pauseAndWait(1);
}

// The channel's filter knob to the left is a low-pass, to the right a high-pass: at 70 % left
// it cuts from 336 Hz, so the 330 Hz tone stays and the position tone above 1 kHz is cut; at
// 50 % right it cuts below 1046 Hz, the other way round.
TEST_F(DjSession, FilterCutsAboveOrBelowItsFrequency)
{
    const auto dry = atEnd([this] { dryChannel(1); });
    // The deck's track from the library, playing and heard.
    ASSERT_TRUE(loadFromLibrary(1, midnight()));
    waitAnalysed(1);
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    const double low = midnight().toneHz;
    // The position tone in the half second from `from`, with the track playing from `start`.
    const auto levels = [&](int64_t from) {
        const Stereo sound = listen(from, 0.5);
        const double position = PositionBase + PositionRate * double(from + Second / 4 - start) / Second;
        return std::make_pair(strongestTone(sound.left, low * 0.9, low * 1.1, SampleRate).amplitude,
                              strongestTone(sound.right, position - 60, position + 60, SampleRate).amplitude);
    };
    ASSERT_TRUE(openEffects());
    ASSERT_TRUE(tap(QStringLiteral("sweepFilterOn1")));
    ASSERT_TRUE(waitUntil([&] { return probe().find(QStringLiteral("sweepFilter1")).enabled; }, seconds(2)))
        << "the filter does not take a touch once switched on";
    // Further into the track the position tone is far above the low tone.
    const int64_t open = std::max(now(), start + 8 * Second);
    const auto [lowOpen, highOpen] = levels(open);
    ASSERT_GT(lowOpen, 0.01);
    ASSERT_GT(highOpen, 0.01);

    struct Case
    {
        double knob;
        const char* what;
        bool lowPass;
    };
    for (const Case& c : {Case{-70.0, "low-pass", true}, Case{50.0, "high-pass", false}}) {
        ASSERT_TRUE(dragFaderTo(probe(), QStringLiteral("sweepFilter1"), QStringLiteral("sweepFilterValue1"),
                                c.knob, 3.0))
            << c.what;
        const auto [lowTone, highTone] = levels(now() + Second / 5);
        const double lowDb = decibels(lowTone / lowOpen), highDb = decibels(highTone / highOpen);
        if (c.lowPass) {
            EXPECT_GT(lowDb, -6.0) << c.what << ": the tone below the cut-off is cut";
            EXPECT_LT(highDb - lowDb, -10.0) << c.what << ": the tone above the cut-off is not cut";
        } else {
            EXPECT_GT(highDb, -6.0) << c.what << ": the tone above the cut-off is cut";
            EXPECT_LT(lowDb - highDb, -10.0) << c.what << ": the tone below the cut-off is not cut";
        }
    }
    closeEffects();
    pauseAndWait(1);
}

} // namespace

namespace {

// Deck 2 switched to a clip deck plays its sampler: a pad filled through the browser is heard
// at the sample's own pitch when tapped.
TEST_F(DjSession, ASamplerPadIsHeard)
{
    const SessionTrack& sample = harbour();
    const QString pad = QStringLiteral("samplerPad2_1");
    const QString deckType = deckPath(2, "Type");
    const auto trackAgain = atEnd([&] {
        setState(deckPath(2, "Sampler/Pad1/Stop"), QStringLiteral("state"), QStringLiteral("true"));
        setState(deckPath(2, "Sampler/Pad1/Eject"), QStringLiteral("state"), QStringLiteral("true"));
        setState(deckType, QStringLiteral("index"), QStringLiteral("0"));
        tap(QStringLiteral("padModeCue2"));
    });
    ASSERT_TRUE(showClipDeck(2));
    ASSERT_TRUE(waitShown(pad));
    ASSERT_TRUE(loadIntoPad(2, pad, sample));

    const int64_t mark = now();
    ASSERT_TRUE(tap(pad));
    const int64_t sound = recording().waitForSound(mark, seconds(3));
    ASSERT_GE(sound, 0) << "nothing is heard after a tap on the pad";
    expectTone(listen(sound + Second / 20, 0.4), sample.toneHz, sample.toneHz, "the pad's sample");
    ASSERT_TRUE(tap(pad));
    recording().waitForSilence(now(), seconds(5));

    ASSERT_TRUE(tap(QStringLiteral("clipDeck2")));
    EXPECT_TRUE(waitUntil([&] { return translatorField(deckType, QStringLiteral("index")).toInt() == 0; },
                          seconds(3)))
        << "deck 2 does not go back to its track";
}

} // namespace

namespace {

// The LOOP pads start a loop of the size they show, which repeats until tapped again; a held
// SLICER pad repeats its slice (a beat of the next eight) until let go. Either way the track
// is heard jumping back by that many beats, again and again.
TEST_F(DjSession, LoopAndSlicePadsRepeatTheirBeats)
{
    struct Case
    {
        const char* mode;
        const char* pad;
        bool held;
        double beats;
    };
    const auto cueMode = atEnd([&] { tap(QStringLiteral("padModeCue1")); });
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    listen(start, 1.0);
    for (const Case& c :
         {Case{"padModeLoop1", "loopPad1_3", false, 1.0}, Case{"padModeSlicer1", "slicePad1_2", true, 1.0}}) {
        SCOPED_TRACE(c.pad);
        ASSERT_TRUE(tap(QLatin1String(c.mode)));
        ASSERT_TRUE(waitShown(QLatin1String(c.pad)));
        if (!c.held) {
            ASSERT_EQ(str(text(QLatin1String(c.pad))), "1") << "the pad's size";
        }
        const int64_t engaged = now();
        if (c.held) {
            ASSERT_EQ(str(probe().press(QLatin1String(c.pad))), "");
        } else {
            ASSERT_TRUE(tap(QLatin1String(c.pad)));
        }
        const double loopSeconds = c.beats * sunrise().beatSeconds();
        const Stereo sound = listen(engaged, 3.2 * loopSeconds + 0.6);
        if (c.held) {
            EXPECT_EQ(str(probe().release()), "");
        } else {
            EXPECT_TRUE(tap(QLatin1String(c.pad)));
        }
        const std::vector<Jump> jumps =
            backwardJumps(trackPositions(sound.right, SampleRate), 0.3 * loopSeconds, SampleRate);
        ASSERT_GE(jumps.size(), 2u) << "the pad does not repeat its beats";
        for (const Jump& jump : jumps) {
            EXPECT_NEAR(jump.back, loopSeconds, 0.05) << "the repeat is not " << c.beats << " beats long";
            EXPECT_NEAR(jump.landing, jumps.front().landing, 0.05)
                << "the repeats do not start from one beat";
        }
        // Let go, the track plays on.
        const Stereo after = listen(now() + Second / 2, 2.0 * loopSeconds);
        EXPECT_TRUE(
            backwardJumps(trackPositions(after.right, SampleRate), 0.3 * loopSeconds, SampleRate).empty())
            << "the track still repeats once the pad is off";
    }
    pauseAndWait(1);
}

} // namespace

namespace {

// A riser switched on in the effect view rises over the mix from a tap on its first pad,
// with both decks silent, and is gone once switched off.
TEST_F(DjSession, ARiserPadRisesOverTheMix)
{
    const QString active = QStringLiteral("/Engine/Mixer/Main/RiserFX1/Active");
    const auto off = atEnd([&] {
        setState(active, QStringLiteral("state"), QStringLiteral("false"));
        closeEffects();
    });
    ASSERT_TRUE(openEffects());
    ASSERT_TRUE(tap(QStringLiteral("riserOn1")));
    ASSERT_TRUE(waitUntil([&] { return stateOn(active); }, seconds(2))) << "the riser does not switch on";
    const int64_t mark = now();
    ASSERT_TRUE(tap(QStringLiteral("riserPad1_1")));
    const int64_t sound = recording().waitForSound(mark, seconds(3));
    ASSERT_GE(sound, 0) << "nothing is heard after a tap on the riser's pad";
    EXPECT_GT(rms(listen(sound, 1.0)), 0.001) << "the riser is barely heard";

    ASSERT_TRUE(tap(QStringLiteral("riserOn1")));
    EXPECT_GE(recording().waitForSilence(now(), seconds(5)), 0) << "the riser goes on once switched off";
}

} // namespace
