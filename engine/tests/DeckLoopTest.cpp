// Loops on a deck as a DJ uses them: the screen writes the deck's loop properties, the engine
// renders the deck, and the rendered clicks and play positions show what loops.

#include "engine/tests/DeckTestSupport.h"
#include "engine/tests/EngineRig.h"

#include <engine/deck/controls/LoopControl.h>
#include <engine/deck/controls/LoopRegionsControl.h>
#include <engine/deck/controls/LoopRollControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SlicerControl.h>
#include <engine/deck/modifiers/JumpModifier.h>
#include <engine/deck/modifiers/LoopRollModifier.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/modifiers/SlicerModifier.h>
#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/CueData.h>
#include <engine/deck/track/LoopData.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/root/PadModeTables.h>
#include <engine/root/TesselEngine.h>
#include <engine/sync/BeatGridControl.h>

#include "core/statetree/RedirectProperty.h"

#include "translators/ExternalControllerTranslator.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace deckprops;

namespace {

constexpr int Rate = 44100;
constexpr int Block = 512;

// A click of 10 ms at every beat of `bpm`, beat k louder than beat k - 1, so that the clicks
// heard tell which beat plays.
QByteArray clickTrack(double bpm, int beats)
{
    const double framesPerBeat = 60.0 / bpm * Rate;
    const int frames = int(framesPerBeat * beats);
    std::vector<int16_t> samples(size_t(frames) * 2, 0);
    for (int k = 0; k < beats; ++k) {
        const int first = int(std::lround(k * framesPerBeat));
        const double amplitude = 0.1 + 0.02 * k;
        for (int f = 0; f < 441 && first + f < frames; ++f) {
            const auto v =
                int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * 1000.0 * f / Rate)));
            samples[size_t(first + f) * 2] = v;
            samples[size_t(first + f) * 2 + 1] = v;
        }
    }
    const auto bytes = uint32_t(samples.size() * 2);
    QByteArray wav;
    auto put32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    put32(36 + bytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(Rate);
    put32(Rate * 4);
    put16(4);
    put16(16);
    wav.append("data");
    put32(bytes);
    wav.append(reinterpret_cast<const char*>(samples.data()), int(bytes));
    return wav;
}

struct Click
{
    long frame;
    float peak;
};

struct LoopRig : enginetest::EngineRig
{
    explicit LoopRig(std::function<void(StateMap&)> configure = {})
        : EngineRig({1, QStringLiteral("QM25"), {QStringLiteral(".wav")}, std::move(configure)})
    {
        engine->setReady(true);
        left.resize(Block);
        right.resize(Block);
    }

    Property* deck(const char* name) { return at(EngineRig::deck(0, name)); }
    TrackDeckControl& control() { return track(0); }
    PositionModifierStack& stack() { return control().trackDeck()->stack(); }
    double position() { return stack().position(); }

    // Writes a click track and loads it; the track is then being analysed.
    bool loadClicks(double bpm, int beats)
    {
        factory->analysedTracks = false;
        path = folder.path() + QStringLiteral("/clicks%1.wav").arg(bpm);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(clickTrack(bpm, beats)) < 0)
            return false;
        file.close();
        setText(deck("Track/TrackName"), path);
        return qm25test::waitUntil([&] {
            engine->idle();
            return isOn(deck("Track/SongLoaded"));
        });
    }
    // The analysis ends, with a grid or (null) without one.
    void finishAnalysis(const vey::refptr<BeatGrid>& grid)
    {
        vey::refptr<decktest::TestTrackData> track = factory->track(path);
        track->analysing = false;
        track->analysed = true;
        if (grid)
            track->setBeatGrid(grid, false);
        emit track->detectionFinished(grid ? grid->bpm() : 0.0);
        // The deck takes the new grid in a block; the controls hear of it in the idle step.
        render();
    }
    void failAnalysis()
    {
        vey::refptr<decktest::TestTrackData> track = factory->track(path);
        track->analysing = false;
        emit track->detectionError();
        engine->idle();
    }
    // Presses a trigger of the screen.
    void press(const char* name)
    {
        setOn(deck(name), true);
        engine->idle();
    }
    void play()
    {
        setOn(deck("Track/KeyLock"), false); // the clicks arrive unstretched
        setOn(deck("Track/PlayPause"), true);
        setOn(deck("Track/PlayPause"), false);
        engine->idle();
    }
    // The screen's halve/double knob: one step down halves, one step up doubles.
    void halveDouble(bool up)
    {
        auto* knob =
            dynamic_cast<ExternalControllerTranslator*>(deck("Track/LoopHalveDouble")->translator().get());
        ASSERT_TRUE(knob);
        if (up)
            knob->incValue(1.0f, 1.0f, 0.0f, false, false, 0.0);
        else
            knob->decValue(1.0f, 0.0f, 1.0f, false, false, 0.0);
        engine->idle();
    }

    // One block of the engine and its idle step, once the deck's reader holds the audio the
    // block plays (rendering runs faster than the streaming threads decode).
    // (`wait` false: at once, as where the deck stands at the track's end.)
    bool render(bool wait = true)
    {
        const double ahead = double(Block) / (Rate / 2.0);
        const std::shared_ptr<BeatAudioReaderBase> reader = stack().reader();
        const veyDj::LoopRegion& loop = control().loopControl().loop();
        const bool ready = !wait || qm25test::waitUntil([&] {
            // (The placeholder reader of an empty deck has nothing to wait for.)
            return !dynamic_cast<BeatAudioReader*>(reader.get()) ||
                   (reader->canPlayAt(position()) && reader->canPlayAt(position() + ahead) &&
                    (!loop.active || reader->canPlayAt(loop.start)));
        });
        float* outputs[2] = {left.data(), right.data()};
        std::fill(left.begin(), left.end(), 0.0f);
        float master[2][Block] = {};
        engine->processBlock({master[0], master[1]}, outputs, {}, {}, {}, nullptr, nullptr, Block);
        recorded.insert(recorded.end(), left.begin(), left.end());
        positions.push_back(position());
        engine->idle();
        return ready;
    }
    bool render(double seconds)
    {
        const int blocks = int(std::ceil(seconds * Rate / Block));
        for (int i = 0; i < blocks; ++i)
            if (!render())
                return false;
        return true;
    }
    // Starts playing and renders until the deck has started moving.
    bool start()
    {
        play();
        for (int i = 0; i < 400 && position() == 0.0; ++i)
            if (!render())
                return false;
        return position() > 0.0;
    }
    // The clicks heard from `from` (a frame of the recording) on.
    std::vector<Click> clicks(long from = 0) const
    {
        std::vector<Click> found;
        long quietSince = -1000;
        for (long f = from; f < long(recorded.size()); ++f) {
            const float v = std::fabs(recorded[size_t(f)]);
            if (v < 0.02f)
                continue;
            if (f - quietSince > 2000) {
                float peak = 0.0f;
                for (long g = f; g < std::min(f + 441, long(recorded.size())); ++g)
                    peak = std::max(peak, std::fabs(recorded[size_t(g)]));
                found.push_back({f, peak});
            }
            quietSince = f;
        }
        return found;
    }
    // Beats since the first loud click: the peaks grow by 0.02 a beat from 0.1.
    static int beatOf(const Click& click, float unit)
    {
        return int(std::lround((click.peak / unit - 0.1) / 0.02));
    }

    // Renders until the deck has played past `beat`.
    bool playTo(double beat)
    {
        for (int i = 0; i < 2000 && position() < beat; ++i)
            if (!render())
                return false;
        return position() >= beat;
    }
    double loopStart() { return control().loopControl().loop().start; }
    double clampToRange(double beat) { return stack().clampToPlayableRange(beat); }
    double loopEnd() { return control().loopControl().loop().end; }
    // Frames of the recording so far.
    long frames() const { return long(recorded.size()); }
    // The deck's position from block `from` on, with every wrap of `length` beats undone: it
    // runs on at exactly the tempo when the loop neither drifts nor skips.
    std::vector<double> unwrapped(size_t from, double length) const
    {
        std::vector<double> out;
        double laps = 0.0;
        for (size_t i = from; i < positions.size(); ++i) {
            if (i > from && positions[i] < positions[i - 1])
                laps += length;
            out.push_back(positions[i] + laps);
        }
        return out;
    }

    QString path;
    std::vector<float> left, right;
    std::vector<float> recorded;
    std::vector<double> positions;
};

} // namespace

// The loop engages where the deck is and plays the same four beats again and again: every
// click a beat after the last, the beats heard repeating, the position never leaving the loop
// and, with the wraps undone, running on at the tempo without drift.
TEST(DeckLoopTest, AnAutoLoopOfFourBeatsRepeatsThemInTime)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    EXPECT_FALSE(isOn(rig.deck("Track/TrackHasAnchors"))) << "not before the analysis";
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    EXPECT_TRUE(isOn(rig.deck("Track/TrackHasAnchors")));
    EXPECT_TRUE(editable(rig.deck("Track/SetAutoLoop8")));
    EXPECT_FALSE(isOn(rig.deck("Track/AutoLoopEnableState")));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(4.3));

    rig.press("Track/SetAutoLoop8"); // "4"
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/AutoLoopEnableState")));
    EXPECT_TRUE(isOn(rig.deck("Track/SetAutoLoopState8")));
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/CurrentLoopSizeInBeats")), 4.0);
    const double start = rig.loopStart();
    EXPECT_NEAR(start, 4.3, 0.05);
    EXPECT_NEAR(doubleValue(rig.deck("Track/CurrentLoopInPosition")), start * 22050.0, 1e-6);

    const size_t engagedBlock = rig.positions.size();
    const long engagedFrame = rig.frames();
    ASSERT_TRUE(rig.render(10.0)); // five repeats
    for (size_t i = engagedBlock; i < rig.positions.size(); ++i) {
        ASSERT_GE(rig.positions[i], start);
        ASSERT_LT(rig.positions[i], start + 4.0);
    }
    const std::vector<double> run = rig.unwrapped(engagedBlock, 4.0);
    EXPECT_NEAR(run.back() - run.front(), double(run.size() - 1) * Block / 22050.0, 1e-9);

    const std::vector<Click> clicks = rig.clicks(engagedFrame);
    ASSERT_GE(clicks.size(), 19u);
    std::vector<int> beats;
    for (size_t i = 0; i < clicks.size(); ++i) {
        beats.push_back(LoopRig::beatOf(clicks[i], 1.0f));
        if (i > 0)
            EXPECT_NEAR(clicks[i].frame - clicks[i - 1].frame, 22050, 1) << i;
        if (i >= 4)
            EXPECT_EQ(beats[i], beats[i - 4]) << i;
        EXPECT_GE(beats[i], 5);
        EXPECT_LE(beats[i], 8);
    }
}

// With quantize on, an auto loop tapped between two beats starts on the nearer one and keeps its
// exact length: on a track analysed while it plays, and on one that comes back analysed.
TEST(DeckLoopTest, AQuantizedAutoLoopStartsOnTheBeat)
{
    struct Case
    {
        bool loadedAgain;
        double tappedAt;
        double start;
    };
    for (const Case& c : {Case{false, 4.3, 4.0}, Case{true, 4.3, 4.0}, Case{true, 6.7, 7.0}}) {
        SCOPED_TRACE(testing::Message() << (c.loadedAgain ? "loaded again, " : "first load, ") << c.tappedAt);
        LoopRig rig([](StateMap& map) {
            map.findProperty("/Client/Preferences/Profile/Application/QuantizeToGrid")
                ->setState(
                    StateValue::fromQStringListWithIndex(3, 3, {"1/8", "1/4", "1/2", "1", "4"}, false));
            map.findProperty("/Engine/Master/QuantizeEnabled")
                ->setState(StateValue::makeTwoState(true, false, "Off", "On", false));
        });
        ASSERT_TRUE(rig.loadClicks(120.0, 40));
        rig.finishAnalysis(decktest::constantGrid(120.0, 40));
        if (c.loadedAgain) {
            rig.press("Track/Unload");
            ASSERT_TRUE(qm25test::waitUntil([&] {
                rig.engine->idle();
                return !isOn(rig.deck("Track/SongLoaded"));
            }));
            setText(rig.deck("Track/TrackName"), rig.path);
            ASSERT_TRUE(qm25test::waitUntil([&] {
                rig.render(false);
                return isOn(rig.deck("Track/SongLoaded")) && isOn(rig.deck("Track/SongAnalyzed"));
            }));
        }
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.playTo(c.tappedAt));

        rig.press("Track/SetAutoLoop8"); // "4"
        ASSERT_TRUE(rig.render());
        EXPECT_NEAR(rig.loopStart(), c.start, 1e-9);
        EXPECT_NEAR(rig.loopEnd() - rig.loopStart(), 4.0, 1e-9);
        ASSERT_TRUE(rig.render(3.0));
        for (size_t i = rig.positions.size() - 100; i < rig.positions.size(); ++i) {
            ASSERT_GE(rig.positions[i], c.start);
            ASSERT_LT(rig.positions[i], c.start + 4.0);
        }
    }
}

TEST(DeckLoopTest, TheScreenHalvesDoublesAndLeavesTheAutoLoop)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(8.1));
    rig.press("Track/SetAutoLoop8");
    ASSERT_TRUE(rig.render(1.0));
    const double start = rig.loopStart();

    struct Step
    {
        std::function<void()> act;
        double length;
        const char* lit; // the size button that shows it
    };
    const Step steps[] = {
        {[&] { rig.halveDouble(false); }, 2.0, "Track/SetAutoLoopState7"},
        {[&] { rig.halveDouble(false); }, 1.0, "Track/SetAutoLoopState6"},
        {[&] { rig.halveDouble(true); }, 2.0, "Track/SetAutoLoopState7"},
        {[&] { rig.press("Track/DoubleLoop"); }, 4.0, "Track/SetAutoLoopState8"},
        {[&] { rig.press("Track/HalveLoop"); }, 2.0, "Track/SetAutoLoopState7"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.lit);
        step.act();
        ASSERT_TRUE(rig.render(0.1)); // halving passes the bus more than once
        EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/CurrentLoopSizeInBeats")), step.length);
        EXPECT_TRUE(isOn(rig.deck(step.lit)));
        EXPECT_TRUE(isOn(rig.deck("Track/AutoLoopEnableState")));
        EXPECT_EQ(rig.loopStart(), start) << "the loop keeps its start";
        const size_t from = rig.positions.size();
        ASSERT_TRUE(rig.render(2.5 * step.length / 2.0));
        for (size_t i = from; i < rig.positions.size(); ++i) {
            ASSERT_GE(rig.positions[i], start);
            ASSERT_LT(rig.positions[i], start + step.length);
        }
    }

    // The lit size again leaves the loop: the deck plays on past it.
    rig.press("Track/SetAutoLoop7");
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(isOn(rig.deck("Track/AutoLoopEnableState")));
    EXPECT_FALSE(isOn(rig.deck("Track/LoopEnableState")));
    const long left = rig.frames();
    ASSERT_TRUE(rig.render(3.0));
    EXPECT_GT(rig.position(), start + 2.0 + 4.0);
    const std::vector<Click> clicks = rig.clicks(left);
    ASSERT_GE(clicks.size(), 5u);
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_EQ(LoopRig::beatOf(clicks[i], 1.0f), LoopRig::beatOf(clicks[i - 1], 1.0f) + 1) << i;
}

// A track whose analysis finds nothing plays to the provisional grid of 120 BPM from its first
// sample: "4" loops 4 of those beats, two seconds, whatever the music's own tempo.
TEST(DeckLoopTest, ATrackWithoutAGridLoopsOnTheFallbackGrid)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(100.0, 30));
    rig.failAnalysis();
    EXPECT_FALSE(isOn(rig.deck("Track/SongAnalyzed")));
    EXPECT_FALSE(isOn(rig.deck("Track/TrackHasAnchors")));
    EXPECT_TRUE(editable(rig.deck("Track/SetAutoLoop8")));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(2.5));

    rig.press("Track/AutoLoopEnable"); // the default size, "4"
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/AutoLoopEnableState")));
    EXPECT_NEAR(doubleValue(rig.deck("Track/CurrentLoopOutPosition")) -
                    doubleValue(rig.deck("Track/CurrentLoopInPosition")),
                88200.0, 1e-6);

    const size_t engagedBlock = rig.positions.size();
    const long engagedFrame = rig.frames();
    ASSERT_TRUE(rig.render(8.0));
    const std::vector<double> run = rig.unwrapped(engagedBlock, 4.0);
    EXPECT_NEAR(run.back() - run.front(), double(run.size() - 1) * Block / 22050.0, 1e-9);
    // Every click comes back two seconds later, the same beat of the music.
    const std::vector<Click> clicks = rig.clicks(engagedFrame);
    int repeated = 0;
    for (const Click& later : clicks) {
        for (const Click& earlier : clicks) {
            if (std::abs(later.frame - earlier.frame - 88200) <= 1) {
                EXPECT_EQ(LoopRig::beatOf(later, 1.0f), LoopRig::beatOf(earlier, 1.0f));
                ++repeated;
            }
        }
    }
    EXPECT_GE(repeated, 6);

    // Without an analysed grid halving keeps the exact factor.
    rig.halveDouble(false);
    ASSERT_TRUE(rig.render(0.1));
    EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/CurrentLoopSizeInBeats")), 2.0);
}

// An analysis that replaces the grid under a playing loop leaves the loop on the same audio.
TEST(DeckLoopTest, TheLoopKeepsItsPlaceWhenTheGridChanges)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(100.0, 30));
    rig.finishAnalysis(decktest::constantGrid(120.0, 36)); // a wrong first analysis
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(4.5));
    rig.press("Track/SetAutoLoop8");
    ASSERT_TRUE(rig.render(1.0));
    const double in = doubleValue(rig.deck("Track/CurrentLoopInPosition"));
    const double out = doubleValue(rig.deck("Track/CurrentLoopOutPosition"));
    EXPECT_NEAR(out - in, 88200.0, 1e-6);

    rig.finishAnalysis(decktest::constantGrid(100.0, 30));
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/TrackHasAnchors")));
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_NEAR(doubleValue(rig.deck("Track/CurrentLoopInPosition")), in, 1e-6);
    EXPECT_NEAR(doubleValue(rig.deck("Track/CurrentLoopOutPosition")), out, 1e-6);
    EXPECT_NEAR(doubleValue(rig.deck("Track/CurrentLoopSizeInBeats")), 88200.0 / 26460.0, 1e-9);
    // 4 beats of 120 BPM are no size of the new grid.
    EXPECT_FALSE(isOn(rig.deck("Track/AutoLoopEnableState")));

    // The audio still repeats every two seconds.
    const long from = rig.frames();
    ASSERT_TRUE(rig.render(6.0));
    const std::vector<Click> clicks = rig.clicks(from);
    int repeated = 0;
    for (const Click& later : clicks)
        for (const Click& earlier : clicks)
            if (std::abs(later.frame - earlier.frame - 88200) <= 1) {
                EXPECT_EQ(LoopRig::beatOf(later, 1.0f), LoopRig::beatOf(earlier, 1.0f));
                ++repeated;
            }
    EXPECT_GE(repeated, 4);
    const double samplesPerBeat = 26460.0;
    for (size_t i = rig.positions.size() - 100; i < rig.positions.size(); ++i) {
        ASSERT_GE(rig.positions[i] * samplesPerBeat, in - 1e-6);
        ASSERT_LT(rig.positions[i] * samplesPerBeat, out + 1e-6);
    }
}

// A loop set by hand: loop in, loop out, moved by its length, left and taken up again.
TEST(DeckLoopTest, LoopInAndOutMoveLeaveAndReloopThroughTheScreen)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(2.0));

    rig.press("Track/LoopIn");
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/LoopInState"))) << "waiting for its loop out";
    EXPECT_EQ(integer(rig.deck("Track/CurrentLoopStatus")), 1);
    EXPECT_TRUE(editable(rig.deck("Track/LoopOut")));
    const double in = rig.loopStart();
    ASSERT_TRUE(rig.playTo(in + 2.0));
    rig.press("Track/LoopOut");
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_FALSE(isOn(rig.deck("Track/LoopInState")));
    EXPECT_EQ(integer(rig.deck("Track/CurrentLoopStatus")), 3);
    const double length = rig.loopEnd() - in;
    EXPECT_NEAR(length, 2.0, 0.05);
    for (const char* action : {"Track/HalveLoop", "Track/DoubleLoop", "Track/ShiftLoopLeft",
                               "Track/ShiftLoopRight", "Track/Reloop"})
        EXPECT_TRUE(editable(rig.deck(action))) << action;
    size_t from = rig.positions.size();
    ASSERT_TRUE(rig.render(3.0));
    for (size_t i = from; i < rig.positions.size(); ++i)
        ASSERT_LT(rig.positions[i], in + length);

    // Moved on by its own length: the deck plays out of the old place into the new one.
    rig.press("Track/ShiftLoopRight");
    ASSERT_TRUE(rig.render());
    EXPECT_DOUBLE_EQ(rig.loopStart(), in + length);
    EXPECT_NEAR(doubleValue(rig.deck("Track/CurrentLoopInPosition")), (in + length) * 22050.0, 1e-6);
    ASSERT_TRUE(rig.render(2.0 * length));
    from = rig.positions.size();
    ASSERT_TRUE(rig.render(2.0 * length));
    for (size_t i = from; i < rig.positions.size(); ++i) {
        ASSERT_GE(rig.positions[i], in + length);
        ASSERT_LT(rig.positions[i], in + 2.0 * length);
    }

    // Loop out on a playing loop leaves it; re-loop goes back to its start and loops again.
    rig.press("Track/LoopOut");
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(isOn(rig.deck("Track/LoopEnableState")));
    ASSERT_TRUE(rig.playTo(in + 2.0 * length + 0.5));
    rig.press("Track/Reloop");
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_LT(rig.position(), in + 2.0 * length);
    EXPECT_GE(rig.position(), in + length);
}

// The roll pads as a DJ holds them: the most recently pressed held pad decides the length, the
// deck repeats the click under the roll, and when the last pad comes up the deck plays on
// where it would have been had it never rolled, with the clicks back on the beat.
TEST(DeckLoopTest, HeldRollPadsRollAndGiveTheDeckBackOnTheBeat)
{
    LoopRig rig;
    Property* quarter = rig.deck("Track/Loop/QuickLoop3");
    Property* eighth = rig.deck("Track/Loop/QuickLoop1");
    ASSERT_TRUE(quarter && eighth);
    EXPECT_EQ(text(rig.deck("Track/Loop/QuickLoop3Label")), QStringLiteral("1/4"));
    EXPECT_EQ(text(rig.deck("Track/Loop/QuickLoop6Label")), QStringLiteral("1T"));
    EXPECT_FALSE(editable(quarter)) << "no track, no roll";
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    EXPECT_TRUE(editable(quarter));
    const LoopRollModifier& roll = rig.stack().loopRollModifier();
    auto hold = [&](Property* pad, bool down) {
        setOn(pad, down);
        rig.engine->idle();
        ASSERT_TRUE(rig.render());
    };

    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(8.1));
    const double pressedAt = rig.position();
    const size_t pressedBlock = rig.positions.size();
    hold(quarter, true);
    ASSERT_TRUE(roll.isActive());
    EXPECT_EQ(roll.divider(), 16);
    const double start = roll.region().start;
    EXPECT_DOUBLE_EQ(roll.region().end - start, 0.25);
    hold(eighth, true);
    EXPECT_EQ(roll.divider(), 32) << "the last pressed pad decides";
    hold(eighth, true);
    EXPECT_EQ(rig.control().loopRoll().heldDividers(), (std::vector<int>{16, 32}))
        << "a held pad again: nothing";
    hold(eighth, false);
    EXPECT_EQ(roll.divider(), 16) << "back to the pad still held";
    EXPECT_DOUBLE_EQ(roll.region().start, start);
    const long rollingFrom = rig.frames();
    ASSERT_TRUE(rig.render(1.5));
    for (size_t i = pressedBlock + 1; i < rig.positions.size(); ++i) {
        ASSERT_GE(rig.positions[i], start);
        ASSERT_LT(rig.positions[i], start + 0.25);
    }
    const std::vector<Click> rolled = rig.clicks(rollingFrom);
    ASSERT_GE(rolled.size(), 5u);
    for (size_t i = 1; i < rolled.size(); ++i)
        EXPECT_NEAR(rolled[i].frame - rolled[i - 1].frame, 5512.5, 2) << "a click every quarter beat";

    hold(quarter, false);
    EXPECT_FALSE(roll.isActive());
    const double played = double(rig.positions.size() - pressedBlock) * Block / 22050.0;
    EXPECT_NEAR(rig.position(), pressedAt + played, 0.01) << "where the deck would have been";
    const long releasedFrom = rig.frames();
    ASSERT_TRUE(rig.render(2.2));
    const std::vector<Click> after = rig.clicks(releasedFrom);
    ASSERT_GE(after.size(), 4u);
    // (The first may be cut by the return.)
    for (size_t i = 2; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].frame - after[i - 1].frame, 22050, 1);
        EXPECT_EQ(LoopRig::beatOf(after[i], 1.0f), LoopRig::beatOf(after[i - 1], 1.0f) + 1);
    }

    // Another player on the channel: the pads do nothing.
    setSelectedIndex(rig.at("/Engine/Mixer/Channel1/DSPType"), 1);
    hold(quarter, true);
    EXPECT_FALSE(roll.isActive());
    hold(quarter, false);
    setSelectedIndex(rig.at("/Engine/Mixer/Channel1/DSPType"), 0);

    setOn(rig.deck("Track/Unload"), true);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.engine->idle();
        return !isOn(rig.deck("Track/SongLoaded"));
    }));
    EXPECT_FALSE(editable(quarter));
}

// Beats far outside any track, as a broken controller script or a corrupt saved value sends
// them: the deck stays where a DJ can use it and plays on, and nothing ends the program.
TEST(DeckLoopTest, AbsurdBeatsFromAControlNeverEndThePlayer)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(2.0));
    const int failedBefore = rig.engine->failedBlocks();
    EventManager& bus = rig.stack().events();
    const std::pair<double, double> range = rig.stack().playableRange();
    struct Case
    {
        const char* name;
        std::function<Event*()> make;
    };
    const Case cases[] = {
        {"jump", [] { return new JumpEvents::Jump(1e300); }},
        {"jump back", [] { return new JumpEvents::Jump(-1e300); }},
        {"beat jump", [] { return new JumpEvents::JumpByBeats(1e300); }},
        {"quick cue", [] { return new CueEvents::TriggerQuickCue(1e300); }},
        {"instant double", [] { return new InstantDoubleEvents::Jump(-1e300); }},
        {"slip offset", [] { return new SlipModeEvents::OffsetSlipModePosition(1e300); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.post(c.make());
        rig.render(false);
        // A beat jump waits for its landing place, at the track's end, to be pre-buffered.
        TimeStretchingEvents::CreatePreBufferAt landing;
        landing.beatPosition = range.second;
        landing.purpose = 2;
        bus.send(landing);
        EXPECT_TRUE(qm25test::waitUntil([&] {
            rig.render(false);
            return !rig.stack().jumpModifier().beatJumpPending();
        }));
        EXPECT_GE(rig.position(), range.first);
        EXPECT_LE(rig.position(), range.second);
        EXPECT_FALSE(rig.stack().jumpModifier().beatJumpPending()) << "the beat jump lands at the end";
        bus.post(new JumpEvents::Jump(2.0));
        rig.render(false);
        ASSERT_TRUE(rig.render());
    }
    // A loop out there: the screen keeps showing the loop it had.
    ASSERT_TRUE(rig.control().loopControl().createLoop(4.0, 8.0, false));
    rig.render(false);
    ASSERT_DOUBLE_EQ(rig.loopStart(), 4.0);
    rig.control().loopControl().createLoop(1e300, 1e300 + 4e290, false);
    rig.render(false);
    rig.render(false);
    EXPECT_DOUBLE_EQ(rig.loopStart(), 4.0);
    EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/CurrentLoopInPosition")), 4.0 * 22050.0);
    rig.control().loopControl().deleteLoop();
    rig.render(false);

    TimeStretchingEvents::CreatePreBufferAt preBuffer;
    preBuffer.beatPosition = 1e300;
    preBuffer.purpose = 2;
    bus.send(preBuffer);
    const double before = rig.position();
    ASSERT_TRUE(rig.render(0.5));
    EXPECT_NEAR(rig.position(), before + 0.5 * 2.0, 0.05) << "and the deck plays on";
    EXPECT_EQ(rig.engine->failedBlocks(), failedBefore) << "no block was lost";
}

namespace {

double lastSpan(const vey::refptr<BeatGrid>& grid)
{
    return BeatGridControl::lastSpanTempo(*grid);
}

} // namespace

// The grid corrections a DJ makes on the screen while the track plays: each reaches the deck's
// grid (the beat the deck plays at a sample) and the track's own grid, and the buttons that
// cannot be used at the play position are not editable.
TEST(DeckBeatGridTest, TempoEditsReachTheDeckAndTheTrack)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    BeatGridControl& control = rig.control().beatGridControl();
    Property* tempo = rig.deck("Track/OriginalTempo");
    Property* proxy = rig.deck("Track/OriginalTempoProxy");
    auto deckGrid = [&] { return rig.stack().beatGrid(); };
    auto settle = [&] {
        rig.engine->idle();
        ASSERT_TRUE(rig.render());
    };
    ASSERT_NEAR(unnormalized(tempo), 120.0, 1e-3);
    EXPECT_DOUBLE_EQ(control.minTempo(), 30.0);
    EXPECT_DOUBLE_EQ(control.maxTempo(), 250.0);

    setUnnormalized(proxy, 125.0f);
    settle();
    EXPECT_NEAR(lastSpan(deckGrid()), 125.0, 1e-6);
    EXPECT_NEAR(lastSpan(rig.factory->track(rig.path)->beatGrid()), 125.0, 1e-6) << "the track keeps it";
    EXPECT_NEAR(unnormalized(tempo), 125.0, 1e-3);
    const vey::refptr<BeatGrid> before = deckGrid();
    setUnnormalized(proxy, 125.0004f);
    settle();
    EXPECT_EQ(deckGrid(), before) << "a change under half a thousandth is none";

    struct Case
    {
        const char* name;
        double request;
        double expected;
    };
    for (const Case& c :
         {Case{"above the range", 300.0, 250.0}, Case{"below it", 5.0, 30.0}, Case{"", 128.0, 128.0}}) {
        SCOPED_TRACE(c.name);
        control.setTempo(c.request);
        settle();
        EXPECT_NEAR(lastSpan(deckGrid()), c.expected, 1e-6);
    }

    // 128 doubled would leave the range: refused, the button not editable.
    EXPECT_FALSE(editable(rig.deck("Track/DoubleTempo")));
    setOn(rig.deck("Track/DoubleTempo"), true);
    settle();
    EXPECT_NEAR(lastSpan(deckGrid()), 128.0, 1e-6);
    EXPECT_FALSE(isOn(rig.deck("Track/DoubleTempo"))) << "the trigger goes back";
    setOn(rig.deck("Track/HalveTempo"), true);
    settle();
    EXPECT_NEAR(lastSpan(deckGrid()), 64.0, 1e-6);

    setOn(rig.deck("Track/IncrementTempo"), true);
    settle();
    EXPECT_NEAR(lastSpan(deckGrid()), 64.01, 1e-6) << "a step at once";
    setOn(rig.deck("Track/IncrementTempo"), false);
    setOn(rig.deck("Track/DecrementTempo"), true);
    setOn(rig.deck("Track/DecrementTempo"), false);
    settle();
    EXPECT_NEAR(lastSpan(deckGrid()), 64.0, 1e-6);

    setOn(rig.deck("Track/ResetTempo"), true);
    settle();
    EXPECT_NEAR(lastSpan(deckGrid()), 120.0, 1e-6) << "back to the analysed grid";
}

// A main cue set on an edited grid stands off the analysed beats: resetting the tempo takes it
// back to the analysed one, and Cue returns there.
TEST(DeckBeatGridTest, ResetTempoRestoresTheAnalysedMainCue)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    auto settle = [&] {
        rig.engine->idle();
        ASSERT_TRUE(rig.render());
    };
    CueData& cues = *rig.factory->track(rig.path)->cueData();
    const double analysed = doubleValue(rig.deck("Track/CuePosition"));
    EXPECT_DOUBLE_EQ(analysed, 0.0) << "the analysed cue: the first beat";

    setUnnormalized(rig.deck("Track/OriginalTempoProxy"), 125.0f);
    settle();
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(4.3));
    rig.play(); // pause
    settle();
    rig.press("Track/CueAction");
    settle();
    const double userCue = doubleValue(rig.deck("Track/CuePosition"));
    ASSERT_GT(userCue, 44100.0) << "a cue of the user's, some beats in";
    ASSERT_TRUE(cues.mainCueSetExplicitly);

    rig.press("Track/ResetTempo");
    settle();
    EXPECT_NEAR(lastSpan(rig.stack().beatGrid()), 120.0, 1e-6);
    EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/CuePosition")), analysed);
    EXPECT_DOUBLE_EQ(cues.mainCuePosition, analysed);
    EXPECT_FALSE(cues.mainCueSetExplicitly);

    // The deck goes back to the analysed cue when Cue is pressed.
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(2.0));
    setOn(rig.deck("Track/CueAction"), true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render(0.3));
    EXPECT_NEAR(rig.position(), 0.0, 1e-9);
    setOn(rig.deck("Track/CueAction"), false);
    rig.engine->idle();
}

TEST(DeckBeatGridTest, DownbeatsShiftAndAnchorsComeAndGoAtThePlayPosition)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    auto deckGrid = [&] { return rig.stack().beatGrid(); };
    // The anchor requests go to the deck and back, then the edited grid goes to the deck.
    auto press = [&](const char* name) {
        setOn(rig.deck(name), true);
        for (int i = 0; i < 3; ++i)
            rig.render(false);
    };
    const double beat8 = deckGrid()->anchors.samplePositionOfBeat(8.0);
    press("Track/OffsetPhaseForward");
    const double shifted = deckGrid()->anchors.beatAtSamplePosition(beat8);
    EXPECT_NEAR(shifted, std::round(shifted), 1e-9) << "the beats where they were";
    EXPECT_NEAR(std::fmod(shifted, 4.0), 3.0, 1e-9) << "the downbeat one beat later";

    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(10.3));
    setOn(rig.deck("Track/Play"), false);
    rig.render();
    rig.engine->idle();
    EXPECT_TRUE(editable(rig.deck("Track/InsertAnchorAtPlayPosition")));
    EXPECT_FALSE(editable(rig.deck("Track/DeleteAnchorAtPlayPosition")));
    press("Track/InsertAnchorAtPlayPosition");
    ASSERT_EQ(deckGrid()->anchors.anchors.size(), 3u);
    const int64_t inserted = deckGrid()->anchors.anchors[1].beatNumber;
    EXPECT_NEAR(double(inserted), rig.position(), 0.5);
    EXPECT_FALSE(editable(rig.deck("Track/InsertAnchorAtPlayPosition")));
    EXPECT_TRUE(editable(rig.deck("Track/DeleteAnchorAtPlayPosition")));
    const vey::refptr<BeatGrid> threeAnchors = deckGrid();
    press("Track/OffsetPhaseForward");
    EXPECT_EQ(deckGrid(), threeAnchors) << "no downbeat shift on a grid of several tempos";

    // A beat no track reaches, as a broken script could send it: the grid stays.
    BeatGridEvents::InsertAnchorAtPlayPosition absurd;
    absurd.value = 1e300;
    absurd.accepted = true;
    rig.stack().events().send(absurd);
    EXPECT_EQ(deckGrid(), threeAnchors);

    // Removing the second-to-last anchor: the last span goes on at the tempo of the one before.
    const auto& three = threeAnchors->anchors.anchors;
    const double firstSpan = double(three[1].beatNumber - three[0].beatNumber) * threeAnchors->sampleRate *
                             60.0 / (three[1].samplePosition - three[0].samplePosition);
    press("Track/DeleteAnchorAtPlayPosition");
    EXPECT_EQ(deckGrid()->anchors.anchors.size(), 2u);
    EXPECT_NEAR(BeatGridControl::lastSpanTempo(*deckGrid()), firstSpan, 1e-6);
}

TEST(DeckBeatGridTest, TapsAverageTheirIntervalsAtTheDecksSpeed)
{
    struct Case
    {
        const char* name;
        double speed;
        std::vector<qint64> gapsMs;
        std::vector<double> tempos; // 0: none
    };
    const Case cases[] = {
        {"half seconds", 1.0, {-1, 500, 500, 500}, {0, 120, 120, 120}},
        {"heard faster", 1.25, {-1, 500, 500}, {0, 96, 96}},
        {"a long pause starts again", 1.0, {-1, 500, 2500, 500}, {0, 120, 0, 120}},
        {"too fast counts on", 1.0, {-1, 200, 200, 800}, {0, 0, 0, 150}},
        {"stopped", 0.0, {-1, 500}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempoTap tap(30.0, 250.0);
        for (size_t i = 0; i < c.gapsMs.size(); ++i) {
            const std::optional<double> tempo = tap.tapAfter(c.speed, c.gapsMs[i]);
            if (c.tempos[i] == 0.0)
                EXPECT_FALSE(tempo) << i;
            else
                EXPECT_NEAR(tempo.value_or(0.0), c.tempos[i], 1e-9) << i;
        }
    }
}

// A saved loop as a DJ keeps one: the running loop goes onto an empty pad, into the track's
// loop data; later, far past it, the pad brings the deck back into it, and pressed again it
// lets the deck play on.
TEST(DeckLoopTest, ALoopSavedOnAPadIsRecalledLaterAndLeftWithTheSamePad)
{
    LoopRig rig;
    Property* pad = rig.deck("Track/LoopRegionActivate1");
    ASSERT_TRUE(pad);
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    EXPECT_FALSE(editable(pad)) << "not before the analysis";
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    EXPECT_TRUE(editable(pad));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(4.3));
    rig.press("Track/SetAutoLoop8"); // 4 beats
    ASSERT_TRUE(rig.render());
    const double start = rig.loopStart(), end = rig.loopEnd();
    ASSERT_TRUE(isOn(rig.deck("Track/LoopEnableState")));

    rig.press("Track/LoopRegionActivate1");
    EXPECT_TRUE(isOn(rig.deck("Track/LoopRegionFilled1")));
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionSelectedIndex")), 0);
    EXPECT_TRUE(isOn(rig.deck("Track/CurrentLoopRegionIsActive")));
    EXPECT_TRUE(isOn(rig.deck("Track/LoopRegion1BackgroundActive")));
    EXPECT_EQ(text(rig.deck("Track/LoopRegionName1")), QStringLiteral("Loop 1"));
    LoopData& saved = *rig.factory->track(rig.path)->loopData();
    EXPECT_TRUE(saved.isFilled(0));
    EXPECT_NEAR(saved.loopIn(0), start * 22050.0, 1e-6);
    EXPECT_NEAR(saved.loopOut(0), end * 22050.0, 1e-6);
    EXPECT_NEAR(doubleValue(rig.deck("Track/LoopRegionOutPosition1")), end * 22050.0, 1e-6);

    // Out of the loop, and on past it.
    rig.press("Track/LoopEnable");
    ASSERT_TRUE(rig.render());
    ASSERT_FALSE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_FALSE(isOn(rig.deck("Track/CurrentLoopRegionIsActive")));
    ASSERT_TRUE(rig.playTo(14.0));

    rig.press("Track/LoopRegionActivate1");
    ASSERT_TRUE(rig.render(0.5));
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_TRUE(isOn(rig.deck("Track/CurrentLoopRegionIsActive")));
    const size_t recalled = rig.positions.size();
    ASSERT_TRUE(rig.render(3.0));
    for (size_t i = recalled; i < rig.positions.size(); ++i) {
        ASSERT_GE(rig.positions[i], start);
        ASSERT_LT(rig.positions[i], end);
    }

    rig.press("Track/LoopRegionActivate1");
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(isOn(rig.deck("Track/LoopEnableState"))) << "the same pad leaves it";
    EXPECT_TRUE(saved.isFilled(0)) << "and keeps it saved";

    // What a pad's lit state follows: the region's filled state, or the loop-in while it records.
    auto padState = [&](const char* name) {
        auto* redirect = dynamic_cast<RedirectProperty*>(rig.deck(name));
        return redirect && redirect->target() ? isOn(redirect->target().get()) : false;
    };
    EXPECT_TRUE(padState("Track/LoopRegionState1")) << "the pad shows it saved";

    rig.press("Track/LoopRegionDelete1");
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(saved.isFilled(0));
    EXPECT_FALSE(isOn(rig.deck("Track/LoopRegionFilled1")));

    // With no loop running, an empty pad records one: the loop-in at the press, the loop-out at
    // the second press, and the new loop runs and is saved there.
    const double recordedFrom = rig.position();
    rig.press("Track/LoopRegionActivate2");
    ASSERT_TRUE(rig.render());
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionCreationIndex")), 1);
    EXPECT_EQ(text(rig.deck("Track/LoopRegionStatePath2")),
              QStringLiteral("/Engine/Deck1/Track/LoopInState"));
    EXPECT_TRUE(padState("Track/LoopRegionState2")) << "lit while the loop-in is armed";
    ASSERT_TRUE(rig.render(1.0));
    rig.press("Track/LoopRegionActivate2");
    ASSERT_TRUE(rig.render());
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionCreationIndex")), -1);
    EXPECT_TRUE(saved.isFilled(1));
    EXPECT_NEAR(saved.loopIn(1), recordedFrom * 22050.0, 0.05 * 22050.0);
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_TRUE(padState("Track/LoopRegionState2"));
    EXPECT_EQ(text(rig.deck("Track/LoopRegionStatePath2")),
              QStringLiteral("/Engine/Deck1/Track/LoopRegionFilled2"));

    // Moved to pad 6: the loop, its name and the selection go along.
    const double in = saved.loopIn(1), out = saved.loopOut(1);
    setInteger(rig.deck("Track/LoopRegionMoveSource"), 1);
    setInteger(rig.deck("Track/LoopRegionMoveDestination"), 5);
    rig.press("Track/LoopRegionMove");
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(saved.isFilled(1));
    ASSERT_TRUE(saved.isFilled(5));
    EXPECT_DOUBLE_EQ(saved.loopIn(5), in);
    EXPECT_DOUBLE_EQ(saved.loopOut(5), out);
    EXPECT_EQ(text(rig.deck("Track/LoopRegionName6")), QStringLiteral("Loop 2"));
    EXPECT_TRUE(isOn(rig.deck("Track/LoopRegionFilled6")));
    EXPECT_FALSE(isOn(rig.deck("Track/LoopRegionFilled2")));
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionSelectedIndex")), 5);
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState"))) << "the running loop stays on";
}

// A recording on a saved-loop pad wears its pad's colour from the scheme and ends with the
// loop-in that is deleted under it; "LoopEnable" goes to the nearest saved loop ahead; near the
// end of the track the empty pads refuse new loops.
TEST(DeckLoopTest, SavedLoopPadsTakeThePaletteColourAndAnswerDeleteEnableAndTheTrackEnd)
{
    LoopRig rig;
    rig.map->findProperty("/Scheme/ActionPanel/PadPalette/Color3")
        ->setState(StateValue::makeString("#ff8000"));
    const QColor orange(QStringLiteral("#ff8000"));
    const QColor none(0, 0, 0, 0);
    for (const char* shift : {"Track/ShiftAllCuesLeft", "Track/ShiftAllCuesRight"})
        EXPECT_TRUE(rig.deck(shift)) << shift;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    LoopData& saved = *rig.factory->track(rig.path)->loopData();
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(4.3));

    rig.press("Track/LoopRegionActivate3");
    ASSERT_TRUE(rig.render());
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionCreationIndex")), 2);
    EXPECT_EQ(color(rig.deck("Track/LoopRegion3Color")), orange) << "the scheme's colour of pad 3";
    EXPECT_EQ(color(rig.deck("Track/ActiveLoopColor")), orange) << "the loop being recorded shows it";
    EXPECT_EQ(text(rig.deck("Track/LoopRegion3Icon")), QStringLiteral("loopregionout"))
        << "the loop-out is next";

    // The loop-in deleted: the recording goes with it and the pad is free again.
    rig.press("Track/DeleteLoopIn");
    ASSERT_TRUE(rig.render());
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionCreationIndex")), -1);
    EXPECT_EQ(color(rig.deck("Track/LoopRegion3Color")), none);
    EXPECT_EQ(color(rig.deck("Track/ActiveLoopColor")), none);
    EXPECT_EQ(text(rig.deck("Track/LoopRegion3Icon")), QStringLiteral("loopregionin"));
    EXPECT_EQ(text(rig.deck("Track/LoopRegionStatePath3")),
              QStringLiteral("/Engine/Deck1/Track/LoopRegionFilled3"));
    EXPECT_FALSE(saved.isLoopLocked(2));
    EXPECT_FALSE(isOn(rig.deck("Track/LoopInState")));
    EXPECT_FALSE(rig.control().loopControl().loop().hasStart);

    // Recorded to the end this time: saved in its colour.
    rig.press("Track/LoopRegionActivate3");
    ASSERT_TRUE(rig.render(1.0));
    rig.press("Track/LoopRegionActivate3");
    ASSERT_TRUE(rig.render());
    ASSERT_TRUE(saved.isFilled(2));
    EXPECT_EQ(saved.color(2), orange);
    EXPECT_EQ(color(rig.deck("Track/ActiveLoopColor")), none);
    const std::vector<veyDj::LoopRegion> inBeats = rig.control().loopControl().loopRegions().regionsInBeats();
    ASSERT_EQ(inBeats.size(), 1u);
    EXPECT_NEAR(inBeats[0].start, saved.loopIn(2) / 22050.0, 1e-9);
    EXPECT_NEAR(inBeats[0].end, saved.loopOut(2) / 22050.0, 1e-9);
    EXPECT_FALSE(inBeats[0].active);

    // Off, on past it, a loop of the deck's own far ahead, and back before the saved one:
    // "LoopEnable" takes the saved loop, the nearer.
    rig.press("Track/LoopEnable");
    ASSERT_TRUE(rig.playTo(20.2));
    rig.press("Track/SetAutoLoop8");
    ASSERT_TRUE(rig.render());
    rig.press("Track/LoopEnable");
    ASSERT_TRUE(rig.render());
    ASSERT_FALSE(isOn(rig.deck("Track/LoopEnableState")));
    setSelectedIndex(rig.deck("Track/AutoLoopIndex"), 9); // 16 beats
    rig.engine->idle();
    const double before = rig.position();
    rig.press("Track/BeatJump/JumpBack");
    for (int i = 0; i < 100 && rig.position() > before - 8.0; ++i) {
        const double destination = rig.position() - 16.0;
        qm25test::waitUntil([&] { return rig.stack().reader()->isPreBufferedAt(2, destination); });
        ASSERT_TRUE(rig.render());
    }
    ASSERT_LT(rig.position(), inBeats[0].start);
    EXPECT_TRUE(editable(rig.deck("Track/LoopEnable")));
    rig.press("Track/LoopEnable");
    ASSERT_TRUE(rig.render());
    EXPECT_NEAR(rig.loopStart(), inBeats[0].start, 1e-9);
    EXPECT_NEAR(rig.loopEnd(), inBeats[0].end, 1e-9);
    EXPECT_TRUE(isOn(rig.deck("Track/LoopEnableState")));
    EXPECT_EQ(integer(rig.deck("Track/LoopRegionSelectedIndex")), 2);
    rig.press("Track/LoopEnable");
    ASSERT_TRUE(rig.render());

    // Into the track's end: empty pads are locked, the saved one still recalls.
    const double jumpFrom = rig.position();
    rig.press("Track/BeatJump/JumpForward");
    rig.press("Track/BeatJump/JumpForward");
    for (int i = 0; i < 100 && rig.position() < jumpFrom + 30.0; ++i) {
        const double destination = rig.clampToRange(rig.position() + 32.0);
        qm25test::waitUntil([&] { return rig.stack().reader()->isPreBufferedAt(2, destination); });
        ASSERT_TRUE(rig.render());
    }
    // Quantized to the bar, the end window is the last beat and a half.
    rig.map->findProperty("/Client/Preferences/Profile/Application/QuantizeToGrid")
        ->setState(StateValue::fromQStringListWithIndex(2, 2, {"1/8", "1/4", "1/2", "1", "4"}, false));
    rig.map->findProperty("/Engine/Master/QuantizeEnabled")
        ->setState(StateValue::makeTwoState(true, false, "Off", "On", false));
    rig.engine->idle();
    ASSERT_TRUE(rig.playTo(37.0));
    EXPECT_TRUE(editable(rig.deck("Track/LoopRegionActivate1")));
    ASSERT_TRUE(rig.playTo(39.0));
    EXPECT_FALSE(editable(rig.deck("Track/LoopRegionActivate1")));
    EXPECT_EQ(text(rig.deck("Track/LoopRegion1Icon")), QStringLiteral("loopregiondisabled"));
    EXPECT_TRUE(editable(rig.deck("Track/LoopRegionActivate3")));
}

// Seek and slip as the screen drives them, on a loaded deck.
TEST(DeckLoopTest, SeekSkipsThroughAPausedTrackAndSlipModeResumesWhereTheTrackGotTo)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    ASSERT_NEAR(rig.position(), 0.0, 1e-9);

    // Held for half a second while paused: a beat every 50 ms, and the creep in between.
    setOn(rig.deck("Track/SeekForward"), true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render(0.5));
    setOn(rig.deck("Track/SeekForward"), false);
    rig.engine->idle();
    rig.render(false);
    const double seeked = rig.position();
    EXPECT_NEAR(seeked, 10.0 + 1.0, 1.2) << "about ten skips and a second of creep";
    ASSERT_TRUE(rig.render(0.2));
    EXPECT_DOUBLE_EQ(rig.position(), seeked) << "released: the deck stands";

    setOn(rig.deck("Track/SlipMode"), true);
    rig.engine->idle();
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.render(1.0));
    const double stoppedAt = rig.position();
    rig.play(); // pause
    ASSERT_TRUE(rig.render(1.0));
    EXPECT_TRUE(isOn(rig.deck("Track/SlipModeActive"))) << "the slip pause is shown";
    EXPECT_LT(rig.position(), stoppedAt + 0.2) << "the deck itself stands";
    rig.play();
    ASSERT_TRUE(rig.render());
    EXPECT_NEAR(rig.position(), stoppedAt + 2.0, 0.1) << "on where the track got to in that second";
    EXPECT_FALSE(isOn(rig.deck("Track/SlipModeActive")));
}

// The slicer as a DJ plays it from the pads: the slicer pad mode binds the pads to the slices,
// a held pad loops its slice of the window while the track runs on underneath, and the release
// gives the deck back to the track.
TEST(DeckSlicerTest, APadOfTheSlicerModePlaysItsSliceAndTheReleaseRejoinsTheTrack)
{
    LoopRig rig;
    rig.map->findProperty("/Engine/Deck1/Pads/View")
        ->setState(StateValue::fromQStringListWithIndex(
            5, 0, {"CUES", "LOOPS", "MANUAL", "AUTO", "ROLL", "SLICER", "FIXED"}, false));
    const padtables::PadBinding third =
        padtables::bindPad(padtables::padModeDescriptor(padtables::TrackDeck, 5), 2, 1);
    Property* pad = rig.at(third.paths[padtables::Action]);
    Property* lit = rig.at(third.paths[padtables::State]);
    ASSERT_TRUE(pad && lit);
    EXPECT_EQ(text(rig.at(third.paths[padtables::Label])), QStringLiteral("3"));
    EXPECT_EQ(color(rig.at(third.paths[padtables::Color])), QColor(QStringLiteral("#FFFFFF")));

    Property* active = rig.deck("Track/Slicer/Active");
    setOn(active, true);
    rig.engine->idle();
    EXPECT_FALSE(editable(pad)) << "no track: the slice pads stay locked";
    setOn(active, false);
    rig.engine->idle();

    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    setSelectedIndex(rig.deck("Pads/View"), 0);
    rig.engine->idle();
    ASSERT_TRUE(editable(rig.deck("Track/LoopRegionActivate1")));
    setSelectedIndex(rig.deck("Pads/View"), 5);
    rig.engine->idle();
    EXPECT_FALSE(editable(rig.deck("Track/LoopRegionActivate1"))) << "the pads are the slicer's";
    setOn(rig.deck("Track/SlipMode"), true);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(9.2));
    setOn(active, true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(isOn(rig.deck("Track/SlipMode"))) << "the slicer keeps the track's place itself";
    for (const char* locked : {"Track/SlipMode", "Track/Direction", "Track/Bleep"})
        EXPECT_FALSE(editable(rig.deck(locked))) << locked;
    EXPECT_TRUE(editable(pad));
    const SlicerModifier& slicer = rig.stack().slicerModifier();
    ASSERT_TRUE(slicer.isOn());
    const double windowStart = slicer.window().start;
    EXPECT_DOUBLE_EQ(slicer.window().end - windowStart, 8.0);
    EXPECT_TRUE(isOn(rig.deck("Track/WaveformStaticViewActive")));
    EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/WaveformStaticViewStart")), windowStart);
    EXPECT_DOUBLE_EQ(doubleValue(rig.deck("Track/WaveformStaticViewLength")), 8.0);

    const double pressedAt = rig.position();
    const size_t pressedBlock = rig.positions.size();
    setOn(pad, true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(slicer.isSlicing());
    // The beat under the play position plays out, then the slice loops.
    ASSERT_TRUE(rig.render(0.6));
    const long slicingFrom = rig.frames();
    ASSERT_TRUE(rig.render(2.2));
    EXPECT_TRUE(isOn(lit)) << "the playing slice is lit";
    EXPECT_EQ(integer(rig.deck("Track/Slicer/CurrentSliceIndex")), 2);
    const double slice = windowStart + 2.0;
    for (size_t i = rig.positions.size() - 95; i < rig.positions.size(); ++i) {
        ASSERT_GE(rig.positions[i], slice);
        ASSERT_LT(rig.positions[i], slice + 1.0);
    }
    // The same beat again and again: one click a beat, each as loud as the last.
    const std::vector<Click> sliced = rig.clicks(slicingFrom);
    ASSERT_GE(sliced.size(), 4u);
    for (size_t i = 1; i < sliced.size(); ++i) {
        EXPECT_NEAR(sliced[i].frame - sliced[i - 1].frame, 22050, 2);
        EXPECT_NEAR(sliced[i].peak, sliced[0].peak, 1e-3);
    }

    setOn(pad, false);
    rig.engine->idle();
    ASSERT_TRUE(rig.render(0.6)); // the slice ends at its boundary
    EXPECT_FALSE(slicer.isSlicing());
    const double played = double(rig.positions.size() - pressedBlock) * Block / 22050.0;
    EXPECT_NEAR(rig.position(), pressedAt + played, 0.05) << "where the track got to";

    setOn(active, false);
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(slicer.isOn());
    EXPECT_EQ(selectedIndex(rig.deck("Pads/View")), 0) << "the pads leave the slicer view";
    EXPECT_TRUE(editable(rig.deck("Track/LoopRegionActivate1"))) << "and the saved loops are back";
    EXPECT_FALSE(editable(pad));
    for (const char* freed : {"Track/SlipMode", "Track/Direction", "Track/Bleep"}) {
        EXPECT_TRUE(editable(rig.deck(freed))) << freed;
        EXPECT_FALSE(isOn(rig.deck(freed))) << freed;
    }
    EXPECT_FALSE(isOn(rig.deck("Track/WaveformStaticViewActive")));
}

// Held slice pads as the fingers go down and up: the most recent held pad plays, releasing one
// that is not the most recent changes nothing, releasing the last stops slicing.
TEST(DeckSlicerTest, HeldSlicePadsPlayTheMostRecentOne)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    setOn(rig.deck("Track/Slicer/Active"), true);
    rig.engine->idle();
    SlicerControl& control = rig.control().slicer();
    Property* three = rig.deck("Track/Slicer/Slice3");
    Property* five = rig.deck("Track/Slicer/Slice5");
    using Held = std::vector<unsigned>;
    struct Step
    {
        Property* pad;
        bool down;
        Held held;
    };
    for (const std::vector<Step>& steps : std::vector<std::vector<Step>>{
             {{three, true, {2}},
              {five, true, {2, 4}},
              {five, true, {2, 4}},
              {five, false, {2}},
              {three, false, {}}},
             {{three, true, {2}}, {five, true, {2, 4}}, {three, false, {4}}, {five, false, {}}}}) {
        for (const Step& step : steps) {
            setOn(step.pad, step.down);
            rig.engine->idle();
            ASSERT_TRUE(rig.render());
            EXPECT_EQ(control.heldSlices(), step.held);
            EXPECT_EQ(rig.stack().slicerModifier().isSlicing(), !step.held.empty());
        }
    }

    // "Halve" and "Double" are one request per press and read off at once.
    setOn(rig.deck("Track/Slicer/Halve"), true);
    EXPECT_FALSE(isOn(rig.deck("Track/Slicer/Halve")));
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    EXPECT_DOUBLE_EQ(rig.stack().slicerModifier().requestedSliceLength(), 0.5);
    setOn(rig.deck("Track/Slicer/Double"), true);
    EXPECT_FALSE(isOn(rig.deck("Track/Slicer/Double")));
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    EXPECT_DOUBLE_EQ(rig.stack().slicerModifier().requestedSliceLength(), 1.0);

    // Where the window can move on no further, the slicer stays in fixed mode and says so.
    setOn(rig.deck("Track/Slicer/Active"), false);
    rig.engine->idle();
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(30.2));
    EXPECT_FALSE(isOn(rig.deck("Track/Slicer/Fixed")));
    setOn(rig.deck("Track/Slicer/Active"), true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    ASSERT_TRUE(rig.render());
    EXPECT_TRUE(isOn(rig.deck("Track/Slicer/Fixed")));
    EXPECT_TRUE(rig.stack().slicerModifier().isFixed());
    setOn(rig.deck("Track/Slicer/Fixed"), false);
    setOn(rig.deck("Track/Slicer/Active"), false);
    rig.engine->idle();

    // Where the window has no room, the deck refuses the slicer and the switch goes back off.
    ASSERT_TRUE(rig.playTo(37.5));
    setOn(rig.deck("Track/Slicer/Active"), true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    EXPECT_FALSE(rig.stack().slicerModifier().isOn());
    EXPECT_FALSE(isOn(rig.deck("Track/Slicer/Active")));
    EXPECT_TRUE(editable(rig.deck("Track/SlipMode")));

    // Unloading switches the slicer off.
    setOn(rig.deck("Track/Slicer/Active"), true);
    setOn(rig.deck("Track/Unload"), true);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.engine->idle();
        return !isOn(rig.deck("Track/SongLoaded"));
    }));
    EXPECT_FALSE(isOn(rig.deck("Track/Slicer/Active")));
    EXPECT_FALSE(editable(three));
}

// The beat-jump triggers jump by the selected auto-loop size with the beat phase kept, and a
// beat jump ends the slicer.
TEST(DeckSlicerTest, BeatJumpsGoByTheAutoLoopSizeAndEndTheSlicer)
{
    LoopRig rig;
    ASSERT_TRUE(rig.loadClicks(120.0, 40));
    rig.finishAnalysis(decktest::constantGrid(120.0, 40));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.playTo(10.3));
    struct Case
    {
        const char* trigger;
        int sizeIndex;
        double beats;
    };
    for (const Case& c :
         {Case{"Track/BeatJump/JumpForward", 7, 4.0}, Case{"Track/BeatJump/JumpBack", 7, -4.0},
          Case{"Track/BeatJump/JumpBack", 5, -1.0}, Case{"Track/BeatJump/JumpForward", 9, 16.0}}) {
        setSelectedIndex(rig.deck("Track/AutoLoopIndex"), c.sizeIndex);
        rig.engine->idle();
        ASSERT_TRUE(rig.render());
        const double before = rig.position();
        const size_t pressedBlock = rig.positions.size();
        setOn(rig.deck(c.trigger), true);
        EXPECT_FALSE(isOn(rig.deck(c.trigger))) << "a trigger reads off once pressed";
        rig.engine->idle();
        // The jump waits for its destination to be buffered.
        const double played = double(Block) / 22050.0;
        for (int i = 0; i < 100 && std::fabs(rig.position() - before) < 0.5; ++i) {
            const double destination = rig.position() + c.beats;
            qm25test::waitUntil([&] { return rig.stack().reader()->isPreBufferedAt(2, destination); });
            ASSERT_TRUE(rig.render());
        }
        const double elapsed = double(rig.positions.size() - pressedBlock) * played;
        EXPECT_NEAR(rig.position() - before - elapsed, c.beats, 1e-4) << c.trigger;
    }

    setOn(rig.deck("Track/Slicer/Active"), true);
    rig.engine->idle();
    ASSERT_TRUE(rig.render());
    ASSERT_TRUE(rig.stack().slicerModifier().isOn());
    const double slicingAt = rig.position();
    setOn(rig.deck("Track/BeatJump/JumpForward"), true);
    rig.engine->idle();
    for (int i = 0; i < 100 && rig.position() - slicingAt < 0.5; ++i) {
        const double destination = rig.position() + 4.0;
        qm25test::waitUntil([&] { return rig.stack().reader()->isPreBufferedAt(2, destination); });
        ASSERT_TRUE(rig.render());
    }
    rig.engine->idle();
    EXPECT_FALSE(isOn(rig.deck("Track/Slicer/Active")));
    EXPECT_FALSE(rig.stack().slicerModifier().isOn());
}
