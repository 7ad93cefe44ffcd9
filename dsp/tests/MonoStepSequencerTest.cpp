/*
 * Checks a mono step sequencer by driving it as a host would and comparing what reaches the
 * recorder, or what its chunks return, with worked-out values. Most tests follow one path: load()
 * writes a pattern through a chunk, key() presses a pad or transposing key, render() advances
 * time, and notes() or pitches() read the recorder. The recorder keeps growing while one patch
 * lives, so tests with several cases call SetUp() again for an empty one. Editor tests send
 * pointer events as "edit" chunks and read the pattern or display lists back. One test without the
 * fixture covers the clocks of several sequencer types.
 */
#include "dsp/tests/SequencerFixture.h"

#include "dsp/units/sequencers/MonoStepSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using Mono = MonoStepSequencer;

// Turns the position of a choice in a parameter's list into the value that setParameterValue()
// takes, by asking the parameter's own type. Tests can then name a choice by its row without
// knowing how the list is scaled.
float listValue(int parameter, int index)
{
    return UnitTables::MonoStepSequencer.rows[parameter].type->fromIndex(index);
}

// 120 BPM at 44.1 kHz: a beat is 22050 frames.
constexpr double kBeat = 22050.0;

// A mono step sequencer above a recorder, keyed through the patch's MIDI input and rendered
// in 256-frame blocks.
class MonoSequenced : public SequencerPatch
{
protected:
    // Runs before each test, and is also called by hand in the middle of some. A second call gives
    // a stopped sequencer with default patterns and an empty recorder, so patterns, outputs and
    // parameters must be set again after it.
    void SetUp() override
    {
        // The tempo has to agree with kBeat, since the expected frames are computed from that
        // constant and not from the stream.
        stream.info.setTempo(120.0);
        build("MonoStepSequencer", "Seq");
        seq = unitNamed<Mono>(*patch, "Seq");
        ASSERT_TRUE(seq && recorder);
        // Note lanes in octave C3, so that a plain step plays note 60.
        Mono::Output outputs[8] = {};
        // The played note is 24 + 12 * subChoice + pitch, so choice 3 with pitch 0 gives 24 + 36 =
        // 60. The pitches expected throughout the tests rest on this.
        for (auto& o : outputs)
            o.subChoice = 3;
        ASSERT_TRUE(seq->setChunk(53, outputs, sizeof outputs));
    }
    struct Note
    {
        int note, velocity, frame;
    };
    // Filters the recorder by exact status byte, keeping arrival order. The frame of a note is its
    // renderedBefore count, which the timing tests compare with multiples of kBeat.
    std::vector<Note> notes(uint8_t kind = PartEvent::kEventNoteStart) const
    {
        std::vector<Note> out;
        for (const Received& r : recorder->received)
            if (r.bytes[0] == kind)
                out.push_back({r.bytes[1], r.bytes[2], r.renderedBefore});
        return out;
    }
    std::vector<int> pitches() const
    {
        std::vector<int> out;
        for (const Note& n : notes())
            out.push_back(n.note);
        return out;
    }
    // Counts controller 123 (All Notes Off) on the first MIDI channel. The total covers everything
    // recorded so far, so a test takes it before and after the action it examines.
    int allNotesOffs() const
    {
        int count = 0;
        for (const Received& r : recorder->received)
            count += r.bytes[0] == 0xB0 && r.bytes[1] == 123;
        return count;
    }
    // Pattern `index` with lane 0 (a note lane) holding the given steps; step k gets pitch
    // pitchOf(k).
    static Mono::MonoPattern pattern(std::vector<int> steps, int loopStart = 0, int loopEnd = 16,
                                     int pingPong = 0, int chord = 0, int pitchOffset = -100)
    {
        // Starts from the same layout as a new unit: lane 0 plays notes (type 0), the others
        // automate (type 1), with rate index 2 (1/16), a loop end of 16 and default steps. Only
        // lane 0 is then changed.
        Mono::MonoPattern p;
        for (int n = 0; n < Mono::NumLanes; ++n) {
            Mono::MonoLane& lane = p.lanes[n];
            lane = {0, n == 0 ? 0 : 1, 2, 0, 0, 16, {}};
            for (auto& s : lane.steps)
                s = Mono::DefaultStep;
        }
        Mono::MonoLane& lane = p.lanes[0];
        // Kept in agreement with the step flags, because the sequencer corrects a lane that claims
        // steps but holds none, and a byte comparison with the loaded pattern would then differ.
        lane.hasSteps = steps.empty() ? 0 : 1;
        lane.loopStart = loopStart;
        lane.loopEnd = loopEnd;
        lane.pingPong = pingPong;
        for (int k : steps) {
            lane.steps[k].flags = 1;
            lane.steps[k].chord = chord;
            // The default offset of -100 is a marker for "pitch 0 on each step". With another
            // value the pitch follows the step number: offset 0 gives step 4 pitch 4, heard as 64,
            // so the notes reveal which steps were played.
            lane.steps[k].pitch = pitchOffset == -100 ? 0 : k + pitchOffset;
        }
        return p;
    }
    // Pattern chunks start at id 26, so index 2 is written to chunk 28. The twelve patterns end at
    // 37, and their names begin at 38.
    void load(int index, const Mono::MonoPattern& p) { ASSERT_TRUE(seq->setChunk(26 + index, &p, sizeof p)); }

    Mono* seq = nullptr;
};

} // namespace

TEST_F(MonoSequenced, NewUnitAndChunkProtocol)
{
    EXPECT_STREQ(seq->patternName(0), "Pattern 1");
    EXPECT_STREQ(seq->patternName(11), "Pattern 12");
    for (int p = 0; p < Mono::NumPatterns; ++p)
        for (int n = 0; n < Mono::NumLanes; ++n) {
            const Mono::MonoLane& lane = seq->pattern(p).lanes[n];
            ASSERT_EQ(lane.type, n == 0 ? 0 : 1);
            ASSERT_EQ(lane.rate, 2);
            ASSERT_EQ(lane.loopEnd, 16);
            // Step 63 is the last one of a lane, so this shows that the defaults reach beyond the
            // 16 steps of the initial loop.
            ASSERT_EQ(std::memcmp(&lane.steps[63], &Mono::DefaultStep, sizeof(Mono::MonoStep)), 0);
        }
    EXPECT_FALSE(seq->running());

    const Mono::MonoPattern p = pattern({0, 5});
    // The pattern followed by 100 bytes of filler. Chunk 28 must accept it and later return just
    // the pattern.
    std::vector<uint8_t> longer(sizeof p + 100, 0xEE);
    std::memcpy(longer.data(), &p, sizeof p);
    // With its terminator this is 63 bytes. The chunk is reported as handled, yet the name of
    // pattern 1 must still be "Pattern 2" afterwards.
    const std::string longName(62, 'x');
    // Sixteen floats are 64 bytes, the smallest size chunk 59 accepts here: 63 is refused and 64
    // is taken.
    const float groove[16] = {};
    const int32_t value = 2;
    struct Row
    {
        uint32_t id;
        const void* data;
        int size;
        bool handled;
    } rows[] = {
        {26, &p, int(sizeof p), true},
        {27, &p, int(sizeof p) - 1, false},            // too short for a pattern
        {28, longer.data(), int(longer.size()), true}, // cut at the pattern
        {38, "Verse", 6, true},
        {39, longName.c_str(), int(longName.size()) + 1, true}, // ignored, still handled
        {53, groove, 60, false},
        {54, nullptr, 0, true},
        {59, groove, 63, false},
        {59, groove, 64, true},
        {x7Tag("slB2"), &value, 4, true},
        {x7Tag("slA1"), &value, 2, false},
        {x7Tag("edit"), nullptr, 0, true},
        {x7Tag("qqqq"), &value, 4, false},
        {200, &value, 4, false},
    };
    // The rows share one sequencer and run in order, and the checks below read the state they
    // leave behind.
    for (const Row& r : rows)
        EXPECT_EQ(seq->setChunk(r.id, r.data, r.size), r.handled) << "id " << r.id << " size " << r.size;

    int size = -1;
    const void* out = seq->getChunk(26, size);
    ASSERT_EQ(size, int(sizeof p));
    EXPECT_EQ(std::memcmp(out, &p, sizeof p), 0);
    EXPECT_EQ(std::memcmp(seq->getChunk(28, size), &p, sizeof p), 0);
    EXPECT_STREQ(static_cast<const char*>(seq->getChunk(38, size)), "Verse");
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(seq->patternName(1), "Pattern 2");
    // Set by the "slB2" row, whose number counts lanes from 1. The "slA1" row carried only 2 of
    // its 4 bytes and was refused, so destination 0 stays in place below.
    EXPECT_EQ(seq->output(1).subChoice, 2);
    EXPECT_EQ(seq->output(0).destination, 0);
    // Preset to an impossible size, so that the zero below proves the call wrote it for an unknown
    // tag.
    size = -1;
    EXPECT_EQ(seq->getChunk(x7Tag("qqqq"), size), nullptr);
    EXPECT_EQ(size, 0);
    const auto* cadi = static_cast<const int32_t*>(seq->getChunk(x7Tag("CADi"), size));
    ASSERT_EQ(size, 20);
    EXPECT_EQ(cadi[4], 2);
}

TEST_F(MonoSequenced, StoredIndexesAreKeptInsideTheirTables)
{
    // Step 63 is needed because the loop bounds below are limited to 63 and 64, leaving it as the
    // only step that can sound.
    Mono::MonoPattern p = pattern({0, 63});
    p.lanes[0].rate = 99;
    p.lanes[0].loopStart = 70;
    p.lanes[0].loopEnd = 1000;
    p.lanes[0].steps[0].length = 99;
    p.lanes[0].steps[0].chord = -4;
    p.lanes[0].steps[0].velocity = 400;
    p.lanes[0].steps[0].value = std::nanf("");
    p.lanes[1].hasSteps = 1; // says so, holds none
    load(0, p);
    const Mono::MonoLane& lane = seq->pattern(0).lanes[0];
    // Too large an index becomes the last entry of its table: 5 of the six rates, and 24 of the 25
    // lengths below. Negative values go to 0, velocity stops at 127, and a NaN becomes 0.
    EXPECT_EQ(lane.rate, 5);
    EXPECT_EQ(lane.loopStart, 63);
    EXPECT_EQ(lane.loopEnd, 64);
    EXPECT_EQ(lane.steps[0].length, 24);
    EXPECT_EQ(lane.steps[0].chord, 0);
    EXPECT_EQ(lane.steps[0].velocity, 127);
    EXPECT_EQ(lane.steps[0].value, 0.0f);
    EXPECT_EQ(seq->pattern(0).lanes[1].hasSteps, 0);
    // It still plays: the only step of its loop (63), every step length.
    key(0x90, 36, 100);
    render(int(kBeat));
    EXPECT_FALSE(notes().empty());
}

TEST_F(MonoSequenced, OneStepPlaysEveryFourBeatsWithItsGate)
{
    load(0, pattern({0}));
    key(0x90, 36, 100);
    // Sixteen sixteenths make a loop of 4 beats, so 9 beats hold the starts at 0, 4 and 8 and no
    // fourth one.
    render(int(9 * kBeat));
    const auto on = notes();
    ASSERT_EQ(on.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(on[i].note, 60);
        EXPECT_EQ(on[i].velocity, 100);
        EXPECT_NEAR(on[i].frame, i * 4 * kBeat, 1.0) << i;
    }
    // Each note is ended a sixteenth (0.25 beat) after it starts.
    std::vector<int> offs;
    // The window from just after frame 0 to beat 2 leaves out note-offs sent at the very start and
    // those of the repeats from beat 4 on. What remains belongs to the first note, due at 0.25 *
    // 22050 = 5512.5 frames.
    for (const Received& r : recorder->received)
        if (r.bytes[0] == 0x80 && r.bytes[1] == 60 && r.renderedBefore > 0 &&
            r.renderedBefore < int(2 * kBeat))
            offs.push_back(r.renderedBefore);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_NEAR(offs[0], 0.25 * kBeat, 1.0);
}

TEST_F(MonoSequenced, ChordsLoopsAndPingPongOrder)
{
    // With offset 0, step k sounds as 60 + k, so the expected notes spell out the step order. 2.4
    // beats are 9.6 sixteenths, which start ten steps.
    struct Case
    {
        const char* what;
        Mono::MonoPattern p;
        int frames;
        std::vector<int> expected;
    } cases[] = {
        {"major chord", pattern({0}, 0, 16, 0, 1), 100, {60, 67, 72, 76, 79, 84}},
        // Phase counts from step 0: a loop of 4 to 12 begins at step 8.
        {"loop 4 to 12",
         pattern({4, 5, 6, 7, 8, 9, 10, 11}, 4, 12, 0, 0, 0),
         int(2.4 * kBeat),
         {68, 69, 70, 71, 64, 65, 66, 67, 68, 69}},
        {"ping-pong 0 to 4",
         pattern({0, 1, 2, 3}, 0, 4, 1, 0, 0),
         int(2.4 * kBeat),
         {60, 61, 62, 63, 63, 62, 61, 60, 60, 61}},
    };
    for (Case& c : cases) {
        // Without a new patch the notes of the previous case would still be in the recorder and
        // the sequencer would keep its phase.
        SetUp();
        load(0, c.p);
        key(0x90, 36, 100);
        render(c.frames);
        auto got = pitches();
        // Notes past the expected ones are dropped, while a result that is too short still fails
        // the comparison.
        if (got.size() > c.expected.size())
            got.resize(c.expected.size());
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(MonoSequenced, PingPongTurnsKeepTheStepGrid)
{
    load(0, pattern({0, 1, 2, 3}, 0, 4, 1, 0, 0));
    key(0x90, 36, 100);
    // There and back over four steps takes 8 sixteenths, so the first 16 notes cover two full
    // rounds, with turns in both directions.
    render(int(4.1 * kBeat));
    const auto on = notes();
    ASSERT_GE(on.size(), 16u);
    // The turned steps play one sixteenth after the last one, at every turn.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(on[i].frame, i * 0.25 * kBeat, 1.5) << i;
}

TEST_F(MonoSequenced, ScaleQuantisesAgainstTheTransposition)
{
    Mono::MonoPattern p = pattern({0});
    // One semitone above C gives 61, which is not in C major, so the scale moves it up to 62.
    p.lanes[0].steps[0].pitch = 1;
    load(0, p);
    seq->setParameterValue(8, listValue(8, 2)); // Major
    seq->setParameterValue(7, listValue(7, 4)); // C
    key(0x90, 36, 100);
    render(256);
    EXPECT_EQ(pitches(), std::vector<int>({62}));

    SetUp();
    p.lanes[0].steps[0].pitch = 0;
    load(0, p);
    seq->setParameterValue(8, listValue(8, 2));
    seq->setParameterValue(7, listValue(7, 4));
    // Key 61 only transposes by 1. It comes before pad 36 so that the very first note is already
    // shifted. The scale moves along with it: were it still fixed on C, 61 would be raised to 62
    // as in the first half.
    key(0x90, 61, 100);
    key(0x90, 36, 100);
    render(256);
    EXPECT_EQ(pitches(), std::vector<int>({61}));
}

TEST_F(MonoSequenced, KeysTransposeLaunchAndStop)
{
    load(0, pattern({0}));
    load(2, pattern({0}, 0, 16, 0, 0, 5)); // pattern 3 plays note 65
    // Keys from 60 up set the transposition as their distance from 60 and do not start playback.
    // Pads from 36 up pick the pattern: 36 plays index 0 and 38 plays index 2.
    key(0x90, 64, 90);
    EXPECT_EQ(seq->transpose(), 4);
    EXPECT_FALSE(seq->running());
    key(0x90, 65, 90);
    EXPECT_EQ(seq->transpose(), 5);
    key(0x90, 50, 90); // between the pads and the keys: nothing
    key(0x90, 60, 90);
    EXPECT_EQ(seq->transpose(), 0);
    EXPECT_FALSE(seq->running());

    // Latched: the release keeps playing, another pad switches in phase.
    key(0x90, 36, 100);
    key(0x80, 36, 0);
    ASSERT_TRUE(seq->running());
    render(int(2 * kBeat));
    // An unchanged position after the switch shows that the new pattern takes over at the current
    // phase and does not begin again at step 0.
    const float before = seq->position(0);
    key(0x90, 38, 100);
    EXPECT_EQ(seq->playPattern(), 2);
    EXPECT_FLOAT_EQ(seq->position(0), before);
    key(0x80, 38, 0);
    // Both patterns hold only step 0, which comes round at beat 4. Rendering to beat 4.1 is
    // therefore needed to hear note 65 from the new pattern.
    render(int(2.1 * kBeat));
    EXPECT_EQ(notes().back().note, 65);
    // Taken before the latch is cleared, because only the one message caused by that stop should
    // be counted.
    const int offs = allNotesOffs();
    seq->setParameterValue(1, 0.0f); // latch off with no key held
    render(256);
    EXPECT_FALSE(seq->running());
    EXPECT_EQ(allNotesOffs(), offs + 1);
}

TEST_F(MonoSequenced, ReleasesStopWithoutLatchAndAfterTheStopRequest)
{
    load(0, pattern({0}));
    load(1, pattern({0}));
    seq->setParameterValue(1, 0.0f);
    key(0x90, 36, 100);
    key(0x90, 37, 100);
    // Pad 37 is still down, so releasing 36 must not stop playback. Without latch it ends when the
    // last held pad is released.
    key(0x80, 36, 0);
    EXPECT_TRUE(seq->running());
    key(0x90, 37, 0); // a note-on with velocity 0 releases
    EXPECT_FALSE(seq->running());

    // Latched, the stop request waits for the key and then holds for good.
    SetUp();
    load(0, pattern({0}));
    key(0x90, 36, 100);
    // The request does not cut the held key off. It stays in force after the release, so the later
    // press of pad 36 also plays only while it is held, even though latch is on.
    ASSERT_TRUE(seq->setChunk(x7Tag("X7zz"), nullptr, 0));
    render(256);
    EXPECT_TRUE(seq->running());
    key(0x80, 36, 0);
    EXPECT_FALSE(seq->running());
    key(0x90, 36, 100);
    EXPECT_TRUE(seq->running());
    key(0x80, 36, 0);
    EXPECT_FALSE(seq->running());
    EXPECT_TRUE(seq->stopOnRelease());
}

TEST_F(MonoSequenced, EditorCommandsAndRevert)
{
    const Mono::MonoPattern original = pattern({0, 4});
    load(0, original);
    // Sends one pointer event or command as three 32-bit values. Steps are 26 pixels wide and
    // lanes 53 high, so x = 57 falls in column 2 and y = 60 in lane 1.
    auto edit = [&](int type, int x, int y) {
        const int32_t e[3] = {type, x, y};
        ASSERT_TRUE(seq->setChunk(x7Tag("edit"), e, sizeof e));
    };
    edit(Mono::CopyLane, 0, 10);  // lane 0
    edit(Mono::PasteLane, 0, 60); // into lane 1
    EXPECT_EQ(seq->pattern(0).lanes[1].steps[4].flags, 1u);
    EXPECT_EQ(seq->pattern(0).lanes[1].hasSteps, 1);
    edit(Mono::ClearLane, 0, 10);
    EXPECT_EQ(seq->pattern(0).lanes[0].hasSteps, 0);
    edit(Mono::PasteLane, 0, 400); // row 7 is not shown: nothing
    edit(3, 26 * 2 + 5, 25);       // press the cell of step 2, lane 0
    edit(0, 0, 0);                 // release toggles it on
    EXPECT_EQ(seq->pattern(0).lanes[0].steps[2].flags, 1u);
    EXPECT_EQ(seq->pattern(0).lanes[0].hasSteps, 1);
    // Compared byte for byte with the loaded pattern, so the paste into lane 1 has to be undone as
    // well as the changes to lane 0.
    edit(Mono::RevertPattern, 0, 0);
    EXPECT_EQ(std::memcmp(&seq->pattern(0), &original, sizeof original), 0);
    edit(Mono::ClearPattern, 0, 0);
    for (const auto& lane : seq->pattern(0).lanes)
        EXPECT_EQ(lane.hasSteps, 0);
}

TEST_F(MonoSequenced, EditorDragsMarkersAndValues)
{
    load(0, pattern({0, 2}));
    auto edit = [&](int type, int x, int y) {
        const int32_t e[3] = {type, x, y};
        ASSERT_TRUE(seq->setChunk(x7Tag("edit"), e, sizeof e));
    };
    // Dragging a step's velocity: 100 pixels down lowers it by 50.
    edit(3, 26 * 2 + 5, 25);
    // The drag's x of 0 lies over another column, yet step 2 changes: a drag stays with the step
    // that was pressed.
    edit(2, 0, 125);
    EXPECT_EQ(seq->pattern(0).lanes[0].steps[2].velocity, 50);
    // Moving 1025 pixels above the press would add far more than the range holds, so the velocity
    // stops at 127.
    edit(2, 0, -1000);
    EXPECT_EQ(seq->pattern(0).lanes[0].steps[2].velocity, 127);
    edit(0, 0, 0);

    // The loop end marker sits at column 16 of the first page: dragged past it, the view
    // turns to the next page and further drags wait half a second.
    edit(3, 26 * 16 - 2, 6);
    edit(1, 26 * 18, 6);
    EXPECT_EQ(seq->pattern(0).lanes[0].loopEnd, 18);
    EXPECT_EQ(seq->firstVisibleStep(), 16);
    edit(1, 26 * 22, 6);
    EXPECT_EQ(seq->pattern(0).lanes[0].loopEnd, 18);
    // 22050 frames are half a second at 44.1 kHz; the extra block carries time past the wait.
    render(22050 + 256);
    // The view now starts at step 16, so column 4 means step 20.
    edit(1, 26 * 4, 6); // column 4 of the second page
    EXPECT_EQ(seq->pattern(0).lanes[0].loopEnd, 20);

    // The right panel's lower button switches ping-pong.
    edit(3, 430, 22);
    EXPECT_EQ(seq->pattern(0).lanes[0].pingPong, 1);
}

// Found by the matchers through the element's own (global) namespace.
static bool operator==(const MonoStepSequencer::DisplayElement& a, const MonoStepSequencer::DisplayElement& b)
{
    // A byte comparison: source rectangle and position must both match exactly.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

using Element = Mono::DisplayElement;

// Copies a display list up to its end mark, an element with a negative srcLeft. The capacity
// bounds the walk when the list is completely full.
std::vector<Element> elements(const void* data, int capacity)
{
    std::vector<Element> out;
    const auto* e = static_cast<const Element*>(data);
    for (int i = 0; i < capacity && e[i].srcLeft >= 0; ++i)
        out.push_back(e[i]);
    return out;
}

// Ignores the order of drawing, so a test can ask for single elements without fixing the whole
// list.
bool contains(const std::vector<Element>& list, const Element& e)
{
    for (const Element& x : list)
        if (x == e)
            return true;
    return false;
}

// Reads names up to the first empty one. A null list also gives an empty result, so tests that
// must tell the two apart check the pointer first.
std::vector<std::string> names(const Mono::ChoiceList* list)
{
    std::vector<std::string> out;
    for (int i = 0; list && i < Mono::ListNames && list->names[i][0]; ++i)
        out.emplace_back(list->names[i]);
    return out;
}

} // namespace

TEST_F(MonoSequenced, DisplayListDrawsStepsMarkersAndValues)
{
    Mono::MonoPattern p = pattern({0});
    p.lanes[0].steps[0].pitch = -1;
    p.lanes[0].steps[0].chord = 1;
    p.lanes[1].hasSteps = 1;
    p.lanes[1].steps[0].flags = 1;
    p.lanes[1].steps[0].value = -0.5f;
    int size = 0;
    // The counter is read again through this same pointer after the load, so its address has to
    // stay valid between the calls.
    const auto* redraw = static_cast<const int32_t*>(seq->getChunk(x7Tag("redr"), size));
    ASSERT_TRUE(redraw);
    const int before = *redraw;
    load(0, p);
    EXPECT_GT(*redraw, before);

    const void* data = seq->getChunk(x7Tag("ele1"), size);
    ASSERT_EQ(size, 28800);
    const auto list = elements(data, Mono::DisplayCapacity);
    struct Row
    {
        const char* what;
        // Source left, top, right and bottom, followed by x and y. Digits lie 6 rows apart in the
        // image: 1 is cut from top 6 and 5 from top 30. Column 5 starts at x = 130, and elements
        // of the second lane are 53 lower than those of the first.
        Element e;
    } rows[] = {
        {"loop start marker", {0, 423, 4, 432, 0, 4}},
        {"loop end marker at column 16", {100, 438, 104, 447, 412, 4}},
        {"loop line under column 5", {0, 438, 26, 439, 130, 4}},
        {"rate 1/16", {29, 267, 57, 278, 422, 4}},
        {"ping-pong off", {29, 311, 57, 320, 422, 17}},
        {"scroll thumb", {176, 0, 190, 107, 454, 0}},
        {"length 1/16", {57, 54, 80, 63, 1, 8}},
        {"velocity 100", {0, 195, 22, 208, 2, 18}},
        {"minus sign of pitch -1", {25, 66, 30, 70, 5, 37}},
        {"tens digit 0", {25, 0, 29, 5, 10, 36}},
        {"units digit 1", {25, 6, 29, 11, 15, 36}},
        {"chord Major", {33, 11, 55, 20, 3, 44}},
        {"empty note cell, column 5", {90, 0, 112, 13, 132, 18}},
        {"automation bar of -0.5", {0, 390, 15, 396, 6, 77}},
        {"automation minus sign", {25, 66, 30, 70, 2, 96}},
        {"automation digit 5 after a 0", {25, 30, 29, 35, 10, 95}},
        {"percent after 050", {25, 78, 30, 83, 18, 95}},
        {"empty automation cell", {0, 325, 15, 351, 32, 64}},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(contains(list, r.e)) << r.what;
    // Lane 3 has no steps: no loop markers on its row.
    for (const Element& e : list)
        EXPECT_FALSE(e.y == 53 * 2 + 4 && e.srcTop >= 423) << "row 2 marker";

    // The view follows the lane parameter; the thumb moves with it.
    seq->setParameterValue(51, listValue(51, 4));
    // The thumb's source top and its y both move by 106, so its picture stays aligned with the
    // place it is drawn at.
    const auto scrolled = elements(seq->getChunk(x7Tag("ele1"), size), Mono::DisplayCapacity);
    EXPECT_TRUE(contains(scrolled, {176, 106, 190, 213, 454, 106}));
}

TEST_F(MonoSequenced, PlayheadOverlayReportsOnlyChanges)
{
    load(0, pattern({0, 1, 2, 3}));
    int size = 0;
    // Reading has an effect: a change is reported once, and the next read without a new step gives
    // -2 in the first element. A srcLeft of -1 means that nothing more is to be drawn.
    auto overlay = [&] {
        const auto* e = static_cast<const Element*>(seq->getChunk(x7Tag("ele2"), size));
        return std::vector<Element>(e, e + 5);
    };
    EXPECT_EQ(overlay()[0].srcLeft, -1); // stopped
    EXPECT_EQ(size, 1200);
    key(0x90, 36, 100);
    render(int(0.3 * kBeat)); // step 1 played, step 2 is queued
    auto first = overlay();
    EXPECT_EQ(first[0], (Element{0, 260, 22, 273, 26 * 2 + 2, 18}));
    EXPECT_EQ(first[1].srcLeft, -1);
    EXPECT_EQ(overlay()[0].srcLeft, -2);
    // This brings playback to 0.55 beat, past the start of step 2 at 0.5, so the overlay has a
    // change to report again.
    render(int(0.25 * kBeat));
    EXPECT_EQ(overlay()[0].srcLeft, 0);
}

TEST_F(MonoSequenced, PopupsOpenFromTheirCellsAndClose)
{
    load(0, pattern({2}));
    auto edit = [&](int type, int x, int y) {
        const int32_t e[3] = {type, x, y};
        ASSERT_TRUE(seq->setChunk(x7Tag("edit"), e, sizeof e));
    };
    int size = 0;
    auto menu = [&] { return static_cast<const Mono::ChoiceList*>(seq->getChunk(x7Tag("menu"), size)); };
    EXPECT_EQ(menu(), nullptr);
    // Where in a cell the press falls decides which popup opens: within column 2 the length is at
    // the top, with pitch and chord at the bottom. The rate lies in the panel to the right.
    struct Case
    {
        int x, y, kind;
        size_t count;
        const char* first;
        const char* last;
    } cases[] = {
        {26 * 2 + 5, 14, Mono::LengthPopup, 25, "1/64", "16/4"},
        {26 * 2 + 5, 38, Mono::PitchPopup, 49, "+24", "-24"},
        {26 * 2 + 5, 46, Mono::ChordPopup, 27, "-", "Major 7b9"},
        {430, 10, Mono::RatePopup, 6, "1/32", "1/8T"},
    };
    for (const Case& c : cases) {
        // Each press replaces the popup of the case before, with no release or closing press in
        // between.
        edit(3, c.x, c.y);
        const Mono::ChoiceList* list = menu();
        ASSERT_TRUE(list) << c.kind;
        EXPECT_EQ(list->kind, c.kind);
        const auto got = names(list);
        ASSERT_EQ(got.size(), c.count) << c.kind;
        EXPECT_EQ(got.front(), c.first);
        EXPECT_EQ(got.back(), c.last);
    }
    // The rate popup of the last case is still open here, and row 2 is the rate that pattern()
    // gives its lanes.
    EXPECT_EQ(names(menu())[2], "1/16");
    EXPECT_EQ(menu()->selected, 2);

    // The pitch list's row 25 is -1; the choice lands on the pressed step.
    edit(3, 26 * 2 + 5, 38);
    EXPECT_EQ(names(menu())[25], "-1");
    // Event 18 carries the popup's kind as x and the chosen row as y. Pitch rows run downwards
    // from +24, so row r stands for 24 - r.
    edit(18, Mono::PitchPopup, 25);
    EXPECT_EQ(seq->pattern(0).lanes[0].steps[2].pitch, -1);
    // A press elsewhere closes the popup.
    edit(3, 26 * 2 + 5, 25);
    EXPECT_EQ(menu(), nullptr);
}

TEST_F(MonoSequenced, OutputListsFollowTheDestinationTable)
{
    int size = 0;
    auto list = [&](uint32_t tag) {
        return names(static_cast<const Mono::ChoiceList*>(seq->getChunk(tag, size)));
    };
    EXPECT_EQ(list(x7Tag("slA1")), (std::vector<std::string>{"Electric Piano", "Bass Synth", "Drum Module"}));
    // Lane 1 plays notes: octaves; lane 2 automates: the parameters of its destination.
    EXPECT_EQ(list(x7Tag("slB1")), (std::vector<std::string>{"C0", "C1", "C2", "C3", "C4", "C5"}));
    // The selected octave is the subChoice of 3 written in SetUp().
    EXPECT_EQ(static_cast<const Mono::ChoiceList*>(seq->getChunk(x7Tag("slB1"), size))->selected, 3);
    // Destination 1 is "Bass Synth". Lane 2 keeps it for the rest of the test, which is why
    // subCounts[1] decides its list further down.
    const int32_t bass = 1;
    ASSERT_TRUE(seq->setChunk(x7Tag("slA2"), &bass, 4));
    EXPECT_EQ(list(x7Tag("slB2")), (std::vector<std::string>{"Prm 1", "Prm 2", "Prm 3"}));

    // A host table: unterminated names are cut, counts past the lists' room are limited.
    auto table = std::make_unique<Mono::DestinationTable>();
    // Filling the table with one letter leaves no terminator in it, so names can only end where
    // the sequencer cuts them, at ListNameSize - 1 characters.
    std::memset(table.get(), 'x', sizeof *table);
    table->count = 1000;
    table->subCounts[1] = -5;
    ASSERT_FALSE(seq->setChunk(61, table.get(), 100)); // too short to be a table
    ASSERT_TRUE(seq->setChunk(61, table.get(), int(sizeof *table)));
    const auto hosted = list(x7Tag("slA1"));
    // The count of 1000 is limited to one less than the list's room, and the negative sub-count
    // below gives an empty list.
    ASSERT_EQ(hosted.size(), size_t(Mono::ListNames - 1));
    EXPECT_EQ(hosted[0], std::string(Mono::ListNameSize - 1, 'x'));
    EXPECT_TRUE(list(x7Tag("slB2")).empty());
    ASSERT_TRUE(seq->setChunk(61, nullptr, 0)); // back to the built-in table
    EXPECT_EQ(list(x7Tag("slA1")).size(), 3u);
}

// A host may announce an endless bar: every sequencer's clock falls back to a bar it can fold
// instead of halving infinity for ever.
TEST(SequencerClocks, AnEndlessBarFallsBackInsteadOfSpinning)
{
    // Needed here because this test builds its patch without the fixture.
    registerUnits();
    for (const char* type : {"LoopAutomator", "MonoStepSequencer", "MonoPianoRoll", "PolyStepSequencer",
                             "DrumPlayer", "PhrasePlayer", "RexPlayer", "SliceSequencer"}) {
        SCOPED_TRACE(type);
        Stream stream{44100.0f, 256};
        stream.info.setTempo(120.0);
        // Set before the patch is built, so the units meet the endless bar from their first block
        // on.
        stream.info.setBarLength(std::numeric_limits<double>::infinity());
        X7Patch patch(nullptr, &stream.info);
        const std::string document = std::string("<X7Patch><X7Part Type=\"") + type +
                                     "\" Name=\"Seq\" Children=\"1\"></X7Part>"
                                     "<X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch.setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch.setStreamInfo(&stream.info);
        // The parts are committed after loading and before the first block, so that the lookup
        // below finds the unit.
        patch.commitPendingParts();
        ASSERT_TRUE(unitNamed<wzDSP>(patch, "Seq"));
        float left[256] = {}, right[256] = {};
        float* channels[2] = {left, right};
        // The test passes by returning from these calls. Time advances between the two blocks, so
        // the bar is also folded at a position other than 0.
        patch.process(nullptr, channels, 256, nullptr, 0);
        stream.info.advance(256);
        patch.process(nullptr, channels, 256, nullptr, 0);
    }
}

TEST_F(MonoSequenced, NotesOutsideTheMidiRangeAreNotSent)
{
    // Octave (subChoice) and step pitch move the notes; what falls outside 0..127 is left out
    // rather than wrapped onto another key.
    struct
    {
        int octave, pitch, chord;
        std::vector<int> expected;
    } cases[] = {
        {8, 0, 0, {120}},      {8, 10, 0, {}},
        {8, 0, 1, {120, 127}}, // the major chord's upper four notes lie above 127
        {0, -30, 0, {0}},      // pitch stops at -24: the lowest note is 0
        {3, 0, 0, {60}},
    };
    for (const auto& c : cases) {
        SetUp();
        // Replaces the outputs from SetUp(), so the octave of the case applies and not the fixed
        // 3.
        Mono::Output outputs[8] = {};
        for (auto& o : outputs)
            o.subChoice = c.octave;
        ASSERT_TRUE(seq->setChunk(53, outputs, sizeof outputs));
        Mono::MonoPattern p = pattern({0}, 0, 16, 0, c.chord);
        p.lanes[0].steps[0].pitch = c.pitch;
        load(0, p);
        key(0x90, 36, 100);
        render(1024);
        EXPECT_EQ(pitches(), c.expected) << c.octave << " " << c.pitch << " " << c.chord;
        // Looks at each recorded message and not just note starts, so a note end outside the range
        // would also fail.
        for (const Received& r : recorder->received)
            EXPECT_LT(r.bytes[1], 128) << int(r.bytes[0]);
    }
}
