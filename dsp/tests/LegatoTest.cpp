/*
 * Plays short MIDI messages into patches built from text documents and checks which child of a
 * control part receives each note, and at which frame. The legato control picks a child from the
 * interval to the previous note and delays that note's end; the alternation control turns through
 * zones or through its children. Recorder units stand in as the children, and their logs, stamped
 * with the frames rendered so far, are the evidence. Each patch is set up in the same order:
 * register the units, load the document, set the stream info, commit the parts, and only then look
 * units up by name.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/LegatoIntervalControl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace PatchTest;

namespace {

// A legato control over three children (same note, +1 and +2), with a 100 ms wait before the
// previous note ends, played through the patch and rendered in 256-frame blocks.
class Legato : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the document names its units by type, and loading it has to be able
        // to create them.
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        // The three parts after the control become its children in document order, so N is child
        // 0, U1 child 1 and U2 child 2, the numbers partFor and seen use.
        const std::string document =
            "<X7Patch><X7Part Type=\"LegatoIntervalControl\" Name=\"L\" Children=\"3\">"
            "<NoteChokeTime>100</NoteChokeTime><HasExtraLowPart>0</HasExtraLowPart>"
            "<HasExtraHighPart>0</HasExtraHighPart><DownIntervals>12</DownIntervals><UpIntervals>2</"
            "UpIntervals>"
            "</X7Part><X7Part Type=\"TestRecorder\" Name=\"N\"/><X7Part Type=\"TestRecorder\" Name=\"U1\"/>"
            "<X7Part Type=\"TestRecorder\" Name=\"U2\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        // The loaded parts are pending until this call, so the lookups by name have to follow it.
        patch->commitPendingParts();
        legato = unitNamed<LegatoIntervalControl>(*patch, "L");
        for (const char* name : {"N", "U1", "U2"})
            children.push_back(unitNamed<Recorder>(*patch, name));
        ASSERT_TRUE(legato && legato->layoutValid());
    }
    // The message goes in at the patch, not at the control. A 0x90 sent here shows up in the
    // children's logs as kind 0x10, while a note-off stays 0x80.
    void send(uint8_t a, uint8_t b, uint8_t c)
    {
        const uint8_t m[3] = {a, b, c};
        patch->midiEvent(m);
    }
    // The audio is thrown away; rendering serves to move time on, 256 frames a block, so that
    // waiting note-offs fall due.
    void render(int blocks)
    {
        float left[256] = {}, right[256] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b)
            patch->process(nullptr, channels, 256, nullptr, 0);
    }
    // (kind, note, frame) of what a child received.
    std::vector<std::array<int, 3>> seen(int child) const
    {
        // The low nibble of the status is masked off, and renderedBefore gives the frame at which
        // the event arrived, counted from the first rendered block.
        std::vector<std::array<int, 3>> out;
        for (const Received& r : children[child]->received)
            out.push_back({r.bytes[0] & 0xF0, r.bytes[1], r.renderedBefore});
        return out;
    }

    // Declared before the patch, which keeps a pointer to its info, and so destroyed after it.
    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    // This pointer and those in children are borrowed: the patch owns the units.
    LegatoIntervalControl* legato = nullptr;
    std::vector<Recorder*> children;
};

} // namespace

TEST_F(Legato, IntervalsChooseTheChildAndThePreviousNoteEndsLate)
{
    // The arguments are the new note, then the previous one: 61 after 60 is +1 and takes child 1.
    // An interval with no child of its own, such as +3 or -1, falls back to child 0.
    EXPECT_EQ(legato->partFor(61, 60), 1);
    EXPECT_EQ(legato->partFor(62, 60), 2);
    EXPECT_EQ(legato->partFor(63, 60), 0) << "beyond the range without an extra part";
    EXPECT_EQ(legato->partFor(59, 60), 0);

    send(0x90, 60, 100);
    render(2); // 512 frames
    send(0x90, 62, 100);
    // The second note does not end the first at once: its note-off is queued and counts as pending
    // until the wait is over.
    EXPECT_EQ(legato->pendingNoteOffs(), 1);
    // Twenty blocks are 5120 frames, enough to pass the 4410-frame wait.
    render(20);
    // The first note started on "Normal" and ended there 100 ms (4410 frames) after the
    // second began on "+2".
    ASSERT_EQ(seen(0).size(), 2u);
    EXPECT_EQ(seen(0)[0], (std::array<int, 3>{0x10, 60, 0}));
    // The wait runs from the second note's start, so the end is due at 512 + 4410 = 4922. That
    // lies inside a block, so the check also shows that note-offs are placed to the frame and not
    // moved to a block boundary.
    EXPECT_EQ(seen(0)[1], (std::array<int, 3>{0x80, 60, 512 + 4410}));
    ASSERT_EQ(seen(2).size(), 1u);
    EXPECT_EQ(seen(2)[0], (std::array<int, 3>{0x10, 62, 512}));
    EXPECT_TRUE(seen(1).empty());
    EXPECT_EQ(legato->pendingNoteOffs(), 0);
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(legato->getChunk(6, size)), "Interval +2");

    // Releasing the last held note ends it at once, on its child and on all the others.
    send(0x80, 60, 0);
    send(0x80, 62, 0);
    auto offsOf = [this](int child, int note) {
        int n = 0;
        for (const auto& e : seen(child))
            n += e[0] == 0x80 && e[1] == note;
        return n;
    };
    // The sounding child gets two note-offs, its own and the one sent to every child; child 1,
    // which never played 62, gets only the latter.
    EXPECT_EQ(offsOf(2, 62), 2);
    EXPECT_EQ(offsOf(1, 62), 1);
    EXPECT_EQ(legato->pendingNoteOffs(), 0);
}

TEST_F(Legato, ReturningToAHeldNoteWithinTheWaitKeepsItSounding)
{
    send(0x90, 60, 100);
    send(0x90, 61, 100); // 60 ends after the wait...
    send(0x80, 61, 0);   // ...but comes back before it: it goes on sounding on "Normal"
    // One and not two: going back to 60 withdrew its queued end, and the end of 61 took its place
    // in the queue.
    EXPECT_EQ(legato->pendingNoteOffs(), 1) << "61's own note-off waits on +1";
    // 5120 frames outlast the wait, so an end still queued for 60 would have reached child 0 by
    // now.
    render(20);
    int offs = 0;
    for (const auto& e : seen(0))
        offs += e[0] == 0x80 && e[1] == 60;
    EXPECT_EQ(offs, 0);
    EXPECT_EQ(legato->pendingNoteOffs(), 0);
}

namespace {

// An alternation control over two recorders, rendered in 256-frame blocks at 44.1 kHz: its
// minimum time is about 32 ms (1394 frames), its timeout 3 s.
class Alternation : public ::testing::Test
{
protected:
    // The settings are spliced into the control's element as they are; what they leave out stays
    // at the unit's default.
    void load(const std::string& settings)
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document =
            "<X7Patch><X7Part Type=\"AlternationControl\" Name=\"A\" Children=\"2\">" + settings +
            "</X7Part><X7Part Type=\"TestRecorder\" Name=\"R0\"/>"
            "<X7Part Type=\"TestRecorder\" Name=\"R1\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        r0 = unitNamed<Recorder>(*patch, "R0");
        r1 = unitNamed<Recorder>(*patch, "R1");
        ASSERT_TRUE(r0 && r1);
    }
    void note(int n)
    {
        const uint8_t on[3] = {0x90, uint8_t(n), 100};
        patch->midiEvent(on);
    }
    void render(int blocks)
    {
        float left[256] = {}, right[256] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b)
            patch->process(nullptr, channels, 256, nullptr, 0);
    }
    // Collects the zone carried by each note-on in the recorder's log, in order of arrival.
    static std::vector<int> zones(const Recorder* r)
    {
        std::vector<int> out;
        for (const Received& m : r->received)
            if (m.bytes[0] == 0x10) {
                // The zone is an int32 at byte 28 of the event; copying it out avoids reading an
                // int through a byte pointer.
                int32_t zone;
                std::memcpy(&zone, m.bytes + 28, 4);
                out.push_back(zone);
            }
        return out;
    }

    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    Recorder* r0 = nullptr;
    Recorder* r1 = nullptr;
};

} // namespace

TEST_F(Alternation, ZonesTurnNoFasterThanTheMinimumAndStartOverAfterTheTimeout)
{
    load("<NumAlt>2</NumAlt>");
    note(60); // first alternative
    note(60); // too soon: the same
    // Six blocks are 1536 frames, just past the 1394-frame minimum; five, at 1280, would still
    // count as too soon.
    render(6);
    note(60); // second
    render(6);
    note(60); // "reset after 2": back to the first
    // The integer division gives 516, so this renders 517 blocks or 132352 frames, just over the
    // 132300 that make 3 s.
    render(3 * 44100 / 256 + 1);
    render(6);
    note(60);
    render(6);
    note(60); // after the timeout the first again, then the second
    // Zones count from 1. In order: the first, the same again because it came too soon, the
    // second, back to the first, the first after the timeout, then the second.
    EXPECT_EQ(zones(r0), (std::vector<int>{1, 1, 2, 1, 1, 2}));
    EXPECT_EQ(zones(r1), zones(r0)) << "zones go to every child";
}

TEST_F(Alternation, PartsTakeTurns)
{
    load("<Dest>Parts</Dest>");
    for (int i = 0; i < 4; ++i) {
        note(60 + i);
        render(6);
    }
    // Four notes, each after the minimum time, split evenly: with parts as the destination a note
    // reaches one child instead of both.
    EXPECT_EQ(zones(r0).size(), 2u);
    EXPECT_EQ(zones(r1).size(), 2u);
    int size = 0;
    EXPECT_EQ(*static_cast<const int32_t*>(patch->part(0)->unit->getChunk(11, size)), 3);
}

// The defaults over thirteen children: intervals -5 to +5 with both extra parts, at 48 kHz.
TEST(LegatoDefaults, ThirteenChildrenTakeTheIntervalsAndTheWaitCountsSamples)
{
    registerUnits();
    Stream stream{48000.0f, 256};
    auto patch = std::make_unique<X7Patch>(nullptr, &stream.info);
    std::string document =
        "<X7Patch><X7Part Type=\"LegatoIntervalControl\" Name=\"L\" Children=\"13\"></X7Part>";
    for (int i = 0; i < 13; ++i)
        document += "<X7Part Type=\"TestRecorder\" Name=\"C" + std::to_string(i) + "\"/>";
    document += "</X7Patch>";
    ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
    patch->setStreamInfo(&stream.info);
    patch->commitPendingParts();
    auto* legato = unitNamed<LegatoIntervalControl>(*patch, "L");
    std::vector<Recorder*> children;
    for (int i = 0; i < 13; ++i)
        children.push_back(unitNamed<Recorder>(*patch, ("C" + std::to_string(i)).c_str()));
    ASSERT_TRUE(legato && legato->layoutValid());
    // +4 lies within the range and has its own child, 10; -12 lies below -5 and goes to the extra
    // low part, child 1.
    EXPECT_EQ(legato->partFor(64, 60), 10);
    EXPECT_EQ(legato->partFor(48, 60), 1);

    // The wait is a time, so its length in frames follows the sample rate: 4800 at 48 kHz, against
    // 4410 in the 44.1 kHz fixture.
    legato->setParameterValue(0, 0.1f); // 100 ms
    auto send = [&](uint8_t a, uint8_t b, uint8_t c) {
        const uint8_t m[3] = {a, b, c};
        patch->midiEvent(m);
    };
    float left[256] = {}, right[256] = {};
    float* channels[2] = {left, right};
    auto render = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
            patch->process(nullptr, channels, 256, nullptr, 0);
    };
    // With no previous note there is no interval, so this one lands on child 0, where its end is
    // looked for below.
    send(0x90, 60, 100);
    render(1);
    send(0x90, 64, 100);
    render(20);
    ASSERT_EQ(children[10]->received.size(), 1u);
    EXPECT_EQ(children[10]->received[0].bytes[1], 64);
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(legato->getChunk(6, size)), "Interval +4");
    // Stays -1 if the note-off never comes, which the final comparison then reports.
    int offAt = -1;
    for (const Received& r : children[0]->received)
        if ((r.bytes[0] & 0xF0) == 0x80 && r.bytes[1] == 60)
            offAt = r.renderedBefore;
    // The second note starts after one block, so the end is due at 256 + 4800 = 5056, inside the
    // 5376 frames rendered.
    EXPECT_EQ(offAt, 256 + 4800);
}

TEST(AlternationParts, ResetAfterThreeWalksTheFirstThreeOfFourChildren)
{
    registerUnits();
    Stream stream{44100.0f, 256};
    auto patch = std::make_unique<X7Patch>(nullptr, &stream.info);
    std::string document = "<X7Patch><X7Part Type=\"AlternationControl\" Name=\"A\" Children=\"4\"></X7Part>";
    for (int i = 0; i < 4; ++i)
        document += "<X7Part Type=\"TestRecorder\" Name=\"C" + std::to_string(i) + "\"/>";
    document += "</X7Patch>";
    ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
    patch->setStreamInfo(&stream.info);
    patch->commitPendingParts();
    wzDSP* alternation = patch->part(0)->unit;
    std::vector<Recorder*> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(unitNamed<Recorder>(*patch, ("C" + std::to_string(i)).c_str()));
    // With no minimum time the single block between notes is enough for the control to move on.
    alternation->setParameterValue(0, 0.0f);        // min time 0
    alternation->setParameterValue(3, 3.0f / 8.0f); // reset after 3
    alternation->setParameterValue(5, 1.0f);        // parts
    float left[256] = {}, right[256] = {};
    float* channels[2] = {left, right};
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        const uint8_t on[3] = {0x90, uint8_t(60 + i), 100};
        patch->midiEvent(on);
        for (int c = 0; c < 4; ++c) {
            // Each note is looked up in every child, so a note sent to two children would add two
            // entries and break the expected order.
            for (const Received& r : children[size_t(c)]->received)
                if (r.bytes[0] == 0x10)
                    order.push_back(c);
            // Cleared after each note, or earlier note-ons would be counted again on the next
            // pass.
            children[size_t(c)]->received.clear();
        }
        patch->process(nullptr, channels, 256, nullptr, 0);
    }
    // The fourth child stays out of the cycle although the control owns it.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}
