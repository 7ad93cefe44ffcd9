// The modulation effects driven as a patch drives them: created by name, parameters set by
// name, blocks rendered and the sweeps, gains and taps found in the audio.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/Chorus.h"
#include "dsp/units/effects/Ensemble.h"
#include "dsp/units/effects/Flanger.h"
#include "dsp/units/effects/MultiChorus.h"
#include "dsp/units/effects/Phaser.h"
#include "dsp/units/effects/VintageChorus.h"
#include "dsp/units/effects/VintageFlanger.h"
#include "dsp/units/effects/VintagePhaser.h"
#include "dsp/units/effects/VintageTremolo.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace effects;

namespace {

constexpr uint32_t kLfoTag = 0x6c666f20;

// Writes the same sine to both channels, starting at phase 0, so any difference between left and
// right afterwards comes from the effect.
void fillSine(Render& r, float hz, float rate, float amplitude = 0.5f)
{
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
}

// Largest absolute sample from the given index on; starting past an impulse leaves out its dry
// part. A start beyond the end gives 0.
float peak(const std::vector<float>& s, std::size_t from = 0)
{
    float m = 0.0f;
    for (std::size_t i = from; i < s.size(); ++i)
        m = std::max(m, std::fabs(s[i]));
    return m;
}

// Counts the events of kind 2 and keeps the row of the last one. The tests use it to see that
// switching Sync announces the changed Rate row. It asks for immediate delivery, so the count can
// be read straight after the parameter is set.
struct Observed : wzObserver
{
    int kind2 = 0, index = -1;
    void notify(wzDSP*, int event, int i, float, int, int) override
    {
        if (event == 2) {
            ++kind2;
            index = i;
        }
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
};

// Every row at 0 and at 1 in turn, from the defaults: output must stay finite and bounded.
void expectExtremesBounded(const char* type, float bound)
{
    for (float extreme : {0.0f, 1.0f}) {
        Stream stream(48000.0f, 128);
        // This first unit only supplies the number of rows; the audio runs through a new unit for
        // each row.
        Unit unit = make(type);
        const int rows = unit->parameterCount(true);
        for (int row = 0; row < rows; ++row) {
            // A fresh unit keeps every other row at its default and carries no sound over from the
            // row before, so a failure names the one row that caused it.
            Unit u = make(type);
            u->setParameterValue(row, extreme);
            u->setStreamInfo(&stream.info);
            Render r(48000);
            fillSine(r, 220.0f, 48000.0f, 1.0f);
            r.run(*u, 128);
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]))
                    << type << " row " << row << " at " << extreme;
                // The two channels are checked as a sum against twice the bound, so one may exceed
                // the bound while the other is low: with 8 the sum must stay below 16.
                ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 2.0f * bound)
                    << type << " row " << row << " at " << extreme;
            }
        }
    }
}

} // namespace

// Renders one sample per block, because the chunk can only be read between blocks and the switch
// from 0 to 1 has to be found to within a few samples.
TEST(Chorus, LfoChunkReportsTheSecondHalfOfTheLeftCycle)
{
    Stream stream(48000.0f, 1);
    Unit unit = make("Chorus");
    set(*unit, "LfoPhase", 0.5f); // offset target 2: the left tap runs with the LFO itself
    unit->setStreamInfo(&stream.info);
    // 1 Hz: one cycle is 48000 samples, the second half starts at 24000.
    Render r(48000);
    int size = 0;
    int ones = 0, zeros = 0;
    for (int i = 0; i < 48000; ++i) {
        r.run(*unit, 1, i, 1);
        const float v = *static_cast<const float*>(unit->getChunk(kLfoTag, size));
        ASSERT_EQ(size, 4);
        ASSERT_TRUE(v == 0.0f || v == 1.0f);
        (v == 1.0f ? ones : zeros) += 1;
        if (i == 12000)
            EXPECT_EQ(v, 0.0f);
        if (i == 36000)
            EXPECT_EQ(v, 1.0f);
    }
    EXPECT_NEAR(ones, 24000, 48); // float phase steps drift by a few samples a cycle
    // An unknown chunk id must give null and also set the size to 0, so no caller goes on with the
    // 4 left from the last good call.
    EXPECT_EQ(unit->getChunk('abcd', size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(Chorus, MixBelowOnePercentForcesFeedbackOffAndRaisingItRestores)
{
    Stream stream;
    Unit unit = make("Chorus");
    auto* chorus = as<Chorus>(unit);
    unit->setStreamInfo(&stream.info);
    // A stored value reaches the targets at the next block's start.
    const auto setThenBlock = [&](const char* row, float value) {
        set(*unit, row, value);
        Render r(128);
        r.run(*unit, 128);
    };
    setThenBlock("Feedback", 1.0f);
    EXPECT_FLOAT_EQ(chorus->feedbackTarget(), 0.245f);
    // A Mix of 0.005 lies under the one percent limit, so the feedback target drops to 0 although
    // the Feedback row still holds 1.0.
    setThenBlock("Mix", 0.005f);
    EXPECT_EQ(chorus->feedbackTarget(), 0.0f);
    // Changed while Mix holds it off: the target stays 0 but the new value is kept, and it shows
    // as 0.245 x 0.8 = 0.196 once Mix is raised.
    setThenBlock("Feedback", 0.8f);
    EXPECT_EQ(chorus->feedbackTarget(), 0.0f);
    setThenBlock("Mix", 0.5f);
    EXPECT_FLOAT_EQ(chorus->feedbackTarget(), 0.245f * 0.8f);
}

TEST(Chorus, WetPathFadesInAfterStreamSetUpWhileDryIsAtOnce)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Chorus");
    set(*unit, "Mix", 0.0f);
    unit->setStreamInfo(&stream.info);
    // Mix 0 is dry only, at unity.
    Render dry(512);
    fillSine(dry, 440.0f, 48000.0f);
    const std::vector<float> in = dry.left;
    // The comparison starts at sample 0, so the dry gain has to be in place at once and must not
    // fade in.
    dry.run(*unit, 128);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(dry.left[i], in[i], 1e-6f);

    set(*unit, "Mix", 1.0f);
    // Setting the stream up again starts the wet gain from 0. One block of 128 samples must bring
    // it above 0 but not to a tenth of its final 0.25, and a second of rendering brings it all the
    // way.
    unit->setStreamInfo(&stream.info);
    auto* chorus = as<Chorus>(unit);
    EXPECT_EQ(chorus->wetGain(), 0.0f);
    Render r(128);
    r.run(*unit, 128);
    const float early = chorus->wetGain();
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.25f * 0.1f);
    Render more(48000);
    more.run(*unit, 128);
    EXPECT_NEAR(chorus->wetGain(), 0.25f, 1e-4f);
}

TEST(Chorus, ImpulseReachesTheTapAfterTheSetDelay)
{
    // Depth 0, delay 6 ms at 48 kHz: 288 samples, the tap sees q + 1 samples.
    Stream stream(48000.0f, 64);
    Unit unit = make("Chorus");
    set(*unit, "Depth", 0.0f);
    set(*unit, "Mix", 1.0f);
    unit->setStreamInfo(&stream.info);
    // A second of silence lets the delay and the wet gain settle before the impulse, which would
    // otherwise meet a moving tap.
    Render warm(48000);
    warm.run(*unit, 64);
    Render r(2048);
    r.left[100] = 1.0f;
    r.run(*unit, 64);
    int first = -1;
    // The search begins one sample after the impulse, so its dry part cannot be taken for the tap.
    for (int i = 101; i < 2048 && first < 0; ++i)
        if (std::fabs(r.left[i]) > 1e-3f)
            first = i;
    EXPECT_NEAR(first - 100, 289, 1);
}

TEST(Chorus, SilentInputSkipsAfterTheTailAndAParameterChangeWakesIt)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Chorus");
    unit->setStreamInfo(&stream.info);
    Render r(48000);
    r.run(*unit, 128, 0, -1, wzDSP::InputSilent);
    EXPECT_TRUE(r.flags & wzDSP::OutputSilent);
    set(*unit, "Mix", 0.9f);
    Render one(128);
    // The flags carry the silent state from one Render to the next, as if both were one stream.
    // The input is still silent here, so only the new Mix value can end the skipping.
    one.flags = r.flags;
    one.run(*unit, 128, 0, -1, wzDSP::InputSilent);
    EXPECT_FALSE(one.flags & wzDSP::OutputSilent);
}

TEST(Flanger, SyncStepsRateThroughDivisionsAndTellsTheObserver)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("Flanger");
    auto* observed = new Observed;
    ASSERT_TRUE(unit->setObserver(observed));
    unit->setStreamInfo(&stream.info);
    // Set-up may already have sent events, so the count starts again just before Sync changes.
    observed->kind2 = 0;
    set(*unit, "Sync", 1.0f);
    EXPECT_EQ(observed->kind2, 1);
    EXPECT_EQ(observed->index, 2);
    const wzParameterDescription* row = unit->parameterInfo(2);
    ASSERT_NE(row->type, nullptr);
    EXPECT_EQ(row->type->steps(), 15);
    char text[64];
    row->type->toText(text, 0.0f);
    EXPECT_STREQ(text, "8/4");
    row->type->toText(text, 1.0f);
    EXPECT_STREQ(text, "16");

    auto* flanger = as<Flanger>(unit);
    const float bps = static_cast<float>(stream.info.beatsPerSample());
    // Pairs of Rate setting and LFO cycles per beat. The sixteen divisions lie 1/15 apart, from
    // "8/4" (one cycle in 8 beats, 0.125) to "16" (four cycles a beat).
    const struct
    {
        float x;
        float cyclesPerBeat;
    } cases[] = {{0.0f, 0.125f}, {9.0f / 15.0f, 1.0f}, {1.0f, 4.0f}, {12.0f / 15.0f, 2.0f}};
    for (const auto& c : cases) {
        set(*unit, "Rate", c.x);
        Render block(128);
        block.run(*unit, 128);
        // One LFO cycle spans 2 in phase, from -1 to 1, hence the factor 2. At 120 BPM and 48 kHz
        // a beat is 24000 samples, so one cycle a beat gives 2 / 24000 per sample.
        EXPECT_NEAR(flanger->phaseIncrement(), 2.0f * c.cyclesPerBeat * bps, 1e-9f) << c.x;
    }
    set(*unit, "Sync", 0.0f);
    EXPECT_EQ(observed->kind2, 2);
    // The old row pointer still refers to the synced description, so a different type here shows
    // that the free-running one is back.
    EXPECT_NE(unit->parameterInfo(2)->type, row->type);
}

TEST(Flanger, SyncedLfoLocksToTheSongPosition)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("Flanger");
    set(*unit, "Sync", 1.0f);
    set(*unit, "Rate", 9.0f / 15.0f); // one cycle a beat
    unit->setStreamInfo(&stream.info);
    // Skipped blocks (silent input, tail over) set the phase from the position directly.
    const struct
    {
        double beat;
        float phase;
    } cases[] = {{0.0, 0.0f}, {0.25, 0.5f}, {-0.25, 0.5f}, {10.75, -0.5f}, {3.5, -1.0f}};
    for (const auto& c : cases) {
        stream.info.setBeatPosition(c.beat);
        Render r(128);
        r.flags = wzDSP::InputSilent;
        r.run(*unit, 128, 0, -1, wzDSP::InputSilent);
        // Makes sure the block really was skipped; otherwise the phase below would be one that
        // rendering had moved on.
        ASSERT_TRUE(r.flags & wzDSP::OutputSilent);
        // Both sides are compared without sign, because -1 and 1 are the same point of the cycle.
        EXPECT_NEAR(std::fabs(as<Flanger>(unit)->phase()), std::fabs(c.phase), 1e-5f) << c.beat;
    }
}

// With Mix at 1 the targets are dry 0 and wet 1; holding Trigger moves both to 0.75. After release
// they glide back: one beat later the dry target is still on its way, and after 24000 + 24064
// samples, just over two beats, it has arrived.
TEST(Flanger, TriggerHoldsHalfMixAndReleaseGlidesBackWithinTwoBeats)
{
    Stream stream(48000.0f, 128, 120.0); // a beat is 24000 samples
    Unit unit = make("Flanger");
    set(*unit, "Mix", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* flanger = as<Flanger>(unit);
    EXPECT_NEAR(flanger->dryTarget(), 0.0f, 1e-6f);
    set(*unit, "Trigger", 1.0f);
    Render held(4800);
    held.run(*unit, 128);
    EXPECT_NEAR(flanger->dryTarget(), 0.75f, 1e-6f);
    EXPECT_NEAR(flanger->wetTarget(), 0.75f, 1e-6f);
    set(*unit, "Trigger", 0.0f);
    Render oneBeat(24000);
    oneBeat.run(*unit, 128);
    const float halfway = flanger->dryTarget();
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 0.75f);
    Render rest(24064);
    rest.run(*unit, 128);
    EXPECT_NEAR(flanger->dryTarget(), 0.0f, 1e-6f);
    EXPECT_NEAR(flanger->wetTarget(), 1.0f, 1e-6f);
}

TEST(Flanger, RestoreChunkLimitsFeedbackAndHighFeedbackLowersTheWet)
{
    Stream stream;
    Unit unit = make("Flanger");
    unit->setStreamInfo(&stream.info);
    auto* flanger = as<Flanger>(unit);
    // The render side works the targets out at its block start.
    auto block = [&] {
        Render r(64);
        r.run(*unit, 64);
    };
    const float cleanWet = flanger->wetTarget();
    set(*unit, "Feedback", 1.0f);
    block();
    EXPECT_NEAR(flanger->feedbackTarget(), 4.05f, 1e-5f);
    // The wet level falls with the sixth power of the feedback: 4.05 to the sixth is about 4413,
    // times 0.000122 is 0.538, so about 46 percent of the wet remains.
    EXPECT_NEAR(flanger->wetTarget() / cleanWet, 1.0f - 0.000122f * std::pow(4.05f, 6.0f), 1e-4f);
    // The chunk needs no data; its id alone sets the limit. The feedback in use is held to 3 while
    // the stored parameter keeps its 1.0, so what the user set is not overwritten.
    EXPECT_TRUE(unit->setChunk(0x58377a7a, nullptr, 0));
    block();
    EXPECT_FLOAT_EQ(flanger->feedbackTarget(), 3.0f);
    EXPECT_FLOAT_EQ(unit->getParameterValue(unit->findParameter("Feedback", 0)), 1.0f);
    // A second block works the targets out again from the stored 1.0, so this shows that the limit
    // lasts beyond the block that first applied it.
    block();
    EXPECT_FLOAT_EQ(flanger->feedbackTarget(), 3.0f);
    set(*unit, "Feedback", 0.0f);
    unit->setChunk(0x58377a7a, nullptr, 0);
    block();
    // The limit works on both signs: the lowest Feedback setting is negative and stops at -3.
    EXPECT_FLOAT_EQ(flanger->feedbackTarget(), -3.0f);
    EXPECT_FALSE(unit->setChunk('abcd', nullptr, 0));
}

TEST(Flanger, OffsetHalfMakesBothTapsEqualAndInvertFlipsTheWet)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Flanger");
    set(*unit, "Mix", 1.0f);
    set(*unit, "Invert", 1.0f);
    unit->setStreamInfo(&stream.info);
    // 20 Hz: the longest tap delay stays a small part of the period.
    Render r(48000);
    fillSine(r, 20.0f, 48000.0f);
    const std::vector<float> in = r.left;
    r.run(*unit, 128);
    // Offset is left at its default, which gives both channels the same delay; with the same sine
    // in both, the outputs must agree.
    for (std::size_t i = 0; i < r.left.size(); ++i)
        ASSERT_NEAR(r.left[i], r.right[i], 1e-6f);
    // Wet only, inverted: at a short delay the output opposes the input.
    double dot = 0.0;
    // Leaves out the first half second, in which the wet gain is still settling. A negative sum of
    // products means that the output mostly opposes the input.
    for (std::size_t i = 24000; i < in.size(); ++i)
        dot += static_cast<double>(r.left[i]) * in[i];
    EXPECT_LT(dot, 0.0);
}

// Impulse response of a chain of first-order all-passes with one fixed coefficient.
std::vector<float> allPassChain(int stages, float a, int frames)
{
    std::vector<float> sPrev(stages, 0.0f), yPrev(stages, 0.0f), out(frames);
    for (int i = 0; i < frames; ++i) {
        float v = i == 0 ? 1.0f : 0.0f;
        for (int k = 0; k < stages; ++k) {
            // Each output is the previous input plus a times (previous output minus present
            // input). For an impulse and a = 0.869 one stage gives -0.869, then 1 - 0.869 squared
            // = 0.245. Both stored values are updated only after use, as the formula needs the
            // previous sample's.
            const float y = sPrev[k] + a * (yPrev[k] - v);
            sPrev[k] = v;
            yPrev[k] = y;
            v = y;
        }
        out[i] = v;
    }
    return out;
}

// With Feedback at 0 and Mix at 1 the output is the bare all-pass chain, so its impulse response
// can be compared with the model sample by sample. The number of stages is what tells the Poles
// entries apart.
TEST(Phaser, PoleSettingsRunTheirStagesAtTheCentreWithDepthZero)
{
    // Depth 0 holds the coefficient at the Centre frequency (1 kHz at the default).
    const float a = 1.0f - 6.2831855f * 1000.0f / 48000.0f;
    const struct
    {
        int entry;
        float mix;
        int stages;
    } cases[] = {
        {0, 1.0f, 4}, // "2": two stages before the mix point, two in the loop
        {1, 1.0f, 8}, // "4"
        {2, 1.0f, 6}, // "6": all inside the loop
        {3, 1.0f, 8}, // "8"
    };
    for (const auto& c : cases) {
        Stream stream(48000.0f, 64);
        Unit unit = make("Phaser");
        set(*unit, "Depth", 0.0f);
        set(*unit, "Feedback", 0.0f);
        set(*unit, "Mix", c.mix);
        unit->setParameterValue(unit->findParameter("Poles", 0), entry(*unit, "Poles", c.entry));
        unit->setStreamInfo(&stream.info);
        EXPECT_EQ(as<Phaser>(unit)->controlPeriod(), 17);
        // A tenth of a second of silence lets the coefficient reach its target; the stages hold
        // only zeros, so the impulse then starts from an empty chain.
        Render warm(4800);
        warm.run(*unit, 64);
        EXPECT_NEAR(as<Phaser>(unit)->leftCoefficient(), a, 1e-5f);
        Render r(4096);
        r.left[0] = 1.0f;
        r.run(*unit, 64);
        const std::vector<float> want = allPassChain(c.stages, a, 4096);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR(r.left[i], want[i], 2e-4f) << "entry " << c.entry << " at " << i;
    }
}

TEST(Phaser, SyncTellsTheObserverAndLocksWithTheDivisionOffset)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("Phaser");
    auto* observed = new Observed;
    ASSERT_TRUE(unit->setObserver(observed));
    unit->setStreamInfo(&stream.info);
    observed->kind2 = 0;
    set(*unit, "Sync", 1.0f);
    EXPECT_EQ(observed->kind2, 1);
    EXPECT_EQ(observed->index, 1);
    EXPECT_EQ(unit->parameterInfo(1)->type->steps(), 15);
    const float x = 9.0f / 15.0f; // one cycle a beat: K = 2, offset K * x
    set(*unit, "Rate", x);
    const struct
    {
        double beat;
    } cases[] = {{0.0}, {0.25}, {-0.25}, {7.6}};
    for (const auto& c : cases) {
        stream.info.setBeatPosition(c.beat);
        Render r(128);
        r.flags = wzDSP::InputSilent;
        r.run(*unit, 128, 0, -1, wzDSP::InputSilent);
        ASSERT_TRUE(r.flags & wzDSP::OutputSilent);
        // Twice the beat distance plus the offset 2 x 0.6, wrapped and moved to -1 to 1. Beat 0
        // gives 1.2 - 1 = 0.2; beat 7.6 gives 15.2 + 1.2 = 16.4, wrapped 0.4, so -0.6.
        const float want = static_cast<float>(std::fmod(std::fabs(c.beat) * 2.0 + 2.0 * x, 2.0) - 1.0);
        EXPECT_NEAR(as<Phaser>(unit)->phase(), want, 1e-5f) << c.beat;
    }
}

TEST(Phaser, FreeLfoSweepsTheCoefficientAtTheRate)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Phaser");
    set(*unit, "Depth", 1.0f);
    unit->setStreamInfo(&stream.info);
    // 1 Hz: the coefficient comes back to its extreme once a second.
    float lo = 1.0f, hi = -1.0f;
    Render r(128);
    // 375 blocks of 128 samples are 48000, exactly one cycle at 1 Hz, so both ends of the sweep
    // are passed.
    for (int b = 0; b < 375; ++b) {
        r.run(*unit, 128);
        lo = std::min(lo, as<Phaser>(unit)->leftCoefficient());
        hi = std::max(hi, as<Phaser>(unit)->leftCoefficient());
    }
    // 100 Hz to 10 kHz at full depth.
    EXPECT_NEAR(hi, 1.0f - 6.2831855f * 100.0f / 48000.0f, 2e-3f);
    // The higher the frequency, the lower the coefficient: about 0.987 at 100 Hz and -0.309 at 10
    // kHz. It is read only once a block, and at the high end it moves faster, hence the wider
    // tolerance.
    EXPECT_NEAR(lo, 1.0f - 6.2831855f * 10000.0f / 48000.0f, 2e-2f);
}

TEST(VintageTremolo, SquareAtFullDepthClosesToTheFloorSquared)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageTremolo");
    set(*unit, "Depth", 1.0f);
    set(*unit, "Rate", 0.0f); // 0.25 Hz: the closed part of a cycle lasts long enough to settle
    unit->setStreamInfo(&stream.info);
    // Four seconds are one full cycle at 0.25 Hz. The input is a constant 1, so the output is the
    // gain itself.
    Render r(192000);
    std::fill(r.left.begin(), r.left.end(), 1.0f);
    std::fill(r.right.begin(), r.right.end(), 1.0f);
    r.run(*unit, 128);
    const float lowest = *std::min_element(r.left.begin(), r.left.end());
    // The gain may come within one percent of 1e-16 but not below it, so even the closed part of
    // the square does not reach zero.
    EXPECT_GE(lowest, 1e-16f * 0.999f);
    EXPECT_LT(lowest, 1.01e-16f);
    EXPECT_NEAR(*std::max_element(r.left.begin(), r.left.end()), 1.0f, 1e-4f);
    // "Trem" keeps the channels together.
    for (std::size_t i = 0; i < r.left.size(); ++i)
        ASSERT_EQ(r.left[i], r.right[i]);
}

TEST(VintageTremolo, PanOpensTheChannelsAlternately)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageTremolo");
    set(*unit, "Depth", 1.0f);
    unit->setParameterValue(unit->findParameter("Mode", 0), entry(*unit, "Mode", 1));
    unit->setStreamInfo(&stream.info);
    Render r(96000);
    std::fill(r.left.begin(), r.left.end(), 1.0f);
    std::fill(r.right.begin(), r.right.end(), 1.0f);
    r.run(*unit, 128);
    double product = 0.0, energy = 0.0;
    for (std::size_t i = 48000; i < r.left.size(); ++i) {
        product += static_cast<double>(r.left[i]) * r.right[i];
        energy += static_cast<double>(r.left[i]) * r.left[i];
    }
    // If both channels opened together, the product would equal the energy; when one is open while
    // the other is closed, it falls well below. The first second is left out.
    EXPECT_LT(product, 0.5 * energy);
}

TEST(VintageTremolo, SineAtFullDepthComesCloseToSilence)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageTremolo");
    set(*unit, "Depth", 1.0f);
    unit->setParameterValue(unit->findParameter("Shape", 0), entry(*unit, "Shape", 0));
    unit->setStreamInfo(&stream.info);
    Render r(96000);
    std::fill(r.left.begin(), r.left.end(), 1.0f);
    std::fill(r.right.begin(), r.right.end(), 1.0f);
    r.run(*unit, 128);
    // The minimum and maximum are taken after the first half second, so start-up does not count.
    // The input is 1, so both are gains: nearly closed at one end and nearly open at the other.
    EXPECT_LT(*std::min_element(r.left.begin() + 24000, r.left.end()), 0.03f);
    EXPECT_GT(*std::max_element(r.left.begin() + 24000, r.left.end()), 0.9f);
}

TEST(VintageTremolo, SyncRelocksToTheSongPositionWithItsPhase)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("VintageTremolo");
    auto* observed = new Observed;
    ASSERT_TRUE(unit->setObserver(observed));
    unit->setStreamInfo(&stream.info);
    observed->kind2 = 0;
    set(*unit, "Sync", 1.0f);
    EXPECT_EQ(observed->kind2, 1);
    EXPECT_EQ(observed->index, 2);
    set(*unit, "Rate", 9.0f / 15.0f); // one cycle a beat
    const double bps = stream.info.beatsPerSample();
    // The expected phases follow beat + 0.5 - SyncPhase, wrapped into 0 to 1. SyncPhase 0.75 at
    // beat 0 gives -0.25, which is 0.75, and 0.5 at beat -0.25 gives 0.75 as well.
    const struct
    {
        float syncPhase;
        double beat;
        float phase; // after the block's first sample
    } cases[] = {{0.75f, 0.0, 0.75f}, {0.75f, 3.0, 0.75f},  {0.5f, 2.0, 0.0f},
                 {0.5f, 0.25, 0.25f}, {0.5f, -0.25, 0.75f}, {0.25f, 1.0, 0.25f}};
    for (const auto& c : cases) {
        set(*unit, "SyncPhase", c.syncPhase);
        stream.info.setBeatPosition(c.beat);
        // A block of one sample keeps the reading as close as possible to the lock: the phase has
        // moved on by one step only, which at one cycle a beat equals the beats per sample.
        Render r(1);
        r.left[0] = r.right[0] = 1.0f;
        r.run(*unit, 1);
        float want = c.phase + static_cast<float>(bps);
        // Both sides are reduced to the fraction, so a phase that has passed 1 but is not yet
        // wrapped still matches.
        EXPECT_NEAR(std::fmod(as<VintageTremolo>(unit)->phase(), 1.0f), std::fmod(want, 1.0f), 1e-5f)
            << c.syncPhase << " at " << c.beat;
    }
}

TEST(Ensemble, MixZeroFeedsNothingInButStillAddsTheVoices)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Ensemble");
    set(*unit, "Mix", 0.0f);
    unit->setStreamInfo(&stream.info);
    // From a fresh line nothing but the input comes out.
    Render clean(4800);
    clean.left[10] = clean.right[10] = 1.0f;
    clean.run(*unit, 128);
    EXPECT_NEAR(clean.left[10], 1.0f, 1e-6f);
    EXPECT_LT(peak(clean.left, 11), 1e-5f);

    // With sound in the line, turning Mix to 0 keeps the voices in the output.
    set(*unit, "Mix", 0.75f);
    // Set up again after Mix is raised, so the sound part starts fresh and not from the impulse
    // test above.
    unit->setStreamInfo(&stream.info);
    Render sound(9600);
    fillSine(sound, 300.0f, 48000.0f);
    sound.run(*unit, 128);
    set(*unit, "Mix", 0.0f);
    // This input is silent, so whatever comes out was left in the delay line: Mix controls what
    // goes in, not what the voices add to the output.
    Render after(4800);
    after.run(*unit, 128);
    EXPECT_GT(peak(after.left, 0), 0.01f);
    // ...and they die away with the light feedback.
    Render later(96000);
    later.run(*unit, 128);
    EXPECT_LT(peak(later.left, 90000), 1e-4f);
}

// Shimmer and Delay are at 0, so only the Depth sweep moves the voices. Its limits are 0.2 x 288 =
// 57.6 and 0.7 x 288 = 201.6 samples.
TEST(Ensemble, VoicesStartAHundredSamplesBackAndGlideToTheirSweep)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Ensemble");
    set(*unit, "Shimmer", 0.0f);
    set(*unit, "Delay", 0.0f);
    unit->setStreamInfo(&stream.info);
    auto* ensemble = as<Ensemble>(unit);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ensemble->voiceDelay(k), 100.0f);
    // Depth 6 ms = 288 samples; voice 1 sweeps (0.45 +- 0.25) of it.
    float lo = 1e9f, hi = 0.0f;
    Render r(64);
    for (int b = 0; b < 1500; ++b) {
        r.run(*unit, 64);
        // Skips the first 101 blocks, while the voice is still gliding from its starting delay of
        // 100 and is not yet inside its sweep.
        if (b > 100) {
            lo = std::min(lo, ensemble->voiceDelay(0));
            hi = std::max(hi, ensemble->voiceDelay(0));
        }
    }
    EXPECT_NEAR(lo, 0.2f * 288.0f, 6.0f);
    EXPECT_NEAR(hi, 0.7f * 288.0f, 6.0f);
}

TEST(MultiChorus, VoicesStartAHundredSamplesBackAndGlideToTheirTargets)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("MultiChorus");
    set(*unit, "Depth", 0.0f);
    unit->setStreamInfo(&stream.info);
    auto* chorus = as<MultiChorus>(unit);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(chorus->voiceDelay(k), 100.0f) << k;
    // Delay 6 ms = 288 samples; a longer delay grows by at most a sample per sample.
    Render r(32);
    r.run(*unit, 32);
    // A delay that grew faster than one sample per sample would make the read point run backwards
    // through the line. After 32 samples it can have gone from 100 to 132 at most.
    EXPECT_LE(chorus->voiceDelay(0), 100.0f + 32.0f + 1e-3f);
    Render more(9600);
    // The remaining way to 288 takes at least 156 more samples at that limit, so 9600 leave ample
    // time to settle.
    more.run(*unit, 128);
    EXPECT_NEAR(chorus->voiceDelay(0), 288.0f, 1.0f);
    EXPECT_NEAR(chorus->voiceDelay(1), 288.0f, 1.0f);
}

TEST(MultiChorus, MixZeroPassesTheInputAndPreDelayZeroKeepsASample)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("MultiChorus");
    set(*unit, "Mix", 0.0f);
    set(*unit, "PreDelay", 0.0f);
    set(*unit, "Depth", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(9600);
    fillSine(r, 500.0f, 48000.0f);
    const std::vector<float> in = r.left;
    r.run(*unit, 128);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(r.left[i], in[i], 1e-5f) << i;
    // Even with PreDelay and Depth at 0 the tap stays about 1.01 samples back and does not come
    // down to 0.
    EXPECT_NEAR(as<MultiChorus>(unit)->voiceDelay(0), 1.01f, 0.05f);
}

TEST(MultiChorus, ChangingTheVoicingRestartsTheWetFade)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("MultiChorus");
    unit->setStreamInfo(&stream.info);
    auto* chorus = as<MultiChorus>(unit);
    Render r(9600);
    r.run(*unit, 128);
    const float settled = chorus->wetGain();
    EXPECT_GT(settled, 0.1f);
    // Goes to voicing 2 and then to 0, so the second pass is sure to be a change from the first.
    // Each change must drop the wet gain below a tenth of its settled level within a block, and
    // 9600 samples must bring it back to the same level.
    for (int voicing : {2, 0}) {
        unit->setParameterValue(unit->findParameter("Mode", 0), entry(*unit, "Mode", voicing));
        Render one(128);
        one.run(*unit, 128);
        EXPECT_LT(chorus->wetGain(), 0.1f * settled) << voicing;
        Render rest(9600);
        rest.run(*unit, 128);
        EXPECT_NEAR(chorus->wetGain(), settled, 1e-4f) << voicing;
    }
}

TEST(VintageChorus, MixWidthMovesFromChorusToWideImageWithTheEcho)
{
    // The filter coefficient uses other constants at the two rates: 19051 / 44100 + 0.24 is about
    // 0.672 and 33290 / 96000 + 0.029 about 0.376.
    const struct
    {
        float rate;
        float coefficient;
    } rates[] = {{44100.0f, 19051.0f / 44100.0f + 0.24f}, {96000.0f, 33290.0f / 96000.0f + 0.029f}};
    for (const auto& c : rates) {
        Stream stream(c.rate, 128);
        Unit unit = make("VintageChorus");
        unit->setStreamInfo(&stream.info);
        EXPECT_FLOAT_EQ(as<VintageChorus>(unit)->filterCoefficient(), c.coefficient);
    }
    // Full width with feedback: left is dry plus 0.5 F of the 5 ms echo, right is wet only.
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageChorus");
    set(*unit, "Mix", 1.0f);
    set(*unit, "Feedback", 1.0f); // F = 0.44
    unit->setStreamInfo(&stream.info);
    Render r(4800);
    r.left[100] = 1.0f;
    r.run(*unit, 128);
    EXPECT_NEAR(r.left[100], 1.0f, 1e-6f);
    EXPECT_NEAR(r.right[100], 0.0f, 1e-6f);
    // The echo reads the filtered line 5 ms (240 samples) on.
    float echo = 0.0f;
    // The impulse is at 100 and the echo 240 samples later, so it is due near 340; the window
    // around it allows for the spread of the filter.
    for (int i = 330; i < 360; ++i)
        echo = std::max(echo, std::fabs(r.left[i]));
    EXPECT_GT(echo, 0.01f);
    EXPECT_GT(peak(r.right, 101), 0.01f);
    int size = 0;
    // The same chunk id as for Chorus, again with a single float of 4 bytes.
    EXPECT_NE(unit->getChunk(0x6c666f20, size), nullptr);
    EXPECT_EQ(size, 4);
}

TEST(VintageFlanger, RestoreChunkLimitsFeedbackAndHighFeedbackLowersTheInput)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageFlanger");
    set(*unit, "Feedback", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* flanger = as<VintageFlanger>(unit);
    EXPECT_NEAR(flanger->feedbackGain(), 1.135f, 1e-5f);
    EXPECT_NEAR(flanger->inputGainTarget(), 0.5f, 1e-5f);
    EXPECT_TRUE(unit->setChunk(0x58377a7a, nullptr, 0));
    // Read without rendering a block: here the limit takes effect inside setChunk, whereas Flanger
    // applies it at its next block. The stored parameter keeps 1.0 in both.
    EXPECT_FLOAT_EQ(flanger->feedbackGain(), 0.85f);
    EXPECT_FLOAT_EQ(unit->getParameterValue(unit->findParameter("Feedback", 0)), 1.0f);
    EXPECT_FALSE(unit->setChunk('abcd', nullptr, 0));
    // Mix 0 is the input exactly.
    set(*unit, "Mix", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(4800);
    fillSine(r, 300.0f, 48000.0f);
    const std::vector<float> in = r.left;
    r.run(*unit, 128);
    // Exact equality, not a tolerance: with Mix at 0 the dry path may not add even a rounding
    // error.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(r.left[i], in[i]);
}

// Feedback stays at its default here. Models 0 and 2 still run with -0.1, while model 1 has none.
TEST(VintagePhaser, FeedbackZeroKeepsAClassicFeedbackInVibeAndNinety)
{
    const struct
    {
        int model;
        float feedback;
    } cases[] = {{0, -0.1f}, {1, 0.0f}, {2, -0.1f}};
    for (const auto& c : cases) {
        Stream stream(48000.0f, 128);
        Unit unit = make("VintagePhaser");
        unit->setParameterValue(unit->findParameter("Model", 0), entry(*unit, "Model", c.model));
        unit->setStreamInfo(&stream.info);
        Render r(1280);
        r.run(*unit, 128);
        EXPECT_NEAR(as<VintagePhaser>(unit)->classicFeedback(), c.feedback, 1e-6f) << c.model;
    }
}

// Depth 0 puts top and bottom on the same value, so the sweep stands still at 0.34; at full depth
// each model has its own range. The limits are ready after set-up, before any block is rendered.
TEST(VintagePhaser, SweepLimitsFollowTheModel)
{
    const struct
    {
        int model;
        float depth, top, bottom;
    } cases[] = {{1, 0.0f, 0.34f, 0.34f}, {3, 1.0f, 0.91f, 0.21f}, {2, 1.0f, 0.92f, 0.1f}};
    for (const auto& c : cases) {
        Stream stream(48000.0f, 128);
        Unit unit = make("VintagePhaser");
        set(*unit, "Depth", c.depth);
        unit->setParameterValue(unit->findParameter("Model", 0), entry(*unit, "Model", c.model));
        unit->setStreamInfo(&stream.info);
        EXPECT_NEAR(as<VintagePhaser>(unit)->sweepTop(), c.top, 1e-5f);
        EXPECT_NEAR(as<VintagePhaser>(unit)->sweepBottom(), c.bottom, 1e-5f);
    }
}

TEST(VintagePhaser, RateOffsetRunsTheRightSweepAtItsOwnSpeed)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("VintagePhaser");
    unit->setParameterValue(unit->findParameter("OffsetType", 0), entry(*unit, "OffsetType", 1));
    set(*unit, "Offset", 0.0f); // 25 %
    set(*unit, "Rate", 0.0f);   // 0.1 Hz: no wrap within the run
    unit->setStreamInfo(&stream.info);
    Render r(64 * 100);
    r.run(*unit, 64);
    auto* phaser = as<VintagePhaser>(unit);
    // An offset of 25 percent runs the right sweep at a quarter of the left speed, so four times
    // its phase equals the left one. This holds only while neither has wrapped: 6400 samples at
    // 0.1 Hz are about 0.013 of a cycle.
    EXPECT_NEAR(phaser->rightPhase() * 4.0f, phaser->leftPhase(), 1e-4f);
    // Once the tail has run out, silence stops the LFO; it resumes where it stopped.
    Render tail(48000);
    tail.run(*unit, 64, 0, -1, wzDSP::InputSilent);
    const float before = phaser->leftPhase();
    Render quiet(48000);
    // Carries the silent state over from the tail, so the whole quiet run is skipped and the left
    // phase must not move.
    quiet.flags = tail.flags;
    quiet.run(*unit, 64, 0, -1, wzDSP::InputSilent);
    EXPECT_TRUE(quiet.flags & wzDSP::OutputSilent);
    EXPECT_FLOAT_EQ(phaser->leftPhase(), before);
    Render again(64);
    again.run(*unit, 64);
    EXPECT_GT(phaser->leftPhase(), before);
}

TEST(ModulationExtremes, EveryRowAtItsEndsKeepsTheOutputFiniteAndBounded)
{
    // The bound is per channel, for a full-scale sine. The tremolo gets a much tighter one than
    // the others: 1.5 allows the two channels together just under 3.
    expectExtremesBounded("Chorus", 8.0f);
    expectExtremesBounded("Flanger", 8.0f);
    expectExtremesBounded("Phaser", 8.0f);
    expectExtremesBounded("VintageTremolo", 1.5f);
    expectExtremesBounded("Ensemble", 8.0f);
    expectExtremesBounded("MultiChorus", 8.0f);
    expectExtremesBounded("VintageChorus", 8.0f);
    expectExtremesBounded("VintageFlanger", 8.0f);
    expectExtremesBounded("VintagePhaser", 8.0f);
}
