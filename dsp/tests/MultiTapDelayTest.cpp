// The five-tap delay driven as the patch drives it: taps heard at their fractions of the
// master delay, routing and status chunks, crossfades on every tap change.

#include "dsp/units/effects/MultiTapDelay.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace effects;

namespace {

// Returns the first index at or after from whose magnitude is strictly above threshold, or -1 when
// none is, which cannot match a real frame in the comparisons below.
int firstAbove(const std::vector<float>& s, int from, float threshold)
{
    for (int i = from; i < static_cast<int>(s.size()); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return -1;
}

} // namespace

// An impulse goes through with no feedback and no dry signal, so each tap shows up as a single
// sample whose frame gives its delay and whose height gives its gain and pan.
TEST(MultiTapDelay, TapsSoundAtTheirFractionsOfTheMasterDelay)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("MultiTapDelay", &stream.info);
    set(*unit, "Sync", 0.0f);
    set(*unit, "Delay", 0.5f); // 4 x 0.25 s = 1 s
    set(*unit, "Feedback", 0.0f);
    set(*unit, "Mix", 1.0f);
    unit->setStreamInfo(&stream.info);
    auto* m = as<MultiTapDelay>(unit);
    EXPECT_FLOAT_EQ(m->masterDelay(), 44100.0f);
    // One 128-frame block plus four seconds at 44100 Hz (4 x 44100 = 176400).
    EXPECT_EQ(m->lineLength(), 128 + 176400);
    const int at = 30000; // after the fade-in of the written signal
    // The buffer ends ten frames past the last tap, which sounds a full master delay after the
    // impulse.
    Render r(at + 44100 + 10);
    r.left[at] = 1.0f;
    r.run(*unit, 128);
    EXPECT_NEAR(r.left[at], 0.0f, 1e-6f); // Mix 1: no dry
    // Tap 1 (0.25, centre) first; Tap 3 is hard left, Tap 4 hard right.
    EXPECT_EQ(firstAbove(r.left, at + 1, 1e-4f), at + 11025);
    // The impulse is on the left only, yet the centred tap must reach the right side at the same
    // frame.
    EXPECT_EQ(firstAbove(r.right, at + 1, 1e-4f), at + 11025);
    // A centred tap gives each side 0.7071 of its level, about 0.472; a hard-panned one gives the
    // full 0.6675 to one side.
    EXPECT_NEAR(r.left[at + 11025], 0.6675f * 0.7071f, 1e-3f);
    // 0.625 x 44100 is 27562.5 and the cast drops the half, so the tap is looked for 27562 frames
    // after the impulse.
    EXPECT_NEAR(r.right[at + static_cast<int>(0.625 * 44100)], 0.0f, 1e-6f);
    EXPECT_NEAR(r.left[at + static_cast<int>(0.625 * 44100)], 0.6675f, 1e-3f);
    EXPECT_NEAR(r.left[at + static_cast<int>(0.75 * 44100)], 0.0f, 1e-6f);
    EXPECT_NEAR(r.left[at + 44100], 0.6675f * 0.7071f, 1e-3f);
}

TEST(MultiTapDelay, ChunksAnswerPresetsLoopAndFit)
{
    Stream stream(44100.0f, 128, 120.0);
    Unit unit = make("MultiTapDelay", &stream.info);
    unit->setStreamInfo(&stream.info);
    // Starts at -1 so that a getChunk call that leaves size unwritten is noticed.
    int size = -1;
    const float* init = static_cast<const float*>(unit->getChunk(28, size));
    // 80 bytes are the 20 floats read below, which mirror parameters 8 to 27 in order. The
    // assertion stops the test before the loop could read past a shorter chunk.
    ASSERT_EQ(size, 80);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(init[i], unit->getParameterValue(8 + i)) << i;
    set(*unit, "Preset", entry(*unit, "Preset", 12));
    const float* gallop = static_cast<const float*>(unit->getChunk(28, size));
    EXPECT_FLOAT_EQ(gallop[1], 0.438f);

    // From Tap 5 to the input: a positive loop, and the half bar at 120 BPM fits.
    EXPECT_NE(unit->getChunk(30, size), nullptr);
    // Chunks 30 and 31 answer yes or no by their pointer: non-null means the loop is positive, or
    // the delay fits.
    EXPECT_EQ(size, 4);
    EXPECT_NE(unit->getChunk(31, size), nullptr);
    set(*unit, "From", entry(*unit, "From", 1));
    set(*unit, "To", entry(*unit, "To", 3));
    EXPECT_EQ(unit->getChunk(30, size), nullptr);
    // A null answer must also set size back to 0, since the call before left it at 4.
    EXPECT_EQ(size, 0);

    // A whole bar at 40 BPM is 6 s: halved to 3 s, and it no longer fits.
    Stream slow(44100.0f, 128, 40.0);
    Unit late = make("MultiTapDelay", &slow.info);
    late->setStreamInfo(&slow.info);
    set(*late, "Delay", 1.0f);
    // At 40 BPM a beat lasts 1.5 s and four of them 6 s, more than the four-second line holds; one
    // halving gives 132300 frames.
    EXPECT_FLOAT_EQ(as<MultiTapDelay>(late)->masterDelay(), 3.0f * 44100.0f);
    // Null although the halved delay is in use: the chunk reports on the length that was asked
    // for.
    EXPECT_EQ(late->getChunk(31, size), nullptr);
    // Tempo 0 keeps the delay.
    slow.info.setTempo(0.0);
    // A tempo of zero yields no bar length, so this notification must leave the 132300 frames
    // alone.
    late->tempoChanged(0);
    EXPECT_FLOAT_EQ(as<MultiTapDelay>(late)->masterDelay(), 3.0f * 44100.0f);
}

TEST(MultiTapDelay, PanOnlyChangeCrossfadesAndTheGainsGlide)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("MultiTapDelay", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* m = as<MultiTapDelay>(unit);
    Render r(44100);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = 0.3f * std::sin(0.01 * i);
    // Ten blocks let the gains settle before the reference value is read.
    r.run(*unit, 128, 0, 1280);
    const float before = m->tapGainLeft(0);
    long allocations = 0;
    {
        // The counter covers both the parameter change and the block that reacts to it, and has to
        // be read before the scope closes.
        alloccount::Scope scope;
        set(*unit, "Tap1Pan", 1.0f);
        r.run(*unit, 128, 1280, 128);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(m->tapFading(0));
    // One block after the change the tap is still fading, and its left gain must not have moved
    // yet.
    EXPECT_FLOAT_EQ(m->tapGainLeft(0), before);
    // Twenty more blocks, 2560 frames or about 58 ms, are enough for the fade to end and the gain
    // to glide to zero, the left share of a tap panned hard right.
    r.run(*unit, 128, 1280 + 128, 128 * 20);
    EXPECT_FALSE(m->tapFading(0));
    EXPECT_NEAR(m->tapGainLeft(0), 0.0f, 1e-6f);
}

TEST(MultiTapDelay, ParameterExtremesStayFiniteAndBounded)
{
    for (float v : {0.0f, 1.0f}) {
        Stream stream(48000.0f, 512, 300.0);
        Unit unit = make("MultiTapDelay", &stream.info);
        unit->setStreamInfo(&stream.info);
        // Every parameter gets the same extreme, then Feedback is raised to 1, so the pass at zero
        // also runs with full feedback.
        for (int i = 0; i < unit->parameterCount(true); ++i)
            unit->setParameterValue(i, v);
        set(*unit, "Feedback", 1.0f);
        Render r(48000 * 2);
        for (std::size_t i = 0; i < r.left.size(); ++i)
            r.left[i] = r.right[i] = (i % 64) < 32 ? 1.0f : -1.0f;
        r.run(*unit, 512);
        for (std::size_t i = 0; i < r.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << v;
            // A loose ceiling for a unit-height square wave: it catches a loop that grows without
            // limit, not a wrong level.
            ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 400.0f) << v;
        }
    }
}

namespace {

// Five channels rendered in place, L R Ls Rs C.
struct Render5
{
    std::vector<float> ch[5];
    int flags = 0;
    explicit Render5(int frames)
    {
        for (auto& c : ch)
            c.assign(frames, 0.0f);
    }
    void run(wzDSP& unit, int block, int layout)
    {
        float* p[5] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data(), ch[4].data()};
        const int frames = static_cast<int>(ch[0].size());
        for (int done = 0; done < frames; done += block) {
            // Set again for each block because process may rewrite the flags; after run they hold
            // what the last block reported.
            flags = layout;
            // The same pointers serve as input and output. The last block may be short: 42000
            // frames leave 16 after 328 blocks of 128.
            unit.process(p, p, std::min(block, frames - done), &flags, done);
        }
    }
};

} // namespace

TEST(MultiTapSurround, RearMovesTapsBackAndStereoBlocksComeOutFiveWide)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("MultiTapSurround", &stream.info);
    set(*unit, "Sync", 0.0f);
    set(*unit, "Delay", 0.5f);
    set(*unit, "Feedback", 0.0f);
    set(*unit, "Mix", 1.0f);
    set(*unit, "Tap1Rear", 1.0f);
    // With the other taps silent, whatever sounds at the first tap's frame comes from that tap
    // alone.
    for (const char* off : {"Tap2", "Tap3", "Tap4", "Tap5"})
        set(*unit, off, 0.0f);
    unit->setStreamInfo(&stream.info);
    const int at = 30000;
    Render5 r(at + 12000);
    r.ch[0][at] = 1.0f;
    for (int c = 2; c < 5; ++c)
        r.ch[c][100] = 0.5f; // stale data of a stereo block: must not pass
    r.run(*unit, 128, 0);
    // The unit must raise both layout bits itself, as the block came in with 0, and must leave
    // ClearOutputs off.
    EXPECT_EQ(r.flags & (wzDSP::ClearOutputs | (1 << 20) | (1 << 21)), (1 << 20) | (1 << 21));
    EXPECT_EQ(r.ch[2][100], 0.0f);
    const int tap = at + 11025;
    EXPECT_NEAR(r.ch[0][tap], 0.0f, 1e-6f);
    EXPECT_NEAR(r.ch[1][tap], 0.0f, 1e-6f);
    EXPECT_NEAR(r.ch[2][tap], 0.6675f * 0.7071f, 1e-3f);
    EXPECT_NEAR(r.ch[3][tap], 0.6675f * 0.7071f, 1e-3f);
    EXPECT_NEAR(r.ch[4][tap], 0.0f, 1e-6f); // taps never feed the centre

    // A five-channel block: the centre carries its dry input only, and every channel is summed.
    set(*unit, "Mix", 0.5f);
    Render5 s(at + 12000);
    s.ch[4][at] = 1.0f;
    s.run(*unit, 128, (1 << 20) | (1 << 21));
    // At half mix the dry input keeps 0.75 of its level.
    EXPECT_NEAR(s.ch[4][at], 0.75f, 1e-5f);
    // The impulse was on the centre only, so sound in the rear shows that the delay line is fed
    // from that channel too.
    EXPECT_GT(std::fabs(s.ch[2][tap]), 1e-3f);
    EXPECT_NEAR(s.ch[4][tap], 0.0f, 1e-6f);
}

TEST(MultiTapSurround, ChunksAreNumberedAfterItsPreset)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("MultiTapSurround", &stream.info);
    unit->setStreamInfo(&stream.info);
    int size = -1;
    set(*unit, "Preset", entry(*unit, "Preset", 5));
    const float* row = static_cast<const float*>(unit->getChunk(34, size));
    // 100 bytes are 25 floats against the stereo unit's 20, and the chunk numbers move up by six:
    // 28 to 34, 30 to 36, 31 to 37.
    ASSERT_EQ(size, 100);
    EXPECT_FLOAT_EQ(row[8], 1.1f); // kept as stored
    EXPECT_NE(unit->getChunk(36, size), nullptr);
    EXPECT_NE(unit->getChunk(37, size), nullptr);
    EXPECT_EQ(unit->getChunk(28, size), nullptr);
}
