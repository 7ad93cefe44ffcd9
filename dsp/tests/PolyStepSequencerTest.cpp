/*
 * Drives the step sequencers through their messages, parameters and keys, and checks what a
 * recorder placed below them receives, what the patterns hold and what the display lists show.
 * Most tests build a pattern as a byte image, send it with setChunk (ids 83 upwards address
 * patterns 0 upwards), press a pad, render blocks and compare note frames with the grid. At 44.1
 * kHz and 120 BPM a beat is 22050 frames and a straight step an eighth of that. Pad releases and
 * launch or stop messages take effect in a later block, so a render has to follow before playing()
 * is read. Editor tests send touch records to pattern 0 and move a manual clock to decide which
 * edits share an undo step.
 */
#include "dsp/tests/ContentFixtures.h"
#include "dsp/tests/HistoryClock.h"
#include "dsp/tests/SequencerFixture.h"

#include "dsp/content/X7ContentCache.h"

#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/MonoPianoRoll.h"
#include "dsp/units/sequencers/PolyStepSequencer.h"
#include "dsp/units/sequencers/SimpleDrumSequencer.h"
#include "dsp/units/sequencers/TriggerGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using Poly = PolyStepSequencer;

// Turns a list index into the parameter value that selects it, using the parameter's own table
// row, so a test needs no knowledge of how the entries are spaced.
float listValue(int parameter, int index)
{
    return UnitTables::PolyStepSequencer.rows[parameter].type->fromIndex(index);
}

// A poly step sequencer above a recorder, its pads keyed through the patch's MIDI input and
// rendered in 256-frame blocks over a simulated transport.
class PolySequenced : public SequencerPatch
{
protected:
    void SetUp() override { load(120.0); }
    // The sink and mask are global. One test points the sink at a vector on its own stack, so
    // leaving it installed would let later output write into a dead object.
    void TearDown() override
    {
        x7SetDebugSink(nullptr, nullptr);
        x7SetDebugMask(0);
    }
    // The tempo is set before the unit is built. A failed ASSERT here leaves only this function;
    // from SetUp that skips the test body, but a test that calls load itself runs on.
    void load(double bpm)
    {
        stream.info.setTempo(bpm);
        build("PolyStepSequencer", "Seq");
        seq = unitNamed<Poly>(*patch, "Seq");
        ASSERT_TRUE(seq && recorder);
    }
    // One note start as the recorder saw it. The frame is the number of frames rendered before it,
    // counted from the start of the transport in these tests.
    struct Hit
    {
        int note, velocity, frame;
        float tuning, pan;
    };
    std::vector<Hit> hits() const
    {
        std::vector<Hit> out;
        for (const Received& r : recorder->received) {
            // Note ends and other records are skipped, so hits() counts starts only; a test that
            // cares about note ends reads recorder->received itself.
            if (r.bytes[0] != PartEvent::kEventNoteStart)
                continue;
            Hit h{r.bytes[1], r.bytes[2], r.renderedBefore, 0.0f, 0.0f};
            // Tuning and pan are floats at byte offsets 8 and 16 of the record. They are copied
            // out because a byte array need not be aligned for a float.
            std::memcpy(&h.tuning, r.bytes + 8, 4);
            std::memcpy(&h.pan, r.bytes + 16, 4);
            out.push_back(h);
        }
        return out;
    }
    // A pattern image of `lanes` lanes with the given steps on (velocity 100) in lane 0 and
    // masks 0 everywhere else.
    static std::vector<uint8_t> image(std::vector<int> steps, float length = 8.0f, int loopEnd = 64,
                                      float stepLength = 0.125f, int hitLanes = 1)
    {
        // The image opens with 50 bytes: the length in beats, then zeros up to the first lane.
        // Each lane adds 24 header bytes and 16 mask bytes, and each step that is on adds 32. An
        // image without hits is thus 50 + 12 x 40 = 530 bytes, and one with four hits 658.
        std::vector<uint8_t> out(50, 0);
        std::memcpy(out.data(), &length, 4);
        for (int l = 0; l < Poly::NumLanes; ++l) {
            // The first word is only a placeholder that the step length overwrites below. The loop
            // end stands in words 1 and 3, the active flag in word 4 and the fine-steps flag, at
            // byte 20, in word 5.
            const int32_t header[6] = {0, loopEnd, 0, loopEnd, l < hitLanes && !steps.empty(), 0};
            const size_t at = out.size();
            out.resize(at + 24);
            std::memcpy(out.data() + at, header, 24);
            std::memcpy(out.data() + at, &stepLength, 4);
            for (int g = 0; g < 16; ++g) {
                // The mask byte comes before the records of its eight steps and is filled in
                // afterwards. It is kept as an index, since growing the vector may move its
                // storage and leave a pointer dangling.
                const size_t maskAt = out.size();
                out.push_back(0);
                for (int k = 0; k < 8 && l < hitLanes; ++k) {
                    bool on = false;
                    for (int s : steps)
                        on = on || s == g * 8 + k;
                    if (!on)
                        continue;
                    out[maskAt] = uint8_t(out[maskAt] | (1u << k));
                    // A record is written for on steps only, in ascending order. A reader
                    // therefore finds a step by counting the mask bits before it: step 17 is bit 1
                    // of group 2.
                    Poly::PolyStep step = Poly::DefaultStep;
                    step.flags = 1;
                    step.velocity = 100;
                    const size_t s = out.size();
                    out.resize(s + 32);
                    std::memcpy(out.data() + s, &step, 32);
                }
            }
        }
        return out;
    }

    // A fresh unit on a transport back at 0.
    void restart()
    {
        // The old patch goes first and takes its unit with it, so seq dangles until load looks it
        // up again. References into the old patterns are dead after this call, and the tempo is
        // 120 again.
        patch.reset();
        stream.info.setBeatPosition(0.0);
        stream.info.setStartBeat(0.0);
        load(120.0);
    }

    // Not owned: it points into the patch and is renewed by each load.
    Poly* seq = nullptr;
};

// The context must be a vector of strings that is still alive whenever a line is logged.
void capture(const char* line, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

} // namespace

TEST_F(PolySequenced, NewUnitHasEmptyPatternsAndNamedLanes)
{
    for (int p = 0; p < Poly::NumPatterns; ++p) {
        EXPECT_EQ(seq->pattern(p).length, 8.0f);
        for (const auto& lane : seq->pattern(p).lanes) {
            EXPECT_EQ(lane.active, 0);
            // Compared byte by byte, so a field added to the step is covered too.
            for (const auto& s : lane.steps)
                ASSERT_EQ(std::memcmp(&s, &Poly::DefaultStep, sizeof s), 0);
        }
    }
    const char* names[12] = {"Kick",   "Snare",  "Clsd HH", "Lane 4",  "Lane 5",  "Lane 6",
                             "Lane 7", "Lane 8", "Lane 9",  "Lane 10", "Lane 11", "Lane 12"};
    for (int l = 0; l < 12; ++l)
        EXPECT_STREQ(seq->laneName(l), names[l]);

    // Names up to 61 bytes with their zero are taken; 62 and more are ignored.
    for (int bytes : {62, 63}) {
        const std::string longName(size_t(bytes - 1), 'x');
        // An overlong name still returns true: the message is recognised, but the name stays as it
        // was. The byte count includes the zero, so 62 bytes are 61 characters.
        ASSERT_TRUE(seq->setChunk(95, longName.c_str(), bytes));
        EXPECT_STREQ(seq->laneName(0), "Kick") << bytes;
    }
    const std::string longest(60, 'y');
    ASSERT_TRUE(seq->setChunk(98, longest.c_str(), 61));
    EXPECT_EQ(seq->laneName(3), longest);
    ASSERT_TRUE(seq->setChunk(96, "Tom", 4));
    EXPECT_STREQ(seq->laneName(1), "Tom");
    // This name sent to a lane also moves the sprite source offset to 100, which the grid test
    // below sees as source columns starting at 125 instead of 25.
    ASSERT_TRUE(seq->setChunk(97, "WBQ", 4));
    EXPECT_EQ(seq->skinOffset(), 100);
}

TEST_F(PolySequenced, PatternImagesRoundTripAndStayInRange)
{
    const auto empty = image({});
    ASSERT_EQ(empty.size(), 530u);
    ASSERT_TRUE(seq->setChunk(84, empty.data(), int(empty.size())));
    int size = 0;
    const void* out = seq->getChunk(84, size);
    ASSERT_EQ(size, 530);
    // The header's simplify thresholds (bytes 8 to 50) are worked out again from the steps:
    // 0.5 for lanes without hits. Everything else comes back as it went in.
    auto same = [](const void* a, const std::vector<uint8_t>& b) {
        const auto* x = static_cast<const uint8_t*>(a);
        // Bytes 8 to 49 are left out, as the unit recomputes them on loading. The caller has to
        // compare sizes first, because b's length decides how much of the output is read.
        return std::memcmp(x, b.data(), 8) == 0 && std::memcmp(x + 50, b.data() + 50, b.size() - 50) == 0;
    };
    EXPECT_TRUE(same(out, empty));
    float threshold = 0.0f;
    std::memcpy(&threshold, static_cast<const uint8_t*>(out) + 8, 4);
    EXPECT_EQ(threshold, 0.5f);
    for (const auto& s : seq->pattern(1).lanes[0].steps)
        ASSERT_EQ(std::memcmp(&s, &Poly::DefaultStep, sizeof s), 0);

    // The steps cover a group's first bit (0 and 8), an inner bit (17 is group 2, bit 1) and the
    // last bit of the last group (127).
    const auto some = image({0, 8, 17, 127});
    ASSERT_TRUE(seq->setChunk(85, some.data(), int(some.size())));
    out = seq->getChunk(85, size);
    ASSERT_EQ(size, int(some.size()));
    EXPECT_TRUE(same(out, some));

    // A foreign step length becomes the straight grid and the loop stays inside 128 steps.
    auto bad = image({0}, 8.0f, 1000, 0.3f);
    ASSERT_TRUE(seq->setChunk(86, bad.data(), int(bad.size())));
    const auto& lane = seq->pattern(3).lanes[0];
    EXPECT_EQ(lane.stepLength, 0.125f);
    EXPECT_EQ(lane.loopEnd, 128);
    EXPECT_EQ(lane.loopSteps, 128);
    // Every cut of an image reads up to its end and no further.
    for (int cut = 0; cut < int(some.size()); cut += 5)
        seq->setChunk(87, some.data(), cut);
    // 49 bytes are one short of the fixed opening part, so the image is refused outright.
    EXPECT_FALSE(seq->setChunk(88, some.data(), 49));
    EXPECT_EQ(seq->getChunk(4242, size), nullptr);
    // A table of 15 floats, 60 bytes, is not accepted by message 117.
    const float table[15] = {};
    EXPECT_FALSE(seq->setChunk(117, table, sizeof table));
    EXPECT_FALSE(seq->setChunk(4242, table, 4));
}

TEST_F(PolySequenced, PadPlaysItsPatternOnTheStepGrid)
{
    const auto beats = image({0, 8, 16, 24});
    ASSERT_TRUE(seq->setChunk(84, beats.data(), int(beats.size())));
    // Message 84 filled pattern 1, and the pad one key above the base note plays it.
    key(0x90, seq->baseNote() + 1, 100);
    // Eight beats and two more blocks, so that the first hit of the second pass falls inside the
    // render.
    render(8 * 22050 + 2 * 256);
    const auto h = hits();
    // Four hits a beat apart, then the eight-beat loop comes round.
    ASSERT_EQ(h.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        // Hits are a beat apart because steps 0, 8, 16 and 24 are an eighth of a beat each. One
        // frame of tolerance allows for rounding.
        EXPECT_NEAR(h[i].frame, i * 22050, 1) << i;
        EXPECT_EQ(h[i].note, 48);
        EXPECT_EQ(h[i].velocity, 100);
        EXPECT_EQ(h[i].pan, 0.5f);
    }
    EXPECT_NEAR(h[4].frame, 8 * 22050, 1);
    EXPECT_TRUE(seq->playing());
    EXPECT_EQ(seq->playPattern(), 1);
}

TEST_F(PolySequenced, PadGestures)
{
    const auto beats = image({0, 8});
    ASSERT_TRUE(seq->setChunk(85, beats.data(), int(beats.size())));
    const int pad3 = seq->baseNote() + 2;
    key(0x90, pad3, 100);
    render(256);
    // The release only marks the stop; the unit goes on until the next block begins, which is the
    // gap that the second press uses.
    key(0x80, pad3, 0);
    EXPECT_TRUE(seq->stopPending());
    key(0x90, pad3, 100); // pressed again before the next block: keeps playing
    EXPECT_FALSE(seq->stopPending());
    // The phase is kept to prove that the pattern ran on: a restart would have put it back near
    // zero instead of beyond this value.
    const float phase = seq->lanePhase(0);
    render(256);
    EXPECT_TRUE(seq->playing());
    EXPECT_GT(seq->lanePhase(0), phase);

    // Transposing keys above the pads.
    seq->setParameterValue(81, listValue(81, 1));
    // The transposing range begins 24 keys above the base note, so key 26 gives +2 and key 24
    // gives 0. These keys leave the playing pattern alone.
    key(0x90, seq->baseNote() + 26, 100);
    EXPECT_EQ(seq->transpose(), 2);
    EXPECT_EQ(seq->playPattern(), 2);
    key(0x90, seq->baseNote() + 24, 100);
    EXPECT_EQ(seq->transpose(), 0);

    // Releasing all keys stops at the next block; notes below the pads never pass.
    key(0x80, seq->baseNote() + 26, 0);
    key(0x80, seq->baseNote() + 24, 0);
    key(0x80, pad3, 0);
    render(256);
    EXPECT_FALSE(seq->playing());
    // Earlier hits are dropped so that the empty check below speaks only of the key under the
    // pads.
    recorder->received.clear();
    key(0x90, seq->baseNote() - 1, 100);
    render(256);
    EXPECT_TRUE(recorder->received.empty());
}

TEST_F(PolySequenced, TransposeReachesTheNotes)
{
    const auto beats = image({0, 8});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    seq->setParameterValue(81, listValue(81, 1));
    key(0x90, seq->baseNote(), 100);
    // The transposing key is pressed before the first block. The second hit, at frame 22050, is
    // the one checked, and it carries the two semitones in its tuning field while the note number
    // stays the lane's.
    key(0x90, seq->baseNote() + 26, 100);
    render(22050 + 256);
    const auto h = hits();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].tuning, 2.0f);
}

TEST_F(PolySequenced, PattMessagesLaunchAtTheNextBlock)
{
    const auto beats = image({0});
    ASSERT_TRUE(seq->setChunk(87, beats.data(), int(beats.size())));
    const float pad = 4.0f; // the pattern that holds the image
    // Three bytes cannot hold a float: the message is accepted but launches nothing, as the next
    // block shows.
    ASSERT_TRUE(seq->setChunk(x7Tag("patt"), &pad, 3));
    render(256);
    EXPECT_FALSE(seq->playing());
    ASSERT_TRUE(seq->setChunk(x7Tag("patt"), &pad, 4));
    render(256);
    EXPECT_TRUE(seq->playing());
    EXPECT_EQ(seq->playPattern(), 4);
    // The stop, like the launch, is taken up by the block rendered after it.
    ASSERT_TRUE(seq->setChunk(x7Tag("stop"), nullptr, 0));
    render(256);
    EXPECT_FALSE(seq->playing());
}

TEST_F(PolySequenced, DoubleTriggersOfOneStepAreBlocked)
{
    // 500 BPM at the fastest resolution: a one-beat loop comes round every 30 ms.
    load(500.0);
    seq->setParameterValue(9, listValue(9, 0));
    seq->setParameterValue(10, listValue(10, 3)); // Sync Off
    // Parameter 28 is the loop end as a fraction of 16 beats, so 1/16 is one beat and agrees with
    // the image's loop end of 8 steps.
    seq->setParameterValue(28, 1.0f / 16.0f);
    const auto one = image({0}, 1.0f, 8);
    ASSERT_TRUE(seq->setChunk(83, one.data(), int(one.size())));
    std::vector<std::string> lines;
    x7SetDebugSink(&capture, &lines);
    x7SetDebugMask(X7DebugLevel::Sequencer);
    key(0x90, seq->baseNote(), 100);
    // The loop lasts 30 ms, or 1323 frames, so step 0 comes up at frames 0 and 1323 within these
    // 1536. The second falls too soon after the first and must not sound.
    render(1280 + 256); // about 35 ms: two passes of step 0
    // Called outside the render, before the collected lines are read.
    seq->forwardToObserver();
    EXPECT_EQ(hits().size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[X7] DrumSeq: double trigger detected and blocked [ patt 0, lane 0 ]");

    // A two-beat loop: 60 ms apart, both play.
    key(0x80, seq->baseNote(), 0);
    // This block lets the stop take effect, so that the next press starts the pattern afresh.
    render(256);
    recorder->received.clear();
    seq->setParameterValue(28, 2.0f / 16.0f);
    const auto two = image({0}, 2.0f, 16);
    ASSERT_TRUE(seq->setChunk(83, two.data(), int(two.size())));
    key(0x90, seq->baseNote(), 100);
    // Two beats now take 60 ms, or 2646 frames, so the second pass begins within these 2816 and is
    // far enough away to play.
    render(2560 + 256);
    EXPECT_EQ(hits().size(), 2u);
}

TEST(TriggerGuardTest, WindowRules)
{
    // The window is 50 ms. Within it, a repeat of the same key with the same value is blocked, but
    // one with another value passes as a retrigger; after 60 ms even the same value counts as new.
    struct Case
    {
        double gap;
        int secondValue;
        TriggerGuard::Result expected;
    } cases[] = {
        {0.030, 100, TriggerGuard::Blocked},
        {0.030, 90, TriggerGuard::Retrigger},
        {0.060, 100, TriggerGuard::New},
    };
    for (const Case& c : cases) {
        TriggerGuard guard(0.05);
        EXPECT_EQ(guard.trigger(7, 100, 0.0), TriggerGuard::New);
        EXPECT_EQ(guard.trigger(8, 100, 0.0), TriggerGuard::New); // other keys never interfere
        // The guard's time moves only through advance here, so the gap is exact and does not
        // depend on how fast the test runs.
        guard.advance(c.gap);
        EXPECT_EQ(guard.trigger(7, c.secondValue, 0.0), c.expected) << c.gap << " " << c.secondValue;
    }
}

namespace {

// The step editor driven as the screen drives it: {command, x, y} records of message 119.
class PolyEditor : public PolySequenced
{
protected:
    // The record is three 32-bit integers, 12 bytes. A failure ends only this helper and the test
    // goes on, so a later check may fail as a consequence.
    void command(int c, int x = 0, int y = 0)
    {
        const int32_t record[3] = {c, x, y};
        ASSERT_TRUE(seq->setChunk(119, record, sizeof record));
    }
    const Poly::PolyStep& step(int lane, int i) const { return seq->pattern(0).lanes[lane].steps[i]; }
    // Takes the raw bytes of the whole pattern, so an undo has to restore the derived values, such
    // as the lane ratings, as well as the steps.
    std::vector<uint8_t> snapshot() const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&seq->pattern(0));
        return std::vector<uint8_t>(p, p + sizeof(Poly::PolyPattern));
    }
    // Edits closer than two seconds are one undo step; the tests say when time passes.
    ManualHistoryClock clock;
};

} // namespace

TEST_F(PolyEditor, TouchSwitchesStepsAndUndoRestoresExactImages)
{
    const auto before = snapshot();
    // Lane 0, the centre of the first cell: step 0 goes on with the default velocity.
    command(Poly::TouchDown, 12, 10);
    command(Poly::TouchUp);
    EXPECT_EQ(step(0, 0).flags & 1, 1);
    EXPECT_EQ(step(0, 0).velocity, 100);
    EXPECT_EQ(seq->pattern(0).lanes[0].active, 1);
    const auto after = snapshot();

    // A plain tap on an on step switches it off.
    clock.advance(2.0);
    command(Poly::TouchDown, 12, 10);
    command(Poly::TouchUp);
    EXPECT_EQ(step(0, 0).flags & 1, 0);

    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(snapshot(), after);
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(snapshot(), before);
    // Nothing is left to undo, which the call reports by returning false.
    EXPECT_FALSE(seq->undoEditPattern());
    ASSERT_TRUE(seq->redoEditPattern());
    EXPECT_EQ(snapshot(), after);

    // A step at the right edge of the cell is the in-between step after it.
    command(Poly::TouchDown, 23, 10 + 26);
    command(Poly::TouchUp);
    EXPECT_EQ(step(1, 1).flags & 1, 1);
}

TEST_F(PolyEditor, ValueDrags)
{
    // Velocity page: 100 px up adds 200, limited to 127; 50 with fine adjust.
    command(Poly::TouchDown, 12, 10);
    command(Poly::TouchUp);
    command(Poly::TouchDown, 12, 10);
    // The y given is a position, not a distance: from 10 up to -90 is 100 pixels. 100 + 200 is
    // then limited to 127.
    command(Poly::DragVertical, 0, -90);
    command(Poly::TouchUp);
    EXPECT_EQ(step(0, 0).velocity, 127);
    EXPECT_EQ(step(0, 0).flags & 1, 1); // a drag is no tap

    // x = 62 falls into the third cell, which begins at step 4.
    command(Poly::TouchDown, 12 + 50, 10); // step 4 on at velocity 100
    command(Poly::TouchUp);
    clock.advance(2.0);
    // Sent before the touch it applies to, and sent again for the later gesture.
    command(Poly::FineAdjust);
    command(Poly::TouchDown, 12 + 50, 10);
    // Two moves in one gesture: a single undo has to return to 100, not to a value in between.
    command(Poly::DragVertical, 0, -40);
    command(Poly::DragVertical, 0, -90);
    command(Poly::TouchUp);
    EXPECT_EQ(step(0, 4).velocity, 127);
    const auto images = snapshot();
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(step(0, 4).velocity, 100);
    ASSERT_TRUE(seq->redoEditPattern());
    EXPECT_EQ(snapshot(), images);

    // Fine adjust from a low velocity: +50.
    const auto low = [&] {
        auto img = image({8});
        Poly::PolyStep s;
        // Step 8 is the first step of group 1, so its record follows 50 opening bytes, 24 lane
        // header bytes and two masks, the empty one of group 0 and its own.
        std::memcpy(&s, img.data() + 50 + 24 + 2, 32);
        s.velocity = 20;
        std::memcpy(img.data() + 50 + 24 + 2, &s, 32);
        return img;
    }();
    ASSERT_TRUE(seq->setChunk(83, low.data(), int(low.size())));
    ASSERT_EQ(step(0, 8).velocity, 20);
    command(Poly::FineAdjust);
    command(Poly::TouchDown, 12 + 100, 10);
    // 100 pixels with fine adjust add 50, so 20 becomes 70. The low start keeps the result clear
    // of the limit that hid the difference above.
    command(Poly::DragVertical, 0, -90);
    command(Poly::TouchUp);
    EXPECT_EQ(step(0, 8).velocity, 70);

    // Timing page: 60 px to the right stops at +0.5; the in-between neighbours follow halfway.
    seq->setParameterValue(67, listValue(67, 1));
    command(Poly::TouchDown, 12, 10);
    // From x = 12 to x = 72 is 60 pixels.
    command(Poly::DragHorizontal, 72, 10);
    command(Poly::TouchUp);
    EXPECT_EQ(step(0, 0).timing, 0.5f);
    EXPECT_EQ(step(0, 1).timing, 0.25f);
    // The neighbour before step 0 is step 127: neighbours wrap round all 128 steps, not round the
    // shorter loop.
    EXPECT_EQ(step(0, 127).timing, 0.25f);
}

TEST_F(PolyEditor, LaneHeaderAndStepModes)
{
    seq->setParameterValue(71, 5.0f / 6.0f);
    // 16 cells of 25 pixels end at x = 400, so this touch lies to the right of the grid. It moves
    // parameter 71 on by one sixth instead of editing a step.
    command(Poly::TouchDown, 420, 150);
    command(Poly::TouchUp);
    EXPECT_EQ(seq->getParameterValue(71), 1.0f);

    // Lane -1 means every lane. The loop keeps its length in beats: 64 steps of 1/8 are eight
    // beats, which are 48 steps of 1/6.
    command(Poly::SetStepMode, -1, 0);
    for (const auto& lane : seq->pattern(0).lanes) {
        EXPECT_FLOAT_EQ(lane.stepLength, 1.0f / 6.0f);
        EXPECT_EQ(lane.loopEnd, 48); // eight beats of triplet steps
    }
    // Mode 3 brings the straight grid back and also lets the odd steps play; it applies to lane 2
    // alone.
    command(Poly::SetStepMode, 2, 3);
    EXPECT_EQ(seq->pattern(0).lanes[2].stepLength, 0.125f);
    EXPECT_EQ(seq->pattern(0).lanes[2].fineSteps, 1);
    command(Poly::SetStepMode, 2, 9); // no such mode
    EXPECT_EQ(seq->pattern(0).lanes[2].fineSteps, 1);
    // Touches off the grid or below the last lane edit nothing.
    const auto images = snapshot();
    command(Poly::TouchDown, -5, 10);
    // Twelve rows of 26 pixels end at y = 312, so 338 is below the last lane. As neither touch
    // caught a step, the drag that follows has nothing to change.
    command(Poly::TouchDown, 12, 26 * 13);
    command(Poly::DragVertical, 0, -500);
    command(Poly::TouchUp);
    EXPECT_EQ(snapshot(), images);
}

// Random ids and payloads of every size never take the units' records out of range, and the
// units keep playing afterwards.
TEST(SequencerChunks, RandomPayloadsKeepRecordsInRange)
{
    registerUnits();
    Stream stream{44100.0f, 256};
    Poly poly(nullptr, &stream.info);
    SimpleDrumSequencer drum(nullptr, &stream.info);
    MonoPianoRoll roll(nullptr, &stream.info);
    // A fixed seed makes every run send the same messages, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The lowest eight bits are dropped, because the low bits of such a generator repeat after
        // very short periods.
        return seed >> 8;
    };
    std::vector<uint8_t> payload(60000);
    for (int round = 0; round < 3000; ++round) {
        for (auto& b : payload)
            b = static_cast<uint8_t>(next());
        // Every third round sends the launch message and the others take an id from 30 to 149, so
        // most of the numbered messages used in these tests come up with random contents.
        const uint32_t id = round % 3 == 0 ? x7Tag("patt") : 30 + next() % 120;
        // Every fifth round may use up to 59999 bytes; the rest stay below 700, where more of the
        // payloads end inside a header or a first few records.
        const int size = static_cast<int>(next() % (round % 5 == 0 ? 60000 : 700));
        if (id == 119 || id == x7Tag("X7pc"))
            continue; // the patch's own pointer hand-over
        poly.setChunk(id, payload.data(), size);
        drum.setChunk(id, payload.data(), size);
        roll.setChunk(id, payload.data(), size);
    }
    for (int p = 0; p < MonoPianoRoll::NumPhrases; ++p) {
        const auto& phrase = roll.phrase(p);
        ASSERT_TRUE(phrase.noteCount >= 0 && phrase.noteCount <= MonoPianoRoll::MaxNotes);
        // The loop must not be empty: its start lies strictly before its end.
        ASSERT_TRUE(phrase.loopStart >= 0.0f && phrase.loopStart < phrase.loopEnd && phrase.loopEnd <= 16.0f);
        for (int k = 0; k < phrase.noteCount; ++k)
            ASSERT_TRUE(phrase.notes[k].pitch >= 0 && phrase.notes[k].pitch <= 127);
    }
    for (int p = 0; p < Poly::NumPatterns; ++p)
        for (const auto& lane : poly.pattern(p).lanes) {
            ASSERT_TRUE(lane.stepLength == 0.125f || lane.stepLength == 1.0f / 6.0f);
            ASSERT_TRUE(lane.loopStart >= 0 && lane.loopStart <= lane.loopEnd && lane.loopEnd <= 128);
            // The ranges are written as comparisons that have to be true. A NaN taken from random
            // bytes compares false and so fails here as well.
            for (const auto& s : lane.steps)
                ASSERT_TRUE(s.velocity >= 0 && s.velocity <= 127 && s.timing >= -0.5f && s.timing <= 0.5f &&
                            s.decay >= 0.0f && s.decay <= 1.0f && s.filter >= 0.0f && s.filter <= 1.0f &&
                            s.pitch >= -1.0f && s.pitch <= 1.0f && s.pan >= -1.0f && s.pan <= 1.0f);
        }
    for (int p = 0; p < SimpleDrumSequencer::NumPatterns; ++p)
        for (const auto& lane : drum.pattern(p).lanes) {
            ASSERT_TRUE(lane.numSteps >= 0 && lane.numSteps <= 16);
            for (const auto& s : lane.steps)
                ASSERT_TRUE(s.level >= 0 && s.level <= 2);
        }
}

TEST_F(PolySequenced, ResetAndQuantiseMessages)
{
    // Odd step 3 played early (2.6) moves back onto step 2; odd step 5, with both neighbours
    // on, stays and keeps the lane fine.
    auto img = image({3, 4, 5, 6});
    const float early = -0.4f;
    // The lane's first record belongs to step 3, the lowest step that is on. It begins after the
    // 50 + 24 bytes and one mask byte, and the timing is the float at offset 8 within it.
    std::memcpy(img.data() + 50 + 24 + 1 + 8, &early, 4); // lane 0, group 0, its first step
    ASSERT_TRUE(seq->setChunk(83, img.data(), int(img.size())));
    // Message 141 clears the timing and tries to put odd steps on the even grid. Step 3 at 3 - 0.4
    // = 2.6 finds step 2 free and moves there; step 5 cannot move, as 4 and 6 are taken.
    ASSERT_TRUE(seq->setChunk(141, nullptr, 0));
    const auto& lane = seq->pattern(0).lanes[0];
    EXPECT_EQ(lane.steps[2].flags & 1, 1);
    EXPECT_EQ(lane.steps[3].flags & 1, 0);
    EXPECT_EQ(lane.steps[5].flags & 1, 1);
    // The image left this flag at 0. It has to become 1, or the odd step 5 would stay in the
    // pattern without being heard.
    EXPECT_EQ(lane.fineSteps, 1);
    for (const auto& s : lane.steps)
        EXPECT_EQ(s.timing, 0.0f);

    const float length = 4.0f;
    // Message 140 resets all patterns to the given length. Step 0 is then on although the image
    // had it off, step 2 is off again, and four beats of eighth steps put the loop end at 32.
    ASSERT_TRUE(seq->setChunk(140, &length, 4));
    for (int p = 0; p < Poly::NumPatterns; ++p) {
        EXPECT_EQ(seq->pattern(p).length, 4.0f);
        EXPECT_EQ(seq->pattern(p).lanes[0].steps[0].flags & 1, 1);
        EXPECT_EQ(seq->pattern(p).lanes[0].steps[2].flags & 1, 0);
        EXPECT_EQ(seq->pattern(p).lanes[0].loopEnd, 32);
    }
}

TEST(PolyReports, PlayGoesToTheHostAndStopsReportZero)
{
    registerUnits();
    Stream stream{44100.0f, 256};
    stream.info.setTempo(120.0);
    Recorder host(nullptr, &stream.info);
    // The patch gets the recorder as its parent, so a report climbs from the sequencer through the
    // patch to the host. The checks below confirm both links before relying on the result.
    X7Patch patch(&host, &stream.info);
    const std::string document = "<X7Patch><X7Part Type=\"PolyStepSequencer\" Name=\"Seq\"/></X7Patch>";
    ASSERT_TRUE(patch.setChunk(x7Tag("chnk"), document.data(), int(document.size())));
    patch.setStreamInfo(&stream.info);
    // The unit is looked up after the pending parts are committed, since the document's parts have
    // to be in place to be found.
    patch.commitPendingParts();
    auto* seq = unitNamed<Poly>(patch, "Seq");
    ASSERT_TRUE(seq);
    const uint8_t on[3] = {0x90, 36, 100};
    patch.midiEvent(on);
    ASSERT_TRUE(seq->playing());
    ASSERT_EQ(seq->parentDsp(), static_cast<vey::INode*>(&patch));
    ASSERT_EQ(patch.parentDsp(), static_cast<vey::INode*>(&host));
    // Play is reported by the key press itself, before any block has been rendered.
    ASSERT_EQ(host.played, std::vector<int>({1}));
    ASSERT_TRUE(seq->setChunk(x7Tag("stop"), nullptr, 0));
    float left[256] = {}, right[256] = {};
    float* channels[2] = {left, right};
    // The stop message waits for this block, so the zero arrives at the host only now.
    patch.process(nullptr, channels, 256, nullptr, 0);
    EXPECT_FALSE(seq->playing());
    EXPECT_EQ(host.played, std::vector<int>({1, 0}));
}

TEST_F(PolySequenced, RecordedHitsLandOnTheNearestStepAndPlay)
{
    const auto beats = image({0});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    seq->setParameterValue(1, 1.0f); // latched, so that recording keeps the pattern running
    key(0x90, seq->baseNote(), 100);
    render(256);
    // Copied before recording starts. The last check compares against it to show that undo removes
    // everything that recording did.
    const Poly::PolyPattern before = seq->pattern(0);
    const uint8_t on = 1;
    ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &on, 1));
    ASSERT_TRUE(seq->recording());
    // With the 256 frames already rendered this aims at 100 frames before beat 0.5, or frame
    // 11025. The key therefore comes early and has to be rounded forward to step 4.
    render(int(0.5 * 22050) - 256 - 100); // just before beat 0.5: step 4 of the 1/32 grid
    // Lane 0 plays note 48, so note 50 belongs to lane 2.
    key(0x90, 50, 90);                    // lane 2
    const Poly::PolyLane& lane = seq->pattern(0).lanes[2];
    EXPECT_EQ(lane.steps[4].flags & 1, 1);
    EXPECT_EQ(lane.steps[4].velocity, 90);
    EXPECT_EQ(lane.active, 1);
    // The recorded hit plays on the next pass of the loop.
    render(int(8.6 * 22050));
    bool heard = false;
    for (const Hit& h : hits())
        heard = heard || (h.note == 50 && std::abs(h.frame - int(8.5 * 22050)) <= 2);
    EXPECT_TRUE(heard);
    const uint8_t off = 0;
    ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &off, 1));
    EXPECT_FALSE(seq->recording());
    // A single undo takes back the recorded hit together with the lane's active flag.
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &before, sizeof before), 0);
}

TEST_F(PolySequenced, RandomiserVariesTheHitsWithinRangeAndStepsBack)
{
    const auto beats = image({0, 3, 8, 16, 24, 40});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    const Poly::PolyPattern before = seq->pattern(0);
    seq->setParameterValue(72, 1.0f); // full depth
    seq->setParameterValue(73, 0.0f); // values only, the rhythm stays
    seq->setParameterValue(74, 1.0f); // levels
    seq->setParameterValue(78, 1.0f); // decay
    // The seed is set right before the message, so the random values are the same in each run.
    x7RandomSeed(3);
    ASSERT_TRUE(seq->setChunk(126, nullptr, 0));
    const Poly::PolyPattern after = seq->pattern(0);
    int moved = 0;
    for (int k = 0; k < Poly::NumSteps; ++k) {
        const Poly::PolyStep& a = after.lanes[0].steps[k];
        const Poly::PolyStep& b = before.lanes[0].steps[k];
        if (!(b.flags & 1)) {
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << k; // steps that are off stay as they are
            continue;
        }
        // A hit that is on must keep at least velocity 1, because velocity 0 would end the note
        // instead of starting it.
        EXPECT_GE(a.velocity, 1);
        EXPECT_LE(a.velocity, 127);
        EXPECT_GE(a.decay, 0.0f);
        EXPECT_LE(a.decay, 1.0f);
        // Only levels and decay are switched on, so the other values of a hit have to stay as they
        // were.
        EXPECT_EQ(a.pan, b.pan);
        EXPECT_EQ(a.timing, b.timing);
        // Counts the hits whose velocity changed. Without it, a randomiser that did nothing would
        // pass all the range checks.
        moved += a.velocity != b.velocity;
    }
    EXPECT_GT(moved, 0);
    // Message 127 goes back to the pattern before the randomising and 128 forward to its result,
    // both exact to the byte.
    ASSERT_TRUE(seq->setChunk(127, nullptr, 0));
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &before, sizeof before), 0);
    ASSERT_TRUE(seq->setChunk(128, nullptr, 0));
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &after, sizeof after), 0);
}

TEST_F(PolySequenced, LoopChunksAndRecordList)
{
    // Both are fractions of 16 beats: the loop runs from beat 2 to beat 4. Messages 122 and 123
    // end up in parameters 28 and 16.
    const float end = 0.25f, start = 0.125f;
    ASSERT_TRUE(seq->setChunk(122, &end, 4));
    ASSERT_TRUE(seq->setChunk(123, &start, 4));
    EXPECT_FLOAT_EQ(seq->getParameterValue(28), 0.25f);
    EXPECT_FLOAT_EQ(seq->getParameterValue(16), 0.125f);
    // Two bytes are less than a float, and here the message is refused, unlike the short launch
    // message above.
    EXPECT_FALSE(seq->setChunk(122, &end, 2));
    // A record is 44 bytes, so three are taken and the five bytes left over are ignored.
    std::vector<uint8_t> records(44 * 3 + 5, 7);
    ASSERT_TRUE(seq->setChunk(118, records.data(), int(records.size())));
    EXPECT_EQ(seq->recordCount(), 3);
    std::vector<uint8_t> many(44 * 1000, 1);
    ASSERT_TRUE(seq->setChunk(118, many.data(), int(many.size())));
    EXPECT_EQ(seq->recordCount(), 128); // kept to its capacity
}

TEST_F(PolyEditor, SelectionsVelocityOperationsMovesAndBarClipboard)
{
    const auto beats = image({0, 8, 16, 24, 40});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    // The lane commands are consecutive numbers, and the offset is the lane counted from 0.
    command(Poly::SelectLane1 + 1);
    ASSERT_EQ(seq->selectionCount(), 1);
    EXPECT_EQ(seq->selection(0).laneStart, 1);
    command(Poly::SelectBar);
    // A selection normally replaces the one before it, so the bar replaces lane 1. After this
    // command the next selection is added instead, which makes two.
    command(Poly::AddToSelection);
    command(Poly::SelectLane1 + 1);
    EXPECT_EQ(seq->selectionCount(), 2);
    command(Poly::ClearSelection);
    EXPECT_EQ(seq->selectionCount(), 0);

    // The first bar (steps 0..31 of a straight lane) is selected; step 40 is not.
    command(Poly::SelectBar);
    EXPECT_TRUE(seq->stepSelected(0, 24));
    EXPECT_FALSE(seq->stepSelected(0, 40));
    x7RandomSeed(5);
    command(Poly::RandomVelocities);
    // The velocities are first scattered, so that finding them all equal afterwards really shows
    // the averaging. Step 40 is not selected and keeps 100.
    command(Poly::VelocitiesToMean);
    const int mean = step(0, 0).velocity;
    for (int k : {8, 16, 24})
        EXPECT_EQ(step(0, k).velocity, mean) << k;
    EXPECT_EQ(step(0, 40).velocity, 100);

    // Moving the selection one bar on: the marked steps land 32 steps later.
    command(Poly::BeginMove);
    seq->setParameterValue(68, listValue(68, 1));
    command(Poly::DropMove);
    for (int k : {0, 8, 16, 24})
        EXPECT_EQ(step(0, k).flags & 1, 0) << k;
    for (int k : {32, 40, 48, 56})
        EXPECT_EQ(step(0, k).flags, 1) << k;
    // The selection moves along with its steps. A bar is 96 ticks, 24 to the beat.
    EXPECT_EQ(seq->selection(0).tickStart, 96);

    // The shown bar copied and pasted two bars on.
    command(Poly::CopyBar);
    // The copy was taken from bar 1, which is still shown after the move. Index 3 is the last bar,
    // steps 96 to 127, so the pasted hits are the copied ones plus 64.
    seq->setParameterValue(68, listValue(68, 3));
    command(Poly::PasteBar);
    for (int k : {96, 104, 112, 120})
        EXPECT_EQ(step(0, k).flags, 1) << k;
    // The clock has not moved since the first edit, so this undo may take back more than the
    // paste. Only the pasted step is checked.
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(step(0, 96).flags & 1, 0);
}

TEST_F(PolyEditor, RandomiserChangesOnlySelectedSteps)
{
    const auto beats = image({0, 8, 40, 48});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    seq->setParameterValue(72, 1.0f);
    seq->setParameterValue(73, 0.0f);
    command(Poly::SelectBar); // steps 0..31
    x7RandomSeed(11);
    // Four passes make it very unlikely that both selected hits still have velocity 100 at the
    // end.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(seq->setChunk(126, nullptr, 0));
    EXPECT_EQ(step(0, 40).velocity, 100);
    EXPECT_EQ(step(0, 48).velocity, 100);
    // It is enough for one of the two to differ, as a random value may happen to equal the old
    // one.
    EXPECT_TRUE(step(0, 0).velocity != 100 || step(0, 8).velocity != 100);
}

TEST_F(PolySequenced, RhythmGeneratorKeepsHitsAndLoudnessWithoutTheLevelSwitch)
{
    const auto beats = image({0, 6, 16, 22, 32, 48, 56});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    const Poly::PolyPattern before = seq->pattern(0);
    seq->setParameterValue(73, 1.0f); // rhythm
    seq->setParameterValue(74, 0.0f); // no level switch: the lane becomes a union
    for (int i = 75; i <= 80; ++i)
        seq->setParameterValue(i, 0.0f);
    // The pattern is not reloaded between seeds, yet each result is compared with the first
    // pattern. Neither the original hits nor the mean may drift over repeated runs.
    for (unsigned seed : {1u, 2u, 3u}) {
        x7RandomSeed(seed);
        ASSERT_TRUE(seq->setChunk(126, nullptr, 0));
        const Poly::PolyLane& lane = seq->pattern(0).lanes[0];
        int hits = 0;
        double sum = 0.0;
        for (int k = 0; k < Poly::NumSteps; ++k) {
            if (before.lanes[0].steps[k].flags & 1)
                EXPECT_EQ(lane.steps[k].flags & 1, 1) << seed << " " << k;
            if (lane.steps[k].flags & 1) {
                ++hits;
                sum += lane.steps[k].velocity;
            }
        }
        // The seven original hits are all kept, so there can be more but not fewer. Added hits
        // must be balanced so that the mean stays at 100.
        EXPECT_GE(hits, 7);
        EXPECT_NEAR(sum / hits, 100.0, 1.0) << seed;
        // Lanes without hits are left alone.
        EXPECT_EQ(std::memcmp(&seq->pattern(0).lanes[1], &before.lanes[1], sizeof before.lanes[1]), 0);
    }
}

TEST_F(PolySequenced, RhythmGeneratorWithLevelsStaysInRange)
{
    const auto beats = image({0, 16, 32, 48});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    seq->setParameterValue(72, 1.0f);
    seq->setParameterValue(73, 1.0f);
    seq->setParameterValue(74, 1.0f);
    // Each seed works on the result of the one before, so 19 rounds would also show a lane that is
    // thinned out little by little.
    for (unsigned seed = 1; seed < 20; ++seed) {
        x7RandomSeed(seed);
        ASSERT_TRUE(seq->setChunk(126, nullptr, 0));
        int hits = 0;
        for (const auto& s : seq->pattern(0).lanes[0].steps) {
            if (!(s.flags & 1))
                continue;
            ++hits;
            ASSERT_GE(s.velocity, 1);
            ASSERT_LE(s.velocity, 127);
        }
        EXPECT_GE(hits, 2) << seed; // a lane of several hits keeps at least two
    }
}

TEST_F(PolyEditor, ViewChunksAndLaneRatings)
{
    // An unlikely value, to show that a refused request does not write to the size.
    int size = -7;
    EXPECT_EQ(seq->getChunk(x7Tag("curp"), size), nullptr);
    EXPECT_EQ(size, -7); // left as it was
    // While stopped, the progress is reported as -100, well outside the 0 to 1 of a playing
    // pattern.
    EXPECT_EQ(*static_cast<const float*>(seq->getChunk(120, size)), -100.0f);

    command(Poly::TouchDown, 12, 10); // lane 0, step 0 on
    command(Poly::TouchUp);
    const Poly::PolyPattern& p = seq->pattern(0);
    // One hit on the downbeat: its own score, (v / 127 + accent 1) x 0.43477.
    const float v = float(p.lanes[0].steps[0].velocity);
    // At velocity 100 this is (0.787 + 1) x 0.43477, or about 0.777.
    EXPECT_NEAR(p.rating[0], (v / 127.0f + 1.0f) * 0.43477f, 1e-5f);
    EXPECT_EQ(p.rating[1], 0.5f); // a silent lane

    key(0x90, seq->baseNote(), 100);
    render(int(0.5 * 22050));
    // The position is in beats: half a beat was rendered, so about 0.5 is expected.
    const float position = *static_cast<const float*>(seq->getChunk(x7Tag("curp"), size));
    EXPECT_EQ(size, 4);
    EXPECT_NEAR(position, 0.5, 0.02);
    const float progress = *static_cast<const float*>(seq->getChunk(120, size));
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);
    EXPECT_EQ(*static_cast<const int32_t*>(seq->getChunk(x7Tag("patt"), size)), 0);
    // Seven 32-bit words, of which the second is 1 while the pattern plays.
    const auto* transport = static_cast<const int32_t*>(seq->getChunk(x7Tag("tran"), size));
    ASSERT_EQ(size, 28);
    EXPECT_EQ(transport[1], 1);
    // One word for each of the twelve lanes; bit 0 is set when the lane uses straight steps.
    const auto* grids = static_cast<const int32_t*>(seq->getChunk(144, size));
    ASSERT_EQ(size, 48);
    EXPECT_EQ(grids[0] & 1, 1); // straight steps
    // The single hit that was played comes back as one record of 44 bytes.
    const auto* triggers = seq->getChunk(118, size);
    ASSERT_NE(triggers, nullptr);
    EXPECT_EQ(size, 44);
}

namespace {

struct TimedMidi
{
    double beat;
    int status, data1, data2;
};

// A format-0 Standard MIDI file of 480 ticks per quarter note.
std::vector<uint8_t> midiImage(std::vector<TimedMidi> events)
{
    // Sorting makes the deltas below non-negative. It is stable, so events on the same beat keep
    // the order in which the test lists them.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.beat < b.beat; });
    std::vector<uint8_t> track;
    long last = 0;
    for (const TimedMidi& e : events) {
        // Times are rounded to absolute ticks before the differences are taken, so rounding errors
        // do not add up: beat 4 1/3 is tick 2080.
        const long tick = std::lround(e.beat * 480.0);
        long delta = tick - last;
        last = tick;
        // The delta is written as seven-bit groups, highest first, with the top bit set on all but
        // the last byte. The groups come out lowest first, hence the reversal: 240 becomes 0x81
        // 0x70. Four bytes hold up to 28 bits.
        uint8_t vlq[4];
        int n = 0;
        vlq[n++] = uint8_t(delta & 0x7F);
        while (delta >>= 7)
            vlq[n++] = uint8_t(0x80 | (delta & 0x7F));
        while (n > 0)
            track.push_back(vlq[--n]);
        track.insert(track.end(), {uint8_t(e.status), uint8_t(e.data1), uint8_t(e.data2)});
    }
    // A delta of 0 and the end-of-track event, which the track size below has to include.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The header is big-endian: a body of 6 bytes, format 0, one track and 0x01E0 = 480 ticks per
    // quarter note.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t size = uint32_t(track.size());
    file.insert(file.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<int> onSteps(const Poly::PolyLane& lane)
{
    std::vector<int> out;
    for (int k = 0; k < Poly::NumSteps; ++k)
        if (lane.steps[k].flags & 1)
            out.push_back(k);
    return out;
}

} // namespace

TEST_F(PolySequenced, MidiImportPlacesNotesOnTheirLanes)
{
    // Notes 48 and 50 (lanes 0 and 2) from bar 2, one of them on the triplet grid.
    const auto file = midiImage({{4.0, 0x90, 48, 100},
                                 {4.5, 0x80, 48, 0},
                                 {5.0, 0x90, 48, 90},
                                 {4.0 + 1.0 / 3.0, 0x90, 50, 80},
                                 {7.9, 0x80, 50, 0}});
    ASSERT_TRUE(seq->setChunk(111, file.data(), int(file.size())));
    const Poly::PolyPattern& p = seq->pattern(0);
    EXPECT_EQ(onSteps(p.lanes[0]), (std::vector<int>{0, 8}));
    EXPECT_EQ(p.lanes[0].steps[8].velocity, 90);
    EXPECT_EQ(p.lanes[0].stepLength, 0.125f);
    EXPECT_NEAR(p.lanes[2].stepLength, 1.0f / 6.0f, 1e-6f);
    EXPECT_EQ(onSteps(p.lanes[2]), (std::vector<int>{2}));
    EXPECT_TRUE(p.lanes[0].active && p.lanes[2].active && !p.lanes[1].active);
    EXPECT_EQ(p.length, 4.0f);
    // Message 111 fills pattern 0 and leaves the next one alone.
    EXPECT_EQ(seq->pattern(1).lanes[0].active, 0);
    // 113: every pattern takes it.
    ASSERT_TRUE(seq->setChunk(113, file.data(), int(file.size())));
    for (int q = 0; q < Poly::NumPatterns; ++q)
        EXPECT_EQ(onSteps(seq->pattern(q).lanes[0]), (std::vector<int>{0, 8})) << q;

    // A file that does not parse leaves the patterns alone.
    const Poly::PolyPattern before = seq->pattern(0);
    std::vector<uint8_t> garbage(80, 0x33);
    EXPECT_FALSE(seq->setChunk(111, garbage.data(), int(garbage.size())));
    // Message 112 takes a path instead of the file's bytes, and sizeof includes the terminating
    // zero.
    const char missing[] = "/nonexistent/none.mid";
    EXPECT_FALSE(seq->setChunk(112, missing, sizeof missing));
    // Both failed imports have to leave the pattern exactly as it was, so the clearing must wait
    // until the file has been read.
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &before, sizeof before), 0);
}

TEST_F(PolySequenced, MidiExportImportsBackTheSameHits)
{
    const auto beats = image({0, 6, 16, 28});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    int size = 0;
    const auto* data = static_cast<const uint8_t*>(seq->getChunk(116, size));
    ASSERT_TRUE(data);
    // The returned memory belongs to the unit, so it is copied before further messages are sent.
    const std::vector<uint8_t> file(data, data + size);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MThd");
    // Cleared and imported back: the downbeat survives the round trip.
    const auto none = image({});
    ASSERT_TRUE(seq->setChunk(83, none.data(), int(none.size())));
    ASSERT_TRUE(onSteps(seq->pattern(0).lanes[0]).empty());
    ASSERT_TRUE(seq->setChunk(111, file.data(), int(file.size())));
    EXPECT_EQ(onSteps(seq->pattern(0).lanes[0]), (std::vector<int>{0, 6, 16, 28}));
}

TEST_F(PolySequenced, PadDisplayAndGrooveTable)
{
    const auto beats = image({0, 8, 40});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    int size = 0;
    const auto* cells = static_cast<const int32_t*>(seq->getChunk(x7Tag("CADs"), size));
    ASSERT_EQ(size, 160);
    // Bar 1 of lane 1: hits in the columns of steps 0 and 8.
    EXPECT_EQ(std::vector<int32_t>(cells, cells + 8), (std::vector<int32_t>{2, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cells[8], 0);

    seq->setParameterValue(4, UnitTables::PolyStepSequencer.rows[4].type->fromIndex(2)); // 1/16 swing
    const auto* groove = static_cast<const float*>(seq->getChunk(x7Tag("grve"), size));
    ASSERT_EQ(size, 64);
    EXPECT_FLOAT_EQ(groove[0], 0.0f);
    // The groove holds one offset in beats for each of 16 sixteenths. Swing moves the second one
    // from 0.25 to a third of a beat, a delay of 0.0833.
    EXPECT_NEAR(groove[1], 0.25f / 3.0f, 1e-5f);

    // The feel curves give a fifth of their value on each sixteenth; Random stays under 0.05;
    // Master without a host groove is straight.
    struct
    {
        int mode;
        std::vector<float> first;
    } feels[] = {{5, {0.08f, 0.06f, 0.03f, 0.05f}}, {6, {0.08f, 0.07f, 0.02f, 0.06f}}, {0, {0, 0, 0, 0}}};
    for (const auto& c : feels) {
        seq->setParameterValue(4, UnitTables::PolyStepSequencer.rows[4].type->fromIndex(c.mode));
        groove = static_cast<const float*>(seq->getChunk(x7Tag("grve"), size));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(groove[i], c.first[size_t(i)], 1e-5f) << c.mode << " " << i;
    }
    seq->setParameterValue(4, UnitTables::PolyStepSequencer.rows[4].type->fromIndex(7));
    groove = static_cast<const float*>(seq->getChunk(x7Tag("grve"), size));
    // The values are random here, so only their range can be checked.
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(groove[i], 0.0f);
        EXPECT_LT(groove[i], 0.05f);
    }
}

namespace {

// A foreign pattern file: a "Head" chunk, then the pattern chunk with pad blocks; pad
// `padOf` holds the given events (beats, velocity), `declared` events by its header.
struct ForeignEvent
{
    float beat;
    int32_t velocity;
};
// Builds the file as chunks with a big-endian size at byte 0 and a tag at byte 20. The pattern
// chunk has the version at byte 60 and then a 96-byte header for each pad, with 64 bytes for each
// event after it. Three events on pad 19 make 2208 bytes in all. The switches each damage one
// part.
std::vector<uint8_t> foreignFile(const std::vector<ForeignEvent>& events, int pad, uint32_t version = 1,
                                 uint32_t declared = 0xFFFFFFFFu, bool zeroChunkFirst = false,
                                 bool withPatternChunk = true)
{
    std::vector<uint8_t> out;
    auto bigWord = [&](uint32_t v) {
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    // Fields inside the pattern chunk are written in the machine's own byte order, unlike the
    // big-endian chunk sizes.
    auto word = [&](uint32_t v) {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(&out[at], &v, 4);
    };
    // A size of 0 would keep a reader that steps from chunk to chunk on the same spot for ever, so
    // the import has to refuse it.
    bigWord(zeroChunkFirst ? 0 : 32);
    out.resize(20, 0);
    out.insert(out.end(), {'H', 'e', 'a', 'd'});
    out.resize(32, 0);
    const size_t start = out.size();
    bigWord(0); // patched below
    out.resize(start + 20, 0);
    const char* tag = withPatternChunk ? "Zedu" : "Else";
    out.insert(out.end(), tag, tag + 4);
    out.resize(start + 56, 0);
    word(0);
    word(version);
    // Pads have no number of their own; their place in the file tells them apart. The pads before
    // the wanted one are therefore written as empty headers.
    for (int b = 0; b <= pad; ++b) {
        const size_t header = out.size();
        out.resize(header + 96, 0);
        // The all-ones default means the true number of events. Another value lets a test claim
        // more than the file holds.
        const uint32_t n = b == pad ? (declared == 0xFFFFFFFFu ? uint32_t(events.size()) : declared) : 0;
        std::memcpy(&out[header + 12], &n, 4);
        if (b != pad)
            continue;
        for (const ForeignEvent& e : events) {
            const size_t at = out.size();
            out.resize(at + 64, 0);
            std::memcpy(&out[at], &e.beat, 4);
            std::memcpy(&out[at + 4], &e.velocity, 4);
        }
    }
    // The size is known only now and covers the chunk's own header too, so it is written over the
    // zero left at its start.
    const uint32_t size = uint32_t(out.size() - start);
    out[start] = uint8_t(size >> 24);
    out[start + 1] = uint8_t(size >> 16);
    out[start + 2] = uint8_t(size >> 8);
    out[start + 3] = uint8_t(size);
    return out;
}

// If the file cannot be opened the path is still returned, and the test then fails at the import.
// A file of the same name is overwritten.
std::string writeTemp(const std::vector<uint8_t>& bytes, const char* name)
{
    const std::string path = ::testing::TempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace

TEST_F(PolySequenced, ForeignPatternFileIsCheckedBeforeAnythingIsCleared)
{
    // One odd hit that none of the foreign files contains, so any clearing or replacing shows up.
    const auto beats = image({5});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    const Poly::PolyPattern before = seq->pattern(0);
    const std::vector<ForeignEvent> events = {{0.0f, 100}, {1.0f, 90}, {2.5f, 80}};
    struct Bad
    {
        const char* what;
        std::vector<uint8_t> file;
    } bad[] = {
        {"no pattern chunk", foreignFile(events, 19, 1, 0xFFFFFFFFu, false, false)},
        {"a chunk of size 0 before it", foreignFile(events, 19, 1, 0xFFFFFFFFu, true)},
        {"an unknown version", foreignFile(events, 19, 7)},
        {"cut short", std::vector<uint8_t>(40, 0)},
    };
    for (const Bad& b : bad) {
        const std::string path = writeTemp(b.file, "foreign_bad.bin");
        // The size passed includes the terminating zero of the path.
        EXPECT_FALSE(seq->setChunk(115, path.c_str(), int(path.size()) + 1)) << b.what;
        EXPECT_EQ(std::memcmp(&seq->pattern(0), &before, sizeof before), 0) << b.what;
    }

    // Pad 19 plays lane 1; a header that claims more events than the file holds reads those
    // that are there.
    for (uint32_t declared : {3u, 1000000u}) {
        const std::string path = writeTemp(foreignFile(events, 19, 2, declared), "foreign_good.bin");
        ASSERT_TRUE(seq->setChunk(115, path.c_str(), int(path.size()) + 1)) << declared;
        const Poly::PolyLane& lane = seq->pattern(0).lanes[0];
        // Beats 0, 1 and 2.5 divided by the step of 0.125 are steps 0, 8 and 20.
        EXPECT_EQ(onSteps(lane), (std::vector<int>{0, 8, 20})) << declared;
        EXPECT_EQ(lane.steps[8].velocity, 90);
        EXPECT_EQ(seq->pattern(0).lanes[5].active, 0);
    }
    // Undo brings back the steps the import cleared (the loop stays the import's: it is a
    // parameter, not part of the pattern's history).
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(onSteps(seq->pattern(0).lanes[0]), onSteps(before.lanes[0]));
}

TEST_F(PolySequenced, RandomiserKeepsEachLanesMeanVelocity)
{
    const auto beats = image({0, 4, 8, 12, 16, 20, 24, 28});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    seq->setParameterValue(72, 0.2f); // a depth that keeps every velocity inside 1..127
    seq->setParameterValue(73, 0.0f);
    seq->setParameterValue(74, 1.0f);
    // The seeds run one after the other on the same pattern, so a small bias in the mean would add
    // up and be seen.
    for (unsigned seed : {1u, 2u, 3u}) {
        x7RandomSeed(seed);
        ASSERT_TRUE(seq->setChunk(126, nullptr, 0));
        double sum = 0.0;
        int count = 0;
        bool varied = false;
        for (const auto& st : seq->pattern(0).lanes[0].steps)
            if (st.flags & 1) {
                sum += st.velocity;
                ++count;
                // The mean alone would also be right if nothing had changed, so at least one
                // velocity has to differ from 100.
                varied = varied || st.velocity != 100;
            }
        ASSERT_EQ(count, 8);
        EXPECT_TRUE(varied) << seed;
        EXPECT_NEAR(sum / count, 100.0, 1.0) << seed;
    }
}

TEST(DrumReports, PlayAndStopAreToldToTheHost)
{
    registerUnits();
    Stream stream{44100.0f, 256};
    stream.info.setTempo(120.0);
    Recorder host(nullptr, &stream.info);
    X7Patch patch(&host, &stream.info);
    const std::string document = "<X7Patch><X7Part Type=\"SimpleDrumSequencer\" Name=\"Seq\"/></X7Patch>";
    ASSERT_TRUE(patch.setChunk(x7Tag("chnk"), document.data(), int(document.size())));
    patch.setStreamInfo(&stream.info);
    patch.commitPendingParts();
    auto* seq = unitNamed<SimpleDrumSequencer>(patch, "Seq");
    ASSERT_TRUE(seq);
    const uint8_t reset = 1;
    // No block is rendered in this test: the drum sequencer reports play and stop straight from
    // the message or parameter change.
    ASSERT_TRUE(seq->setChunk(x7Tag("play"), nullptr, 0));
    ASSERT_TRUE(seq->setChunk(x7Tag("stop"), nullptr, 0));
    seq->setParameterValue(1, 1.0f); // the Play button
    ASSERT_TRUE(seq->setChunk(x7Tag("prer"), &reset, 1));
    ASSERT_TRUE(seq->setChunk(x7Tag("prer"), &reset, 1)); // already stopped: nothing to tell
    // Only real changes are told: two starts and two stops, with nothing for the second reset.
    EXPECT_EQ(host.played, std::vector<int>({1, 0, 1, 0}));
}

// Found by the matchers through the sprite's own (global) namespace.
static bool operator==(const PolyStepSequencer::Sprite& a, const PolyStepSequencer::Sprite& b)
{
    // Compares all bytes of the two sprites, so it relies on the type having no padding.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

std::vector<Poly::Sprite> spriteList(const void* data, int capacity)
{
    std::vector<Poly::Sprite> out;
    const auto* s = static_cast<const Poly::Sprite*>(data);
    // A list ends at the first sprite whose x0 is -1, or at the capacity when it is completely
    // full.
    for (int i = 0; i < capacity && s[i].x0 != -1; ++i)
        out.push_back(s[i]);
    return out;
}

// The order in which the sprites are drawn is not part of what is tested, so a match anywhere in
// the list will do.
bool holds(const std::vector<Poly::Sprite>& list, const Poly::Sprite& s)
{
    return std::any_of(list.begin(), list.end(), [&](const Poly::Sprite& x) { return x == s; });
}

} // namespace

TEST_F(PolySequenced, StepGridAndPlayheadSprites)
{
    const auto beats = image({0, 2, 40}, 4.0f, 32); // a one-bar loop
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    int size = 0;
    auto grid = spriteList(seq->getChunk(136, size), Poly::GridSprites);
    ASSERT_EQ(size, 28800);
    // A sprite is a source rectangle (left, top, right, bottom) followed by the position where it
    // is drawn. The names count from 1: step 3 is index 2, the second cell, so it is drawn at x =
    // 25, and lane 2 is drawn at y = 26.
    struct Row
    {
        const char* what;
        Poly::Sprite s;
    } rows[] = {
        {"step 1 on", {25, 0, 50, 26, 0, 0}},  {"step 3 on", {25, 0, 50, 26, 25, 0}},
        {"step 5 off", {0, 0, 25, 26, 50, 0}}, {"velocity 100", {60, 0, 74, 3, 3, 22}},
        {"lane 2 off", {0, 0, 25, 26, 0, 26}},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(holds(grid, r.s)) << r.what;
    // Bar 2 lies outside the loop: its cells are dimmed, its hit too.
    seq->setParameterValue(68, UnitTables::PolyStepSequencer.rows[68].type->fromIndex(1));
    grid = spriteList(seq->getChunk(136, size), Poly::GridSprites);
    // Step 40 is the ninth step of bar 2, and (40 - 32) / 2 = 4 cells of 25 pixels put it at x =
    // 100. Cells outside the loop take their picture from row 300 of the source.
    EXPECT_TRUE(holds(grid, {25, 300, 50, 326, 100, 0}));
    EXPECT_TRUE(holds(grid, {0, 300, 25, 326, 0, 0}));
    seq->setParameterValue(68, UnitTables::PolyStepSequencer.rows[68].type->fromIndex(0));

    EXPECT_TRUE(spriteList(seq->getChunk(135, size), Poly::SmallSprites).empty()); // stopped
    key(0x90, seq->baseNote(), 100);
    // Beat 0.3 lies between step 2 at 0.25 and step 4 at 0.5, so which step was played last is not
    // in doubt.
    render(int(0.3 * 22050));
    const auto heads = spriteList(seq->getChunk(135, size), Poly::SmallSprites);
    // Only the lane with hits gets a playhead, so there is one sprite and not twelve.
    ASSERT_EQ(heads.size(), 1u);
    // The last played step is 2 (the second cell) on the straight grid.
    EXPECT_EQ(heads[0], (Poly::Sprite{80, 258, 93, 283, 28, 2}));

    // "WBQ" moves every source rectangle to the second skin.
    const char wbq[] = "WBQ";
    ASSERT_TRUE(seq->setChunk(95, wbq, sizeof wbq));
    grid = spriteList(seq->getChunk(136, size), Poly::GridSprites);
    // The same cell as in the first check, with 100 added to both source columns; where it is
    // drawn does not change.
    EXPECT_TRUE(holds(grid, {125, 0, 150, 26, 0, 0}));
}

namespace {

// A mono 16-bit loop at 120 BPM (its tempo in an 'acid' chunk) with a low thump or a bright
// burst at each given beat.
std::vector<uint8_t> loopFile(const std::vector<std::pair<double, bool>>& hits)
{
    using namespace ContentTest;
    const int rate = 44100;
    // Two seconds, which is one bar of four beats at 120 BPM.
    std::vector<float> mono(size_t(rate * 2), 0.0f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const auto& [beat, low] : hits) {
        const int at = int(beat * rate / 2.0);
        float previous = 0.0f;
        // A thump lasts up to 6000 frames and a burst 1500, and both are cut at the end of the
        // buffer, so a late hit does not write past it.
        for (int i = 0; i < (low ? 6000 : 1500) && at + i < int(mono.size()); ++i) {
            const float envelope = std::exp(-float(i) / (low ? 1500.0f : 250.0f));
            float v;
            if (low) {
                v = std::sin(2.0f * float(M_PI) * 55.0f * float(i) / float(rate));
            } else {
                const float n = noise(random);
                // The difference between neighbouring noise values weakens the low frequencies,
                // which makes the burst bright and easy to tell from the 55 Hz thump.
                v = n - previous;
                previous = n;
            }
            mono[size_t(at + i)] += 0.8f * envelope * v;
        }
    }
    Bytes data;
    // The sum is limited to -1 to 1 before scaling, since converting a float that does not fit
    // into 16 bits would be undefined.
    for (float v : mono)
        putLe(data, uint16_t(int16_t(std::max(-1.0f, std::min(1.0f, v)) * 32000.0f)), 2);
    Bytes acid(24, 0);
    acid[0] = 4;
    // The tempo is a float at byte 20 of the chunk. With it the import can turn times into beats
    // without having to guess the speed.
    const float tempo = 120.0f;
    std::memcpy(&acid[20], &tempo, 4);
    Bytes chunks = chunk("fmt ", fmtBody(1, 1, rate, 16));
    const Bytes a = chunk("acid", acid), d = chunk("data", data);
    chunks.insert(chunks.end(), a.begin(), a.end());
    chunks.insert(chunks.end(), d.begin(), d.end());
    return wavFile(chunks);
}

} // namespace

TEST_F(PolySequenced, LoopImportPutsThumpsAndBurstsOnTheirLanes)
{
    // The cache lives on the test's stack while the unit lives on until the fixture is torn down,
    // which is why the pointer is taken back at the end.
    X7ContentCache cache{new DefaultX7PathHandler};
    seq->setContentCache(&cache);
    const auto beats = image({5});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    const Poly::PolyPattern before = seq->pattern(0);
    const char missing[] = "/nonexistent/loop.wav";
    EXPECT_FALSE(seq->setChunk(107, missing, sizeof missing));
    // A loop that cannot be loaded must not clear the pattern.
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &before, sizeof before), 0);

    const std::string path =
        writeTemp(loopFile({{1.0, true}, {2.0, false}, {3.0, true}, {3.5, false}}), "loop.wav");
    ASSERT_TRUE(seq->setChunk(107, path.c_str(), int(path.size()) + 1));
    const Poly::PolyPattern& p = seq->pattern(0);
    // The thumps are low slices: lane 1; the bursts go to the lanes of their brighter classes.
    const auto low = onSteps(p.lanes[0]);
    // Beats 1 and 3 are steps 8 and 24. The lane may hold other steps too, as only these two are
    // looked for.
    EXPECT_TRUE(std::count(low.begin(), low.end(), 8) && std::count(low.begin(), low.end(), 24));
    // Which of the brighter lanes a burst lands on is left open. All lanes but the first are
    // gathered, and together they must hold exactly beats 2 and 3.5, steps 16 and 28.
    std::vector<int> bright;
    for (int l = 1; l < Poly::NumLanes; ++l)
        for (int k : onSteps(p.lanes[l]))
            bright.push_back(k);
    std::sort(bright.begin(), bright.end());
    EXPECT_EQ(bright, (std::vector<int>{16, 28}));
    EXPECT_EQ(p.length, 4.0f);
    // Message 108 loads the same loop into the other patterns as well; pattern 11 stands for them.
    ASSERT_TRUE(seq->setChunk(108, path.c_str(), int(path.size()) + 1));
    EXPECT_EQ(onSteps(seq->pattern(11).lanes[0]), low);
    seq->setContentCache(nullptr);
}

TEST_F(PolySequenced, IntensitySwingFineStepsAndSimplifyShapeTheHits)
{
    struct Case
    {
        const char* name;
        std::vector<int> steps;
        int fineSteps;
        // An intensity of 0.5 is neutral, 1 raises velocity 100 to the limit of 127, and 0 brings
        // it down to nothing.
        float intensity, simplify;                 // normalised parameter values
        int groove;                                // GrooveMode list index
        std::vector<std::pair<int, int>> expected; // frame, velocity
    };
    const int b = 22050; // frames per beat at 120 BPM
    const Case cases[] = {
        {"plain", {0, 2}, 0, 0.5f, 0.0f, 0, {{0, 100}, {b / 4, 100}}},
        {"intensity +1", {0, 2}, 0, 1.0f, 0.0f, 0, {{0, 127}, {b / 4, 127}}},
        {"intensity -1", {0, 2}, 0, 0.0f, 0.0f, 0, {}},
        {"odd steps need fine steps", {1, 2}, 0, 0.5f, 0.0f, 0, {{b / 4, 100}}},
        {"fine steps", {1, 2}, 1, 0.5f, 0.0f, 0, {{b / 8, 100}, {b / 4, 100}}},
        // 1/16 swing at full depth: 0.125 moves by 0.0417 beats, 0.25 by 0.0833.
        {"swing 1/16", {1, 2}, 1, 0.5f, 0.0f, 2, {{3675, 100}, {7350, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit for each case, so neither parameters nor recorded hits carry over and frames
        // count from 0 again.
        restart();
        auto img = image(c.steps);
        // Byte 20 of lane 0's header, which image() leaves at 0. Without it, odd steps stay silent
        // even when they are on.
        std::memcpy(img.data() + 50 + 20, &c.fineSteps, 4); // lane 0's fine-steps word
        ASSERT_TRUE(seq->setChunk(84, img.data(), int(img.size())));
        seq->setParameterValue(2, c.intensity);
        seq->setParameterValue(3, c.simplify);
        seq->setParameterValue(4, UnitTables::PolyStepSequencer.rows[4].type->fromIndex(c.groove));
        // The groove chosen above is applied at full depth.
        seq->setParameterValue(5, 1.0f);
        key(0x90, seq->baseNote() + 1, 100);
        render(b / 2);
        std::vector<std::pair<int, int>> got;
        for (const Hit& h : hits())
            got.push_back({h.frame, h.velocity});
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1) << i;
            EXPECT_EQ(got[i].second, c.expected[i].second) << i;
        }
        if (c.intensity == 0.0f) {
            // Velocity 0: the step's note is ended instead of started.
            int offs = 0;
            for (const Received& r : recorder->received)
                offs += r.bytes[0] == 0x80 && r.bytes[1] == 48;
            // One note end for each of the two steps, so the steps are still processed and not
            // skipped.
            EXPECT_EQ(offs, 2);
        }
    }
}

TEST_F(PolySequenced, FullSimplifyKeepsOnlyTheStrongestSteps)
{
    const auto img = image({0, 2, 4, 6});
    for (float simplify : {0.0f, 1.0f}) {
        SCOPED_TRACE(simplify);
        restart();
        ASSERT_TRUE(seq->setChunk(84, img.data(), int(img.size())));
        seq->setParameterValue(3, simplify);
        key(0x90, seq->baseNote() + 1, 100);
        render(22050);
        std::vector<int> frames;
        for (const Hit& h : hits())
            frames.push_back(h.frame);
        if (simplify == 0.0f) {
            EXPECT_EQ(frames.size(), 4u);
        } else {
            // The downbeat outscores the rest; at least one weaker step is dropped.
            ASSERT_FALSE(frames.empty());
            EXPECT_NEAR(frames[0], 0, 1);
            // How many weaker steps go is left open; the test asks only that the downbeat stays
            // and something is dropped.
            EXPECT_LT(frames.size(), 4u);
        }
    }
}

TEST_F(PolySequenced, MidiExportEndsOnTheBarAfterTheLastHit)
{
    // Last hit at 3.5 beats (a quarter of it is 0.875): the notes end at beat 4. At 4.125
    // (1.03, within 0.1 of bar 1) that end would fall before the hit, so the note ends there.
    struct
    {
        int step;
        double end;
    } cases[] = {{28, 4.0}, {33, 4.125}};
    const int32_t fine = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        auto img = image({0, c.step});
        // Step 33 is odd and would not be exported as a playing hit without this flag.
        std::memcpy(img.data() + 50 + 20, &fine, 4); // lane 0 plays odd steps
        ASSERT_TRUE(seq->setChunk(83, img.data(), int(img.size())));
        int size = 0;
        const auto* data = static_cast<const uint8_t*>(seq->getChunk(116, size));
        ASSERT_TRUE(data);
        X7MidiFile file(data, size);
        // After merging, all events are found in track 0, however the export divided them up.
        file.mergeTracks();
        ASSERT_GT(file.trackCount(), 0);
        std::vector<double> ons, offs;
        for (const X7MidiFileEvent& e : file.track(0)) {
            // By MIDI convention a note-on with velocity 0 is a note-off, so it is counted with
            // the ends below.
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
                ons.push_back(e.time);
            else if ((e.status & 0xF0) == 0x80 || (e.status & 0xF0) == 0x90)
                offs.push_back(e.time);
        }
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_NEAR(ons[1], c.step * 0.125, 0.01);
        ASSERT_FALSE(offs.empty());
        // The last end decides: beat 4 for the hit at 3.5, but 4.125 for the hit that lies after
        // that bar line.
        EXPECT_NEAR(offs.back(), c.end, 0.01);
    }
}

TEST_F(PolyEditor, VelocityRampsOverTheSelectedHits)
{
    const auto beats = image({0, 8, 16, 24, 40});
    ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
    const Poly::PolyPattern before = seq->pattern(0);
    command(Poly::SelectBar); // steps 0..31: four hits, step 40 outside
    // The values run evenly between 1 and 127: the rising ramp gives 1 + 126 x i / 4, cut to whole
    // numbers, so 32, 64, 95 and 127. The falling one mirrors this and ends at 1, not at 0, so its
    // last hit still sounds.
    struct
    {
        int command;
        std::vector<int> velocities;
    } cases[] = {{Poly::RampVelocitiesUp, {32, 64, 95, 127}}, {Poly::RampVelocitiesDown, {95, 64, 32, 1}}};
    for (const auto& c : cases) {
        // Keeps each ramp a separate undo step, which the three undo calls at the end depend on.
        clock.advance(2.0);
        command(c.command);
        std::vector<int> got;
        for (int k : {0, 8, 16, 24})
            got.push_back(step(0, k).velocity);
        EXPECT_EQ(got, c.velocities) << c.command;
        EXPECT_EQ(step(0, 40).velocity, 100);
    }
    // Nothing selected: the rising ramp runs over every hit of the pattern.
    command(Poly::ClearSelection);
    clock.advance(2.0);
    command(Poly::RampVelocitiesUp);
    // Five hits now share the range, so the first gets 1 + 126 / 5 = 26.2, cut to 26, and step 40
    // is the last one at 127.
    EXPECT_EQ(step(0, 0).velocity, 26);
    EXPECT_EQ(step(0, 40).velocity, 127);
    ASSERT_TRUE(seq->undoEditPattern());
    ASSERT_TRUE(seq->undoEditPattern());
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &before, sizeof before), 0);
}

// Taps closer than two seconds are one undo step; a later one is a step of its own, and an edit
// right after undoing is its own step too, back to what the undo showed.
TEST_F(PolyEditor, QuickEditsAreOneUndoStep)
{
    auto tap = [&](int x) {
        command(Poly::TouchDown, x, 10);
        command(Poly::TouchUp);
    };
    const auto before = snapshot();
    tap(12);
    clock.advance(0.5);
    // Half a second after the first tap, so both belong to one undo step, and one undo removes
    // them together.
    tap(12 + 50);
    const auto both = snapshot();
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(seq->undoEditPattern());
    ASSERT_TRUE(seq->redoEditPattern());
    EXPECT_EQ(snapshot(), both);

    clock.advance(2.0);
    // Two seconds on, this tap begins a step of its own, and the first undo returns to the earlier
    // pair.
    tap(12 + 100);
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(snapshot(), both);
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(snapshot(), before);

    // The clock has not moved since the last tap, so by time alone this edit would join it. The
    // undo in between has closed that step, and the edit starts a new one.
    tap(12 + 150); // at once
    EXPECT_EQ(step(0, 12).flags & 1, 1);
    EXPECT_EQ(step(0, 0).flags & 1, 0) << "the edit follows the restored pattern";
    ASSERT_TRUE(seq->undoEditPattern());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PolySequenced, SoloAndMuteChooseTheLanesThatSound)
{
    // Lanes 0 to 2 each hit on the downbeat; solo (40 + lane) and mute (52 + lane) pick them.
    const auto img = image({0}, 8.0f, 64, 0.125f, 3);
    struct
    {
        std::vector<int> solos, mutes, notes;
    } cases[] = {
        {{}, {}, {48, 49, 50}}, {{}, {1}, {48, 50}}, {{1}, {}, {49}},
        {{1, 2}, {}, {49, 50}}, {{1}, {1}, {}}, // the only soloed lane muted: nothing sounds
    };
    for (const auto& c : cases) {
        restart();
        ASSERT_TRUE(seq->setChunk(84, img.data(), int(img.size())));
        for (int l : c.solos)
            seq->setParameterValue(40 + l, 1.0f);
        for (int l : c.mutes)
            seq->setParameterValue(52 + l, 1.0f);
        key(0x90, seq->baseNote() + 1, 100);
        // 2048 frames end before step 1 at frame 2756, so only the downbeats are heard.
        render(2048);
        std::vector<int> notes;
        for (const Hit& h : hits())
            notes.push_back(h.note);
        // The three hits fall on the same frame, and their order there is not part of the test.
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ(notes, c.notes) << c.solos.size() << " solo(s), " << c.mutes.size() << " mute(s)";
    }
}

namespace {

// A trigger record as the sequencer queues it, tagged as the tail of a lane's hit.
void queueTail(Poly& seq, int lane, int note, int due)
{
    // The due time, in frames from the next block on, stands at byte 32 and the tag, 100 plus the
    // lane, at byte 36. The tag is what lets the sequencer find a lane's waiting tails and drop
    // them. A tail that survives reaches the recorder as a note start.
    uint8_t record[44] = {};
    record[0] = PartEvent::kEventSliceTrigger;
    record[1] = uint8_t(note);
    record[2] = 90;
    record[3] = 1;
    const int32_t tag = 100 + lane;
    std::memcpy(record + 32, &due, 4);
    std::memcpy(record + 36, &tag, 4);
    seq.queueEvent(record);
}

} // namespace

TEST_F(PolySequenced, HeldPadWipesPassingStepsOnlyWithTheDeleteTool)
{
    const auto beats = image({0, 8, 16});
    for (int tool : {0, 2}) {
        SCOPED_TRACE(tool);
        restart();
        ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
        // Latched, so releasing the pad later ends the wiping without stopping the pattern.
        seq->setParameterValue(1, 1.0f); // latched
        key(0x90, seq->baseNote(), 100);
        render(256);
        const uint8_t on = 1;
        ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &on, 1));
        seq->setParameterValue(82, listValue(82, tool));
        // The pad is pressed again because recording is on now: held from here, it stands for lane
        // 0 instead of launching a pattern.
        key(0x90, seq->baseNote(), 100); // holds lane 0
        // Stops 256 frames before beat 1, so both keys are held when step 8 passes in the next
        // render.
        render(int(1.0 * 22050) - 512);
        key(0x90, 52, 90); // a key that records into lane 4 with the smart tool
        render(int(0.2 * 22050));
        key(0x80, seq->baseNote(), 0);
        key(0x80, 52, 0);
        // Runs to about beat 2.7, past step 16 but well before the loop comes round, so each
        // remaining hit is heard once.
        render(int(1.5 * 22050));
        std::vector<int> frames;
        for (const Hit& h : hits())
            if (h.note == 48)
                frames.push_back(h.frame);
        const Poly::PolyLane& lane = seq->pattern(0).lanes[0];
        int size = 0;
        const auto grid = spriteList(seq->getChunk(136, size), Poly::GridSprites);
        if (tool == 0) {
            EXPECT_EQ(frames.size(), 3u);
            EXPECT_EQ(lane.steps[8].flags & 1, 1);
            EXPECT_EQ(seq->pattern(0).lanes[4].active, 1);
            EXPECT_TRUE(holds(grid, {25, 0, 50, 26, 100, 0}));
        } else {
            // Beat 1 passed under the held pad; beat 2 came after its release.
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_NEAR(frames[0], 0, 1);
            EXPECT_NEAR(frames[1], 2 * 22050, 1);
            // A wiped step goes back to the default completely and is not merely switched off.
            EXPECT_EQ(std::memcmp(&lane.steps[8], &Poly::DefaultStep, sizeof lane.steps[8]), 0);
            EXPECT_EQ(lane.steps[16].flags & 1, 1);
            // Steps 0 and 16 are still on, so the lane stays active. With the delete tool, key 52
            // wipes its own lane and records nothing there.
            EXPECT_EQ(lane.active, 1);
            EXPECT_EQ(seq->pattern(0).lanes[4].active, 0);
            EXPECT_TRUE(holds(grid, {0, 0, 25, 26, 100, 0}));
        }
    }
}

TEST_F(PolySequenced, QueuedTailsEndWithTheNextHitOrWithTheLane)
{
    // The lane's next hit (step 4) is queued when step 3 plays, at beat 0.375: a tail due
    // before then still sounds, one due after is cut.
    struct Case
    {
        double tailBeat;
        bool heard;
    } cases[] = {{0.25, true}, {0.6, false}};
    const auto beats = image({0, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tailBeat);
        restart();
        ASSERT_TRUE(seq->setChunk(83, beats.data(), int(beats.size())));
        key(0x90, seq->baseNote(), 100);
        render(1024);
        // The due time counts from the next block, so the 1024 frames already rendered are taken
        // off: beat 0.25 is frame 5512, which is 4488 frames from now.
        queueTail(*seq, 0, 60, int(c.tailBeat * 22050) - 1024);
        render(22050);
        int tails = 0, own = 0;
        for (const Hit& h : hits()) {
            tails += h.note == 60;
            own += h.note == 48;
        }
        EXPECT_EQ(tails, c.heard ? 1 : 0);
        // The cut must remove the tail only; the lane's own two hits, at beats 0 and 0.5, both
        // have to sound.
        EXPECT_EQ(own, 2);
    }

    // Wiping the lane's only hit silences the lane, and its tail goes with it.
    restart();
    const auto one = image({0});
    ASSERT_TRUE(seq->setChunk(83, one.data(), int(one.size())));
    seq->setParameterValue(1, 1.0f);
    key(0x90, seq->baseNote(), 100);
    render(1024);
    const uint8_t on = 1;
    ASSERT_TRUE(seq->setChunk(x7Tag("reco"), &on, 1));
    seq->setParameterValue(82, listValue(82, 2));
    key(0x90, seq->baseNote(), 100);
    // Beat 7.95 lies after the last step before the loop comes round, 7.875, where the hit on step
    // 0 would be prepared. The held pad wipes that step, so the tail is dropped shortly before it
    // is due.
    queueTail(*seq, 0, 60, int(7.95 * 22050) - 1024);
    render(int(8.5 * 22050));
    int heard = 0;
    for (const Hit& h : hits())
        heard += h.note == 60 || h.frame > 22050;
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(seq->pattern(0).lanes[0].active, 0);
}

TEST_F(PolySequenced, GridFadesExactlyTheHitsSimplifyMutes)
{
    const auto img = image({0, 2, 4, 6});
    for (float simplify : {0.0f, 1.0f}) {
        SCOPED_TRACE(simplify);
        restart();
        ASSERT_TRUE(seq->setChunk(83, img.data(), int(img.size())));
        seq->setParameterValue(3, simplify);
        key(0x90, seq->baseNote(), 100);
        render(22050);
        // Records which steps were really heard, by matching frames with steps 0, 2, 4 and 6. The
        // display is then checked against the sound and not against a fixed list.
        bool played[4] = {};
        for (const Hit& h : hits())
            for (int k = 0; k < 4; ++k)
                played[k] = played[k] || std::abs(h.frame - int(2 * k * 0.125 * 22050)) <= 1;
        int size = 0;
        const auto grid = spriteList(seq->getChunk(136, size), Poly::GridSprites);
        int faded = 0;
        for (int k = 0; k < 4; ++k) {
            const int x = 25 * k;
            // Both pictures belong to a step that is on; the faded one comes from source row 326,
            // not from row 300, which is used outside the loop.
            const Poly::Sprite bright{25, 0, 50, 26, x, 0}, dim{25, 326, 50, 352, x, 0};
            // Each step has to show exactly one of the two pictures, so the grid and the player
            // must decide by the same rule.
            EXPECT_EQ(holds(grid, bright), played[k]) << k;
            EXPECT_EQ(holds(grid, dim), !played[k]) << k;
            faded += !played[k];
        }
        if (simplify == 0.0f)
            EXPECT_EQ(faded, 0);
        else
            EXPECT_TRUE(faded > 0 && faded < 4);
    }
}
