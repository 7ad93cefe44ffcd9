/*
 * Checks which notes an arpeggiator sends on, and at which frame, by loading it from a small XML
 * patch and reading back what a recorder unit below it received. In the fixture tests, load builds
 * the patch, press sends note-ons, render moves audio and transport forward together, and started
 * and notes turn the recorder's log into values to compare. Tempo and beat position live in the
 * fixture's stream, which the patch reads through a pointer. The last test builds its own patch
 * with a second recorder as host, to see the play reports.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/Arpeggiator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace PatchTest;

namespace {

// An arpeggiator above a recorder, played through the patch's MIDI input and rendered block
// by block at 120 BPM and 44.1 kHz (a sixteenth is 5512 frames).
class Arpeggiated : public ::testing::Test
{
protected:
    // Replaces the whole patch, so a test can call it again for another case; arp and recorder are
    // looked up afresh because the old pointers die with the old patch. The stream is not reset,
    // so the beat position carries on from the previous case.
    void load(const std::string& settings)
    {
        registerUnits();
        stream.info.setTempo(120.0);
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = "<X7Patch><X7Part Type=\"Arpeggiator\" Name=\"Arp\" Children=\"1\">" +
                                     settings +
                                     "</X7Part><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        arp = unitNamed<Arpeggiator>(*patch, "Arp");
        recorder = unitNamed<Recorder>(*patch, "R");
        ASSERT_TRUE(arp && recorder);
        // Children="1" has to put the recorder beneath the arpeggiator; as a mere sibling it would
        // not show what the arpeggiator sends on.
        ASSERT_EQ(patch->newestTable()->elements[0].descendants, 1);
    }
    void press(int note, int velocity = 100)
    {
        const uint8_t on[3] = {0x90, uint8_t(note), uint8_t(velocity)};
        patch->midiEvent(on);
    }
    // The transport advances after each block, so process sees the beat position of the block's
    // first frame.
    void render(int blocks)
    {
        float left[256] = {}, right[256] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b) {
            patch->process(nullptr, channels, 256, nullptr, 0);
            stream.info.advance(256);
        }
    }
    // Notes started at the recorder, with the frame each started at.
    std::vector<std::pair<int, int>> started() const
    {
        std::vector<std::pair<int, int>> out;
        // The log also holds note-offs and other events; status 0x10 marks a note start here.
        for (const Received& r : recorder->received)
            if (r.bytes[0] == 0x10)
                out.push_back({r.bytes[1], r.renderedBefore});
        return out;
    }
    std::vector<int> notes() const
    {
        std::vector<int> out;
        for (const auto& s : started())
            out.push_back(s.first);
        return out;
    }

    // Declared before the patch so that it is destroyed after it: the patch keeps a pointer to
    // stream.info.
    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    Arpeggiator* arp = nullptr;
    Recorder* recorder = nullptr;
};

} // namespace

TEST_F(Arpeggiated, StepsOnTheGridWithHalfStepNotes)
{
    load("<Octaves>1</Octaves>");
    press(60);
    press(64);
    EXPECT_EQ(arp->runState(), Arpeggiator::Running);
    // 5 * 5512 / 256 + 2 is 109 blocks, or 27904 frames. The fifth step starts at 22050 and a
    // sixth at about 27562, hence the "at least five" check and the comparison of just the first
    // five.
    render(5 * 5512 / 256 + 2);
    const auto s = started();
    ASSERT_GE(s.size(), 5u);
    const std::vector<int> played = notes();
    // Octaves at 1 adds one octave above the held notes: 60 and 64, then 72 and 76, then back to
    // 60.
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 5), (std::vector<int>{60, 64, 72, 76, 60}));
    EXPECT_EQ(s[0].second, 0);
    EXPECT_EQ(s[1].second, 5512);
    // Each note ends half a step after it started.
    int firstOff = -1;
    for (const Received& r : recorder->received)
        if (r.size == 3 && r.bytes[0] == 0x80 && r.bytes[1] == 60) {
            firstOff = r.renderedBefore;
            break;
        }
    // A step is 5512.5 frames, so half of it is 2756.25, which lands on frame 2756.
    EXPECT_EQ(firstOff, 2756);
}

// The held order is chosen to tell the modes apart: Up gets 64 before 60 and must still start on
// 60, while Play Order must keep 67, 60, 64. "Up and Down" plays its turning notes once (64, 67,
// 64), whereas "Up then Down" repeats them (67, 67 and 60, 60).
TEST_F(Arpeggiated, ModesWalkTheHeldNotes)
{
    struct Case
    {
        const char* settings;
        std::vector<int> held;
        std::vector<int> expected;
    } cases[] = {
        {"<Mode>Up</Mode><Octaves>1</Octaves>", {64, 60}, {60, 64, 72, 76, 60}},
        {"<Mode>Down</Mode><Octaves>1</Octaves>", {60, 64}, {76, 72, 64, 60, 76}},
        {"<Mode>Up and Down</Mode>", {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
        {"<Mode>Up then Down</Mode>", {60, 64, 67}, {60, 64, 67, 67, 64, 60, 60, 64, 67}},
        {"<Mode>Play Order</Mode>", {67, 60, 64}, {67, 60, 64, 67}},
    };
    for (const Case& c : cases) {
        load(c.settings);
        for (int n : c.held)
            press(n);
        render(int(c.expected.size()) * 5512 / 256 + 1);
        const std::vector<int> played = notes();
        ASSERT_GE(played.size(), c.expected.size()) << c.settings;
        EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + long(c.expected.size())), c.expected)
            << c.settings;
    }
}

TEST_F(Arpeggiated, ReleaseStopsUnlessLatchedAndOffPassesThrough)
{
    load("");
    press(60);
    // Thirty blocks are 7680 frames, longer than one step, so a pattern that has been told to stop
    // has time to reach Idle.
    render(30);
    const uint8_t off[3] = {0x80, 60, 0};
    patch->midiEvent(off);
    EXPECT_EQ(arp->runState(), Arpeggiator::Stopping);
    render(30);
    EXPECT_EQ(arp->runState(), Arpeggiator::Idle);
    const std::size_t count = started().size();
    render(30);
    EXPECT_EQ(started().size(), count);

    // Latched: the pattern keeps running with no key down.
    arp->setParameterValue(2, 1.0f);
    render(1);
    press(62);
    // Note 60 was already released above, so this second note-off must not disturb the latched
    // pattern.
    patch->midiEvent(off);
    const uint8_t off62[3] = {0x80, 62, 0};
    patch->midiEvent(off62);
    EXPECT_EQ(arp->runState(), Arpeggiator::Running);
    arp->setParameterValue(2, 0.0f);
    render(30);
    EXPECT_EQ(arp->runState(), Arpeggiator::Idle);

    // Off: notes go straight through.
    arp->setParameterValue(0, 0.0f);
    render(1);
    recorder->received.clear();
    press(65);
    // Nothing is rendered after the press: with the arpeggiator off, the note reaches the recorder
    // within midiEvent itself.
    ASSERT_EQ(started().size(), 1u);
    EXPECT_EQ(started()[0].first, 65);
}

// Each step moves the chord's lowest note up an octave: 60 64 67 becomes 64 67 72, then 67 72 76,
// then 72 76 79. There the walk turns and goes back down through 67 72 76.
TEST_F(Arpeggiated, ChordModeWalksTheInversionsAndOctaves)
{
    load("<Mode>Chord</Mode>");
    arp->setParameterValue(5, 1.0f / 3.0f); // 2 octaves
    press(60);
    press(64);
    press(67);
    render(5 * 5512 / 256 + 2);
    // Notes grouped by the step they started on.
    std::vector<std::vector<int>> steps;
    // No note starts at frame -1, so the first note opens a group and steps.back() is never called
    // on an empty vector.
    int frame = -1;
    for (const auto& s : started()) {
        if (s.second != frame) {
            steps.emplace_back();
            frame = s.second;
        }
        steps.back().push_back(s.first);
    }
    ASSERT_GE(steps.size(), 5u);
    // Chord notes share a start frame and their order within it is not part of the test.
    for (auto& s : steps)
        std::sort(s.begin(), s.end());
    EXPECT_EQ(steps[0], (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(steps[1], (std::vector<int>{64, 67, 72}));
    EXPECT_EQ(steps[2], (std::vector<int>{67, 72, 76}));
    EXPECT_EQ(steps[3], (std::vector<int>{72, 76, 79}));
    EXPECT_EQ(steps[4], (std::vector<int>{67, 72, 76}));
}

// Notes 61, 70 and 66 each have a scale note one semitone away on both sides, so the table fixes
// which way they go: 61 down to 60, 70 up to 71, 66 up to 67. Note 59 is already in the scale, and
// Off leaves 61 alone.
TEST_F(Arpeggiated, ScalesCorrectTheNotesPlayed)
{
    struct Case
    {
        const char* scale;
        int held;
        int played;
    } cases[] = {{"am", 61, 60}, {"am", 70, 71}, {"am", 59, 59}, {"C", 66, 67}, {"Off", 61, 61}};
    for (const Case& c : cases) {
        load(std::string("<Octaves>1</Octaves><Scale>") + c.scale + "</Scale>");
        press(c.held);
        render(2);
        ASSERT_FALSE(notes().empty()) << c.scale;
        EXPECT_EQ(notes()[0], c.played) << c.scale << " " << c.held;
    }
}

TEST_F(Arpeggiated, SyncPutsTheFirstNoteOnTheNextGridStep)
{
    load("");
    arp->setParameterValue(6, 1.0f);
    stream.info.setBeatPosition(0.1);
    press(60);
    render(40);
    ASSERT_GE(started().size(), 2u);
    // From beat 0.1 to the grid step at 0.25 is 0.15 beat, or 3307.5 frames at 22050 frames a
    // beat; the tolerance of one frame covers the rounding.
    EXPECT_NEAR(started()[0].second, (0.25 - 0.1) * 22050, 1.0);
    EXPECT_NEAR(started()[1].second - started()[0].second, 5512, 1.0);
}

TEST(ArpeggiatorReports, PlayGoesToThePatchsHostAndStopReportsZero)
{
    registerUnits();
    Stream stream{44100.0f, 256};
    stream.info.setTempo(120.0);
    // The host is declared before the patch that points to it, so it outlives the patch.
    Recorder host(nullptr, &stream.info);
    X7Patch patch(&host, &stream.info);
    const std::string document = "<X7Patch><X7Part Type=\"Arpeggiator\" Name=\"Arp\" Children=\"1\">"
                                 "</X7Part><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
    ASSERT_TRUE(patch.setChunk(x7Tag("chnk"), document.data(), int(document.size())));
    patch.setStreamInfo(&stream.info);
    patch.commitPendingParts();
    auto* arp = unitNamed<Arpeggiator>(patch, "Arp");
    ASSERT_TRUE(arp);
    const uint8_t on[3] = {0x90, 60, 100};
    patch.midiEvent(on);
    float left[256] = {}, right[256] = {};
    float* channels[2] = {left, right};
    patch.process(nullptr, channels, 256, nullptr, 0);
    ASSERT_EQ(host.played, std::vector<int>({1}));
    ASSERT_TRUE(arp->setChunk(x7Tag("stop"), nullptr, 0));
    // No block is rendered after the stop chunk, so the zero must be reported from within
    // setChunk.
    EXPECT_EQ(host.played, std::vector<int>({1, 0}));
}
