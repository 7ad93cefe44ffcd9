/*
 * Tests how MIDI travels through a loaded patch and through the event queue part. The Routed
 * fixture loads a patch from XML, renders one block so that the patch is in place, and then sends
 * events while Recorder parts note what arrives and how many frames they had rendered by then. The
 * queue tests feed it raw event records built by the helpers below, then look at its slots
 * directly or render a block to see the dispatch. A last test covers the list of held notes on its
 * own.
 */
#include "dsp/tests/PatchFixtures.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace PatchTest;

namespace {

// A patch inside an instance, with the queue part and the recorders found by name.
class Routed : public ::testing::Test
{
protected:
    void load(const std::string& document, int block = 512)
    {
        registerUnits();
        stream = std::make_unique<Stream>(44100.0f, block);
        instance = std::make_unique<X7Instance>(nullptr, &stream->info);
        instance->setStreamInfo(&stream->info);
        host.assign(2, std::vector<float>(static_cast<std::size_t>(block)));
        // These pointers stay valid only while the host vectors are not resized, so they are taken
        // after the assign and renewed by each load.
        outputs = {host[0].data(), host[1].data()};
        patch = instance->loadPatch(document.data(), static_cast<int>(document.size()));
        ASSERT_TRUE(patch);
        instance->addPatch(patch);
        this->block = block;
        render(); // takes the table over
    }
    void render() { instance->process(nullptr, outputs.data(), block, nullptr, 0); }
    Recorder* recorder(const char* name) { return unitNamed<Recorder>(*patch, name); }
    void note(int n)
    {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(n), 100};
        patch->midiEvent(on);
    }

    // The stream is declared before the instance, which was given a pointer to its info: members
    // are destroyed in reverse order, so the instance goes first.
    std::unique_ptr<Stream> stream;
    std::unique_ptr<X7Instance> instance;
    std::vector<std::vector<float>> host;
    std::vector<float*> outputs;
    X7Patch* patch = nullptr;
    int block = 0;
};

// A delayed note-on for the queue: kind 0x80, MIDI at 1..3, due at 8, tag at 12.
std::vector<uint8_t> delayed(int note, int32_t due, int32_t tag = 0, uint8_t status = 0x90)
{
    std::vector<uint8_t> e(16, 0);
    e[0] = PartEvent::kEventDelayedMidi;
    e[1] = status;
    e[2] = static_cast<uint8_t>(note);
    e[3] = 100;
    // The time is copied as raw bytes in the machine's own order; memcpy avoids any question of
    // alignment in the byte vector.
    std::memcpy(&e[8], &due, 4);
    std::memcpy(&e[12], &tag, 4);
    return e;
}

// Builds any of the other timed events. The place of the due time depends on the kind (byte 32, 12
// or 4) and the tag follows four bytes later; 48 bytes hold the longest layout used here.
std::vector<uint8_t> timed(uint8_t kind, int32_t due, int32_t tag)
{
    std::vector<uint8_t> e(48, 0);
    e[0] = kind;
    const int dueAt = kind == PartEvent::kEventSliceTrigger ? 32
                      : kind == PartEvent::kEventSlicePitch ? 12
                                                            : 4;
    const int tagAt = kind == PartEvent::kEventSliceTrigger ? 36
                      : kind == PartEvent::kEventSlicePitch ? 16
                                                            : 8;
    std::memcpy(&e[dueAt], &due, 4);
    std::memcpy(&e[tagAt], &tag, 4);
    return e;
}

// A cancelled event keeps its slot and only changes its kind, so numEvents still counts it and the
// live ones have to be counted by hand.
int liveEvents(const X7MidiPartArp& q)
{
    int n = 0;
    for (int i = 0; i < q.numEvents(); ++i)
        n += q.slot(i)[0] != PartEvent::kEventCancelled;
    return n;
}

// Qt may call a message handler from whichever thread logs, so the list is guarded.
std::mutex g_messagesMutex;
std::vector<std::string> g_messages;

// Stores category and text as "category|text", so that one comparison checks both.
void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages.push_back(std::string(context.category ? context.category : "") + "|" + message.toStdString());
}

const char* const kQueuePatch = "<X7Patch><X7Part Type=\"TestQueue\" Name=\"Q\" Children=\"1\"/>"
                                "<X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";

} // namespace

TEST_F(Routed, MuteSoloAndCategoriesGateMidi)
{
    // Children counts all descendants in the flat list, not just direct children: Top has 7, made
    // up of five direct parts and the one recorder inside each of the two muted parts.
    load("<X7Patch>"
         "<X7Part Type=\"TestContainer\" Name=\"Top\" Children=\"7\"/>"
         "<X7Part Type=\"TestChain\" Name=\"MutedChain\" Mute=\"On\" Children=\"1\"/>"
         "<X7Part Type=\"TestRecorder\" Name=\"UnderChain\"/>"
         "<X7Part Type=\"TestContainer\" Name=\"MutedBox\" Mute=\"On\" Children=\"1\"/>"
         "<X7Part Type=\"TestRecorder\" Name=\"UnderBox\"/>"
         "<X7Part Type=\"TestRecorder\" Name=\"Plain\"/>"
         "<X7Part Type=\"TestRecorder\" Name=\"Soloist\"/>"
         "<X7Part Type=\"TestPassThrough\" Name=\"FX\"/>"
         "</X7Patch>");
    note(60);
    EXPECT_EQ(recorder("UnderChain")->received.size(), 1u); // a muted chain passes MIDI on
    EXPECT_EQ(recorder("UnderBox")->received.size(), 0u);   // a muted container does not
    EXPECT_EQ(recorder("Plain")->received.size(), 1u);
    EXPECT_EQ(recorder("Soloist")->received.size(), 1u);

    patch->setPartParameter(const_cast<X7PartRecord&>(*partNamed(*patch, "Soloist")), X7Patch::SoloCode,
                            1.0f);
    patch->setPartParameter(const_cast<X7PartRecord&>(*partNamed(*patch, "MutedBox")), X7Patch::MuteCode,
                            0.0f);
    // A block is rendered between the parameter changes and the next note. The recorders are not
    // cleared, so the counts below include note 60: an unchanged 1 means that note 61 did not
    // arrive.
    render();
    note(61);
    EXPECT_EQ(recorder("Plain")->received.size(), 1u); // not soloed: nothing while a part is
    EXPECT_EQ(recorder("Soloist")->received.size(), 2u);
    EXPECT_EQ(recorder("UnderChain")->received.size(), 2u); // the bypass ignores solo
    // A container gets MIDI though unsoloed; its own unsoloed child does not.
    EXPECT_EQ(recorder("UnderBox")->received.size(), 0u);
}

TEST_F(Routed, PartWithoutDescendantsRoutesNothing)
{
    // Alone has no Children attribute, so R is its sibling. The event still returns 1 although no
    // part receives it, unlike the loose part below, which returns 0.
    load("<X7Patch><X7Part Type=\"TestContainer\" Name=\"Alone\"/><X7Part Type=\"TestRecorder\" "
         "Name=\"R\"/></X7Patch>");
    auto* alone = static_cast<X7MidiPart*>(partNamed(*patch, "Alone")->unit);
    const uint8_t on[3] = {0x90, 60, 1};
    EXPECT_EQ(alone->midiEvent(on), 1);
    EXPECT_TRUE(recorder("R")->received.empty());
    X7MidiPart loose(nullptr, nullptr);
    EXPECT_EQ(loose.midiEvent(on), 0); // no element yet
    EXPECT_FALSE(loose.setChunk(x7Tag("X7zz"), nullptr, 0));
}

TEST_F(Routed, QueueDispatchesAtItsOffsets)
{
    load(kQueuePatch);
    auto* queue = static_cast<Queue*>(partNamed(*patch, "Q")->unit);
    Recorder* r = recorder("R");
    const int before = r->rendered;
    // Queued out of order on purpose: the notes 3, 1, 2 must come out sorted by due time.
    for (int due : {300, 100, 200})
        queue->midiEvent(delayed(due / 100, due).data());
    EXPECT_EQ(queue->numEvents(), 3);
    queue->midiEvent(delayed(9, 512).data()); // exactly at the block end
    queue->midiEvent(delayed(8, -5).data());  // late: dispatched at the start
    render();
    ASSERT_EQ(r->received.size(), 4u);
    // Pairs of note and frame offset. The queue has to split its child's rendering at each due
    // time, so the recorder has rendered exactly that many frames when the note arrives; the late
    // event counts as offset 0.
    const int expected[4][2] = {{8, 0}, {1, 100}, {2, 200}, {3, 300}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->received[i].bytes[1], expected[i][0]) << i;
        EXPECT_EQ(r->received[i].renderedBefore - before, expected[i][1]) << i;
    }
    EXPECT_EQ(r->rendered - before, 512);
    // Due times are relative to the block start and move back by the block length after each
    // render, so the event due at 512 is now due at 0 and opens the next block.
    EXPECT_EQ(queue->numEvents(), 1);
    EXPECT_EQ(X7MidiPartArp::dueTime(queue->slot(0)), 0);
    render();
    ASSERT_EQ(r->received.size(), 5u);
    EXPECT_EQ(r->received[4].bytes[1], 9);
    EXPECT_EQ(r->received[4].renderedBefore - before, 512);
}

TEST_F(Routed, QueueOverflowKeepsTheRingFullAndWarnsOnce)
{
    load(kQueuePatch);
    auto* queue = static_cast<Queue*>(partNamed(*patch, "Q")->unit);
    // Fills all 512 slots with due times 1000 to 1511, so the event due at 1000 is the earliest
    // one when the next arrives.
    for (int i = 0; i < 512; ++i)
        queue->midiEvent(delayed(1, 1000 + i).data());
    {
        // Locked in a scope of its own: collect takes the same mutex, which is not recursive, so
        // holding it while a message is logged would block for good.
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_messages.clear();
    }
    QtMessageHandler previous = qInstallMessageHandler(&collect);
    queue->midiEvent(delayed(2, 5).data());
    EXPECT_EQ(queue->numEvents(), 512);
    // The earliest event gave its slot to the newest, which sorts to the head.
    EXPECT_EQ(X7MidiPartArp::dueTime(queue->slot(0)), 5);
    EXPECT_EQ(X7MidiPartArp::dueTime(queue->slot(1)), 1001);
    // Two idle calls but one message expected: the overflow must not be reported again.
    instance->idle();
    instance->idle();
    // The old handler goes back before the assertions, since a failed ASSERT leaves the test at
    // once and would leave collect installed.
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(
        g_messages[0],
        "default|void X7MidiPartArp::incrementAndLimitNumEvents() Buffersize exceeded; Buffersize: \"512\"");
}

TEST_F(Routed, QueueControlCommands)
{
    load(kQueuePatch);
    auto* queue = static_cast<Queue*>(partNamed(*patch, "Q")->unit);
    // Each case fills the queue with the same events, runs one command and counts what stays.
    struct Case
    {
        // Each row gives the command, its argument, the events left live out of six, and the
        // note-offs whose due time became 0. Command 1 with argument 7 leaves three, as three
        // events carry tag 7. Command 4 leaves only the two note-offs and makes both due at once.
        // Commands 9 and 120 change nothing.
        int command;
        int argument;
        int live;
        int zeroedNoteOffs;
    } cases[] = {
        {0, 0, 0, 0}, {1, 7, 3, 0}, {2, 0, 2, 0}, {3, 60, 4, 0}, {4, 0, 2, 2},   {5, 60, 4, 0},
        {6, 0, 3, 0}, {7, 0, 3, 2}, {8, 7, 4, 0}, {9, 0, 6, 0},  {120, 0, 6, 0},
    };
    for (const Case& c : cases) {
        // Command 0 empties the queue, so each case starts from the same six events whatever the
        // last one left.
        const uint8_t reset[3] = {PartEvent::kEventQueueControl, 0, 0};
        queue->midiEvent(reset);
        queue->midiEvent(delayed(60, 10, 7, 0x80).data()); // note-off of 60, tag 7
        queue->midiEvent(delayed(60, 20, 1, 0x80).data()); // another note-off of 60
        queue->midiEvent(delayed(61, 30, 7, 0x90).data()); // a delayed note-on, tag 7
        queue->midiEvent(timed(PartEvent::kEventSliceTrigger, 5, 7).data());
        queue->midiEvent(timed(PartEvent::kEventSlicePitch, 6, 2).data());
        queue->midiEvent(timed(PartEvent::kEventTimedPrivate, 7, 3).data());
        const uint8_t control[3] = {PartEvent::kEventQueueControl, static_cast<uint8_t>(c.command),
                                    static_cast<uint8_t>(c.argument)};
        EXPECT_EQ(queue->midiEvent(control), 1);
        EXPECT_EQ(liveEvents(*queue), c.live) << "command " << c.command;
        int zeroed = 0;
        for (int i = 0; i < queue->numEvents(); ++i) {
            const uint8_t* s = queue->slot(i);
            // A due time of 0 means the note-off goes out at the start of the next block, so the
            // note ends early instead of hanging.
            zeroed += s[0] == PartEvent::kEventDelayedMidi && s[1] == 0x80 && X7MidiPartArp::dueTime(s) == 0;
        }
        EXPECT_EQ(zeroed, c.zeroedNoteOffs) << "command " << c.command;
    }
    // Command 5 cancels only note-offs due at or after the last slice trigger.
    const uint8_t reset[3] = {PartEvent::kEventQueueControl, 0, 0};
    queue->midiEvent(reset);
    // The trigger at 15 lies between the two note-offs: the one due at 10 stays and the one due at
    // 20 is cancelled, which leaves two live events with the trigger itself. In the table above
    // the trigger is at 5, so both go.
    queue->midiEvent(timed(PartEvent::kEventSliceTrigger, 15, 0).data());
    queue->midiEvent(delayed(60, 10, 0, 0x80).data());
    queue->midiEvent(delayed(60, 20, 0, 0x80).data());
    EXPECT_EQ(queue->lastTriggerTime(), 15);
    const uint8_t five[3] = {PartEvent::kEventQueueControl, 5, 60};
    queue->midiEvent(five);
    EXPECT_EQ(liveEvents(*queue), 2);
}

// The change count lets a user of the list notice real changes only: adding a held note or
// removing one that is not held leaves it alone. After the three presses just the removal of 64
// and the clear count, hence changes + 2. Removing 64 closes the gap, so 67 moves from place 2 to
// place 1.
TEST(HeldNotes, KeepsPressOrder)
{
    HeldNotes held;
    held.add(60);
    held.add(64);
    held.add(67);
    const int changes = held.changeCount;
    held.add(64);
    EXPECT_EQ(held.changeCount, changes); // already held: no change at all
    held.remove(64);
    EXPECT_EQ(held.count, 2);
    EXPECT_EQ(held.notes[0], 60);
    EXPECT_EQ(held.notes[1], 67);
    held.remove(50);
    EXPECT_EQ(held.changeCount, changes + 1);
    held.clear();
    EXPECT_EQ(held.count, 0);
    EXPECT_EQ(held.changeCount, changes + 2);
}
