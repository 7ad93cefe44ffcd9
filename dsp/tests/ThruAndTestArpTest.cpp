// The two small MIDI parts in a patch over a recorder: what reaches the child, the sender's
// record afterwards and Thru's activity count as a display polls it.

#include "PatchFixtures.h"

#include "units/midi/TestArp.h"
#include "units/midi/Thru.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

// Builds a two-part patch from an XML document, the unit under test with a TestRecorder as its
// child, and sends events in at the patch. What the unit passes on is read from the recorder's
// received list, which grows until a test clears it. The unit's own state is read through
// getChunk(). The constructor loads the document, hands over the stream and commits the pending
// parts before it looks the two units up by name, so a test checks both pointers before using
// them.
template <typename Unit> struct OverRecorder
{
    explicit OverRecorder(const char* type)
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document =
            std::string("<X7Patch><X7Part Type=\"") + type +
            "\" Name=\"U\" Children=\"1\"/><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        patch->setChunk(x7Tag("chnk"), document.data(), int(document.size()));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        unit = unitNamed<Unit>(*patch, "U");
        recorder = unitNamed<Recorder>(*patch, "R");
    }
    // Reads the four-byte activity count, or gives -1 when the chunk is absent or has another
    // size. Reading is not neutral: each poll moves a running count on by one, so the number of
    // calls in a test matters.
    int poll()
    {
        int size = 0;
        const void* data = unit->getChunk(x7Tag("CADs"), size);
        int32_t v = -1;
        if (data && size == 4)
            std::memcpy(&v, data, 4);
        return v;
    }

    // Declared before the patch because the patch is built with a pointer to its info. Members are
    // destroyed in reverse order, so the stream also outlives the patch.
    Stream stream{44100.0f, 441};
    std::unique_ptr<X7Patch> patch;
    // Borrowed from the patch, like the recorder below; the rig does not delete either.
    Unit* unit = nullptr;
    Recorder* recorder = nullptr;
};

} // namespace

TEST(Thru, ActivityCountsUpToThirtyAfterABurstAndAllOffStopsIt)
{
    OverRecorder<Thru> rig("Thru");
    ASSERT_TRUE(rig.unit && rig.recorder);
    int size = 0;
    const auto* info = static_cast<const int32_t*>(rig.unit->getChunk(x7Tag("CADi"), size));
    // Has to stop the test on failure, since the next line reads five 32-bit values from the
    // chunk.
    ASSERT_EQ(size, 20);
    EXPECT_EQ(std::vector<int32_t>(info, info + 5), (std::vector<int32_t>{0, 0, 1, 1, 3}));
    EXPECT_EQ(rig.poll(), 0);

    const uint8_t on[3] = {0x90, 60, 100};
    rig.patch->midiEvent(on);
    ASSERT_EQ(rig.recorder->received.size(), 1u);
    EXPECT_EQ(rig.recorder->received[0].bytes[1], 60) << "passed on unchanged";
    std::vector<int> polls;
    // Two polls more than the count lasts: 1 to 30, then 0 twice, which shows that it rests at
    // zero and does not start over.
    for (int i = 0; i < 32; ++i)
        polls.push_back(rig.poll());
    std::vector<int> expected;
    for (int i = 1; i <= 30; ++i)
        expected.push_back(i);
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(polls, expected);

    // A burst restarts the count; all notes off (123) ends it at once.
    rig.patch->midiEvent(on);
    EXPECT_EQ(rig.poll(), 1);
    EXPECT_EQ(rig.poll(), 2);
    const uint8_t allOff[3] = {0xB0, 123, 0};
    rig.patch->midiEvent(allOff);
    EXPECT_EQ(rig.poll(), 0);
    // The list was not cleared, so it holds both note-ons and the all notes off, which is passed
    // on as well as ending the count.
    EXPECT_EQ(rig.recorder->received.size(), 3u);
    // A controller below 120 is activity like any other event.
    const uint8_t modWheel[3] = {0xB0, 1, 64};
    rig.patch->midiEvent(modWheel);
    EXPECT_EQ(rig.poll(), 1);
    EXPECT_EQ(rig.unit->getChunk(x7Tag("abcd"), size), nullptr);
}

TEST(TestArp, MirrorsNotesForTheChildAndLeavesTheSenderRecord)
{
    OverRecorder<TestArp> rig("TestArp");
    ASSERT_TRUE(rig.unit && rig.recorder);
    const struct
    {
        uint8_t status;
        uint8_t data1;
        // A note's key is mirrored as 127 - key, so 60 becomes 67, 0 becomes 127 and 127 becomes
        // 0. The controller row keeps its 60, since its first data byte is not a key.
        uint8_t received1;
    } rows[] = {{0x90, 60, 67}, {0x80, 60, 67}, {0x91, 0, 127}, {0x90, 127, 0}, {0xB0, 60, 60}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.status));
        // Cleared for each row so that a size of 1 and entry 0 refer to this row's event alone.
        rig.recorder->received.clear();
        const uint8_t event[3] = {row.status, row.data1, 90};
        rig.patch->midiEvent(event);
        ASSERT_EQ(rig.recorder->received.size(), 1u);
        // The patch hands note-ons on as its own note starts.
        if ((row.status & 0xF0) != 0x90)
            EXPECT_EQ(rig.recorder->received[0].bytes[0], row.status);
        EXPECT_EQ(rig.recorder->received[0].bytes[1], row.received1);
        EXPECT_EQ(rig.recorder->received[0].bytes[2], 90);
        EXPECT_EQ(event[1], row.data1);
    }
    // The engine's own note start: key mirrored, velocity as sent.
    rig.recorder->received.clear();
    // The bytes after the first three are zero. The check on start[1] at the end shows that the
    // mirroring was done on a copy and not in the sender's buffer.
    uint8_t start[44] = {PartEvent::kEventSliceTrigger, 60, 100};
    rig.patch->midiEvent(start);
    ASSERT_EQ(rig.recorder->received.size(), 1u);
    EXPECT_EQ(rig.recorder->received[0].bytes[1], 67);
    EXPECT_EQ(rig.recorder->received[0].bytes[2], 100);
    EXPECT_EQ(start[1], 60);
}
