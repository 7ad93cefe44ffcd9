// The gated and reverse reverb driven as the patch drives it: layouts checked as data, the
// gate and the fades heard in the audio.

#include "dsp/units/effects/NonLinearReverb.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7MidiPart.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

// Frames from one layout position to a later one on the circular line. A negative difference means
// the line wrapped: with length 1000, 900 to 50 gives -850, hence 150. It holds only for gaps
// shorter than the line.
int distance(const NonLinearReverb& r, int from, int to)
{
    const int d = r.position(to) - r.position(from);
    return d < 0 ? d + r.monoLength() : d;
}

} // namespace

TEST(NonLinearReverb, GatedLayoutRowsByTime)
{
    // Time enters d squared, so 0.3 appears as 0.09 and 0.4 as 0.16 in the notes below. The row is
    // then scaled by k: 2 x 2520 = 5040, 2 x 504 = 1008.
    struct Case
    {
        float rate, time;
        int taps[5];
    } cases[] = {
        // 0.179 fs = 7893.9 > 7560: k = 3 on the 2520 row.
        {44100.0f, 0.5f, {7560, 1512, 1080, 945, 840}},
        // d = 0.716 * 0.09 * 44100 = 2841.8: row 2, k = 1.
        {44100.0f, 0.3f, {2520, 504, 360, 315, 280}},
        // d = 0.716 * 0.16 * 48000 = 5498.9: row 4, k = 2.
        {48000.0f, 0.4f, {5040, 1008, 720, 630, 560}},
        // Time 0: row 0.
        {44100.0f, 0.0f, {1512, 378, 252, 216, 168}},
    };
    for (const auto& c : cases) {
        Stream stream(c.rate, 128);
        Unit unit = make("NonLinearReverb", &stream.info);
        set(*unit, "RevTime", c.time);
        unit->setStreamInfo(&stream.info);
        auto* r = as<NonLinearReverb>(unit);
        EXPECT_EQ(r->monoLength(), static_cast<int>(std::floor(1.65f * c.rate)) + 1);
        // Positions 6 to 11 bound the five comb gaps; the earlier ones belong to the diffusion.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(distance(*r, 6 + i, 7 + i), c.taps[i]) << c.time << " tap " << i;
    }
    // A tiny scale falls back to the short diffusion lengths.
    Stream stream(44100.0f, 128);
    Unit unit = make("NonLinearReverb", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* r = as<NonLinearReverb>(unit);
    // The diffusion lengths are stated for 48 kHz. Here b is about 0.2756, so 659 becomes 181 and
    // 4603 becomes 1268 after rounding down.
    const float b = 3 * 0.1f * 44100.0f / 48000.0f;
    EXPECT_EQ(distance(*r, 0, 1), static_cast<int>(std::floor(b * 659)));
    EXPECT_EQ(distance(*r, 5, 6), static_cast<int>(std::floor(b * 4603)));
}

TEST(NonLinearReverb, ReverseLayoutSpansTheLineAtFullTime)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("NonLinearReverb", &stream.info);
    set(*unit, "Shape", 1.0f);
    set(*unit, "RevTime", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* r = as<NonLinearReverb>(unit);
    // The lengths below apply to the reverse layout only, so there is no point in going on without
    // it.
    ASSERT_TRUE(r->reverse());
    const float b = 44100.0f * 2.5f / 48000.0f;
    int span = 0;
    // Seventeen gaps lie between 18 positions, each scaled by b, about 2.297, and rounded down on
    // its own.
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(distance(*r, i, i + 1),
                  static_cast<int>(
                      std::floor(b * std::vector<int>{479, 719, 1069, 1567, 2309, 503, 757, 1123, 1657, 2447,
                                                      3607, 659, 967, 1433, 2113, 3119, 4603}[i])));
        span += distance(*r, i, i + 1);
    }
    // The gaps add up to roughly 66900 frames on a line of about 72766. If they reached its
    // length, positions would lap each other and distance could no longer tell them apart.
    EXPECT_LT(span, r->monoLength());
}

TEST(NonLinearReverb, GatedBurstStopsAfterTheTimeAndSmallChangesDoNothing)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("NonLinearReverb", &stream.info);
    unit->setStreamInfo(&stream.info);
    set(*unit, "Mix", 1.0f);
    Render r(44100);
    // Runs 4096 silent frames first, so the mix change has settled before the impulse arrives.
    r.run(*unit, 128, 0, 4096);
    r.left[4096] = 1.0f;
    r.run(*unit, 128, 4096);
    // The burst rings within the comb span (7560 + ... + 840 frames after the diffusion) and
    // is gone after it.
    float early = 0.0f, late = 0.0f;
    // Starts one frame after the impulse so that only the reverb's own output counts. The five
    // comb gaps sum to 11937 frames, just inside this 12000-frame window.
    for (int i = 4097; i < 4096 + 12000; ++i)
        early = std::max(early, std::fabs(r.left[i]));
    // Leaves a further 14400 frames of margin before silence is demanded, on both channels
    // together.
    for (int i = 4096 + 12000 + 14400; i < 44100; ++i)
        late = std::max(late, std::fabs(r.left[i]) + std::fabs(r.right[i]));
    EXPECT_GT(early, 1e-3f);
    EXPECT_LT(late, 1e-6f);

    auto* nl = as<NonLinearReverb>(unit);
    // A raw difference that ignores wrapping will do here, as it is only compared with itself.
    const int before = nl->position(7) - nl->position(6);
    set(*unit, "RevTime", 0.5005f);
    Render quiet(1280);
    quiet.run(*unit, 128);
    // A gain still at its target after ten blocks shows that the 0.0005 step began no hold; the
    // unchanged gap shows that nothing was rebuilt.
    EXPECT_FLOAT_EQ(nl->wetGain(), nl->wetTarget());
    EXPECT_EQ(nl->position(7) - nl->position(6), before);
}

TEST(NonLinearReverb, TimeChangeHoldsTheWetPathThenRebuildsWithoutAllocating)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("NonLinearReverb", &stream.info);
    unit->setStreamInfo(&stream.info);
    Render r(44100 * 2);
    for (int i = 0; i < 44100 * 2; ++i)
        r.left[i] = r.right[i] = 0.3f * std::sin(0.05 * i);
    r.run(*unit, 128, 0, 1280);
    auto* nl = as<NonLinearReverb>(unit);
    long allocations = 0;
    {
        // The scope takes in both parameter changes and the twenty blocks in which the layout is
        // rebuilt.
        alloccount::Scope scope;
        set(*unit, "RevTime", 0.3f);
        set(*unit, "Shape", 1.0f);
        r.run(*unit, 128, 1280, 128 * 20);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(nl->reverse());
    // Only 2560 frames, about 58 ms, have passed, well within the 0.36 s hold, so the new layout
    // is in place while the wet path is still down.
    EXPECT_LT(nl->wetGain(), 0.01f);
    // Held for 1.2 x 0.3 s, then back.
    r.run(*unit, 128, 1280 + 128 * 20);
    // The rest of the buffer lasts about 1.9 s, ample for the hold and the return to the target.
    EXPECT_NEAR(nl->wetGain(), nl->wetTarget(), 1e-4f);
    for (float s : r.right)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(NonLinearReverb, PtccMakesLaterInstancesFullyWet)
{
    Unit first = make("NonLinearReverb");
    // The chunk's effect outlives the instance that received it, so 0.5 is found here only if PTCC
    // has not taken effect earlier in the same process.
    EXPECT_FLOAT_EQ(first->getParameterValue(8), 0.5f);
    // An unknown tag is refused; the accepted one needs no data, just its tag.
    EXPECT_FALSE(first->setChunk(x7Tag("X7zz"), nullptr, 0));
    EXPECT_TRUE(first->setChunk(x7Tag("PTCC"), nullptr, 0));
    EXPECT_FLOAT_EQ(first->getParameterValue(8), 1.0f);
    Unit later = make("NonLinearReverb");
    EXPECT_FLOAT_EQ(later->getParameterValue(8), 1.0f);
    auto* nl = as<NonLinearReverb>(later);
    Stream stream(44100.0f, 128);
    later->setStreamInfo(&stream.info);
    // The expected wet target works out at 0.08, with no parameter set on this instance after its
    // creation.
    EXPECT_NEAR(nl->wetTarget(), 0.1f - 0.04f * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(nl->dryGain(), 0.0f);
}

TEST(NonLinearReverb, ParameterExtremesStayFiniteAndBounded)
{
    for (float rate : {22050.0f, 44100.0f, 96000.0f})
        for (float v : {0.0f, 1.0f})
            for (float shape : {0.0f, 1.0f}) {
                Stream stream(rate, 1024);
                Unit unit = make("NonLinearReverb", &stream.info);
                unit->setStreamInfo(&stream.info);
                // Stream info is already set, so these changes reach a unit that is ready to run.
                // Shape is overridden afterwards, which pairs each extreme with both layouts:
                // twelve combinations over the three rates.
                for (int i = 0; i < 9; ++i)
                    unit->setParameterValue(i, v);
                set(*unit, "Shape", shape);
                Render r(static_cast<int>(rate));
                for (std::size_t i = 0; i < r.left.size(); ++i)
                    r.left[i] = r.right[i] = (i % 64) < 32 ? 1.0f : -1.0f;
                r.run(*unit, 1024);
                for (std::size_t i = 0; i < r.left.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << rate << v << shape;
                    // A generous limit against runaway output; the streamed rate, value and shape
                    // tell which combination failed.
                    ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 100.0f) << rate << v << shape;
                }
            }
}
