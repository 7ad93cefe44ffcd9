// The tempo-locked gate driven as a patch drives it: patterns through state chunks, steps
// found in the audio at the song positions the grid puts them.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/BeatCutter.h"
#include "dsp/units/effects/TranceGate.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace effects;

namespace {

// A parent that answers 'grve' with a settable groove, or nothing.
struct GrooveParent : wzDSP
{
    GrooveParent() : wzDSP(nullptr, nullptr) {}
    const void* getChunk(uint32_t id, int& size) override
    {
        size = 0;
        if (id != 0x67727665)
            return nullptr;
        // Counted before the answer flag is checked, so requests that get nothing are counted too.
        ++asks;
        if (!answer)
            return nullptr;
        size = static_cast<int>(sizeof groove);
        return groove;
    }
    float groove[16] = {};
    bool answer = true;
    int asks = 0;
};

// Byte 0 is the step count, followed by 32 steps of five bytes. Step s starts at byte 1 + 5s, with
// its gate first and its level at offset 3, so the level of step 1 is byte 9.
std::vector<uint8_t> pattern(int steps, uint8_t fill = 75)
{
    std::vector<uint8_t> p(161, fill);
    p[0] = static_cast<uint8_t>(steps);
    return p;
}

int stepCount(wzDSP& unit)
{
    int size = 0;
    const void* v = unit.getChunk(48, size);
    // A chunk of any other size gives -1, which no expected count equals, so the caller's
    // comparison fails without reading the data.
    return size == 4 ? *static_cast<const int32_t*>(v) : -1;
}

} // namespace

TEST(TranceGate, PatternChunkContract)
{
    Unit unit = make("TranceGate");
    int size = 0;
    // Chunks 50 and up return a pattern whether edited or not, while 13 and up return it only once
    // edited. 13 and 50 address the first pattern, 14 and 51 the second.
    const auto* fresh = static_cast<const uint8_t*>(unit->getChunk(50, size));
    ASSERT_EQ(size, 161);
    EXPECT_EQ(fresh[0], 16);
    for (int i = 1; i < 161; ++i)
        ASSERT_EQ(fresh[i], 75);
    // Unedited patterns are not stored with the patch.
    EXPECT_EQ(unit->getChunk(13, size), nullptr);

    const std::vector<uint8_t> good = pattern(8, 100);
    std::vector<uint8_t> zero = good, tooMany = good, tooLong = good;
    zero[0] = 0;
    tooMany[0] = 33;
    tooLong.push_back(75);
    const struct
    {
        const char* what;
        uint32_t tag;
        std::vector<uint8_t> bytes;
        bool taken;
    } cases[] = {
        {"count 0", 14, zero, false},   {"count 33", 14, tooMany, false}, {"162 bytes", 14, tooLong, false},
        {"other tag", 45, good, false}, {"good", 14, good, true},
    };
    // The cases share one unit, so the accepted one comes last. Until then each refusal must leave
    // the fresh count of 16 in place.
    for (const auto& c : cases) {
        EXPECT_EQ(unit->setChunk(c.tag, c.bytes.data(), static_cast<int>(c.bytes.size())), c.taken) << c.what;
        const auto* p = static_cast<const uint8_t*>(unit->getChunk(51, size));
        EXPECT_EQ(p[0], c.taken ? 8 : 16) << c.what;
    }
    EXPECT_NE(unit->getChunk(14, size), nullptr);
    EXPECT_EQ(size, 161);

    // One byte resets the pattern to 16 neutral steps and unmarks it.
    const uint8_t one = 5;
    // The value of the byte is ignored: sending 5 still gives 16 steps.
    EXPECT_TRUE(unit->setChunk(14, &one, 1));
    const auto* reset = static_cast<const uint8_t*>(unit->getChunk(51, size));
    EXPECT_EQ(reset[0], 16);
    EXPECT_EQ(reset[1], 75);
    EXPECT_EQ(unit->getChunk(14, size), nullptr);
}

TEST(TranceGate, StepCountChunkTakesOnlyOneToThirtyTwo)
{
    Unit unit = make("TranceGate");
    int size = 0;
    // The value is copied out now, since the change counter is read again after the loop for
    // comparison.
    const int before = *static_cast<const int32_t*>(unit->getChunk(47, size));
    const struct
    {
        std::vector<uint8_t> bytes;
        bool taken;
        // Only the first byte is read, so {12, 99} sets 12. The cases build on one another: the
        // refusals run first, while the count is still 16.
        int count;
    } cases[] = {{{}, false, 16}, {{0}, false, 16}, {{33}, false, 16},   {{255}, false, 16},
                 {{1}, true, 1},  {{32}, true, 32}, {{12, 99}, true, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(unit->setChunk(48, c.bytes.data(), static_cast<int>(c.bytes.size())), c.taken);
        EXPECT_EQ(stepCount(*unit), c.count);
    }
    // Three cases are taken, and the refused ones must not advance the change counter.
    EXPECT_EQ(*static_cast<const int32_t*>(unit->getChunk(47, size)), before + 3);
    // The edited pattern is now stored with the patch.
    EXPECT_NE(unit->getChunk(13, size), nullptr);
}

TEST(TranceGate, FactoryPatternsRenameThePatternRow)
{
    Unit unit = make("TranceGate");
    char text[64];
    unit->parameterInfo(0)->type->toText(text, 0.0f);
    EXPECT_STREQ(text, "1");
    // This chunk acts on its tag alone and needs no data, hence the null pointer and zero size.
    EXPECT_TRUE(unit->setChunk(0x50544343, nullptr, 0));
    unit->parameterInfo(0)->type->toText(text, 0.0f);
    EXPECT_STREQ(text, "Straight");
    int size = 0;
    const auto* pulse = static_cast<const uint8_t*>(unit->getChunk(51, size));
    // Bytes 4 and 9 are the levels of steps 0 and 1, so the first step is accented and the second
    // is neutral.
    EXPECT_EQ(pulse[4], 96);
    EXPECT_EQ(pulse[9], 75);
    // Chunk 58 is the ninth pattern, counting from 50, and has a length of its own.
    const auto* llrr = static_cast<const uint8_t*>(unit->getChunk(58, size));
    EXPECT_EQ(llrr[0], 4);
    // A fresh unit still numbers its patterns.
    Unit other = make("TranceGate");
    // Created after the first unit was renamed, so names kept in a parameter type shared between
    // units would show up here.
    other->parameterInfo(0)->type->toText(text, 0.0f);
    EXPECT_STREQ(text, "1");
}

TEST(TranceGate, StepsFollowTheSongPositionIncludingNegativeOnes)
{
    // 1/16 notes at 120 BPM and 48 kHz: a step is 6000 samples; 4-step LFO.
    Stream stream(48000.0f, 100, 120.0);
    Unit unit = make("TranceGate");
    unit->setParameterValue(unit->findParameter("LfoSteps", 0), entry(*unit, "LfoSteps", 3));
    // The step is the beat times four, rounded down and wrapped into 16. Beat -0.5 gives step -2,
    // which wraps to 14. The LFO repeats every four steps through -1, 0, 1, 0, so the same -2
    // lands on its third value, 1.
    const struct
    {
        double start;
        int step;
        float lfo;
    } cases[] = {
        {0.0, 0, -1.0f},  {0.25, 1, 0.0f},   {0.5, 2, 1.0f}, {0.75, 3, 0.0f},
        {1.0, 4, -1.0f},  {-0.25, 15, 0.0f}, // step -1: the last of 16, the LFO one quarter back
        {-4.0, 0, -1.0f}, {-0.5, 14, 1.0f},
    };
    for (const auto& c : cases) {
        // The position is set before setStreamInfo and the render, so the block starts exactly on
        // the grid. Its 100 frames stay well inside a step of 6000.
        stream.info.setBeatPosition(c.start);
        unit->setStreamInfo(&stream.info);
        Render r(100);
        r.run(*unit, 100);
        EXPECT_EQ(as<TranceGate>(unit)->currentStep(), c.step) << c.start;
        EXPECT_NEAR(as<TranceGate>(unit)->lfo(), c.lfo, 1e-6f) << c.start;
        // The next boundary is a full step away from an exact grid position.
        EXPECT_NEAR(as<TranceGate>(unit)->phaseIncrement(), 1.0f / 6000.0f, 1e-8f) << c.start;
    }
}

TEST(TranceGate, SwingStretchesEvenStepsAndShortensOddOnes)
{
    Stream stream(48000.0f, 100, 120.0);
    Unit unit = make("TranceGate");
    set(*unit, "Swing", 1.0f);
    for (int step : {0, 1, 2, 3}) {
        stream.info.setBeatPosition(step * 0.25);
        unit->setStreamInfo(&stream.info);
        Render r(100);
        r.run(*unit, 100);
        // The increment is the reciprocal of the step length. An even step at 5/6 of the normal
        // rate lasts 7200 samples, an odd one at 7/6 about 5143.
        const float f = step % 2 ? 1.0f + 1.0f / 6.0f : 1.0f - 1.0f / 6.0f;
        EXPECT_NEAR(as<TranceGate>(unit)->phaseIncrement(), f / 6000.0f, 1e-7f) << step;
    }
}

TEST(TranceGate, GateFollowsThePatternLevelsInTheAudio)
{
    // Alternate steps silent: with Hold at full and the filter off, only level-75 steps sound.
    Stream stream(48000.0f, 100, 120.0);
    Unit unit = make("TranceGate");
    std::vector<uint8_t> p = pattern(2);
    // Bytes 1 and 6 are the gate values of the two steps.
    p[1] = p[6] = 150; // full gate
    p[9] = 0;          // step 1 level 0
    ASSERT_TRUE(unit->setChunk(13, p.data(), static_cast<int>(p.size())));
    unit->setParameterValue(unit->findParameter("FilterMode", 0), 0.0f);
    set(*unit, "Gate", 1.0f);
    set(*unit, "Attack", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(24000);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = 1.0f;
    // The song position moves with the blocks, as the host's does.
    for (int b = 0; b < 240; ++b) {
        stream.info.setBeatPosition(b * 100 * stream.info.beatsPerSample());
        r.run(*unit, 100, b * 100, 100);
    }
    // Level 75 at centre pan: 4 * 0.5 * (1 - 0) * 0.5 per side is unity.
    EXPECT_NEAR(r.left[3000], 1.0f, 1e-3f);
    EXPECT_NEAR(r.right[3000], 1.0f, 1e-3f);
    EXPECT_NEAR(r.left[6000 + 3000], 0.0f, 1e-3f);
    EXPECT_NEAR(r.left[12000 + 3000], 1.0f, 1e-3f);
    EXPECT_NEAR(r.left[18000 + 3000], 0.0f, 1e-3f);
}

TEST(TranceGate, IdleFetchesTheGrooveEveryTenthCallAndKeepsItWithoutAParent)
{
    GrooveParent parent;
    Stream stream;
    Unit unit = make("TranceGate", &parent, &stream.info);
    auto* gate = as<TranceGate>(unit);
    parent.groove[0] = 0.1f;
    parent.groove[3] = 0.05f;
    // The first call fetches at once and then every tenth does, so the parent is asked on calls 1,
    // 11 and 21.
    gate->idle();
    EXPECT_EQ(parent.asks, 1);
    // The index wraps at 16, so 16 reads entry 0.
    EXPECT_FLOAT_EQ(gate->groove(16), 0.1f);
    for (int i = 0; i < 9; ++i)
        gate->idle();
    EXPECT_EQ(parent.asks, 1);
    gate->idle();
    EXPECT_EQ(parent.asks, 2);
    parent.answer = false;
    // These are calls 12 to 21. The last one asks and gets nothing, and the groove fetched earlier
    // has to survive that.
    for (int i = 0; i < 10; ++i)
        gate->idle();
    EXPECT_EQ(parent.asks, 3);
    EXPECT_FLOAT_EQ(gate->groove(3), 0.05f);

    Unit orphan = make("TranceGate");
    for (int i = 0; i < 20; ++i)
        as<TranceGate>(orphan)->idle();
    // With no parent to ask, the groove stays at its initial zeros.
    EXPECT_EQ(as<TranceGate>(orphan)->groove(0), 0.0f);
}

TEST(TranceGate, EveryRowAtItsEndsKeepsTheOutputFinite)
{
    for (int mode = 0; mode < 5; ++mode)
        for (float extreme : {0.0f, 1.0f})
            for (int row = 1; row < 13; ++row) {
                // Every combination gets a fresh unit, so no filter or gate state carries over
                // from one setting to the next.
                Stream stream(48000.0f, 128, 174.0);
                Unit u = make("TranceGate");
                u->setChunk(0x50544343, nullptr, 0);
                // The mode is set before the row under test. When row is 6, the filter mode
                // itself, the extreme replaces the mode chosen here.
                u->setParameterValue(6, entry(*u, "FilterMode", mode));
                u->setParameterValue(row, extreme);
                u->setParameterValue(0, 14.0f / 31.0f); // "Random"
                u->setStreamInfo(&stream.info);
                Render r(24000);
                for (std::size_t i = 0; i < r.left.size(); ++i)
                    r.left[i] = r.right[i] = std::sin(0.05f * static_cast<float>(i));
                r.run(*u, 128);
                // The limit of 64 also catches a filter that runs away while its values are still
                // finite.
                for (std::size_t i = 0; i < r.left.size(); ++i)
                    ASSERT_TRUE(std::isfinite(r.left[i]) && std::fabs(r.left[i]) < 64.0f &&
                                std::isfinite(r.right[i]) && std::fabs(r.right[i]) < 64.0f)
                        << "mode " << mode << " row " << row << " at " << extreme << " frame " << i;
            }
}

namespace {

// Renders through a beat-synced unit with the song position moving block by block.
void renderMoving(wzDSP& unit, Stream& stream, Render& r, int block)
{
    const int frames = static_cast<int>(r.left.size());
    for (int done = 0; done < frames; done += block) {
        stream.info.setBeatPosition(done * stream.info.beatsPerSample());
        // The last block is shortened to the frames that remain, so a length that is not a
        // multiple of the block never runs past the buffers.
        r.run(unit, block, done, std::min(block, frames - done));
    }
}

void fillSine(Render& r, float hz, float rate, float amplitude = 0.5f)
{
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
}

} // namespace

TEST(BeatCutter, ZeroProbabilitiesPassTheInputApartFromTheDcBlocker)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("BeatCutter");
    unit->setStreamInfo(&stream.info);
    Render r(96000);
    fillSine(r, 1000.0f, 48000.0f);
    // Rendering overwrites the buffers, so the input is copied first.
    const std::vector<float> in = r.left;
    renderMoving(*unit, stream, r, 128);
    // Past the blocker's settling, every frame (step changes included) is the input within the
    // blocker's small phase shift at 1 kHz.
    for (std::size_t i = 4800; i < in.size(); ++i) {
        ASSERT_NEAR(r.left[i], in[i], 0.01f) << i;
        ASSERT_NEAR(r.right[i], in[i], 0.01f) << i;
    }
    // The grid moved on: 1/16 notes, 16 per bar.
    EXPECT_EQ(as<BeatCutter>(unit)->currentStep(), (2 * 8 + 1) % 16);
}

TEST(BeatCutter, StepWeightChunkIsTakenOnlyAtSixteenBytes)
{
    Unit unit = make("BeatCutter");
    int size = 0;
    const auto* weights = static_cast<const uint8_t*>(unit->getChunk(18, size));
    ASSERT_EQ(size, 16);
    EXPECT_EQ(weights[0], 240);
    // 17 bytes long, so the largest size tried below stays inside the vector.
    std::vector<uint8_t> bytes(17, 7);
    for (int n : {0, 1, 15, 17})
        EXPECT_FALSE(unit->setChunk(18, bytes.data(), n)) << n;
    // The right size under another tag is refused as well, so both have to match.
    EXPECT_FALSE(unit->setChunk(19, bytes.data(), 16));
    // Reads through the pointer fetched at the start, which must still show the unit's own weights
    // after the refusals.
    EXPECT_EQ(weights[0], 240);
    EXPECT_TRUE(unit->setChunk(18, bytes.data(), 16));
    EXPECT_EQ(static_cast<const uint8_t*>(unit->getChunk(18, size))[15], 7);
}

TEST(BeatCutter, RepeatNeverFollowsARepeat)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("BeatCutter");
    auto* cutter = as<BeatCutter>(unit);
    // A fixed seed makes the random choices, and so the counts below, repeatable.
    cutter->seed(12345);
    set(*unit, "Repeat", 1.0f);
    unit->setStreamInfo(&stream.info);
    Render r(48000 * 4);
    fillSine(r, 200.0f, 48000.0f);
    int steps = 0, repeats = 0, lastStep = cutter->currentStep(), lastCounter = 0;
    for (std::size_t done = 0; done < r.left.size(); done += 128) {
        stream.info.setBeatPosition(done * stream.info.beatsPerSample());
        r.run(*unit, 128, static_cast<int>(done), 128);
        // A step lasts 6000 frames and a block 128, so looking once per block cannot miss a step
        // change. A repeat counter above zero marks the new step as a repeat.
        if (cutter->currentStep() != lastStep) {
            ++steps;
            const int counter = cutter->repeatCounter();
            if (counter > 0)
                ++repeats;
            ASSERT_FALSE(counter > 0 && lastCounter > 0) << "two repeats in a row at step " << steps;
            lastCounter = counter;
            lastStep = cutter->currentStep();
        }
    }
    // Four seconds hold about 32 sixteenths. This guards against the assertion in the loop passing
    // because hardly any steps were seen.
    EXPECT_GT(steps, 20);
    // With probability 1 every step that may repeat does.
    EXPECT_GE(repeats, steps / 2 - 1);
}

TEST(BeatCutter, OctaveUpNeverOvertakesTheWriter)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("BeatCutter");
    unit->setParameterValue(unit->findParameter("ScratchType", 0), entry(*unit, "ScratchType", 7));
    set(*unit, "ScratchNow", 1.0f);
    unit->setStreamInfo(&stream.info);
    // Sound from the start only: a voice ahead of the writer would read the silent ring.
    Render r(48000 * 2);
    fillSine(r, 200.0f, 48000.0f);
    renderMoving(*unit, stream, r, 128);
    // A window of 240 frames is one full period of 200 Hz at 48 kHz. Sounding audio therefore
    // reaches a peak inside every window, and a low maximum means a gap, not a zero crossing.
    for (std::size_t from = 15000; from + 240 < r.left.size(); from += 240) {
        float m = 0.0f;
        for (std::size_t i = from; i < from + 240; ++i)
            m = std::max(m, std::fabs(r.left[i]));
        ASSERT_GT(m, 0.1f) << "silent window at " << from;
    }
}

TEST(BeatCutter, EveryRowAtItsEndsKeepsTheOutputFinite)
{
    for (float extreme : {0.0f, 1.0f})
        for (int row = 0; row < 18; ++row) {
            Stream stream(48000.0f, 128, 140.0);
            Unit u = make("BeatCutter");
            // These rows go to full before the row under test is set. When that row is one of
            // them, the extreme wins, so each is also tried at 0 with the others still at full.
            for (int b : {2, 4, 6, 10, 13})
                u->setParameterValue(b, 1.0f);
            u->setParameterValue(row, extreme);
            u->setStreamInfo(&stream.info);
            Render r(48000);
            fillSine(r, 300.0f, 48000.0f, 1.0f);
            renderMoving(*u, stream, r, 128);
            // The input peaks at 1, so a bound of 16 leaves room for gain while catching feedback
            // that grows without becoming infinite.
            for (std::size_t i = 0; i < r.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::fabs(r.left[i]) < 16.0f &&
                            std::isfinite(r.right[i]) && std::fabs(r.right[i]) < 16.0f)
                    << "row " << row << " at " << extreme << " frame " << i;
        }
}
