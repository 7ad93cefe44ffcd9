// The synthesisers' modulation as a patch drives it: matrix rows set as the editor sets them,
// the patch's part settings handed over with its chunk, notes played and the voice's values
// read after its control ticks; the function modifiers' shapes at their edge cases.

#include "dsp/patch/X7Patch.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/instruments/SuperAnalog.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Normalised values of list rows: entry i of n.
float entry(int i, int n)
{
    // Entry 3 of 33 gives 3/32 = 0.09375. A list needs at least two entries, or this divides by
    // zero.
    return float(i) / float(n - 1);
}
// These lengths must match the synth's own lists: if one is off, entry() lands on a neighbouring
// row and the tests connect the wrong source or destination.
constexpr int Sources = 33, Modifiers = 51, Destinations = 20;
enum
{
    Lfo3 = 3,
    Knob1 = 16,
    BusA = 22,
    Constant = 30
};
enum
{
    PitchDest = 2,
    LfoRate3Dest = 15,
    BusADest = 17
};

// Holds one synth attached to a patch with a pool behind it. The synth is declared last so that it
// is destroyed first, while the pool, patch and stream it was given still exist.
struct SynthSources : ::testing::Test
{
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    std::unique_ptr<SuperAnalog> synth;

    void SetUp() override
    {
        // Rate and block size are set before the synth is built, as its constructor receives this
        // stream.
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(256);
        patch.pool = manager.get();
        synth = std::make_unique<SuperAnalog>(nullptr, &stream);
        synth->attachToPatch(&patch);
    }
    void row(int engineRow, float x) { synth->setParameterValue(X7Synth::unitIndex(engineRow), x); }
    // Slot n (0..15): source, modifier, amount, destination, depth.
    void slot(int n, int source, int modifier, float amount, int destination, float depth)
    {
        // Each slot occupies five consecutive rows, so slot 1 starts five rows after slot 0.
        const int first = X7Synth::FirstModulationRow + 5 * n;
        row(first, entry(source, Sources));
        row(first + 1, entry(modifier, Modifiers));
        row(first + 2, amount);
        row(first + 3, entry(destination, Destinations));
        row(first + 4, depth);
    }
    void note(uint8_t n)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x90, n, 100);
        synth->midiEvent(&e, 0);
    }
    // Runs whole blocks of 256, so the count is rounded up: 44100 frames become 173 blocks, or
    // 44288 frames. The audio is thrown away; the tests read the voice's values instead.
    void render(int frames)
    {
        std::vector<float> l(256), r(256);
        for (int done = 0; done < frames; done += 256) {
            float* o[2] = {l.data(), r.data()};
            int flags = 0;
            synth->process(nullptr, o, 256, &flags, 0);
        }
    }
    // Reads the voice at the head of the unit's list, so a note must have been played first. Call
    // it again after a new note, since the head may then be another voice.
    X7Synth::VoiceCore& core() { return *synth->voices->unitData<X7Synth::VoiceCore>(); }
};

} // namespace

TEST_F(SynthSources, FunctionShapesAtTheirEdges)
{
    struct Case
    {
        const char* what;
        int function;
        // Here v is the modifier's amount, s the source value and f the expected result. Clip +
        // with amount 0.75 has its ceiling at 2 · 0.75 - 1 = 0.5, so a source of 0.9 comes out as
        // 0.5.
        float v, s, f;
    } cases[] = {
        {"Drive at full amount clips", 38, 1.0f, 0.5f, 1.0f},
        {"Wrap with factor 1 keeps 0", 39, 0.0f, 0.0f, 0.0f},
        {"Wrap with factor 1 keeps 1", 39, 0.0f, 1.0f, 1.0f},
        {"Wrap with factor 1 folds 2 to 0", 39, 0.0f, 2.0f, 0.0f},
        {"Exp at the middle is flat", 42, 0.5f, 0.7f, 0.0f},
        {"Exp at the middle is flat for negatives", 42, 0.5f, -0.9f, 0.0f},
        {"Switch above its threshold", 33, 0.5f, 0.1f, 1.0f},
        {"Switch below its threshold", 33, 0.5f, -0.1f, 0.0f},
        {"Offset", 34, 0.75f, 0.25f, 0.75f},
        {"Scale by ten", 35, 1.0f, 0.1f, 1.0f},
        {"Clip + ceiling", 36, 0.75f, 0.9f, 0.5f},
        {"Clip - floor", 37, 0.25f, -0.9f, -0.5f},
        {"X-Fade window centre", 40, 0.0f, 0.0f, 1.0f},
        {"X-Fade window edge", 40, 0.0f, 1.0f, 0.0f},
        {"Quantize to half steps", 43, 0.0f, 0.3f, 0.5f},
        {"Curve at the middle is straight", 41, 0.5f, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh state, so no shape sees what an earlier one remembered.
        X7Synth::VoiceCore::FunctionState st{c.function, 0.0f, 0.0f};
        EXPECT_NEAR(synth->shape(c.function, c.s, c.v, st), c.f, 1e-4) << c.what;
    }

    // Stateful shapes: sample and hold keeps its value between samples, lag moves toward the
    // source, fade in rises to 1, peak hold jumps up and decays.
    X7Synth::VoiceCore::FunctionState hold{44, 0.0f, 0.0f};
    // From a cleared state the first call samples at once, which is why 0.3 comes through
    // unchanged.
    EXPECT_EQ(synth->shape(44, 0.3f, 0.5f, hold), 0.3f);
    EXPECT_EQ(synth->shape(44, 0.9f, 0.5f, hold), 0.3f) << "held until the next sample";
    X7Synth::VoiceCore::FunctionState lag{49, 0.0f, 0.0f};
    float last = 0.0f;
    for (int i = 0; i < 200; ++i)
        last = synth->shape(49, 1.0f, 0.0f, lag);
    EXPECT_GT(last, 0.9f);
    EXPECT_LE(last, 1.0f + 1e-6f);
    X7Synth::VoiceCore::FunctionState peak{50, 0.0f, 0.0f};
    EXPECT_EQ(synth->shape(50, 0.8f, 0.5f, peak), 0.8f);
    EXPECT_LT(synth->shape(50, 0.0f, 0.5f, peak), 0.8f);
}

TEST_F(SynthSources, UnitLfoModulatesPitchThroughTheMatrixAndIsSilentWhenOff)
{
    slot(0, Lfo3, 0, 0.5f, PitchDest, 1.0f);
    row(89, 1.0f); // LFO3 at its fastest rate
    note(60);
    std::vector<float> out;
    // 40 blocks are 10240 frames, about 0.23 s at 44100 Hz; the LFO has to swing well to both
    // sides of zero within that time.
    for (int i = 0; i < 40; ++i) {
        render(256);
        out.push_back(core().lfoOut[2]);
    }
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_LT(*lo, -0.5f);
    EXPECT_GT(*hi, 0.5f);
    const float base = core().pitch + 0.0f;
    EXPECT_NE(core().pitchLog, base) << "the LFO moves the pitch";

    X7MidiEvent allSoundOff{};
    allSoundOff.bytes[0] = 0xB0;
    // Controller 120 is MIDI's All Sound Off. The second rendered after it keeps the first note
    // apart from the one played with the LFO off.
    allSoundOff.bytes[1] = 120;
    synth->midiEvent(&allSoundOff, 0);
    render(44100);
    row(86, 0.0f); // LFO3 off
    note(60);
    render(2048);
    EXPECT_EQ(core().lfoOut[2], 0.0f);
}

TEST_F(SynthSources, KnobsAndMonoComeFromThePartSettings)
{
    // The synth goes on reading this record after setChunk: the later writes to monoMode and edit
    // take effect without handing it over again.
    X7PatchSettings settings{};
    settings.edit[0] = 0.8f;
    settings.glideTime = 1.0f;
    settings.monoMode = 2;
    EXPECT_FALSE(synth->setChunk(x7Tag("X7ps"), &settings, 8)) << "a short record is not the patch's";
    ASSERT_TRUE(synth->setChunk(x7Tag("X7ps"), &settings, sizeof settings));
    EXPECT_TRUE(synth->isMono()) << "the patch forces mono";
    settings.monoMode = 1;
    row(9, 1.0f); // the unit asks for mono; the patch forces poly
    EXPECT_FALSE(synth->isMono());

    slot(0, Knob1, 0, 0.5f, PitchDest, 1.0f);
    note(60);
    render(512);
    // Subtracting the voice's plain pitch removes the note itself. The second reading, with the
    // knob at 0, then removes whatever else moves the pitch.
    const float withKnob = core().pitchLog - core().pitch;
    settings.edit[0] = 0.0f;
    render(512);
    const float without = core().pitchLog - core().pitch;
    // The expected shift is 0.8 · 2.7725887 · 0.25, about 0.5545.
    EXPECT_NEAR(withKnob - without, 0.8f * 2.7725887f * 0.25f, 1e-4) << "knob 1 times the pitch depth";
}

TEST_F(SynthSources, BusCarriesOneConnectionIntoTheNextWithinATick)
{
    slot(0, Constant, 0, 0.5f, BusADest, 0.75f); // bus A = 0.5
    slot(1, BusA, 0, 0.5f, PitchDest, 1.0f);     // pitch += 0.5 · 0.693
    note(60);
    render(512);
    EXPECT_NEAR(core().bus[0], 0.5f, 1e-6);
    const float routed = core().pitchLog - core().pitch;
    // Sending the constant to destination 0 takes it off the bus while slot 1 stays connected, so
    // the pitch falls by just what the bus carried, about 0.3466.
    slot(0, Constant, 0, 0.5f, 0, 0.75f);
    render(512);
    EXPECT_NEAR(routed - (core().pitchLog - core().pitch), 0.5f * 2.7725887f * 0.25f, 1e-4);
}

TEST_F(SynthSources, LfoRateDestinationSpeedsTheUnitLfo)
{
    slot(0, Constant, 0, 0.5f, LfoRate3Dest, 1.0f);
    note(60);
    render(256);
    // This array counts from the first unit LFO, so LFO3 is index 0 here, while lfoOut holds it at
    // index 2.
    EXPECT_NEAR(core().lfoRateMod[0], 4.60517f * 0.5f, 1e-5);
}

TEST_F(SynthSources, LfoNamesAndStepDataTravelAsChunks)
{
    // These chunks are addressed by the unit's parameter index, not by a four-letter tag like the
    // patch settings.
    const int name3 = X7Synth::unitIndex(186), data3 = X7Synth::unitIndex(187), amp = X7Synth::unitIndex(191);
    ASSERT_TRUE(synth->setChunk(uint32_t(name3), "Wobble", 7));
    ASSERT_TRUE(synth->setChunk(uint32_t(amp), "Pluck", 6));
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(synth->getChunk(uint32_t(name3), size)), "Wobble");
    // Six letters and the closing zero, which has to travel too for the text to be read back as a
    // C string.
    EXPECT_EQ(size, 7);
    EXPECT_STREQ(static_cast<const char*>(synth->getChunk(uint32_t(amp), size)), "Pluck");

    // Three steps {version 1, order 0, mode, count, options, points}.
    uint8_t record[8 + 3 * 8] = {1, 0, 0x21, 3, 0, 0, 0, 0};
    // Three pairs of x and y at 8 bytes each; with the 8 header bytes the record is 32 bytes long.
    const float points[6] = {0.0f, -1.0f, 0.5f, 1.0f, 1.0f, -1.0f};
    std::memcpy(record + 8, points, sizeof points);
    ASSERT_TRUE(synth->setChunk(uint32_t(data3), record, sizeof record));
    const auto* back = static_cast<const uint8_t*>(synth->getChunk(uint32_t(data3), size));
    ASSERT_EQ(size, int(sizeof record));
    EXPECT_EQ(std::memcmp(back, record, sizeof record), 0);

    // Ten bytes end inside the first point although the header announces three. The earlier
    // three-point shape does not survive this either: the default has four points.
    synth->setChunk(uint32_t(data3), record, 10);
    EXPECT_EQ(synth->unitLfo(0).header.points, 4) << "a short record installs the default shape";
}
