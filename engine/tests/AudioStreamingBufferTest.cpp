/*
 * Checks the buffer that serves a track frame by frame out of one-second blocks, which its own
 * threads decode in the background. The fake source gives the frame number as the left sample and
 * its negative as the right, so a value tells which frame it came from. A read of a frame not yet
 * decoded returns 0 with silence and has to be repeated, so the tests poll until it returns 1.
 * Blocks taken directly from the buffer stay pinned until they are released.
 */
#include "engine/tests/FakeAudioSource.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/track/AudioStreamingBuffer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using DeckBuffer = AudioStreamingBuffer<44100, 5, 49>;
// One table entry covers this many frames. Frame numbers up to 200 * 44100 = 8820000 stay below
// 2^24, so a float holds them exactly.
constexpr int Second = 44100;

struct Loaded
{
    explicit Loaded(int64_t length, unsigned maxRead = ~0u)
    {
        auto fake = std::make_unique<FakeAudioSource>(length, maxRead);
        // The plain pointer is taken before ownership moves on, so that a test can still hold back
        // the source.
        source = fake.get();
        std::unique_ptr<AudioSource> owned = std::move(fake);
        buffer.setSource(owned, length);
    }
    // Reads until the frame is served; the play-head streamer does the decoding.
    bool readWhenReady(int64_t frame, float* out)
    {
        return qm25test::waitUntil([&] { return buffer.readFrame(frame, out) == 1; },
                                   std::chrono::seconds(10));
    }
    DeckBuffer buffer;
    // Owned by the buffer.
    FakeAudioSource* source = nullptr;
};

} // namespace

TEST(AudioStreamingBuffer, ThreadsAreNamed)
{
    DeckBuffer buffer;
    EXPECT_EQ(buffer.streamingThread()->objectName(), "Audio Streaming");
    EXPECT_EQ(buffer.playHeadThread()->objectName(), "Playhead Streamer");
    EXPECT_TRUE(buffer.streamingThread()->isRunning());
    EXPECT_TRUE(buffer.playHeadThread()->isRunning());
}

TEST(AudioStreamingBuffer, OutsideTheTrackIsSilentSuccess)
{
    Loaded t(10 * Second);
    float out[2] = {7, 7};
    EXPECT_EQ(t.buffer.readFrame(-1, out), 1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(t.buffer.readFrame(10 * Second + 1, out), 1);
    EXPECT_EQ(out[0], 0.0f);

    // With no source yet, a frame reads as served silence, not as a miss to wait for.
    DeckBuffer empty;
    EXPECT_TRUE(empty.tableEmpty());
    EXPECT_EQ(empty.readFrame(5, out), 1);
}

TEST(AudioStreamingBuffer, MissThenThePlayHeadPassDecodes)
{
    Loaded t(10 * Second);
    // The play-head streamer may decode the block before the reader looks again: held, it
    // cannot finish first.
    t.source->hold();
    float out[2] = {7, 7};
    ASSERT_EQ(t.buffer.readFrame(2 * Second + 5, out), 0);
    EXPECT_EQ(out[0], 0.0f);
    t.source->letGo();
    ASSERT_TRUE(t.readWhenReady(2 * Second + 5, out));
    EXPECT_EQ(out[0], float(2 * Second + 5));
    EXPECT_EQ(out[1], -float(2 * Second + 5));
    // Both neighbours were decoded by the same pass: reading on either side hits.
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            // Frame 2 * 44100 + 5 is in entry 2, so entries 1 and 3 are its neighbours.
            auto held = t.buffer.tableSnapshot();
            return held[1] != DeckBuffer::NotCached && held[3] != DeckBuffer::NotCached;
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(t.readWhenReady(3 * Second, out));
    EXPECT_EQ(out[0], float(3 * Second));
    ASSERT_TRUE(t.readWhenReady(2 * Second - 1, out));
    EXPECT_EQ(out[0], float(2 * Second - 1));
}

TEST(AudioStreamingBuffer, TheLastBlockEndsInSilence)
{
    // Exactly one second: two table entries, and frame 44100 belongs to the second.
    Loaded t(Second);
    EXPECT_EQ(t.buffer.tableSnapshot().size(), 2u);
    float out[2];
    ASSERT_TRUE(t.readWhenReady(Second - 1, out));
    EXPECT_EQ(out[0], float(Second - 1));
    // The frame just past the last one: its entry exists, but the track has no sound for it.
    ASSERT_TRUE(t.readWhenReady(Second, out));
    EXPECT_EQ(out[0], 0.0f);
}

TEST(AudioStreamingBuffer, AShortDecodeLeavesSilence)
{
    // The source stops at 1000 frames, so 0 to 999 hold sound and the rest of the second, up to
    // 44099, must read as zeros.
    Loaded t(5 * Second, 1000);
    float out[2];
    ASSERT_TRUE(t.readWhenReady(999, out));
    EXPECT_EQ(out[0], 999.0f);
    ASSERT_TRUE(t.readWhenReady(1000, out));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    ASSERT_TRUE(t.readWhenReady(Second - 1, out));
    EXPECT_EQ(out[1], 0.0f);
}

TEST(AudioStreamingBuffer, WithEveryBlockPinnedAReadMisses)
{
    Loaded t(200 * Second);
    std::vector<DeckBuffer::Block*> pinned;
    for (int s = 0; s < DeckBuffer::NumBlocks; ++s) {
        // Each block comes back pinned, so after seconds 0 to NumBlocks - 1 there is none left to
        // reuse.
        pinned.push_back(t.buffer.blockFor(uint64_t(s) * Second));
        ASSERT_TRUE(pinned.back()) << s;
    }
    const auto table = t.buffer.tableSnapshot();
    float out[2] = {7, 7};
    EXPECT_EQ(t.buffer.readFrame(180 * Second, out), 0);
    EXPECT_EQ(out[0], 0.0f);
    // The miss must not push out a pinned block, so the table is as before.
    EXPECT_EQ(t.buffer.tableSnapshot(), table);
    for (auto* b : pinned)
        t.buffer.release(b);
    float again[2];
    ASSERT_TRUE(t.readWhenReady(180 * Second, again));
    EXPECT_EQ(again[0], float(180 * Second));
}

TEST(AudioStreamingBuffer, ASourceChangeForgetsEveryBlock)
{
    Loaded t(20 * Second);
    float out[2];
    ASSERT_TRUE(t.readWhenReady(5 * Second, out));
    t.buffer.createPreBuffer(0, 12.0 * Second);
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            // Entries may be null. The blocks go back on each poll, and ready is worked out before
            // that, while they are still held.
            DeckBuffer::Block* blocks[3];
            t.buffer.preBufferBlocks(0, blocks);
            const bool ready = blocks[0] && blocks[0]->loaded.load();
            t.buffer.releasePreBufferBlocks(blocks);
            return ready;
        },
        std::chrono::seconds(10)));

    // The streaming threads keep running, so the new track's own blocks may already be
    // served here; they are told apart from the previous track's by their content.
    struct NextTrack : FakeAudioSource
    {
        using FakeAudioSource::FakeAudioSource;
        unsigned read(float** buffers, int numChannels, int64_t start, unsigned numFrames) override
        {
            const unsigned n = FakeAudioSource::read(buffers, numChannels, start, numFrames);
            for (unsigned i = 0; i < n; ++i)
                buffers[0][i] = -1.0f; // the previous track never has a negative left sample
            return n;
        }
    };
    std::unique_ptr<AudioSource> next = std::make_unique<NextTrack>(30 * Second, ~0u, 0);
    t.buffer.setSource(next, 30 * Second);
    EXPECT_TRUE(next) << "the previous source comes back";
    const auto table = t.buffer.tableSnapshot();
    // One entry for each of the 30 seconds and one for the frame at the very end.
    EXPECT_EQ(table.size(), 31u);
    for (uint8_t e : table)
        EXPECT_EQ(e, DeckBuffer::NotCached);
    DeckBuffer::Block* blocks[3];
    t.buffer.preBufferBlocks(0, blocks);
    EXPECT_FALSE(blocks[0]);
    // Either outcome is right: a miss, or the new track's -1. The previous track would give 220500
    // here.
    if (t.buffer.readFrame(5 * Second, out) == 1) {
        EXPECT_EQ(out[0], -1.0f) << "nothing of the previous track";
    }

    // A null source with length 0 unloads the track and leaves no table.
    std::unique_ptr<AudioSource> none;
    t.buffer.setSource(none, 0);
    EXPECT_TRUE(t.buffer.tableEmpty());
    EXPECT_EQ(t.buffer.length(), 0);
}
