// The sampler's bus filter and the riser's drop, driven as their hosts drive them: parameters
// set as the sampler or the riser sets them, blocks rendered in place and the audio checked.

#include "dsp/units/dj/DJDualFilter.h"
#include "dsp/tests/EffectDriver.h"
#include "engine/deck/util/NormExponential.h"
#include "dsp/units/blocks/FilterRbj.h"
#include "dsp/units/dj/Drop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace effects;

namespace {

constexpr float Rate = 44100.0f;
constexpr int Block = 512;

// The index runs on from block to block, so the phase is continuous. The peak is 0.5, which gives
// an RMS of 0.354 when a unit passes the tone unchanged.
float sine(int i, float hz)
{
    return 0.5f * std::sin(6.2831853f * hz * float(i) / Rate);
}

// One block of a signal rendered in place with a flag word; returns the flags it left.
int renderBlock(wzDSP& unit, std::vector<float>& l, std::vector<float>& r, int flags = 0)
{
    // The same two pointers serve as input and output, so a caller that needs the dry signal must
    // copy it first.
    float* ch[2] = {l.data(), r.data()};
    unit.process(ch, ch, int(l.size()), &flags, 0);
    return flags;
}

// RMS of a sine at hz after `settleBlocks` blocks through the unit.
float rmsAfter(wzDSP& unit, float hz, int settleBlocks)
{
    double sum = 0.0;
    int n = 0;
    // Four blocks follow the settling ones, 2048 samples in all, and only their left channel is
    // summed. At 1000 Hz that is about 46 cycles, so the unfinished last cycle hardly moves the
    // RMS.
    for (int b = 0; b < settleBlocks + 4; ++b) {
        std::vector<float> l(Block), r(Block);
        for (int i = 0; i < Block; ++i)
            l[i] = r[i] = sine(b * Block + i, hz);
        renderBlock(unit, l, r);
        if (b >= settleBlocks)
            for (float v : l) {
                sum += double(v) * v;
                ++n;
            }
    }
    return float(std::sqrt(sum / n));
}

} // namespace

TEST(FilterDesigners, CookbookSectionsAtAQuarterOfTheRate)
{
    struct Case
    {
        veyFilter::FilterRbjBase* designer;
        float b1;
    };
    veyFilter::FilterRbjLowpass lp;
    veyFilter::FilterRbjHighpass hp;
    for (const Case& c : {Case{&lp, 0.5f}, Case{&hp, -0.5f}}) {
        // Nothing is set on the designers, so these numbers pin their default state. At a quarter
        // of the rate the cosine is 0; with alpha 1 (Q 0.5) a0 is 2, so b0 = 0.5 / 2 = 0.25, b1 =
        // 1 / 2 with the sign of the type, and a2 = (1 - 1) / 2 = 0.
        const veyFilter::BiquadCoefficients k = c.designer->coefficients();
        EXPECT_NEAR(k.b0, 0.25f, 1e-6f);
        EXPECT_NEAR(k.b1, c.b1, 1e-6f);
        EXPECT_NEAR(k.b2, 0.25f, 1e-6f);
        EXPECT_NEAR(k.a1, 0.0f, 1e-6f);
        EXPECT_NEAR(k.a2, 0.0f, 1e-6f);
    }
    // A fresh section passes its input unchanged.
    veyFilter::FilterSecondOrder identity;
    EXPECT_EQ(identity.process(0.37f), 0.37f);
}

TEST(FilterDesigners, ExponentialCurvesRunFromZeroToTheirScaleWithTheShapeClamped)
{
    for (const float shape : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        veyInOutCurves::NormExponential c;
        c.scale = 2.5f;
        c.setShape(shape);
        EXPECT_NEAR(c.value(0.0f), 0.0f, 1e-6f) << shape;
        EXPECT_NEAR(c.value(1.0f), 2.5f, 1e-4f) << shape;
        veyInOutCurves::NormExponential clamped;
        clamped.scale = 2.5f;
        // Clamping by hand gives the reference: -1 must act as 0 and 2 as 1. For the three shapes
        // already in range both curves get the same call, so only the outer two exercise the
        // clamp.
        clamped.setShape(shape < 0.0f ? 0.0f : (shape > 1.0f ? 1.0f : shape));
        EXPECT_EQ(c.curvature, clamped.curvature) << shape;
    }
}

TEST(DJDualFilter, CentreKnobBypassesBothFiltersAfterTheFirstBlock)
{
    Stream stream(Rate, Block);
    Unit unit = make("DJDualFilter", &stream.info);
    auto* f = as<DJDualFilter>(unit);
    ASSERT_NE(f, nullptr);
    unit->setStreamInfo(&stream.info);
    set(*unit, "Order", 1.0f); // stored only
    for (int b = 0; b < 3; ++b) {
        std::vector<float> l(Block), r(Block);
        for (int i = 0; i < Block; ++i) {
            // One tone lies low and one high, so a high-pass or a low-pass left running would
            // change the block. The right channel is the inverse, which exposes swapped or mixed
            // channels.
            l[i] = sine(b * Block + i, 50.0f) + sine(b * Block + i, 15000.0f);
            r[i] = -l[i];
        }
        const std::vector<float> inL = l, inR = r;
        renderBlock(*unit, l, r);
        // The first block is exempt from the comparison; from the second on the output must equal
        // the input bit for bit.
        if (b > 0) {
            EXPECT_EQ(l, inL) << "block " << b;
            EXPECT_EQ(r, inR) << "block " << b;
        }
    }
    EXPECT_EQ(f->pair(0).lowPass.routine(), StereoDualFilter::Filter::Routine::Bypass);
    EXPECT_EQ(f->pair(0).highPass.routine(), StereoDualFilter::Filter::Routine::Bypass);
}

TEST(DJDualFilter, KnobEndsCloseOneFilterAndLeaveTheOtherNeutral)
{
    struct Case
    {
        float knob;
        float lowCutoff, highCutoff;
        float probeHz;
    };
    for (const Case& c : {Case{0.0f, 20.0f, 20.0f, 1000.0f}, Case{1.0f, 20000.0f, 20000.0f, 1000.0f},
                          Case{0.49f, 20000.0f, 20.0f, 1000.0f}}) {
        Stream stream(Rate, Block);
        Unit unit = make("DJDualFilter", &stream.info);
        auto* f = as<DJDualFilter>(unit);
        unit->setStreamInfo(&stream.info);
        set(*unit, "Cutoff", c.knob);
        // Fade-in, then the cutoff glides in about 0.2 s.
        const float rms = rmsAfter(*unit, c.probeHz, 60);
        // By now 64 blocks, about 0.74 s, have run, well past the glide, so the cutoffs can be
        // compared exactly.
        EXPECT_EQ(f->pair(0).lowPass.cutoff(), c.lowCutoff) << c.knob;
        EXPECT_EQ(f->pair(0).highPass.cutoff(), c.highCutoff) << c.knob;
        if (c.knob == 0.49f) {
            EXPECT_NEAR(rms, 0.5f / std::sqrt(2.0f), 2e-3f); // the dead zone passes the tone
        } else {
            EXPECT_LT(rms, 0.5f * 1e-3f) << c.knob; // more than 60 dB down
        }
    }
    // The two knob positions mirror each other about 0.5, and both must give 632.5 Hz, the
    // geometric mean of 20 and 20000 Hz.
    EXPECT_NEAR(StereoDualFilter::lowPassCutoff(0.24f), 20.0f * std::sqrt(1000.0f), 1e-3f);
    EXPECT_NEAR(StereoDualFilter::highPassCutoff(0.76f), 20.0f * std::sqrt(1000.0f), 1e-3f);
}

TEST(DJDualFilter, ResonanceSetsTheQualityFactor)
{
    // The pairs lie on a straight line from 0.2 to 3.0: a knob at 0.25 gives 0.2 + 0.25 * 2.8 =
    // 0.9.
    for (const auto& c : {std::pair<float, float>{1.0f, 3.0f}, {0.0f, 0.2f}, {0.25f, 0.9f}}) {
        Stream stream(Rate, Block);
        Unit unit = make("DJDualFilter", &stream.info);
        auto* f = as<DJDualFilter>(unit);
        unit->setStreamInfo(&stream.info);
        set(*unit, "Reso", c.first);
        set(*unit, "Cutoff", 0.2f);
        // Rendered only to let the parameters take effect; the RMS itself is not used.
        rmsAfter(*unit, 100.0f, 60);
        EXPECT_NEAR(f->pair(0).lowPass.q(), c.second, 1e-6f) << c.first;
    }
}

TEST(DJDualFilter, SilentInputRunsTheTwoHundredMillisecondTailThenReportsSilence)
{
    Stream stream(Rate, Block);
    Unit unit = make("DJDualFilter", &stream.info);
    unit->setStreamInfo(&stream.info);
    set(*unit, "Cutoff", 0.1f);
    std::vector<float> l(Block, 0.3f), r(Block, 0.3f);
    // The flag goes in already set, so the unit has to clear it when it produces sound.
    EXPECT_EQ(renderBlock(*unit, l, r, wzDSP::OutputSilent) & wzDSP::OutputSilent, 0);
    int running = 0;
    // The limit of 40 blocks ends the loop if silence is never reported. The expected count is 18:
    // 17 blocks cover 8704 samples, short of 8820, so an eighteenth still runs.
    for (int b = 0; b < 40; ++b) {
        std::vector<float> zl(Block, 0.0f), zr(Block, 0.0f);
        zl[0] = 1e-3f; // marks whether the pair touched the block
        // The block is declared silent although its first sample is not zero. Once the tail is
        // over, that sample must come back untouched.
        const int flags = renderBlock(*unit, zl, zr, wzDSP::InputSilent);
        if (flags & wzDSP::OutputSilent) {
            EXPECT_EQ(zl[0], 1e-3f);
            EXPECT_EQ(zl[1], 0.0f);
            break;
        }
        ++running;
    }
    // 8820 samples of tail in blocks of 512.
    EXPECT_EQ(running, (8820 + Block - 1) / Block);
}

namespace {

// Holds a Drop unit and its stream for one test. The stream is declared before the unit that is
// given its address, so it is built first and destroyed last.
struct DropRig
{
    explicit DropRig(float rate = Rate) : stream(rate, Block)
    {
        unit = make("Drop", &stream.info);
        drop = as<Drop>(unit);
        unit->setStreamInfo(&stream.info);
    }
    // Renders a block of the constant-slope ramp that continues from `at`.
    std::vector<float> block(int& at)
    {
        // Advances the caller's position by one block, so an expected value must be worked out
        // from it before the call. The ramp stays between 0.25 and 0.35, so a zero in the output
        // can't come from the input.
        std::vector<float> l(Block), r(Block);
        for (int i = 0; i < Block; ++i, ++at)
            l[i] = r[i] = 0.25f + 1e-5f * float(at % 10000);
        renderBlock(*unit, l, r);
        return l;
    }
    void note(uint8_t status, uint8_t velocity)
    {
        const uint8_t m[4] = {status, 60, velocity, 0};
        drop->midiEvent(m);
    }
    bool done()
    {
        // Starting at 0 makes a chunk that was not delivered read as not done, and the size test
        // keeps the pointer from being read in that case.
        int size = 0;
        const void* d = unit->getChunk(Drop::DoneChunk, size);
        return size == 1 && *static_cast<const uint8_t*>(d) == 1;
    }
    Stream stream;
    Unit unit;
    Drop* drop = nullptr;
};

} // namespace

TEST(Drop, DropsToSilenceStaysFinishedAndOnlyAResetRestartsIt)
{
    DropRig rig;
    set(*rig.unit, "VolumeDropSpeed", 0.0f); // 36.6 ms level time constant
    int at = 0;
    const std::vector<float> passed = rig.block(at);
    EXPECT_FLOAT_EQ(passed[10], 0.25f + 1e-5f * 10.0f);
    EXPECT_EQ(rig.drop->state(), Drop::Passing);

    rig.note(0x90, 100);
    EXPECT_EQ(rig.drop->state(), Drop::Dropping);
    EXPECT_FALSE(rig.done());
    int blocks = 0;
    // The cap of 200 blocks, about 2.3 s, keeps a drop that never finishes from hanging the test.
    // The expected end is ln(1e6) = 13.8 time constants of 36.6 ms, or 0.506 s, which takes 44
    // blocks.
    while (!rig.done() && blocks < 200) {
        rig.block(at);
        ++blocks;
    }
    EXPECT_TRUE(rig.done());
    // 1e-6 of the level after about 0.5 s.
    EXPECT_NEAR(blocks * Block / Rate, 0.5f, 0.05f);
    for (const uint8_t status : {uint8_t(0x90), uint8_t(0x10), uint8_t(0x60)}) {
        rig.note(status, 127);
        EXPECT_EQ(rig.drop->state(), Drop::Finished);
        // The ramp is still fed in here, so the zeros show that a finished drop mutes its input.
        const std::vector<float> silent = rig.block(at);
        EXPECT_EQ(silent, std::vector<float>(Block, 0.0f));
    }
    rig.note(0x80, 0);
    EXPECT_EQ(rig.drop->state(), Drop::Passing);
    const float expected = 0.25f + 1e-5f * float(at % 10000);
    EXPECT_FLOAT_EQ(rig.block(at)[0], expected);
}

TEST(Drop, PitchAndFilterAtTheirTopGiveAPureLevelFadeOfTheDelayedInput)
{
    DropRig rig;
    int at = 0;
    const float lastBefore = rig.block(at).back();
    rig.note(0x90, 100);
    std::vector<float> in(Block);
    for (int i = 0; i < Block; ++i)
        in[i] = 0.25f + 1e-5f * float((at + i) % 10000);
    const std::vector<float> out = rig.block(at);
    // The level speed is left unset, and 0.7 is the value expected for it: exp(1.2) * 0.5 = 1.66
    // per second, a time constant of about 0.6 s. Over this block the level falls only to about
    // 0.98.
    const float decay = std::exp(-(0.5f / Rate) * std::exp(4.0f - 4.0f * 0.7f));
    // Playback starts at the last sample before the start, one sample behind, at speed 1.
    EXPECT_FLOAT_EQ(out[0], lastBefore);
    for (int i = 1; i < Block; i += 97)
        EXPECT_NEAR(out[i], in[i - 1] * std::pow(decay, float(i)), 1e-5f) << i;
    EXPECT_EQ(rig.drop->readRate(), 1.0f);
    EXPECT_EQ(rig.drop->filterCoefficient(), 1.0f);

    // After a reset the next drop plays from the first sample recorded after its start.
    rig.note(0x80, 0);
    // This block passes through between the reset and the new start. The next output must begin
    // with the sample at the current position, not the one before it as in the first drop.
    rig.block(at);
    rig.note(0x90, 100);
    const float first = 0.25f + 1e-5f * float(at % 10000);
    EXPECT_FLOAT_EQ(rig.block(at)[0], first);
}

TEST(Drop, ARecordingLongerThanTwentySecondsEndsInSilence)
{
    DropRig rig(4000.0f);
    set(*rig.unit, "VolumeDropSpeed", 1.0f); // 2 s time constant: still audible at 20 s
    // 20 s at 4000 Hz is 80000 samples; the low rate keeps the run to about 157 blocks.
    EXPECT_EQ(rig.drop->capacity(), 80000);
    int at = 0;
    rig.block(at);
    rig.note(0x90, 100);
    int blocks = 0;
    while (!rig.done() && blocks < 1000) {
        rig.block(at);
        ++blocks;
    }
    ASSERT_TRUE(rig.done());
    // After 20 s the level is about exp(-10) = 4.5e-5, still above the 1e-6 at which a fade ends.
    // This shows that the full recording ended the drop; the fade alone would take about 27.6 s.
    EXPECT_GT(rig.drop->gain(), 1e-6f);
    EXPECT_NEAR(blocks * Block / 4000.0f, 20.0f, 0.2f);
}
