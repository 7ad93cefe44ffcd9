// The economy and the spring reverb driven as the patch drives them: layouts and kernels
// checked as data, the direct path timed in the audio, the class-wide wet default across
// instances, and every parameter extreme kept finite.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/effects/EconomyReverb.h"
#include "dsp/units/effects/SpringReverb.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

// Returns the index of the first sample from `from` on whose magnitude is strictly above the
// threshold. Silence gives -1, which no expected frame number matches, so a dead output fails the
// arrival checks.
int firstAbove(const std::vector<float>& s, int from, float threshold)
{
    for (int i = from; i < static_cast<int>(s.size()); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return -1;
}

} // namespace

TEST(EconomyReverb, DiffusionLayoutFollowsSizeAndPreDelay)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("EconomyReverb", &stream.info);
    set(*unit, "PreDelay", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* r = as<EconomyReverb>(unit);
    // The sizes are fractions of the rate: 44100 / 2 + 1 = 22051 for the diffusion line and 0.2 x
    // 44100 = 8820 for the network.
    EXPECT_EQ(r->diffusionLength(), 22051);
    EXPECT_EQ(r->networkLength(), 8820);
    EXPECT_FLOAT_EQ(r->networkSize(), 0.99f * 8820);
    const float u = 0.181f * r->networkSize();
    const float steps[6] = {0.1706f, 0.2586f, 0.3344f, 0.4271f, 0.7309f, 1.0f};
    int span = 0;
    // Each gap is floored on its own. With u = 0.181 x 8731.8 = 1580.46 the six gaps are 269, 408,
    // 528, 675, 1155 and 1580 frames, 4615 together.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r->position(i + 1) - r->position(i), static_cast<int>(std::floor(steps[i] * u))) << i;
        span += r->position(i + 1) - r->position(i);
    }
    // A pre-delay of 1 is a quarter second, 11025 frames, and the extra frame is the one that the
    // arrival test below also expects. With the 4615 above, the layout takes 15641 frames against
    // a limit of about 16317.
    EXPECT_EQ(r->position(7) - r->position(6), 11025 + 1);
    // The largest layout stays well inside the half-second line.
    EXPECT_LT(span + 11026, static_cast<int>(0.37f * 44100));
    EXPECT_NEAR(r->feedback(), 1.0f - std::exp(-1.25f), 1e-6f);
    set(*unit, "HighCut", 1.0f);
    set(*unit, "Damping", 1.0f);
    EXPECT_EQ(r->highCut(), 1.0f);
    EXPECT_EQ(r->damping(), 1.0f);
}

TEST(EconomyReverb, DiffusedSignalArrivesAfterThePreDelay)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("EconomyReverb", &stream.info);
    set(*unit, "PreDelay", 0.4f); // 40 ms: 1920 frames
    set(*unit, "Mix", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* r = as<EconomyReverb>(unit);
    EXPECT_EQ(r->dryGain(), 0.0f);
    EXPECT_NEAR(r->wetTarget(), 0.37f - 0.05f, 1e-6f);
    Render out(48000);
    // Only the left input gets the impulse, yet both outputs have to start at frame 2921, so the
    // wet path must feed both sides.
    out.left[1000] = 1.0f;
    out.run(*unit, 128);
    EXPECT_EQ(firstAbove(out.left, 0, 1e-7f), 1000 + 1920 + 1);
    EXPECT_EQ(firstAbove(out.right, 0, 1e-7f), 1000 + 1920 + 1);
}

TEST(EconomyReverb, SizeChangeMutesThenFadesInAndSmallOnesDoNothing)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("EconomyReverb", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* r = as<EconomyReverb>(unit);
    Render noise(44100 * 2);
    for (std::size_t i = 0; i < noise.left.size(); ++i)
        noise.left[i] = noise.right[i] = 0.2f * std::sin(0.01 * i);
    set(*unit, "Size", 0.9995f);
    // Ten blocks are run after the tiny Size step; a wet gain still equal to its target shows that
    // no mute began.
    noise.run(*unit, 128, 0, 1280);
    EXPECT_FLOAT_EQ(r->wetGain(), r->wetTarget());
    const int before = r->position(1) - r->position(0);
    long allocations = 0;
    {
        // The scope covers the parameter change as well as the rendering, so the new layout must
        // be built without taking new memory. The 12800 frames last about 0.29 s, which ends
        // inside the mute.
        alloccount::Scope scope;
        set(*unit, "Size", 0.3f);
        noise.run(*unit, 128, 1280, 128 * 100);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_LT(r->wetGain(), 0.01f); // still held: half a second
    // The positions have already moved while the output is held near silence, so the jump in delay
    // is not heard.
    EXPECT_NE(r->position(1) - r->position(0), before);
    noise.run(*unit, 128, 1280 + 128 * 100);
    EXPECT_NEAR(r->wetGain(), r->wetTarget(), 1e-4f);
}

TEST(SpringReverb, KernelAndDecimationFollowTheRate)
{
    // The factor brings 48 kHz and 96 kHz both to 16 kHz, where one 266-tap kernel serves them,
    // and 44.1 kHz to 14.7 kHz with 244 taps. Either kernel then lasts about 16.6 ms. At 22.05 kHz
    // the factor stays 3.
    struct Case
    {
        float rate;
        int taps, factor;
    } cases[] = {{44100.0f, 244, 3}, {48000.0f, 266, 3}, {96000.0f, 266, 6}, {22050.0f, 244, 3}};
    for (const auto& c : cases) {
        Stream stream(c.rate, 128);
        Unit unit = make("SpringReverb", &stream.info);
        unit->setStreamInfo(&stream.info);
        EXPECT_EQ(as<SpringReverb>(unit)->kernelLength(), c.taps) << c.rate;
        EXPECT_EQ(as<SpringReverb>(unit)->decimation(), c.factor) << c.rate;
    }
    // Fingerprints of the two kernel tables: the first tap, the place and depth of the lowest tap,
    // and the sum of squares. A shifted or rescaled table would miss at least one of them.
    struct Kernel
    {
        int length, trough;
        float first, trough_value, energy;
    } kernels[] = {{266, 18, -0.03754f, -0.945f, 5.98f}, {244, 16, -0.05267f, -0.950f, 5.49f}};
    for (const auto& k : kernels) {
        const float* h = SpringReverb::kernel(k.length);
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(h[0], k.first);
        double energy = 0.0;
        int lowest = 0;
        for (int t = 0; t < k.length; ++t) {
            energy += h[t] * h[t];
            if (h[t] < h[lowest])
                lowest = t;
        }
        EXPECT_EQ(lowest, k.trough);
        EXPECT_FLOAT_EQ(h[lowest], k.trough_value);
        EXPECT_NEAR(energy, k.energy, 0.01);
    }
}

TEST(SpringReverb, SpringSoundsAfterThePreDelayAndLowCutShapesTheShelf)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("SpringReverb", &stream.info);
    set(*unit, "PreDelay", 0.4f); // 40 ms: 1764 frames
    set(*unit, "Mix", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* r = as<SpringReverb>(unit);
    EXPECT_EQ(r->preDelayFrames(), 1764);
    EXPECT_NEAR(r->wetTarget(), 0.5f * 0.4f, 1e-6f);
    Render out(44100);
    out.left[1000] = 1.0f;
    out.run(*unit, 128);
    const int first = firstAbove(out.left, 0, 1e-6f);
    EXPECT_GE(first, 1000 + 1764);
    EXPECT_LE(first, 1000 + 1764 + 6); // the decimated FIR picks it up within its step
    // Width 0: both sides carry the same mix.
    for (int i = 0; i < 44100; ++i)
        ASSERT_NEAR(out.left[i], out.right[i], 1e-6f) << i;

    // The shelf amount is not linear in LowCut: it falls by 3 over the first half of the knob and
    // by 1 over the second. It is read without rendering, so the setting has to act at once.
    for (auto [x, amount] : {std::pair{0.0f, 3.0f}, {0.5f, 0.0f}, {1.0f, -1.0f}}) {
        set(*unit, "LowCut", x);
        EXPECT_FLOAT_EQ(r->shelfAmount(), amount);
    }
}

TEST(SmallReverbs, PtccMakesLaterInstancesFullyWet)
{
    for (const char* type : {"EconomyReverb", "SpringReverb"}) {
        // Needs a process in which no earlier instance of the type received PTCC, because the
        // default it changes belongs to the class.
        Unit first = make(type);
        const int mix = first->findParameter("Mix", 0);
        EXPECT_FLOAT_EQ(first->getParameterValue(mix), 0.5f) << type;
        EXPECT_FALSE(first->setChunk(x7Tag("X7zz"), nullptr, 0)) << type;
        EXPECT_TRUE(first->setChunk(x7Tag("PTCC"), nullptr, 0)) << type;
        EXPECT_FLOAT_EQ(first->getParameterValue(mix), 1.0f) << type;
        Unit later = make(type);
        EXPECT_FLOAT_EQ(later->getParameterValue(mix), 1.0f) << type;
        // The reset shows that the default itself has moved; an instance that merely started at 1
        // would fall back to 0.5 here.
        later->resetToDefaults();
        EXPECT_FLOAT_EQ(later->getParameterValue(mix), 1.0f) << type;
    }
}

TEST(SmallReverbs, ParameterExtremesStayFiniteAndBounded)
{
    for (const char* type : {"EconomyReverb", "SpringReverb"})
        for (float rate : {22050.0f, 44100.0f, 96000.0f})
            for (float v : {0.0f, 1.0f}) {
                Stream stream(rate, 1024);
                Unit unit = make(type, &stream.info);
                unit->setStreamInfo(&stream.info);
                for (int i = 0; i < unit->parameterCount(true); ++i)
                    unit->setParameterValue(i, v);
                Render r(static_cast<int>(rate) * 2);
                for (std::size_t i = 0; i < r.left.size(); ++i)
                    r.left[i] = r.right[i] = (i % 64) < 32 ? 1.0f : -1.0f;
                r.run(*unit, 1024);
                for (std::size_t i = 0; i < r.left.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << type << rate << v;
                    // The bound catches a feedback loop that grows but has not yet overflowed,
                    // which the finite check alone would pass.
                    ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 100.0f) << type << rate << v;
                }
            }
}
