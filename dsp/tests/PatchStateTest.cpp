/*
 * Drives X7Patch through its calls and checks the state that results: the XML it reads and writes,
 * the links from controllers and other sources, and the table of parts. Text goes in through
 * setChunk or the part calls, becomes part records and lists of X7Assignment, and comes back
 * through getChunk or getPartDocument. Structural edits leave currentTable on the old table until
 * commitPendingParts is called. Each test builds its own patch, and units must be registered
 * first, since documents name them by type.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Xml.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PatchTest;

namespace {

class PatchState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        x7SetDebugMask(0);
    }
    void TearDown() override { x7SetDebugMask(0); }

    static bool load(X7Patch& patch, const std::string& text)
    {
        return patch.setChunk(x7Tag("chnk"), text.data(), static_cast<int>(text.size()));
    }
    static std::string write(X7Patch& patch)
    {
        int size = 0;
        const char* text = static_cast<const char*>(patch.getChunk(x7Tag("chnk"), size));
        return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
    }
    // Walks the list of one source and answers 0 if it has no links. The index starts at 0 while
    // keyswitch, pad and lane names start at 1: Keyswitch3 is index 2 and DrumPad16 index 15, but
    // CC7 is index 7.
    static int linkCount(const X7Patch& patch, int group, int index)
    {
        int n = 0;
        for (const X7Assignment* a = patch.sources(group, index); a; a = a->next)
            ++n;
        return n;
    }
};

// Two parts below a container, with links in many modes, partly in a form the patch does not write
// back itself: SourceValue 1 comes back as 1.0, Active moves in front of Mode, and DrumPad3, given
// neither mode nor value, comes back with both.
const char* const kDocument =
    "<X7Patch id=\"Deck\">"
    "<X7Part Type=\"TestContainer\" Name=\"Group\" Children=\"2\" id=\"g\"/>"
    "<X7Part Type=\"TestRecorder\" Name=\"R &amp; B\" Mute=\"On\">"
    "<Amount>0.75</Amount><Blob>0A1BFF</Blob><Words>a &lt;b&gt;</Words>"
    "<X7Assign Source=\"CC1\" Dest=\"Amount\" Min=\"0.1\" Max=\"0.75\"/>"
    "<X7Assign Source=\"CC2\" Dest=\"Mute\" Mode=\"Switch\"/>"
    "<X7Assign Source=\"Edit2\" Dest=\"Amount\" Mode=\"Relative\" SourceValue=\"0.625\"/>"
    "<X7Assign Source=\"Keyswitch1\" Dest=\"Amount\" Mode=\"Current\" SourceValue=\"1\"/>"
    "<X7Assign Source=\"DrumPad3\"/>"
    "<X7Assign Source=\"AutoLane2\" Dest=\"Amount\" Mode=\"Proportional\"/>"
    "</X7Part>"
    "<X7Part Type=\"TestPassThrough\" Name=\"FX\" Solo=\"On\">"
    "<X7Assign Source=\"CC3\" Dest=\"Depth\" Mode=\"Trigger\" SourceValue=\"0\"/>"
    "<X7Assign Source=\"CC3\" Dest=\"Depth\" Mode=\"Toggle\" Active=\"0\" SourceValue=\"1\"/>"
    "<X7Assign Source=\"CC4\" Dest=\"Depth\" Mode=\"Held\" SourceValue=\"0\"/>"
    "<X7Assign Source=\"CC5\" Dest=\"Depth\" Mode=\"Velocity\" SourceValue=\"0.5\"/>"
    "<X7Assign Source=\"CC6\" Dest=\"Solo\" Mode=\"Glide\" SourceValue=\"0.5\"/>"
    "</X7Part>"
    "<Level>0.25</Level>"
    "<X7Assign Source=\"CC7\" Dest=\"Level\"/>"
    "<X7Assign Source=\"CC7\" Name=\"Volume\"/>"
    "<X7Assign Source=\"Edit1\" Name=\"Filter\"/>"
    "<X7Assign Source=\"Keyswitch3\" Name=\"Strings\"/>"
    "</X7Patch>";

} // namespace

TEST_F(PatchState, DocumentRoundTripIsStable)
{
    X7Patch first;
    ASSERT_TRUE(load(first, kDocument));
    // Nested parts lie flat in pre-order: the container is part 0, and its Children count of 2
    // claims the two parts behind it.
    ASSERT_EQ(first.partCount(), 3);
    const std::string written = write(first);

    // Parts in pre-order with their attributes, then the patch's parameters and links, then
    // the source names.
    const char* const expectedInOrder[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<X7Patch Version=\"1.0\" id=\"Deck\">",
        "<X7Part Type=\"TestContainer\" Name=\"Group\" Children=\"2\" id=\"g\"/>",
        "<X7Part Type=\"TestRecorder\" Name=\"R &amp; B\" Mute=\"On\">",
        "<Amount>0.75</Amount>",
        "<Blob>0A1BFF</Blob>",
        "<Words>a &lt;b&gt;</Words>",
        "<X7Assign Source=\"CC1\" Dest=\"Amount\" Min=\"0.1\" Max=\"0.75\"/>",
        "<X7Assign Source=\"CC2\" Dest=\"Mute\" Mode=\"Switch\"/>",
        "<X7Assign Source=\"Edit2\" Dest=\"Amount\" Mode=\"Relative\" SourceValue=\"0.625\"/>",
        "<X7Assign Source=\"Keyswitch1\" Dest=\"Amount\" Mode=\"Current\" SourceValue=\"1.0\"/>",
        "<X7Assign Source=\"DrumPad3\" Mode=\"DrumPad\" SourceValue=\"0.5\"/>",
        "<X7Assign Source=\"AutoLane2\" Dest=\"Amount\" Mode=\"Proportional\"/>",
        "<X7Part Type=\"TestPassThrough\" Name=\"FX\" Solo=\"On\">",
        "<X7Assign Source=\"CC3\" Dest=\"Depth\" Mode=\"Trigger\" SourceValue=\"0.0\"/>",
        "<X7Assign Source=\"CC3\" Dest=\"Depth\" Active=\"0\" Mode=\"Toggle\" SourceValue=\"1.0\"/>",
        "<X7Assign Source=\"CC6\" Dest=\"Solo\" Mode=\"Glide\" SourceValue=\"0.5\"/>",
        "<Level>0.25</Level>",
        "<X7Assign Source=\"CC7\" Dest=\"Level\"/>",
        "<X7Assign Source=\"CC7\" Name=\"Volume\"/>",
        "<X7Assign Source=\"Edit1\" Name=\"Filter\"/>",
        "<X7Assign Source=\"Keyswitch3\" Name=\"Strings\"/>",
        "</X7Patch>",
    };
    // Each search starts behind the previous match, so the loop checks the order as well as the
    // presence. Text between two matches is not looked at: the links from CC4 and CC5 may stand
    // there without being listed.
    std::size_t at = 0;
    for (const char* line : expectedInOrder) {
        const std::size_t found = written.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << written;
        at = found + std::strlen(line);
    }
    // A parameter at its default below the public count is left out.
    EXPECT_EQ(written.find("<Depth>"), std::string::npos);

    // The fixed point is the first writing, not kDocument, because the writer changes some
    // spellings. Loading its output and writing it again has to give the same bytes.
    X7Patch second;
    ASSERT_TRUE(load(second, written));
    EXPECT_EQ(write(second), written);
    ASSERT_EQ(second.partCount(), 3);
    EXPECT_STREQ(second.part(1)->name, "R & B");
    EXPECT_TRUE(second.part(1)->muted);
    EXPECT_EQ(second.newestTable()->elements[0].descendants, 2);
    const X7Assignment* level = second.sources(X7Patch::CCSource, 7);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->target, &second.ownRecord());
    EXPECT_EQ(level->targetIndex, uint32_t(X7Patch::Level));
    EXPECT_EQ(second.ccName(7), "Volume");
    // Names go by the number in the source's name: Keyswitch3 has its name under 3, though its
    // links are kept under index 2.
    EXPECT_EQ(second.keyName(3), "Strings");
    auto* recorder = static_cast<Recorder*>(second.part(1)->unit);
    EXPECT_EQ(recorder->stored[1], (std::vector<uint8_t>{0x0A, 0x1B, 0xFF}));
    // The relative link from knob 2 offsets the slot's 0.75 by 2 * 0.625 - 1.
    EXPECT_FLOAT_EQ(second.getPartParameter(1, 0), 0.75f);
    // The slot keeps its base of 0.75, which is also what the document holds, while the unit gets
    // the base with the offset: 0.75 + 0.25 = 1.0.
    EXPECT_FLOAT_EQ(recorder->getParameterValue(0), 1.0f);
}

TEST_F(PatchState, EmptyPatchWritesOnlyWhatDiffersAndTheHighRows)
{
    X7Patch patch;
    const std::string written = write(patch);
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<X7Patch Version=\"1.0\">\r\n", 0),
              0u)
        << written;
    // Level rests at its default and is left out, while MasterVolume is written even from an
    // untouched patch.
    EXPECT_EQ(written.find("<Level>"), std::string::npos);
    EXPECT_NE(written.find("<MasterVolume>"), std::string::npos);
    EXPECT_EQ(written.find("<Comment"), std::string::npos);
    // The size passed is 0 and the whole text still arrives: this chunk is read as a terminated
    // string, not by its length.
    patch.setChunk(105, "notes", 0);
    EXPECT_NE(write(patch).find("<Comment>notes</Comment>"), std::string::npos);
}

TEST_F(PatchState, AssignElementsAreReadOrRefused)
{
    // One row per X7Assign element. With failure set, the row expects that debug message and no
    // link, and its group, index, mode, dest and sourceValue are not read; otherwise it describes
    // the single link expected.
    struct Case
    {
        // Attributes alone; the loop puts them into an X7Assign directly under the patch. Where
        // Source is given twice the last one counts, so CC7 followed by Zz fails as Zz.
        const char* element;
        int group;
        // A number outside the group's range refuses the element, as with CC132 or DrumPad17. A
        // missing number does so for CC, whereas a bare Edit falls to index 5.
        int index;
        // 0 stands for an absent mode and also for an unknown one: case matters in the names, so
        // "trigger" gives 0 where "Trigger" gives 5. A drum pad takes mode 10 even when Switch is
        // asked for.
        int mode;
        uint32_t dest;
        // 0.5 is the resting value when the element gives none. Keyswitch2 keeps its 0.2, but
        // AutoLane12 ends at 0.5 in spite of the 0.9 written.
        float sourceValue;
        const char* failure;
    } cases[] = {
        {"Source=\"CC7\" Dest=\"Level\"", X7Patch::CCSource, 7, 0, X7Patch::Level, 0.5f, nullptr},
        {"Source=\"CC132\" Dest=\"Level\"", -1, 0, 0, 0, 0.0f, "[X7]   Assign CC132 to Level - failed!"},
        {"Source=\"CC\" Dest=\"Level\"", -1, 0, 0, 0, 0.0f, "[X7]   Assign CC to Level - failed!"},
        {"Source=\"Edit\" Dest=\"Pan\"", X7Patch::EditSource, 5, 0, X7Patch::Pan, 0.5f, nullptr},
        {"Source=\"CC1\" Dest=\"Level\" Mode=\"Trigger\"", X7Patch::CCSource, 1, 5, X7Patch::Level, 0.5f,
         nullptr},
        {"Source=\"CC1\" Dest=\"Level\" Mode=\"Toggle\"", X7Patch::CCSource, 1, 6, X7Patch::Level, 0.5f,
         nullptr},
        {"Source=\"CC1\" Dest=\"Level\" Mode=\"trigger\"", X7Patch::CCSource, 1, 0, X7Patch::Level, 0.5f,
         nullptr},
        {"Source=\"CC1\" Dest=\"Level\" Mode=\"Held\"", X7Patch::CCSource, 1, 7, X7Patch::Level, 0.5f,
         nullptr},
        {"Source=\"Keyswitch2\" Dest=\"Solo\" Mode=\"Velocity\" SourceValue=\"0.2\"",
         X7Patch::KeyswitchSource, 1, 8, X7Patch::Solo, 0.2f, nullptr},
        {"Source=\"DrumPad16\" Dest=\"Level\" Mode=\"Switch\"", X7Patch::DrumPadSource, 15, 10, 0, 0.5f,
         nullptr},
        {"Source=\"DrumPad17\"", -1, 0, 0, 0, 0.0f, "[X7]   Assign DrumPad17 to  - failed!"},
        {"Source=\"AutoLane12\" Dest=\"Pan\" SourceValue=\"0.9\"", X7Patch::AutoLaneSource, 11, 0,
         X7Patch::Pan, 0.5f, nullptr},
        {"Source=\"CC7\" Dest=\"NoSuchKey\"", -1, 0, 0, 0, 0.0f, "[X7]   Assign CC7 to NoSuchKey - failed!"},
        {"Source=\"Xy7\" Dest=\"Level\"", -1, 0, 0, 0, 0.0f, "[X7]   Assign Xy7 to Level - failed!"},
        {"Source=\"CC7\" Source=\"Zz\" Dest=\"Level\"", -1, 0, 0, 0, 0.0f,
         "[X7]   Assign Zz to Level - failed!"},
    };
    for (const Case& c : cases) {
        // Constructed before the load, because the messages it has to catch appear while the
        // document is read. A new one per row keeps an earlier row's message from satisfying a
        // later row.
        DebugCapture capture;
        X7Patch patch;
        // The load succeeds even when the link is refused: a bad X7Assign costs that link, not the
        // document.
        ASSERT_TRUE(load(patch, std::string("<X7Patch><X7Assign ") + c.element + "/></X7Patch>"))
            << c.element;
        int links = 0;
        for (int g = 0; g < X7Patch::SourceGroups; ++g)
            for (int s = 0; s < X7Patch::SourceCounts[g]; ++s)
                links += linkCount(patch, g, s);
        if (c.failure) {
            EXPECT_EQ(links, 0) << c.element;
            EXPECT_TRUE(capture.contains(c.failure)) << c.element;
            continue;
        }
        ASSERT_EQ(links, 1) << c.element;
        const X7Assignment* a = patch.sources(c.group, c.index);
        ASSERT_TRUE(a) << c.element;
        EXPECT_EQ(a->mode, c.mode) << c.element;
        EXPECT_EQ(a->targetIndex, c.dest) << c.element;
        EXPECT_FLOAT_EQ(a->value, c.sourceValue) << c.element;
    }

    // A named source without a destination names it and links nothing.
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Assign Source=\"Keyswitch3\" Name=\"Strings\"/></X7Patch>"));
    EXPECT_EQ(patch.keyName(3), "Strings");
    EXPECT_EQ(linkCount(patch, X7Patch::KeyswitchSource, 2), 0);
}

TEST_F(PatchState, ControllersDriveTheirLinksAndLearnReplacesOrAppends)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"R\">"
                            "<X7Assign Source=\"CC20\" Dest=\"Amount\" Min=\"0.2\" Max=\"0.6\"/></X7Part>"
                            "<X7Assign Source=\"CC7\" Dest=\"Level\"/></X7Patch>"));
    auto* recorder = static_cast<Recorder*>(patch.part(0)->unit);
    const uint8_t volume[3] = {0xB0, 7, 127};
    EXPECT_EQ(patch.midiEvent(volume), 1);
    EXPECT_FLOAT_EQ(patch.getParameterValue(X7Patch::Level), 1.0f);
    const uint8_t amount[3] = {0xB0, 20, 0};
    patch.midiEvent(amount);
    EXPECT_FLOAT_EQ(recorder->getParameterValue(0), 0.2f);
    // An assigned controller stays with the patch unless it is asked to pass them on.
    EXPECT_TRUE(recorder->received.empty());
    patch.setParameterValue(X7Patch::SendAllCCsToParts, 1.0f);
    patch.midiEvent(amount);
    EXPECT_EQ(recorder->received.size(), 1u);
    int size = 0;
    const auto* last = static_cast<const X7Patch::LastController*>(patch.getChunk(135, size));
    ASSERT_EQ(size, 12);
    EXPECT_EQ(last->index, 20);
    // Three controller messages have arrived by now, CC 7 once and CC 20 twice, so count is 3 and
    // index names the latest.
    EXPECT_EQ(last->count, 3);
    patch.setParameterValue(X7Patch::SendAllCCsToParts, 0.0f);

    // Reset all controllers reaches the parts as the resting values.
    recorder->received.clear();
    const uint8_t reset[3] = {0xB0, 121, 0};
    EXPECT_EQ(patch.midiEvent(reset), 1);
    std::vector<int> controllers;
    for (const Received& r : recorder->received)
        if (r.size == 3 && r.bytes[0] == 0xB0)
            controllers.push_back(r.bytes[1]);
    // The order is checked too: modulation, sustain, sostenuto, soft pedal, expression. 121 itself
    // is missing from the list, so the patch handles that message and sends the single controllers
    // in its place.
    EXPECT_EQ(controllers, (std::vector<int>{1, 64, 66, 67, 11}));
    EXPECT_FLOAT_EQ(patch.pitchBend(), 0.0f);

    // Learn with replace: CC 7's old link goes, the learned one takes its place.
    auto learnOnto = [&](uint32_t dest) {
        auto* a = new X7Assignment;
        a->target = &patch.ownRecord();
        a->targetIndex = dest;
        // The patch takes the link over: the test keeps the pointer for comparing and does not
        // delete it.
        patch.setPendingLearn(a);
        return a;
    };
    X7Assignment* pan = learnOnto(X7Patch::Pan);
    // The next controller to arrive completes the learning and drives the new link with the same
    // value, so Pan is at 0.25 straight away.
    EXPECT_TRUE(patch.controllerReceived(7, 0.25f));
    EXPECT_EQ(patch.sources(X7Patch::CCSource, 7), pan);
    EXPECT_EQ(pan->next, nullptr);
    EXPECT_EQ(patch.lastLearned(), 8);
    EXPECT_FLOAT_EQ(patch.getParameterValue(X7Patch::Pan), 0.25f);
    // Without replace the learned link is appended.
    patch.setLearnOptions(false, false);
    X7Assignment* level = learnOnto(X7Patch::Level);
    patch.controllerReceived(7, 0.5f);
    EXPECT_EQ(linkCount(patch, X7Patch::CCSource, 7), 2);
    EXPECT_EQ(pan->next, level);
    // Exclusive: learning Pan onto CC 9 takes it away from CC 7; a named controller without
    // links keeps its name.
    ASSERT_EQ(patch.readAssign(nullptr, patch.ownRecord(), false), 0);
    const std::string named = "<X7Patch><CCName30>Spare</CCName30></X7Patch>";
    patch.setChunk(x7Tag("para"), named.data(), int(named.size()));
    patch.setLearnOptions(true, true);
    learnOnto(X7Patch::Pan);
    patch.controllerReceived(9, 0.5f);
    // The old Pan link was dropped from the head of the list, which leaves level first. The
    // pointer pan must not be read from here on, as dropped links are freed by idle below.
    EXPECT_EQ(patch.sources(X7Patch::CCSource, 7), level);
    EXPECT_EQ(linkCount(patch, X7Patch::CCSource, 9), 1);
    EXPECT_EQ(patch.ccName(30), "Spare");
    patch.idle(); // frees what learning dropped on the audio side
}

TEST_F(PatchState, SourceModesThroughApplySource)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>"));
    X7PartRecord& record = *const_cast<X7PartRecord*>(patch.part(0));
    struct Case
    {
        int mode;
        // Values sent one after another. -1 acts as the release of a key: Held falls back to min
        // 0.2, while Trigger and Velocity leave the target as it is. Toggle flips on the presses
        // before and after it.
        std::vector<float> inputs;
        // With the range 0.2 to 0.8, Absolute turns 0.5 into 0.2 + 0.5 * 0.6 = 0.5, and Switch
        // picks an end: 0.4 gives 0.2 and 0.6 gives 0.8. Proportional passes 0.3 on unscaled,
        // where scaling would give 0.38.
        float target;
        // The link's value afterwards. Switch, Proportional, Glide and DrumPad leave it at the
        // resting 0.5. Absolute stores its input, Held and Velocity store 1 while down and 0 once
        // released, and Toggle stores 1 or 0 with its state.
        float sourceValue;
    } cases[] = {
        {X7Assignment::Absolute, {0.5f}, 0.5f, 0.5f},
        {X7Assignment::Absolute, {0.0f}, 0.77f, 0.0f}, // min -1 ... -1 leaves the target
        {X7Assignment::Switch, {0.4f}, 0.2f, 0.5f},
        {X7Assignment::Switch, {0.6f}, 0.8f, 0.5f},
        {X7Assignment::Proportional, {0.3f}, 0.3f, 0.5f},
        {X7Assignment::Current, {0.1f}, 0.8f, 1.0f},
        {X7Assignment::Current, {-1.0f}, 0.77f, 0.5f},
        {X7Assignment::Trigger, {0.1f, -1.0f}, 0.8f, 0.0f},
        {X7Assignment::Toggle, {0.8f}, 0.8f, 1.0f},
        {X7Assignment::Toggle, {0.8f, -1.0f, 0.8f}, 0.2f, 0.0f},
        {X7Assignment::Held, {0.1f}, 0.8f, 1.0f},
        {X7Assignment::Held, {0.1f, -1.0f}, 0.2f, 0.0f},
        {X7Assignment::Velocity, {0.5f}, 0.5f, 1.0f},
        {X7Assignment::Velocity, {0.5f, -1.0f}, 0.5f, 0.0f},
        {X7Assignment::Glide, {0.35f}, 0.35f, 0.5f},
        {X7Assignment::DrumPad, {0.45f}, 0.45f, 0.5f},
    };
    for (const Case& c : cases) {
        X7Assignment* list = nullptr;
        auto* a = new X7Assignment;
        a->mode = c.mode;
        a->target = &record;
        a->targetIndex = 0;
        // Picks the row that tests the low end: min -1 and input 0 give -1, which the link does
        // not pass on, so the target keeps its 0.77.
        const bool minusOne = c.mode == X7Assignment::Absolute && c.inputs[0] == 0.0f;
        a->min = minusOne ? -1.0f : 0.2f;
        a->max = 0.8f;
        patch.addAssignment(list, a);
        // No row reaches 0.77 through its link, so finding it afterwards means that the target was
        // not written.
        record.unit->setParameterValue(0, 0.77f);
        for (float x : c.inputs)
            patch.applySource(list, x);
        EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), c.target) << c.mode << " " << c.inputs.size();
        EXPECT_FLOAT_EQ(a->value, c.sourceValue) << c.mode << " " << c.inputs.size();
        delete list;
    }

    // Relative links add their offsets in the slot, on top of its base value.
    patch.setPartParameter(record, 0, 0.5f);
    // Two lists, as if from two sources. Each offset is 2 * x - 1: 0.6 gives 0.2 and 0.55 gives
    // 0.1, so the unit ends at 0.5 + 0.2 + 0.1 = 0.8 while the stored base stays 0.5.
    X7Assignment* first = nullptr;
    X7Assignment* second = nullptr;
    for (X7Assignment** list : {&first, &second}) {
        auto* a = new X7Assignment;
        a->mode = X7Assignment::Relative;
        a->target = &record;
        a->targetIndex = 0;
        patch.addAssignment(*list, a);
    }
    patch.applySource(first, 0.6f);   // +0.2
    patch.applySource(second, 0.55f); // +0.1
    EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), 0.8f);
    EXPECT_FLOAT_EQ(record.values[0].value, 0.5f);
    patch.detachAssignments(first);
    patch.detachAssignments(second);
    delete first;
    delete second;
}

TEST_F(PatchState, StructuralEditsKeepTheTreeAndReachTheRenderSideAtTakeOver)
{
    const std::string base = "<X7Patch>"
                             "<X7Part Type=\"TestContainer\" Name=\"G\" Children=\"3\"/>"
                             "<X7Part Type=\"TestRecorder\" Name=\"a\"/>"
                             "<X7Part Type=\"TestRecorder\" Name=\"b\">"
                             "<X7Assign Source=\"CC1\" Dest=\"Amount\"/>"
                             "<X7Assign Source=\"CC2\" Dest=\"Mute\" Mode=\"Relative\"/></X7Part>"
                             "<X7Part Type=\"TestRecorder\" Name=\"c\"/>"
                             "<X7Part Type=\"TestPassThrough\" Name=\"d\"/>"
                             "</X7Patch>";
    const std::string fresh = "<X7Part Type=\"TestPassThrough\" Name=\"new\"><Depth>0.25</Depth></X7Part>";
    enum Edit
    {
        Insert,
        Remove,
        Replace
    };
    struct Case
    {
        Edit edit;
        int index;
        const char* names;
        // Expected per part, in the new order. Inserting at 2 falls inside G, whose count grows
        // from 3 to 4; at 4 it lands behind the last child and G keeps 3. Removing G itself leaves
        // its children as top-level parts.
        std::vector<int> descendants;
    } cases[] = {
        {Insert, 0, "new G a b c d", {0, 3, 0, 0, 0, 0}},
        {Insert, 2, "G a new b c d", {4, 0, 0, 0, 0, 0}},
        {Insert, 4, "G a b c new d", {3, 0, 0, 0, 0, 0}},
        {Insert, 5, "G a b c d new", {3, 0, 0, 0, 0, 0}},
        {Remove, 0, "a b c d", {0, 0, 0, 0}},
        {Remove, 1, "G b c d", {2, 0, 0, 0}},
        {Replace, 2, "G a new c d", {3, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        X7Patch patch;
        ASSERT_TRUE(load(patch, base));
        patch.commitPendingParts();
        const X7PartTable* before = patch.currentTable();
        wzDSP* removed = patch.partUnit(c.index);
        int result = 0;
        if (c.edit == Insert)
            result = patch.insertPart(c.index, fresh.data(), int(fresh.size()), 0);
        else if (c.edit == Remove)
            result = patch.removePart(c.index);
        else
            result = patch.replacePart(c.index, fresh.data(), int(fresh.size()), 0, true);
        ASSERT_EQ(result, 1) << c.names;

        // The render side keeps the old table, whole, until it takes the new one over.
        EXPECT_EQ(patch.currentTable(), before) << c.names;
        // Remove and Replace take a unit out of the patch, yet the old table still has to reach
        // it. The comparison comes before the commit, while the old table may still be read.
        if (c.edit != Insert) {
            EXPECT_EQ(before->elements[c.index].record->unit, removed);
        }
        patch.commitPendingParts();
        EXPECT_NE(patch.currentTable(), before);
        patch.idle();

        std::string names;
        for (int i = 0; i < patch.partCount(); ++i)
            names += std::string(i ? " " : "") + patch.part(i)->name;
        EXPECT_EQ(names, c.names);
        std::vector<int> descendants;
        for (int i = 0; i < patch.partCount(); ++i)
            descendants.push_back(patch.currentTable()->elements[i].descendants);
        EXPECT_EQ(descendants, c.descendants) << c.names;
        // b is index 2, so of these rows the replacement alone takes its links away. In the others
        // they follow b even when its index changes, because a link targets the record and not a
        // position.
        const bool bGone = c.edit != Insert && c.index == 2;
        EXPECT_EQ(patch.sources(X7Patch::CCSource, 1) == nullptr, bGone) << c.names;
        EXPECT_EQ(patch.sources(X7Patch::CCSource, 2) == nullptr, bGone) << c.names;
        EXPECT_GT(patch.structureChanges() + (c.edit == Remove), 0);
    }
}

TEST_F(PatchState, BadPartDocumentsChangeNothing)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"a\">"
                            "<X7Assign Source=\"CC1\" Dest=\"Amount\"/></X7Part></X7Patch>"));
    // A structural edit gives the patch another table, so an unchanged pointer shows that a
    // refused document published nothing.
    const X7PartTable* table = patch.newestTable();
    const char* const bad[] = {
        "<X7Other Type=\"TestRecorder\"/>",
        "<X7Part Name=\"x\"/>",
        "<X7Part Type=\"NoSuchUnit\"/>",
        "not xml",
    };
    for (const char* text : bad) {
        EXPECT_EQ(patch.insertPart(0, text, int(std::strlen(text)), 0), 0) << text;
        EXPECT_EQ(patch.applyPartDocument(0, text, int(std::strlen(text)), 1, true), 0) << text;
        EXPECT_EQ(patch.setPartParameters(0, text, int(std::strlen(text)), 0), 0) << text;
        EXPECT_EQ(patch.newestTable(), table) << text;
        EXPECT_EQ(patch.partCount(), 1);
    }
    // Well formed and of a known type, but part 0 is a TestRecorder, so it can't be applied there.
    // The insertion fails on its index instead: with one part, 0 and 1 are the places available.
    const std::string other = "<X7Part Type=\"TestPassThrough\"/>";
    EXPECT_EQ(patch.applyPartDocument(0, other.data(), int(other.size()), 1, true), 0) << "type mismatch";
    EXPECT_EQ(patch.insertPart(2, other.data(), int(other.size()), 0), 0);
    EXPECT_EQ(patch.removePart(1), 0);
    EXPECT_EQ(patch.removePart(-1), 0);
    EXPECT_EQ(patch.partUnit(5), nullptr);
    EXPECT_EQ(patch.newestTable(), table);
    EXPECT_NE(patch.sources(X7Patch::CCSource, 1), nullptr);
    // Replace drops the old links before it reads the document, as it must to be safe.
    EXPECT_EQ(patch.replacePart(0, "<X7Part/>", 9, 0, true), 0);
    // The element has no Type, so the replacement failed and the part is still in the table, but
    // its link from CC 1 is gone. A failed replacePart is thus not without effect, unlike the
    // refused calls before it.
    EXPECT_EQ(patch.sources(X7Patch::CCSource, 1), nullptr);
    EXPECT_EQ(patch.newestTable(), table);
}

TEST_F(PatchState, PartDocumentsRoundTrip)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"a\" id=\"rec\">"
                            "<Amount>0.5</Amount><Words>hi</Words>"
                            "<X7Assign Source=\"CC1\" Dest=\"Amount\" Max=\"0.5\"/></X7Part></X7Patch>"));
    int size = 0;
    std::unique_ptr<char[]> text(patch.getPartDocument(0, size, false));
    ASSERT_TRUE(text);
    const std::string document(text.get(), std::size_t(size));
    EXPECT_NE(document.find("<X7Part Version=\"1.0\" Type=\"TestRecorder\" Name=\"a\" id=\"rec\">"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("<Amount>0.5</Amount>"), std::string::npos);
    EXPECT_NE(document.find("<X7Assign Source=\"CC1\" Dest=\"Amount\" Max=\"0.5\"/>"), std::string::npos);
    // With true, parameters at their defaults are written as well: Blob, not set here, appears as
    // an empty element.
    std::unique_ptr<char[]> all(patch.getPartDocument(0, size, true));
    EXPECT_NE(std::string(all.get()).find("<Blob/>"), std::string::npos) << all.get();

    // Applying resets to defaults first, and the document's links take the place of the
    // part's own instead of doubling them.
    patch.setPartParameter(*const_cast<X7PartRecord*>(patch.part(0)), 0, 0.9f);
    ASSERT_EQ(patch.applyPartDocument(0, document.data(), size, 0, true), 1);
    EXPECT_FLOAT_EQ(patch.part(0)->unit->getParameterValue(0), 0.5f);
    ASSERT_EQ(linkCount(patch, X7Patch::CCSource, 1), 1);
    EXPECT_TRUE(patch.sources(X7Patch::CCSource, 1)->enabled);
    // An inserted part never takes over a controller already in use.
    ASSERT_EQ(patch.insertPart(1, document.data(), size, 0), 1);
    // The document brings its own link from CC 1, which is appended behind part 0's and switched
    // off, so the controller goes on driving part 0 alone.
    const X7Assignment* second = patch.sources(X7Patch::CCSource, 1)->next;
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->enabled);
    EXPECT_EQ(second->target, patch.part(1));

    const std::string rename = "<X7Part Type=\"TestRecorder\" Name=\"renamed\"><Amount>0.1</Amount></X7Part>";
    EXPECT_EQ(patch.setPartParameters(0, rename.data(), int(rename.size()), 0), 1);
    EXPECT_STREQ(patch.part(0)->name, "renamed");
    EXPECT_FLOAT_EQ(patch.part(0)->unit->getParameterValue(0), 0.1f);
}

// The content a patch uses is the parts' lists joined, a later part's list in front; the caller
// owns the records. A patch whose parts name nothing answers null.
TEST_F(PatchState, ContentReferencesJoinThePartsListsLaterPartsFirst)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch,
                     "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"A\"/><X7Part Type=\"TestPassThrough\" "
                     "Name=\"FX\"/><X7Part Type=\"TestRecorder\" Name=\"B\"/></X7Patch>"));
    // Starts at -1 so that the 0 below shows the call setting the size even when it answers null.
    int size = -1;
    EXPECT_EQ(patch.getChunk(x7Tag("X7ls"), size), nullptr);
    EXPECT_EQ(size, 0);
    unitNamed<Recorder>(patch, "A")->content = {"a1.wav", "a2.wav"};
    unitNamed<Recorder>(patch, "B")->content = {"b.sfz"};
    for (const uint32_t tag : {x7Tag("X7ls"), x7Tag("X7ms")}) {
        SCOPED_TRACE(tag);
        auto* list = static_cast<X7ContentReference*>(const_cast<void*>(patch.getChunk(tag, size)));
        // 4 is the answer for a list of three records, so the size does not count them.
        EXPECT_EQ(size, 4);
        std::vector<std::string> paths;
        while (list) {
            paths.emplace_back(list->path);
            EXPECT_EQ(list->text != nullptr, tag == x7Tag("X7ms"));
            X7ContentReference* next = list->next;
            delete list;
            list = next;
        }
        // The parts come in reverse, but the order within a part is kept: B's single entry, then
        // A's two as given.
        EXPECT_EQ(paths, (std::vector<std::string>{"b.sfz", "a1.wav", "a2.wav"}));
    }
}
