/*
 * Runs a loop automator inside a patch and checks it by what arrives at a recorder unit: the value
 * and frame of each parameter change its lanes send through the "AutoLane" sources. Patterns go in
 * as binary chunks or through edit messages, keys go in as MIDI, and rendering in 64-frame blocks
 * moves the stream's clock that the lanes follow. Some tests add a sequence host that supplies the
 * position, loop and groove; others look at undo, the editor's display model and observer
 * notifications. A change made between blocks generally needs a block rendered before its effect
 * is looked for.
 */
#include "dsp/tests/HistoryClock.h"
#include "dsp/tests/PatchFixtures.h"

#include "dsp/patch/X7Assignment.h"
#include "dsp/units/sequencers/LoopAutomator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using LA = LoopAutomator;

// Turns an entry number of a list parameter into the value setParameterValue takes, using the
// unit's own table, so the tests need not know how the list is scaled.
float listValue(int parameter, int index)
{
    return UnitTables::LoopAutomator.rows[parameter].type->fromIndex(index);
}

// 120 BPM at 44.1 kHz: a beat is 22050 frames, a quarter-beat step 5512.5.
constexpr double kBeat = 22050.0;

// A loop automator whose first lane drives the recorder's "Amount" through the patch's
// "AutoLane1" source, rendered in 64-frame blocks.
class Automated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stream.info.setTempo(120.0);
        build("<X7Patch><X7Part Type=\"LoopAutomator\" Name=\"LA\" Children=\"1\"/>"
              "<X7Part Type=\"TestRecorder\" Name=\"R\">"
              "<X7Assign Source=\"AutoLane1\" Dest=\"Amount\"/></X7Part></X7Patch>");
    }
    // The same, played by a sequencer stand-in that answers the position queries.
    void buildUnderHost()
    {
        // Replaces the patch that SetUp built. build looks la and recorder up again; host is set
        // only here, as the plain document has none.
        build("<X7Patch><X7Part Type=\"TestSequenceHost\" Name=\"H\" Children=\"2\"/>"
              "<X7Part Type=\"LoopAutomator\" Name=\"LA\" Children=\"1\"/>"
              "<X7Part Type=\"TestRecorder\" Name=\"R\">"
              "<X7Assign Source=\"AutoLane1\" Dest=\"Amount\"/></X7Part></X7Patch>");
        host = unitNamed<SequenceHost>(*patch, "H");
        ASSERT_TRUE(host);
    }
    void build(const std::string& document)
    {
        registerUnits();
        // The assignment destroys the previous patch and its units, so pointers taken from it are
        // dead until the lookups below renew them.
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        la = unitNamed<LA>(*patch, "LA");
        recorder = unitNamed<Recorder>(*patch, "R");
        ASSERT_TRUE(la && recorder);
    }
    // Rounds up to whole blocks: half a beat, 11025 frames, renders 173 blocks or 11072 frames.
    // Checks near the end of a run must allow for the extra frames.
    void render(int frames)
    {
        float left[64] = {}, right[64] = {};
        float* channels[2] = {left, right};
        for (int done = 0; done < frames; done += 64) {
            patch->process(nullptr, channels, 64, nullptr, 0);
            // The patch does not move the clock itself. Without this step the beat position would
            // stand still and a lane following it would not move on.
            stream.info.advance(64);
        }
    }
    void key(int status, int note, int velocity)
    {
        const uint8_t e[3] = {uint8_t(status), uint8_t(note), uint8_t(velocity)};
        patch->midiEvent(e);
    }
    struct Set
    {
        int frame;
        float value;
    };
    // Keeps only changes of parameter 0, the "Amount" the lane is assigned to, in the order they
    // arrived.
    std::vector<Set> sets() const
    {
        std::vector<Set> out;
        for (const auto& p : recorder->parameterLog)
            if (p.index == 0)
                out.push_back({p.renderedBefore, p.value});
        return out;
    }
    // Point values back from the 0..1 outputs.
    std::vector<int> pointValues() const
    {
        // A point value v from -100 to 100 goes out as 0.5 + 0.005 v, so 0.525 reads back as 5 and
        // the neutral 0.5 as 0. Rounding removes the float error.
        std::vector<int> out;
        for (const Set& s : sets())
            out.push_back(int(std::lround((s.value - 0.5f) / 0.005f)));
        return out;
    }
    // Lane 0 with points at `steps` of value 5 × (step + 1).
    static LA::Pattern pattern(std::vector<int> steps, int loopStart = 0, int loopEnd = 16, int modeBits = 0,
                               int glide = 0, int rate = 2)
    {
        LA::Pattern p;
        // The struct is handed over as raw bytes, so all of it is zeroed before the fields are
        // set.
        std::memset(&p, 0, sizeof p);
        // The unused lanes need valid settings too: left at zero, they would have a loop of no
        // steps.
        for (auto& lane : p.lanes) {
            lane.rate = 2;
            lane.loopEnd = 16;
        }
        LA::Lane& lane = p.lanes[0];
        // The flag is kept apart from the points and has to agree with them; the unit's edits
        // maintain it, but a pattern built by hand must set it.
        lane.hasPoints = steps.empty() ? 0 : 1;
        lane.rate = rate;
        lane.modeBits = modeBits;
        lane.glide = glide;
        lane.loopStart = loopStart;
        lane.loopEnd = loopEnd;
        // Step 0 gets 5 and step 15 gets 80, so a value seen at the recorder tells which step sent
        // it. Up to step 19 the values stay within 100.
        for (int k : steps)
            lane.points[k] = {1, float(5 * (k + 1))};
        return p;
    }
    void load(const LA::Pattern& p) { ASSERT_TRUE(la->setChunk(40, &p, sizeof p)); }
    // An edit message is seven int32 fields. The unit reports it as handled even when it ignores
    // it, for a cell out of range for example, so the effect has to be checked in the pattern.
    void edit(int command, int lane, int step, int value = 0, int a = 0, int b = 0, int c = 0)
    {
        const int32_t m[7] = {command, lane, step, value, a, b, c};
        ASSERT_TRUE(la->setChunk(x7Tag("edit"), m, sizeof m));
    }

    // Declared before the patch, which points to its info, so that it is still there when the
    // patch is destroyed.
    Stream stream{44100.0f, 64};
    std::unique_ptr<X7Patch> patch;
    // These three pointers are owned by the patch and go stale as soon as another build replaces
    // it.
    LA* la = nullptr;
    Recorder* recorder = nullptr;
    SequenceHost* host = nullptr;
};

} // namespace

TEST_F(Automated, FreeRunningLaneStepsEveryQuarterBeatAndWraps)
{
    std::vector<int> all;
    for (int k = 0; k < 16; ++k)
        all.push_back(k);
    load(pattern(all));
    // 4.5 beats hold eighteen quarter-beat steps, so the last two fall after the wrap at step 16.
    render(int(4.5 * kBeat));
    const auto got = sets();
    ASSERT_GE(got.size(), 18u);
    for (size_t i = 0; i < 18; ++i) {
        // A step is 5512.5 frames, so every other one falls between two samples; hence the
        // tolerance of a frame.
        EXPECT_NEAR(got[i].frame, i * 0.25 * kBeat, 1.0) << i;
        EXPECT_NEAR(got[i].value, 0.5f + 0.025f * float(i % 16 + 1), 1e-5f) << i;
    }
    // Speed "1/1 Note" runs four times as fast, "1/8 Note" half as fast as "1/4 Note".
    struct
    {
        int entry;
        float speed;
        double stepsPerTwoBeats;
    } speeds[] = {{0, 4.0f, 32.0}, {3, 0.5f, 4.0}, {2, 1.0f, 8.0}};
    for (const auto& c : speeds) {
        la->setParameterValue(13, listValue(13, c.entry));
        EXPECT_EQ(la->speed(), c.speed);
        // One block lets the new speed take effect before the changes are counted.
        render(64);
        const size_t before = sets().size();
        render(int(2 * kBeat));
        // At speed 1 two beats are 8 steps, at speed 4 they are 32. The window does not begin on a
        // step, so the count may be off by one.
        EXPECT_NEAR(double(sets().size() - before), c.stepsPerTwoBeats, 1.0) << c.entry;
    }
}

TEST_F(Automated, PingPongOrderAndTurnTiming)
{
    load(pattern({0, 1, 2, 3}, 0, 4, LA::PingPong));
    render(int(2.4 * kBeat));
    auto values = pointValues();
    // Rendering 2.4 beats reaches the tenth step at 2.25. Too short a result would be padded with
    // zeros here and fail the comparison.
    values.resize(10);
    // The end steps sound twice at each turn, 20 20 and 5 5, so a full cycle over four steps takes
    // eight.
    EXPECT_EQ(values, std::vector<int>({5, 10, 15, 20, 20, 15, 10, 5, 5, 10}));
    const auto got = sets();
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(got[i].frame, i * 0.25 * kBeat, 1.5) << i;
}

TEST_F(Automated, KeyModesStartStopAndOneShot)
{
    load(pattern({0, 1, 2, 3}, 0, 4));
    la->setParameterValue(16, listValue(16, LA::KeyTrig)); // trigger key C-1: note 12
    // The mode change takes effect in these blocks. The log is cleared afterwards, so that
    // whatever the free-running lane sent before does not count.
    render(256);
    recorder->parameterLog.clear();
    ASSERT_FALSE(la->laneRunning(0));
    render(int(kBeat));
    EXPECT_TRUE(sets().empty());

    key(0x90, 12, 100);
    key(0x80, 12, 0); // a one-shot lane ignores the release
    // The loop is four steps or one beat long, so 1.5 beats are sure to take a one-shot lane past
    // its end.
    render(int(1.5 * kBeat));
    EXPECT_FALSE(la->laneRunning(0));
    // In step with the transport up to the loop's end, then the neutral value.
    auto values = pointValues();
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.back(), 0);
    EXPECT_EQ(values[values.size() - 2], 20);
    // Where the lane joins the loop depends on the transport, so only the order is checked: each
    // point is one step after the last, leaving out the final neutral value.
    for (size_t i = 1; i + 1 < values.size(); ++i)
        EXPECT_EQ(values[i], values[i - 1] + 5);

    // Held: plays while the key is down; a note-on of velocity 0 releases it.
    recorder->parameterLog.clear();
    la->setParameterValue(16, listValue(16, LA::KeyHeld));
    render(64);
    key(0x90, 12, 100);
    render(int(0.6 * kBeat));
    EXPECT_TRUE(la->laneRunning(0));
    const size_t held = sets().size();
    EXPECT_GE(held, 2u);
    key(0x90, 12, 0);
    // Checked without rendering: the release stops the lane and sends the neutral value within the
    // key event itself, as the single extra entry below confirms.
    EXPECT_FALSE(la->laneRunning(0));
    ASSERT_EQ(sets().size(), held + 1);
    EXPECT_EQ(pointValues().back(), 0);
}

TEST_F(Automated, GlideRampsInSixteenthsToTheNextPoint)
{
    LA::Pattern p = pattern({0, 2}, 0, 4, 0, 1);
    p.lanes[0].points[0].value = -100.0f;
    p.lanes[0].points[2].value = 100.0f;
    load(p);
    render(int(0.6 * kBeat));
    const auto got = sets();
    // From step 0 to step 2 is half a beat, eight sixteenths of a beat, so both ends included the
    // ramp has nine values, 0.125 apart and 1378 frames from one to the next.
    ASSERT_GE(got.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(got[i].value, 0.125f * float(i), 1e-5f) << i;
        EXPECT_NEAR(got[i].frame, i * kBeat / 16.0, 8.0) << i;
    }
}

TEST_F(Automated, PatternChunkProtocol)
{
    const LA::Pattern good = pattern({1});
    LA::Pattern bad = good;
    // Lane 3 gets settings the unit does not accept as they stand. They should return to their
    // defaults while the points survive.
    bad.lanes[3] = good.lanes[0];
    bad.lanes[3].glide = 2;
    bad.lanes[3].rate = 5;
    bad.lanes[3].loopStart = 7;
    bad.lanes[3].loopEnd = 9;
    bad.lanes[4] = good.lanes[0];
    bad.lanes[4].loopStart = 5;
    bad.lanes[4].loopEnd = 5; // a loop of no steps
    // The older layout keeps 796 bytes a lane: a 28-byte header and 32 points of 24 bytes, each
    // with its flags first and its value at byte 20.
    std::vector<uint8_t> old(LA::OldPatternSize, 0);
    for (int n = 0; n < LA::NumLanes; ++n) {
        std::memcpy(old.data() + n * 796, &good.lanes[n], 28);
        for (int k = 0; k < LA::NumPoints; ++k) {
            std::memcpy(old.data() + n * 796 + 28 + 24 * k, &good.lanes[n].points[k].flags, 4);
            std::memcpy(old.data() + n * 796 + 28 + 24 * k + 20, &good.lanes[n].points[k].value, 4);
        }
    }
    // With its terminator this name takes 63 bytes. As a lane name it is accepted but not used, so
    // lane 1 keeps "Param 2"; chunk 57 wants exactly 64 bytes and refuses it.
    const std::string longName(62, 'x');
    const std::string scratch(64, 's');
    const float position = 1.0f;
    const int32_t lane = 0;
    struct Row
    {
        uint32_t id;
        const void* data;
        int size;
        bool handled;
    } rows[] = {
        {40, &good, int(sizeof good) - 1, false},
        {40, &good, int(sizeof good) + 1, false},
        {40, old.data(), int(old.size()), true},
        {40, &bad, int(sizeof bad), true},
        {41, "Cutoff", 7, true},
        {42, longName.c_str(), int(longName.size()) + 1, true},
        {57, longName.c_str(), 63, false},
        {57, scratch.c_str(), 64, true},
        {64, nullptr, 0, true},
        {x7Tag("strt"), &position, 3, false},
        {x7Tag("strt"), &position, 4, true},
        {63, &lane, 4, true},
        {x7Tag("edit"), nullptr, 0, true},
        {x7Tag("zzzz"), nullptr, 0, false},
    };
    // The rows run in order on one unit: the older pattern is loaded first and then replaced by
    // the faulty one, whose repaired lanes are checked below.
    for (const Row& r : rows)
        EXPECT_EQ(la->setChunk(r.id, r.data, r.size), r.handled) << "id " << r.id << " size " << r.size;

    const LA::Lane& reset = la->pattern().lanes[3];
    EXPECT_EQ(reset.glide, 0);
    EXPECT_EQ(reset.rate, 2);
    EXPECT_EQ(reset.loopStart, 0);
    EXPECT_EQ(reset.loopEnd, 16);
    EXPECT_EQ(reset.points[1].flags, 1); // the points stay
    EXPECT_EQ(la->pattern().lanes[4].loopEnd, 16);
    EXPECT_STREQ(la->laneName(0), "Cutoff");
    EXPECT_STREQ(la->laneName(1), "Param 2");
    int size = 0;
    ASSERT_NE(la->getChunk(40, size), nullptr);
    EXPECT_EQ(size, int(sizeof(LA::Pattern)));
    // An unknown tag gives a null pointer and also sets the size to zero, so a caller never sees
    // the size left by an earlier request.
    EXPECT_EQ(la->getChunk(x7Tag("zzzz"), size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(Automated, EditorStrokesMovesAndTransforms)
{
    load(pattern({}));
    // Draw then erase in one stroke: the point just set stays.
    edit(LA::SetPoint, 0, 3);
    // The protection lasts for the stroke, so the erase has to come before EndStroke to be tested.
    edit(LA::Erase, 0, 3);
    EXPECT_EQ(la->pattern().lanes[0].points[3].flags, 1);
    EXPECT_EQ(la->pattern().lanes[0].hasPoints, 1);
    edit(LA::EndStroke, 0, 0);
    // Out-of-range cells are ignored.
    edit(LA::SetPoint, 12, 3);
    edit(LA::SetPoint, 0, 32);
    edit(LA::Rate, 0, 0, 7);
    EXPECT_EQ(la->pattern().lanes[0].rate, 2);

    // Move a selection starting at step 2 by dx = -5: clamped at step 0, points dropped.
    edit(LA::SetValue, 0, 2, 40);
    edit(LA::EndStroke, 0, 0);
    edit(LA::SelectRect, 0, 2, 0x0104); // 4 wide, 1 high
    edit(LA::BeginMove, 0, 0);
    edit(LA::MoveSelection, 0, 0, 0x85);
    // The selection outlives its points: 2 - 5 would be -3, so it stops at step 0, while the lane
    // is left empty and its hasPoints flag drops to 0.
    ASSERT_EQ(la->selectionCount(), 1);
    EXPECT_EQ(la->selection(0).stepStart, 0);
    for (int k = 0; k < LA::NumPoints; ++k)
        EXPECT_EQ(la->pattern().lanes[0].points[k].flags, 0) << k;
    EXPECT_EQ(la->pattern().lanes[0].hasPoints, 0);
    edit(LA::EndStroke, 0, 0);

    // Ramp over three selected points; over one it changes nothing.
    for (int k : {4, 5, 6})
        edit(LA::SetValue, 0, k, 33);
    edit(LA::EndStroke, 0, 0);
    edit(LA::SelectRect, 0, 4, 0x0103);
    // The ramp spreads the whole range evenly over the selected points, whatever they held: three
    // points become -100, 0 and 100.
    edit(LA::RampUp, 0, 0);
    EXPECT_EQ(la->pattern().lanes[0].points[4].value, -100.0f);
    EXPECT_EQ(la->pattern().lanes[0].points[5].value, 0.0f);
    EXPECT_EQ(la->pattern().lanes[0].points[6].value, 100.0f);
    edit(LA::SelectRect, 0, 5, 0x0101);
    edit(LA::RampDown, 0, 0);
    EXPECT_EQ(la->pattern().lanes[0].points[5].value, 0.0f);

    // Copy, then paste with no selection: the block lands at lane 0, step 0.
    edit(LA::SelectRect, 0, 4, 0x0103);
    edit(LA::Copy, 0, 0);
    // Cleared so that the paste has no selection to land on and falls back to the origin.
    edit(LA::ClearSelection, 0, 0);
    edit(LA::Paste, 0, 0);
    EXPECT_EQ(la->pattern().lanes[0].points[0].value, -100.0f);
    EXPECT_EQ(la->pattern().lanes[0].points[2].value, 100.0f);
    EXPECT_EQ(la->pattern().lanes[0].points[0].flags, 1);

    // Undo walks back stroke by stroke; redo returns the exact image.
    LA::Pattern after = la->pattern();
    // This test uses no manual clock, and strokes in quick succession share one undo step, so it
    // only asks that the pasted point is gone and not for the exact state before the paste.
    ASSERT_TRUE(la->undoPattern());
    EXPECT_EQ(la->pattern().lanes[0].points[0].flags, 0);
    ASSERT_TRUE(la->redoPattern());
    EXPECT_EQ(std::memcmp(&la->pattern(), &after, sizeof after), 0);
}

// Strokes in quick succession are one undo step, a stroke two seconds later another; one stroke
// is one step however long it takes.
TEST_F(Automated, QuickStrokesAreOneUndoStep)
{
    // Installed before the first edit so that every stroke is timed by it; its destructor puts the
    // usual clock back even when an assertion leaves the test early.
    ManualHistoryClock clock;
    // A copy and not a reference, as the edits below change the unit's own pattern.
    const LA::Pattern empty = la->pattern();
    auto stroke = [&](int step) {
        edit(LA::SetValue, 0, step, 40);
        edit(LA::EndStroke, 0, 0);
    };
    stroke(0);
    clock.advance(0.5);
    stroke(1);
    const LA::Pattern two = la->pattern();
    ASSERT_TRUE(la->undoPattern());
    EXPECT_EQ(std::memcmp(&la->pattern(), &empty, sizeof empty), 0);
    // Nothing is left to undo, which shows that the two strokes half a second apart made a single
    // step.
    EXPECT_FALSE(la->undoPattern());
    ASSERT_TRUE(la->redoPattern());

    clock.advance(2.0);
    edit(LA::SetValue, 0, 2, 40);
    // Three seconds pass inside the stroke, more than the gap that separates strokes, yet without
    // an EndStroke between them both edits belong to one step.
    clock.advance(3.0);
    edit(LA::SetValue, 0, 3, 40);
    edit(LA::EndStroke, 0, 0);
    ASSERT_EQ(la->pattern().lanes[0].points[3].flags & 1, 1);
    ASSERT_TRUE(la->undoPattern());
    // One undo removes steps 2 and 3 together and lands exactly on the state after the first pair
    // of strokes.
    EXPECT_EQ(std::memcmp(&la->pattern(), &two, sizeof two), 0);
    ASSERT_TRUE(la->undoPattern());
    EXPECT_EQ(std::memcmp(&la->pattern(), &empty, sizeof empty), 0);
}

TEST_F(Automated, ClearingTheLastPointStopsTheLaneWithTheNeutralValue)
{
    load(pattern({0}));
    render(int(0.5 * kBeat));
    ASSERT_TRUE(la->laneRunning(0));
    edit(LA::ClearPoint, 0, 0);
    // The edit only changes the pattern; the lane stops and sends its neutral value when the next
    // block is rendered.
    render(64);
    EXPECT_FALSE(la->laneRunning(0));
    EXPECT_EQ(sets().back().value, 0.5f);
    // A first point in an enabled free-running lane starts it again.
    edit(LA::SetPoint, 0, 1);
    render(int(0.5 * kBeat));
    EXPECT_TRUE(la->laneRunning(0));
}

TEST_F(Automated, ScrollViewIsRepeatGuarded)
{
    edit(LA::ScrollView, 0, 0, 1);
    // Repeats within the guard time are dropped, both at once and a block later, so three requests
    // move the view by one lane.
    edit(LA::ScrollView, 0, 0, 1);
    render(64);
    edit(LA::ScrollView, 0, 0, 1);
    EXPECT_EQ(la->viewLane(), 1);
    // Just over 0.1 s of rendered time, after which the same request counts again.
    render(int(0.1 * 44100) + 64);
    edit(LA::ScrollView, 0, 0, 1);
    EXPECT_EQ(la->viewLane(), 2);
}

TEST_F(Automated, RestartWithTheSequenceFollowsTheHostLoop)
{
    // The host's sequence loops every 3 beats; the lane's own loop is 4 beats long.
    struct Case
    {
        const char* what;
        int modeBits;
        int stepAtThreeBeats;
    } cases[] = {
        {"restarts with the sequence", LA::RestartWithSequence, 0},
        {"runs its own loop", 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh patch, so the recorder's log starts empty and its frames count
        // from zero.
        buildUnderHost();
        host->loopBeats = 3.0;
        std::vector<int> all;
        for (int k = 0; k < 16; ++k)
            all.push_back(k);
        load(pattern(all, 0, 16, c.modeBits));
        render(int(3.6 * kBeat));
        const auto got = sets();
        ASSERT_GE(got.size(), 14u);
        // The timing is the same in both cases, because the lane's steps and the host's loop of
        // twelve steps line up; only the values tell which step was played.
        for (size_t i = 0; i < 14; ++i)
            EXPECT_NEAR(got[i].frame, i * 0.25 * kBeat, 2.0) << i;
        // At three beats the restarting lane is back on step 0 and sends 5, while the other goes
        // on to step 12 and sends 65.
        EXPECT_EQ(pointValues()[12], 5 * (c.stepAtThreeBeats + 1));
        EXPECT_EQ(pointValues()[13], 5 * (c.stepAtThreeBeats + 2));
    }
}

TEST_F(Automated, FirstPositionedBlockPlacesTheLaneInItsLoop)
{
    // Half a beat on the stream's clock, then the host's sequence answers, a beat into it:
    // the lane looping steps 4 to 8 (1 beat) goes to its loop start + 1 beat, folded: step 4.
    buildUnderHost();
    load(pattern({4, 5, 6, 7}, 4, 8, LA::RestartWithSequence));
    // The host has no loop length yet, so the lane runs on the stream's own clock for this half
    // beat.
    render(int(0.5 * kBeat));
    recorder->parameterLog.clear();
    host->loopBeats = 8.0;
    host->startBeats = 0.5;
    render(64);
    ASSERT_FALSE(sets().empty());
    // Step 4 carries 5 * (4 + 1) = 25.
    EXPECT_EQ(pointValues()[0], 25);
}

TEST_F(Automated, HostGrooveShiftsTheSteps)
{
    buildUnderHost();
    host->grooved = true;
    // The shift is in beats: step 1 moves from 0.25 to 0.35, frame 7717.5, while step 2 stays at
    // 0.5.
    for (int i = 0; i < 16; ++i)
        host->groove[i] = i % 2 ? 0.1f : 0.0f; // every other sixteenth a tenth of a beat late
    std::vector<int> all;
    for (int k = 0; k < 16; ++k)
        all.push_back(k);
    load(pattern(all));
    // Eight steps are compared, and the last, shifted, falls at 1.85 beats.
    render(int(2.2 * kBeat));
    const auto got = sets();
    ASSERT_GE(got.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(got[i].frame, (i * 0.25 + (i % 2 ? 0.1 : 0.0)) * kBeat, 2.0) << i;
}

TEST_F(Automated, LaneStartedBetweenGlidePointsJoinsTheRampMidway)
{
    LA::Pattern p = pattern({0, 2}, 0, 4, 0, 1);
    p.lanes[0].points[0].value = -100.0f;
    p.lanes[0].points[2].value = 100.0f;
    load(p);
    // Runs past one whole loop first, so that the placement below moves a lane already in play.
    render(int(1.1 * kBeat));
    recorder->parameterLog.clear();
    // Placed on step 1, half way from -100 to +100: the ramp goes on from 0.5.
    const float position = 0.25f;
    // The position is in beats, so 0.25 is step 1. The pattern has no point there, so the value
    // has to be worked out from the points on either side.
    ASSERT_TRUE(la->setChunk(x7Tag("strt"), &position, 4));
    render(int(0.3 * kBeat));
    const auto got = sets();
    ASSERT_GE(got.size(), 5u);
    const float expected[5] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(got[i].value, expected[i], 1e-5f) << i;
    // Only the spacing is checked, as the frame of the first value depends on where the block
    // boundary fell.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(got[i].frame - got[i - 1].frame, kBeat / 16.0, 8.0) << i;
}

namespace {

// Observer that keeps the four-letter tags it is sent, so that a test can count how often each one
// arrived.
struct Tags : wzObserver
{
    std::vector<std::string> seen;
    void notify(wzDSP*, int event, int index, float, int, int) override
    {
        // Only event 5 is kept. It carries its tag in the index, packed with the first letter in
        // the highest byte.
        if (event != 5)
            return;
        const uint32_t t = uint32_t(index);
        seen.push_back({char(t >> 24), char(t >> 16), char(t >> 8), char(t)});
    }
    void deliverPending() override {}
    // Asks for notifications to come straight to notify, which is why deliverPending has nothing
    // to do.
    bool receivesImmediately() const override { return true; }
    int count(const char* tag) const
    {
        int n = 0;
        for (const auto& s : seen)
            n += s == tag;
        return n;
    }
};

} // namespace

TEST_F(Automated, DisplayModelCursorAndLaneNotifications)
{
    auto* observed = new Tags; // the unit owns it
    ASSERT_TRUE(la->setObserver(observed));
    const Tags& tags = *observed;
    load(pattern({0, 1, 2, 3}, 0, 4));
    render(int(0.3 * kBeat));
    // What happened while rendering reaches the observer only through this call; calling it again
    // with nothing new sends nothing more.
    la->forwardToObserver();
    EXPECT_EQ(tags.count("lnct"), 1); // lane 1 started
    EXPECT_EQ(tags.count("crst"), 1);
    la->forwardToObserver();
    EXPECT_EQ(tags.count("crst"), 1); // the cursor has not moved
    render(int(0.25 * kBeat));
    la->forwardToObserver();
    EXPECT_EQ(tags.count("crst"), 2);

    int size = 0;
    const auto* model = static_cast<const LA::DisplayModel*>(la->getChunk(59, size));
    // The chunk is read through a cast, so its size has to be right before any field of the model
    // is looked at.
    ASSERT_EQ(size, 3440);
    EXPECT_EQ(std::memcmp(&model->pattern, &la->pattern(), sizeof(LA::Pattern)), 0);
    EXPECT_EQ(model->runningLanes, 1);
    EXPECT_EQ(model->shownSteps[0], la->laneStep(0));
    // A lane that is not running shows -1 as its step.
    EXPECT_EQ(model->shownSteps[1], -1);

    // A stopped lane lets go of its assignments: nothing reaches them until it runs again.
    X7Assignment* link = patch->sources(X7Patch::AutoLaneSource, 0);
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->paused);
    ASSERT_TRUE(la->setChunk(x7Tag("X7zz"), nullptr, 0));
    render(64);
    EXPECT_TRUE(link->paused);
    EXPECT_EQ(sets().back().value, 0.5f);
    const size_t before = sets().size();
    // Applies the source directly, without the automator, so it is the pause on the assignment
    // itself that has to hold the value back.
    patch->applySource(link, 0.9f);
    EXPECT_EQ(sets().size(), before);
    la->forwardToObserver();
    // The count went up once for the start and once for the stop.
    EXPECT_EQ(tags.count("lnct"), 2);
}

TEST_F(Automated, AnotherAutomatorStillDrivesASourceOneLetGo)
{
    // Both automators drive the same "AutoLane1" source, and the first is the one that will be
    // stopped.
    build("<X7Patch><X7Part Type=\"LoopAutomator\" Name=\"A\"/>"
          "<X7Part Type=\"LoopAutomator\" Name=\"LA\" Children=\"1\"/>"
          "<X7Part Type=\"TestRecorder\" Name=\"R\">"
          "<X7Assign Source=\"AutoLane1\" Dest=\"Amount\"/></X7Part></X7Patch>");
    auto* other = unitNamed<LA>(*patch, "A");
    ASSERT_TRUE(other);
    std::vector<int> all;
    for (int k = 0; k < 16; ++k)
        all.push_back(k);
    const LA::Pattern p = pattern(all);
    ASSERT_TRUE(other->setChunk(40, &p, sizeof p));
    load(p);
    render(int(0.5 * kBeat));
    // Stopping lets go of the source, which pauses its assignments. The other automator is still
    // playing into it, so the pause must not silence that one as well.
    ASSERT_TRUE(other->setChunk(x7Tag("X7zz"), nullptr, 0));
    render(64);
    ASSERT_FALSE(other->laneRunning(0));
    ASSERT_TRUE(la->laneRunning(0));
    const size_t before = sets().size();
    render(int(kBeat));
    EXPECT_GE(sets().size(), before + 3);
    // The points run from 5 to 80 and none maps to 0.5, so this shows that the last value came
    // from a playing lane and not from the stop.
    EXPECT_NE(sets().back().value, 0.5f);
}

TEST_F(Automated, HeldLaneOnItsOwnKeySendsItsPointsAndLetsGo)
{
    // Lane 3 drives the recorder; its trigger key defaults to "D-1", note 14.
    build("<X7Patch><X7Part Type=\"LoopAutomator\" Name=\"LA\" Children=\"1\"/>"
          "<X7Part Type=\"TestRecorder\" Name=\"R\">"
          "<X7Assign Source=\"AutoLane3\" Dest=\"Amount\"/></X7Part></X7Patch>");
    // Starts from a pattern with no points in any lane and then fills index 2, the third lane.
    LA::Pattern p = pattern({});
    LA::Lane& lane = p.lanes[2];
    lane.hasPoints = 1;
    lane.loopEnd = 4;
    const float points[3] = {-100.0f, 0.0f, 100.0f};
    for (int k = 0; k < 3; ++k)
        lane.points[k] = {1, points[k]};
    load(p);
    // The modes follow each other by lane from parameter 16, so 18 belongs to the third.
    la->setParameterValue(18, listValue(18, LA::KeyHeld));
    EXPECT_FLOAT_EQ(la->getParameterValue(30), 0.182f);
    render(256);
    recorder->parameterLog.clear();

    key(0x90, 12, 100); // another lane's key
    key(0x90, 13, 100);
    render(int(0.5 * kBeat));
    EXPECT_FALSE(la->laneRunning(2));
    EXPECT_TRUE(sets().empty());

    // Started past its last point: the points follow from the next loop start, as 0..1.
    key(0x90, 14, 100);
    EXPECT_TRUE(la->laneRunning(2));
    // The key went down after 11328 frames, just past step 2 at 11025, and step 3 has no point.
    // The loop starts over at 22050 and its three points follow within the 1.1 beats rendered
    // here.
    render(int(1.1 * kBeat));
    std::vector<float> values;
    for (const Set& s : sets())
        values.push_back(s.value);
    ASSERT_GE(values.size(), 3u);
    values.resize(3);
    EXPECT_EQ(values, (std::vector<float>{0.0f, 0.5f, 1.0f}));

    key(0x80, 14, 0);
    // As with the velocity-0 release, the lane stops and the neutral value goes out in the key
    // event, with no block rendered between.
    EXPECT_FALSE(la->laneRunning(2));
    EXPECT_EQ(sets().back().value, 0.5f);
    const size_t stopped = sets().size();
    render(int(kBeat));
    EXPECT_EQ(sets().size(), stopped);
}
