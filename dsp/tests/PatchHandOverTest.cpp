// What the control side and the render side of a patch share: each test edits from one thread
// while another renders, so that the thread sanitizer sees every hand-over.

#include "dsp/tests/PatchFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace PatchTest;

namespace {

// The fixture keeps no data of its own: its helpers are static and each test builds its own patch,
// so nothing carries over between tests except what SetUp registers or resets.
class PatchHandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        x7SetDebugMask(0);
    }

    static bool load(X7Patch& patch, const std::string& text)
    {
        return patch.setChunk(x7Tag("chnk"), text.data(), static_cast<int>(text.size()));
    }
    // The cast is unchecked, so part must be the index of a part loaded with Type TestRecorder.
    // The pointer is borrowed from the patch and must not be kept past a replacement of that part.
    static Recorder* recorder(X7Patch& patch, int part)
    {
        return static_cast<Recorder*>(patch.part(part)->unit);
    }
    // Counts three-byte messages with status 0xB0 and controller 0x78 (120, all sound off); the
    // value byte is ignored. It walks the recorder's list without a lock, so call it from the
    // thread that renders, or after that thread has been joined.
    static int soundOffs(const Recorder* r)
    {
        int n = 0;
        for (const Received& m : r->received)
            if (m.size == 3 && m.bytes[0] == 0xB0 && m.bytes[1] == 0x78)
                ++n;
        return n;
    }

    // Runs `render` on a thread of its own until `edit` returns on this one; the edits start
    // once a block has been rendered, so that the two really overlap.
    static int overlap(const std::function<void()>& render, const std::function<void()>& edit)
    {
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        // The lambda captures by reference, which holds because the thread is joined before any of
        // these locals goes out of scope.
        std::thread audio([&] {
            // The flag is looked at between blocks only, so a block under way when the edits end
            // is still finished and counted.
            while (!stop.load()) {
                render();
                // Counted after render returns: a non-zero count means one whole block is done,
                // not just begun.
                blocks.fetch_add(1);
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The wait gives up after ten seconds and lets the edits run anyway; a caller that needs
        // proof of overlap checks the returned count.
        while (blocks.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // A fatal assertion inside edit returns from that lambda alone, so the stop and the join
        // below still happen.
        edit();
        stop = true;
        // The join also makes everything the render thread wrote visible here, which is why
        // callers may read recorders and voice counts afterwards without further locking.
        audio.join();
        return blocks.load();
    }
};

} // namespace

TEST_F(PatchHandOver, QueuedMidiIsRefusedWhenFullAndTheSoundOffOfAMuteIsNeverLost)
{
    Stream stream(48000.0f, 64);
    X7Patch patch(nullptr, &stream.info);
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"a\"/></X7Patch>"));
    patch.setStreamInfo(&stream.info);
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    auto block = [&] { patch.process(nullptr, channels, 64, nullptr, 0); };
    block();

    // More than the queue holds before a block: the excess is refused, not written over what
    // the render side has yet to play.
    const uint8_t toInput[3] = {0x90, 62, 90};
    int accepted = 0;
    // Twice the ring size is offered with no block in between, so nothing drains the queue and the
    // accepted count is its true capacity: one message less than MidiRingSize.
    for (int i = 0; i < 2 * X7Patch::MidiRingSize; ++i)
        accepted += patch.setChunk(X7Patch::QueueMidiChunk, toInput, 3) ? 1 : 0;
    EXPECT_EQ(accepted, X7Patch::MidiRingSize - 1);
    // Muted while the queue has no room left, so the sound off cannot depend on finding a free
    // slot.
    patch.setParameterValue(X7Patch::Mute, 1.0f);
    // Cleared before the block, so that the count below covers this block alone. The queued notes
    // arrive in it too, but soundOffs passes over them.
    recorder(patch, 0)->received.clear();
    block();
    EXPECT_EQ(soundOffs(recorder(patch, 0)), 1) << "a full queue must not swallow the mute's sound off";
    EXPECT_TRUE(patch.setChunk(X7Patch::QueueMidiChunk, toInput, 3)) << "the block emptied the queue";
}

TEST_F(PatchHandOver, MutesOnTheRenderSideAndQueuedMidiFromTheControlSide)
{
    Stream stream(48000.0f, 64);
    X7Patch patch(nullptr, &stream.info);
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"a\"/></X7Patch>"));
    patch.setStreamInfo(&stream.info);
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    // A plain int is enough: the render lambda alone touches it, always on the one render thread.
    int rendered = 0;
    // A learnt controller on the patch's mute flips it on the render side, block by block.
    auto render = [&] {
        // Odd blocks mute and even blocks unmute. The very first block already mutes, and overlap
        // waits for it, so at least one sound off is due by the end.
        patch.setParameterValue(X7Patch::Mute, (++rendered & 1) ? 1.0f : 0.0f);
        patch.process(nullptr, channels, 64, nullptr, 0);
    };
    // A first byte below 0x80 is not a status but a part index: these go to part 0 directly, as
    // note 60 with velocity 90 and then with velocity 0 for its release.
    const uint8_t on[3] = {0, 60, 90};
    const uint8_t off[3] = {0, 60, 0};
    // Replies are ignored on purpose: 2000 messages can outrun the render side, and a full queue
    // then refuses some of them.
    overlap(render, [&] {
        for (int i = 0; i < 2000; ++i)
            patch.setChunk(X7Patch::QueueMidiChunk, i & 1 ? off : on, 3);
    });
    EXPECT_GT(soundOffs(recorder(patch, 0)), 0);
}

namespace {

// An array rather than a pointer, so that sizeof gives the text's length plus its terminator;
// replace() takes the terminator off again.
const char kSynthPart[] = "<X7Part Type=\"TestSynth\" Name=\"a\"/>";

// Member order matters. The patch is built from the stream and the pool, so both are declared
// first, and as members are destroyed in reverse the pool outlives the patch that holds voices in
// it.
struct PlayingPatch
{
    Stream stream{48000.0f, 64};
    X7VoiceManager pool;
    X7Patch patch{nullptr, &stream.info, nullptr, &pool};
    float left[64] = {};
    float right[64] = {};
    int notes = 0;

    // Needs the units registered already, which the fixture's SetUp sees to before a test body
    // runs. A document that failed to load would show up as a voice count of 0 in the tests that
    // expect 3.
    PlayingPatch()
    {
        const std::string doc = std::string("<X7Patch>") + kSynthPart + "</X7Patch>";
        patch.setChunk(x7Tag("chnk"), doc.data(), static_cast<int>(doc.size()));
        patch.setStreamInfo(&stream.info);
    }
    // A new note each block; each is released four blocks later.
    void block()
    {
        const int n = notes++;
        // Pitches run from 48 to 71 and start over after 24 blocks.
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(48 + n % 24), 100};
        // Adding 20 modulo 24 is the same as going back 4. In block 4 the new note is 52 and the
        // release is 48 + 24 % 24 = 48, the note of block 0. Blocks 0 to 2 release 68, 69 and 70,
        // which nobody pressed, so three blocks leave three notes down.
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(48 + (n + 20) % 24), 0};
        patch.midiEvent(on);
        patch.midiEvent(off);
        float* channels[2] = {left, right};
        patch.process(nullptr, channels, 64, nullptr, 0);
    }
    // The new part comes from the same document as the old one, so a test can replace again and
    // again and keep playing. Control side only: rendering must go on in block().
    bool replace()
    {
        return patch.replacePart(0, kSynthPart, static_cast<int>(sizeof kSynthPart - 1), 0, true) == 1;
    }
};

} // namespace

TEST_F(PatchHandOver, AReplacedInstrumentGivesItsVoicesBackOnTheRenderSide)
{
    PlayingPatch p;
    float* channels[2] = {p.left, p.right};
    for (int i = 0; i < 3; ++i)
        p.block();
    ASSERT_EQ(p.pool.usedCount(), 3);
    ASSERT_TRUE(p.replace());
    // process is called directly instead of block(), which would start a new note and spoil the
    // count of 0.
    p.patch.process(nullptr, channels, 64, nullptr, 0);
    EXPECT_EQ(p.pool.usedCount(), 0) << "the voices are back before the unit is destroyed";
    p.patch.idle();

    // Replaced twice before a block: the first replacement is never rendered, and the part it
    // replaced is the one the render side still plays until that block.
    for (int i = 0; i < 3; ++i)
        p.block();
    // These blocks play 51, 52 and 53 and release 71, 48 and 49. None of the new notes is among
    // the releases, so again three voices are in use.
    ASSERT_EQ(p.pool.usedCount(), 3);
    ASSERT_TRUE(p.replace());
    ASSERT_TRUE(p.replace());
    EXPECT_EQ(p.pool.usedCount(), 3) << "still played: not destroyed with the skipped table";
    p.patch.process(nullptr, channels, 64, nullptr, 0);
    EXPECT_EQ(p.pool.usedCount(), 0);
    p.patch.idle();
    // One new note on the part that came last: a count of 1 shows that it took over and that no
    // older voice lingers.
    p.block();
    EXPECT_EQ(p.pool.usedCount(), 1);
}

TEST_F(PatchHandOver, InstrumentsReplacedWhileTheRenderSidePlaysThem)
{
    PlayingPatch p;
    const int blocks = overlap([&] { p.block(); },
                               [&] {
                                   // Each round retires a unit the render thread may be playing at
                                   // that moment, and idle() is where such units are cleared away
                                   // while blocks go on.
                                   for (int i = 0; i < 150; ++i) {
                                       p.replace();
                                       p.patch.idle();
                                   }
                               });
    EXPECT_GT(blocks, 0);
    p.patch.idle();
    // Only the upper bound can be checked, as the number of notes still down depends on where
    // rendering happened to stop.
    EXPECT_LE(p.pool.usedCount(), X7VoiceManager::Voices);
}

TEST_F(PatchHandOver, VoiceLimitsSetAndCountsReadWhileTheRenderSideAllocates)
{
    PlayingPatch p;
    const float polys[2] = {0.0f, 0.5f};
    overlap([&] { p.block(); },
            [&] {
                for (int i = 0; i < 500; ++i) {
                    // Bit 0 of i picks the poly limit and bit 1 the priority, so four rounds go
                    // through every pair: (0, 0), (0.5, 0), (0, 0.5), (0.5, 0.5).
                    p.patch.setParameterValue(X7Patch::MaxPoly, polys[i & 1]);
                    p.patch.setParameterValue(X7Patch::Priority, polys[(i >> 1) & 1]);
                    p.patch.setParameterValue(93, polys[i & 1]);
                    int size = 0;
                    const auto* pair =
                        static_cast<const int32_t*>(p.patch.getChunk(X7Patch::VoiceCountChunk, size));
                    // The size is checked before the pair is read; a wrong one leaves the lambda
                    // at once, and overlap still stops the render thread.
                    ASSERT_EQ(size, 8);
                    EXPECT_GE(pair[0], 0);
                }
            });
}

TEST_F(PatchHandOver, HeldNotesAreReadAsOneCopyWhileKeysChange)
{
    PlayingPatch p;
    // Gathers all rounds into one flag, so that a mixed copy is reported once instead of up to
    // 2000 times.
    bool whole = true;
    overlap([&] { p.block(); },
            [&] {
                for (int i = 0; i < 2000; ++i) {
                    int size = 0;
                    const auto* held =
                        static_cast<const uint8_t*>(p.patch.getChunk(X7Patch::HeldNotesChunk, size));
                    ASSERT_EQ(size, X7Patch::HeldNotesChunkSize);
                    int32_t words[3];
                    // Copied out because the chunk is a byte buffer: three 32-bit words, of which
                    // the third is the number of keys, then one byte per key from offset 12.
                    std::memcpy(words, held, sizeof words);
                    // Never more keys than the player cycles through, and only those.
                    whole = whole && words[2] >= 0 && words[2] <= 24;
                    // A count out of range has already cleared the flag, and the short circuit
                    // then keeps held from being indexed with it.
                    for (int k = 0; k < words[2]; ++k)
                        whole = whole && held[12 + k] >= 48 && held[12 + k] < 72;
                }
            });
    EXPECT_TRUE(whole);
}

TEST_F(PatchHandOver, APatchLeavingTheInstanceGivesItsVoicesBackOnTheRenderSide)
{
    Stream stream(48000.0f, 64);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    const std::string doc = std::string("<X7Patch>") + kSynthPart + "</X7Patch>";
    X7Patch* patch = instance.loadPatch(doc.data(), static_cast<int>(doc.size()));
    ASSERT_TRUE(patch);
    instance.addPatch(patch);
    float left[64] = {}, right[64] = {};
    float* out[2] = {left, right};
    instance.process(nullptr, out, 64, nullptr, 0);
    // The notes go to the patch itself, not through the instance, and none is released, so exactly
    // three voices are in use after the next block.
    for (uint8_t note : {60, 64, 67}) {
        const uint8_t on[3] = {0x90, note, 100};
        patch->midiEvent(on);
    }
    instance.process(nullptr, out, 64, nullptr, 0);
    ASSERT_EQ(instance.voiceManager().usedCount(), 3);
    // The removal takes hold in the next block: until process runs, the patch stays in the list
    // with its voices.
    EXPECT_EQ(instance.removePatch(patch, true), 1);
    instance.process(nullptr, out, 64, nullptr, 0);
    EXPECT_EQ(instance.activePatchCount(), 0);
    EXPECT_EQ(instance.voiceManager().usedCount(), 0) << "back before the maintenance step destroys it";
    instance.idle();
    // Destroying the patch must leave the count alone, since its voices went back in the block
    // before.
    EXPECT_EQ(instance.voiceManager().usedCount(), 0);
}

TEST_F(PatchHandOver, ControllersLearnAndDriveLinksWhileTheControlSideEditsParts)
{
    Stream stream(48000.0f, 64);
    X7Patch patch(nullptr, &stream.info);
    const char linked[] = "<X7Part Type=\"TestPassThrough\" Name=\"a\">"
                          "<X7Assign Source=\"CC7\" Dest=\"Depth\"/>"
                          "<X7Assign Source=\"CC8\" Dest=\"Depth\" Mode=\"Relative\"/></X7Part>";
    ASSERT_TRUE(load(patch, std::string("<X7Patch>") + linked +
                                "<X7Part Type=\"TestPassThrough\" Name=\"b\">"
                                "<X7Assign Source=\"CC9\" Dest=\"Depth\"/></X7Part></X7Patch>"));
    patch.setStreamInfo(&stream.info);
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    int sent = 0;
    // Controllers on every block, some of them learning the links the control side offers.
    auto render = [&] {
        const int n = sent++;
        // CC7 climbs by one each block and CC8 by three: at n = 50 they send 50 and 22. The third
        // controller goes round 20 to 23, which no document links, so it is free to be learnt.
        const uint8_t moves[3][3] = {
            {0xB0, 7, uint8_t(n % 128)}, {0xB0, 8, uint8_t((n * 3) % 128)}, {0xB0, uint8_t(20 + n % 4), 64}};
        for (const auto& m : moves)
            patch.midiEvent(m);
        const uint8_t bend[3] = {0xE0, 0, uint8_t(n % 128)};
        patch.midiEvent(bend);
        patch.process(nullptr, channels, 64, nullptr, 0);
    };
    const int length = static_cast<int>(sizeof linked - 1);
    overlap(render, [&] {
        for (int i = 0; i < 100; ++i) {
            // Replacing and removing a part drops its links; loading brings new ones.
            EXPECT_EQ(patch.replacePart(0, linked, length, 0, true), 1);
            EXPECT_EQ(patch.applyPartDocument(0, linked, length, 0, true), 1);
            // Part 2 is put in behind the two loaded ones and taken out again, so each round
            // starts with two parts and index 1 keeps meaning the same part.
            EXPECT_EQ(patch.insertPart(2, linked, length, 0), 1);
            EXPECT_EQ(patch.removePart(2), 1);
            // Handed over with setPendingLearn; the test neither deletes it nor touches it
            // afterwards.
            auto* learn = new X7Assignment;
            // Part 1 is the one the loop leaves in place, so a waiting link's target stays valid
            // while parts 0 and 2 come and go.
            learn->target = const_cast<X7PartRecord*>(patch.part(1));
            learn->targetIndex = 0;
            learn->mode = i & 1 ? X7Assignment::Relative : X7Assignment::Absolute;
            // Periods of 3 and 2 bring up every pair of the two options within six rounds.
            patch.setLearnOptions(i % 3 == 0, i % 2 == 0);
            patch.setPendingLearn(learn);
            int size = 0;
            patch.writeDocument(size);
            EXPECT_GT(size, 0);
            patch.idle();
        }
    });
    // Takes back a learn no controller has picked up, now that the render thread has ended.
    patch.setPendingLearn(nullptr);
    patch.idle();
    // A learn that replaced CC7's links (the replace option) may have come after the last edit
    // of part 0; its document is applied once more with nothing else going on.
    EXPECT_EQ(patch.applyPartDocument(0, linked, length, 0, true), 1);
    patch.idle();
    // The links of a part replaced so often are its document's own, once each.
    int size = 0;
    char* part = patch.getPartDocument(0, size, false);
    ASSERT_TRUE(part);
    const std::string text(part, static_cast<std::size_t>(size));
    // The document comes as a new[] buffer that belongs to the caller; the text above is copied by
    // size and does not rely on a terminator.
    delete[] part;
    EXPECT_NE(text.find("Source=\"CC7\""), std::string::npos);
    // First and last occurrence being the same means exactly one. The check before it is needed,
    // as two searches that find nothing would be equal as well.
    EXPECT_EQ(text.find("Source=\"CC7\""), text.rfind("Source=\"CC7\""));
}

TEST_F(PatchHandOver, AControllerThatFindsTheLinksHeldIsPlayedByTheHolder)
{
    X7Patch patch;
    ASSERT_TRUE(load(patch, "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"a\">"
                            "<X7Assign Source=\"CC7\" Dest=\"Amount\"/></X7Part></X7Patch>"));
    Recorder* r = recorder(patch, 0);
    std::atomic<bool> held{false}, sent{false};
    bool consumed = false;
    // Declared outside the scope of the hold, so that the thread can be joined after the hold has
    // been let go.
    std::thread audio;
    {
        // The control side edits: the render side's controller waits in the mailbox.
        X7Patch::LinkHold hold(patch, X7Patch::LinkHold::Wait);
        // Started while the hold is in place, so the controller is certain to meet it. consumed
        // can be a plain bool because it is read after the join.
        audio = std::thread([&] {
            consumed = patch.controllerReceived(7, 0.75f);
            sent = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Were the controller to block on the hold, this loop would end at the deadline and fail
        // the check below; the hold would then go and the join could still finish.
        while (!sent.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(sent.load()) << "the render side never waits for the hold";
        EXPECT_NE(r->getParameterValue(0), 0.75f);
        held = true;
    }
    audio.join();
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(consumed) << "answered from the links as of the last edit";
    EXPECT_FLOAT_EQ(r->getParameterValue(0), 0.75f) << "played when the hold went";
}
