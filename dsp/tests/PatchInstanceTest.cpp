/*
 * Drives an X7Instance by hand on a single thread: the tests call process for the render step and
 * idle for the maintenance step, so the effect of each call can be counted exactly. A patch comes
 * from loadInto, joins the list through addPatch or setPatchAt, is taken out by process after its
 * removal and is destroyed by a later idle, one patch per call. Short MIDI messages go in through
 * send, and HookedInstance keeps what the instance reports back. The order of process and idle
 * calls is part of what is tested, so adding or dropping one shifts the expected counts.
 */
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/PatchFixtures.h"

#include "dsp/patch/X7Xml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace PatchTest;

namespace {

// Records the hook calls an engine instance would act on.
class HookedInstance : public X7Instance
{
public:
    using X7Instance::X7Instance;
    // Appends each call instead of keeping the last, so that a missing or repeated report shows in
    // the size of the list.
    void programChange(int channel, int bank, int program, bool unchanged) override
    {
        programs.push_back({channel, bank, program, unchanged});
    }
    void systemModeChanged(int mode) override { modes.push_back(mode); }

    struct Program
    {
        int channel, bank, program;
        bool unchanged;
    };
    std::vector<Program> programs;
    std::vector<int> modes;
};

const char* const kRecorderPatch = "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";

// The result is not in the playing list yet: the caller adds it, puts it in a slot or releases it.
// The length passed leaves out the terminator.
X7Patch* loadInto(X7Instance& instance, const char* text)
{
    return instance.loadPatch(text, static_cast<int>(std::strlen(text)));
}

// Each int is narrowed to a byte, which lets tests write plain literals. The buffer is exactly as
// long as the message, so a memory checker would notice a read past its end. The reply is 1 for a
// message taken and 0 for one refused.
int send(X7Instance& instance, std::initializer_list<int> bytes)
{
    std::vector<uint8_t> message(bytes.begin(), bytes.end());
    return instance.midiEvent(message.data(), static_cast<int>(message.size()));
}

} // namespace

TEST(PatchInstance, GlobalsAndTheInstanceDocument)
{
    DebugCapture capture;
    // The mask is raised for the constructor alone, which keeps later messages out of the capture.
    x7SetDebugMask(X7DebugLevel::Lifecycle);
    auto instance = std::make_unique<X7Instance>();
    x7SetDebugMask(0);
    char line[64];
    // The expected line is printed with the same %p formatting, so the test does not depend on how
    // the platform writes a pointer.
    std::snprintf(line, sizeof line, "[X7] instance %p", static_cast<void*>(instance.get()));
    EXPECT_TRUE(capture.contains(line));
    std::snprintf(line, sizeof line, "[X7] content %p", static_cast<void*>(instance->contentCache()));
    EXPECT_TRUE(capture.contains(line));

    // The flag decides whether the last eight parameters are counted: 15 without them, 23 with
    // them, which makes 22 the highest index read below.
    EXPECT_EQ(instance->globalParameterCount(false), 15);
    EXPECT_EQ(instance->globalParameterCount(true), 23);
    EXPECT_EQ(instance->getGlobalParameter(0), 0.5f);
    EXPECT_EQ(instance->getGlobalParameter(3), 1.0f);
    EXPECT_EQ(instance->getGlobalParameter(22), 0.0f);

    int size = 0;
    const char* text = static_cast<const char*>(instance->getChunk(x7Tag("X7in"), size));
    ASSERT_TRUE(text);
    std::unique_ptr<X7XmlNode> tree(x7ParseDocument(text, size_t(size)));
    ASSERT_TRUE(tree);
    int elements = 0;
    // Follows the sibling links from the first child, so only direct children of the root are
    // counted, not what they contain.
    for (const X7XmlNode* c = tree->firstChild; c; c = c->next)
        ++elements;
    EXPECT_EQ(elements, 5);

    // Round trip onto a second instance, view group names included.
    instance->setGlobalParameter(0, 0.25f);
    // Six bytes for five letters: the terminator is part of the stored name, and the size read
    // back further down is 6 again.
    instance->setChunk(17, "Drums", 6);
    // Fetched anew, as the text read earlier was written before the volume and the group name
    // changed.
    text = static_cast<const char*>(instance->getChunk(x7Tag("X7in"), size));
    X7Instance other;
    EXPECT_TRUE(other.setChunk(x7Tag("X7in"), text, size));
    EXPECT_FLOAT_EQ(other.getGlobalParameter(0), 0.25f);
    const char* group = static_cast<const char*>(other.getChunk(17, size));
    EXPECT_STREQ(group, "Drums");
    EXPECT_EQ(size, 6);

    // A decimal comma is read like a point, so 0,75 gives 0.75. The empty element tests a
    // parameter that is named but has no value.
    const std::string comma = "<X7Instance><MasterVolume>0,75</MasterVolume><MaxCPUUsage/></X7Instance>";
    EXPECT_TRUE(other.setChunk(x7Tag("X7in"), comma.data(), int(comma.size())));
    EXPECT_FLOAT_EQ(other.getGlobalParameter(0), 0.75f);
    EXPECT_FLOAT_EQ(other.getGlobalParameter(14), 1.0f); // no text: the row default
    // Another root or junk is handled and changes nothing.
    for (const std::string junk : {"<X7Patch><MasterVolume>0.1</MasterVolume></X7Patch>", "garbage", ""}) {
        // Handled is not the same as applied: the reply is true even for text that is no document,
        // so the volume is what shows that nothing was loaded.
        EXPECT_TRUE(other.setChunk(x7Tag("X7in"), junk.data(), int(junk.size()))) << junk;
        EXPECT_FLOAT_EQ(other.getGlobalParameter(0), 0.75f) << junk;
    }

    // Middle C labels: "60" gives 0, "C4" gives 4.
    const int naming = wzParameterTypeNote::noteNaming();
    const wzParameterType* labels = instance->globalParameterInfo(13)->type;
    instance->setGlobalParameter(13, labels->fromText("C4", 0.0f));
    EXPECT_EQ(wzParameterTypeNote::noteNaming(), 4);
    instance->setGlobalParameter(13, labels->fromText("60", 1.0f));
    EXPECT_EQ(wzParameterTypeNote::noteNaming(), 0);
    wzParameterTypeNote::setNoteNaming(naming);
}

TEST(PatchInstance, PatchListLifeCycle)
{
    registerUnits();
    Stream stream(44100.0f, 128);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    std::vector<float> left(128), right(128);
    float* out[2] = {left.data(), right.data()};

    X7Patch* first = loadInto(instance, kRecorderPatch);
    ASSERT_TRUE(first);
    // A freshly loaded patch is the current one until addPatch moves it to the playing list, after
    // which there is no current patch.
    EXPECT_EQ(instance.currentPatch(), first);
    instance.addPatch(first);
    EXPECT_EQ(instance.currentPatch(), nullptr);
    EXPECT_EQ(instance.activePatchCount(), 1);
    auto* recorder = unitNamed<Recorder>(*first, "R");
    ASSERT_TRUE(recorder);
    {
        // Covers the block in which the new patch starts, where an allocation is most likely. The
        // scope closes before the vector comparisons below, which allocate themselves.
        alloccount::Scope counting;
        instance.process(nullptr, out, 128, nullptr, 0);
        EXPECT_EQ(counting.allocations(), 0);
        EXPECT_EQ(counting.frees(), 0);
    }
    // The patch was started with the transport stopped, which gives 104. The second patch starts
    // while it plays and gets 108: the same flags with the bit of value 4 added.
    EXPECT_EQ(recorder->tempoFlags, std::vector<unsigned>{104u});
    instance.forwardToParts();
    EXPECT_EQ(recorder->restarts, 1);

    stream.info.setPlaying(true);
    X7Patch* second = loadInto(instance, kRecorderPatch);
    instance.addPatch(second);
    instance.process(nullptr, out, 128, nullptr, 0);
    EXPECT_EQ(unitNamed<Recorder>(*second, "R")->tempoFlags, std::vector<unsigned>{108u});
    EXPECT_EQ(recorder->tempoFlags.size(), 1u); // a playing patch is not started again

    // Stopping: the patch takes no more MIDI at once, and leaves after two sweeps, the second
    // one in the next block even though nothing else changed the list.
    EXPECT_EQ(instance.removePatch(first, false), 1);
    EXPECT_EQ(first->getParameterValue(X7Patch::Disabled), 1.0f);
    // This patch was never added, so removePatch answers 0 and leaves it with the caller, who has
    // to release it.
    X7Patch* stranger = instance.createPatch();
    EXPECT_EQ(instance.removePatch(stranger, true), 0);
    stranger->release();
    // The first sweep only notes the stop, so both patches are still listed; the second, one block
    // later, moves the first patch to the retired ones.
    instance.process(nullptr, out, 128, nullptr, 0);
    EXPECT_EQ(instance.activePatchCount(), 2);
    instance.process(nullptr, out, 128, nullptr, 0);
    EXPECT_EQ(instance.activePatchCount(), 1);
    EXPECT_EQ(instance.retiredPatchCount(), 1);
    instance.process(nullptr, out, 128, nullptr, 0); // no sweep: nothing changed since
    EXPECT_EQ(instance.activePatchCount(), 1);

    X7Patch* third = loadInto(instance, kRecorderPatch);
    instance.addPatch(third);
    EXPECT_EQ(instance.removePatch(second, true), 1);
    EXPECT_EQ(instance.removePatch(third, true), 1);
    {
        alloccount::Scope counting;
        instance.process(nullptr, out, 128, nullptr, 0);
        instance.process(nullptr, out, 128, nullptr, 0);
        EXPECT_EQ(counting.frees(), 0); // retired patches wait for the maintenance step
        EXPECT_EQ(counting.allocations(), 0);
    }
    EXPECT_EQ(instance.activePatchCount(), 0);
    // The patch retired earlier is still waiting, as idle has not run since: one from before plus
    // the two just removed.
    EXPECT_EQ(instance.retiredPatchCount(), 3);
    // One patch goes per call, so three retired patches take three calls. The fourth finds nothing
    // to do and must leave the count at 0.
    instance.idle();
    EXPECT_EQ(instance.retiredPatchCount(), 2);
    instance.idle();
    EXPECT_EQ(instance.retiredPatchCount(), 1);
    instance.idle();
    instance.idle();
    EXPECT_EQ(instance.retiredPatchCount(), 0);
}

TEST(PatchInstance, MidiEntry)
{
    registerUnits();
    Stream stream(44100.0f, 64);
    HookedInstance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    X7Patch* patch = loadInto(instance, kRecorderPatch);
    instance.addPatch(patch);
    std::vector<float> l(64), r(64);
    float* out[2] = {l.data(), r.data()};
    instance.process(nullptr, out, 64, nullptr, 0);
    auto* recorder = unitNamed<Recorder>(*patch, "R");

    // Bank select and program changes are the instance's; only the last change reaches idle.
    EXPECT_EQ(send(instance, {0xB2, 0, 1}), 1);
    EXPECT_EQ(send(instance, {0xB2, 32, 3}), 1);
    EXPECT_EQ(send(instance, {0xC2, 5}), 1);
    EXPECT_EQ(send(instance, {0xC2, 7}), 1);
    EXPECT_TRUE(recorder->received.empty());
    // Two program changes have arrived since the last idle, but one report is made, with the later
    // program 7.
    instance.idle();
    ASSERT_EQ(instance.programs.size(), 1u);
    EXPECT_EQ(instance.programs[0].channel, 2);
    EXPECT_EQ(instance.programs[0].bank, 131);
    EXPECT_EQ(instance.programs[0].program, 7);
    EXPECT_FALSE(instance.programs[0].unchanged);
    send(instance, {0xC2, 7});
    instance.idle();
    // The second idle has nothing pending; a repeated report would make the list three long.
    instance.idle();
    ASSERT_EQ(instance.programs.size(), 2u);
    EXPECT_TRUE(instance.programs[1].unchanged);

    // Device-wide system exclusive messages.
    struct SysEx
    {
        std::vector<uint8_t> bytes;
        // Index of the global parameter the message is expected to move.
        int global;
        float value;
    } sysex[] = {
        {{0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x40, 0xF7}, 2, 0.5f},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x10, 0xF7}, 2, 0.0f},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}, 0, 1.0f},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x40, 0xF7}, 1, 0.5f},
    };
    // Data bytes come low half first. In the last two messages 7F 7F is the full 16383 and gives
    // 1, and 00 40 is 8192, the middle, and gives 0.5. For parameter 2, 0x40 is the middle too,
    // while 0x10 lies 48 steps lower and is held at the bottom of the range, 0.
    for (const SysEx& s : sysex) {
        EXPECT_EQ(instance.midiEvent(s.bytes.data(), int(s.bytes.size())), 1);
        EXPECT_NEAR(instance.getGlobalParameter(s.global), s.value, 1e-4f);
    }
    // A message shorter than its bytes changes nothing and reads nothing beyond its length.
    const uint8_t cut[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00};
    // Five of the seven bytes are announced. The two zeros behind them would set the volume to 0
    // if they were read; it stays at the 1 set by the table above.
    instance.midiEvent(cut, 5);
    EXPECT_NEAR(instance.getGlobalParameter(0), 1.0f, 1e-4f);
    // A note on without its velocity is incomplete and refused.
    EXPECT_EQ(send(instance, {0x92, 60}), 0);

    // The last byte picks the mode: 2 reports mode 0, 3 reports mode 2 and 1 reports mode 1. The
    // messages carry no closing 0xF7 and are taken all the same.
    const uint8_t gm[][5] = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x02}, {0xF0, 0x7E, 0x7F, 0x09, 0x03}, {0xF0, 0x7E, 0x7F, 0x09, 0x01}};
    for (const auto& m : gm)
        EXPECT_EQ(instance.midiEvent(m, 5), 1);
    EXPECT_EQ(instance.modes, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(send(instance, {0xF8}), 0); // other system messages are refused

    EXPECT_EQ(send(instance, {0x90, 60, 100}), 1);
    ASSERT_EQ(recorder->received.size(), 1u);
    // A note on does not reach the unit with its MIDI status: byte 0 holds 16 and byte 1 the
    // pitch.
    EXPECT_EQ(recorder->received[0].bytes[0], 16);
    EXPECT_EQ(recorder->received[0].bytes[1], 60);
}

TEST(PatchInstance, SoloAcrossPatchesAndOutputBuses)
{
    registerUnits();
    Stream stream(44100.0f, 64, 2, 4);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    // Filled with 0.3 so that silence has to be written by process; buffers that started at 0
    // would pass without it.
    std::vector<std::vector<float>> host(4, std::vector<float>(64, 0.3f));
    float* out[4] = {host[0].data(), host[1].data(), host[2].data(), host[3].data()};
    instance.process(nullptr, out, 64, nullptr, 0);
    for (int c = 0; c < 2; ++c)
        for (float v : host[static_cast<std::size_t>(c)])
            ASSERT_EQ(v, 0.0f); // no patches: silence on the main channels

    X7Patch* first = loadInto(instance, kRecorderPatch);
    X7Patch* second = loadInto(instance, kRecorderPatch);
    instance.addPatch(first);
    instance.addPatch(second);
    instance.process(nullptr, out, 64, nullptr, 0);
    EXPECT_EQ(instance.removePatch(first, true), 1);
    instance.process(nullptr, out, 64, nullptr, 0);
    EXPECT_EQ(instance.activePatchCount(), 1);

    second->setParameterValue(X7Patch::Solo, 1.0f);
    EXPECT_TRUE(instance.setChunk(x7Tag("X7so"), nullptr, 0));
    EXPECT_TRUE(instance.soloActive());
    EXPECT_EQ(second->getParameterValue(X7Patch::SoloActive), 1.0f);
    // Cleared by hand as a marker. If the second message set the solo state again this would go
    // back to 1; as nothing has changed since the first, it stays 0.
    second->setParameterValue(X7Patch::SoloActive, 0.0f);
    EXPECT_TRUE(instance.setChunk(x7Tag("X7so"), nullptr, 0)); // no change: nothing is set
    EXPECT_EQ(second->getParameterValue(X7Patch::SoloActive), 0.0f);

    // 'auxo' connects output buses above the main channels only.
    struct Aux
    {
        // The struct is passed as raw bytes, so the order and types of its two members are the
        // message format.
        int channel;
        const void* connect;
    } low{1, &instance}, high{2, &instance};
    // Answered true although nothing is connected: channel 1 still belongs to the main pair.
    // Channel 2 is the first of the next pair, hence bus 1 below.
    EXPECT_TRUE(instance.setChunk(x7Tag("auxo"), &low, sizeof low));
    EXPECT_FALSE(instance.streamManager().buses[1].connected);
    EXPECT_TRUE(instance.setChunk(x7Tag("auxo"), &high, sizeof high));
    EXPECT_TRUE(instance.streamManager().buses[1].connected);
    EXPECT_FALSE(instance.setChunk(x7Tag("zzzz"), nullptr, 0));
}

TEST(PatchInstance, PatchSlots)
{
    registerUnits();
    Stream stream(44100.0f, 128);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    X7Patch* first = loadInto(instance, kRecorderPatch);
    X7Patch* second = loadInto(instance, kRecorderPatch);
    X7Patch* third = loadInto(instance, kRecorderPatch);
    ASSERT_TRUE(first && second && third);

    EXPECT_TRUE(instance.setPatchAt(0, first));
    EXPECT_EQ(instance.activePatchCount(), 1);
    // Beyond the end: the slots grow and the skipped one stays empty.
    EXPECT_TRUE(instance.setPatchAt(2, third));
    EXPECT_EQ(instance.patchSlotCount(), 3);
    EXPECT_EQ(instance.patchAt(1), nullptr);
    EXPECT_EQ(instance.patchAt(2), third);

    // Replacing carries the playing settings over and stops the old patch.
    first->setParameterValue(X7Patch::Level, 0.3f);
    first->setParameterValue(X7Patch::Pan, 0.8f);
    first->setParameterValue(X7Patch::Mute, 1.0f);
    const float otherBefore = second->getParameterValue(2);
    // Set to the opposite of the second patch's own value, so that a copy would be noticed
    // whichever value it had.
    first->setParameterValue(2, otherBefore == 1.0f ? 0.0f : 1.0f); // not carried over
    EXPECT_TRUE(instance.setPatchAt(0, second));
    EXPECT_EQ(instance.patchAt(0), second);
    EXPECT_FLOAT_EQ(second->getParameterValue(X7Patch::Level), 0.3f);
    EXPECT_FLOAT_EQ(second->getParameterValue(X7Patch::Pan), 0.8f);
    EXPECT_FLOAT_EQ(second->getParameterValue(X7Patch::Mute), 1.0f);
    EXPECT_EQ(second->getParameterValue(2), otherBefore);
    EXPECT_EQ(first->getParameterValue(X7Patch::Disabled), 1.0f);
    // Three, although two slots are filled: the replaced patch is stopped but stays listed until
    // the render step retires it.
    EXPECT_EQ(instance.activePatchCount(), 3);

    // A negative slot writes nothing anywhere.
    X7Patch* stray = loadInto(instance, kRecorderPatch);
    // A refused patch stays with the caller, which is why the test releases it itself.
    EXPECT_FALSE(instance.setPatchAt(-1, stray));
    EXPECT_EQ(instance.patchSlotCount(), 3);
    EXPECT_EQ(instance.activePatchCount(), 3);
    EXPECT_EQ(instance.patchAt(-1), nullptr);
    stray->release();

    // The stopped patch is retired by the render step and deleted by the maintenance step.
    std::vector<float> left(128), right(128);
    float* out[2] = {left.data(), right.data()};
    // Two blocks, as a stopped patch needs two sweeps to leave the list.
    instance.process(nullptr, out, 128, nullptr, 0);
    instance.process(nullptr, out, 128, nullptr, 0);
    EXPECT_EQ(instance.retiredPatchCount(), 1);
    instance.idle();
    EXPECT_EQ(instance.retiredPatchCount(), 0);
    EXPECT_EQ(instance.activePatchCount(), 2);

    // A null patch empties the slot and stops its occupant, while the slot itself remains.
    EXPECT_TRUE(instance.setPatchAt(2, nullptr));
    EXPECT_EQ(instance.patchAt(2), nullptr);
    EXPECT_EQ(third->getParameterValue(X7Patch::Disabled), 1.0f);
}
