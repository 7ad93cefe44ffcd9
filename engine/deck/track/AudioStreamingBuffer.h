#pragma once

#include "core/refcount/Refcounted.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <vector>

class AudioSource;

// The decoded-audio cache between a compressed track and the audio thread. The track
// is cut into blocks of BlockFrames frames, each decoded once into a preallocated
// stereo array by one of two worker threads: "Audio Streaming" decodes what readers
// requested, in file order; "Playhead Streamer" keeps the block under the play head
// and its neighbours decoded. The audio thread reads single frames without locking or
// allocating; a frame not decoded yet reads as silence and reports a miss.
template <int BlockFrames, int SpareBlocks, int PreBuffers> class AudioStreamingBuffer
{
public:
    static constexpr int NumBlocks = SpareBlocks + 3 * PreBuffers;
    static constexpr int BlockFrameCount = BlockFrames;
    static constexpr uint8_t NotCached = 255;
    static_assert(NumBlocks < NotCached, "block indices fit a table byte");

    enum State : int32_t
    {
        Idle = 0,
        Requested = 1,
        Loading = 2,
        Reassigning = 3,
    };

    struct Block
    {
        AudioSource* source = nullptr;
        float* samples = nullptr; // left frames, then right frames
        std::atomic<int32_t> start{-1};
        std::atomic<int32_t> users{0};
        std::atomic<int32_t> state{Idle};
        std::atomic<int32_t> validFrames{0};
        std::atomic<int32_t> loaded{0};
        int64_t sourceOffset = 0;
        int8_t index = 0;
    };

    AudioStreamingBuffer();
    ~AudioStreamingBuffer();
    AudioStreamingBuffer(const AudioStreamingBuffer&) = delete;
    AudioStreamingBuffer& operator=(const AudioStreamingBuffer&) = delete;

    // Exchanges the source (the previous one comes back through the argument) and
    // publishes an empty block table for a track of length frames. No block of the
    // previous source can be read afterwards.
    void setSource(std::unique_ptr<AudioSource>& source, int64_t length);

    // Audio thread: one stereo frame. 1 when written (silence outside the track), 0 on
    // a miss (silence written).
    int readFrame(int64_t frame, float* output);
    // Audio thread: the decoded frames of the block under the play head, for reads that stay
    // inside it: its left samples (the right ones follow BlockFrames later), with the first
    // buffer frame and one past the last that readFrame would read from them. Null when there is
    // no such block; readFrame then takes the reads.
    const float* currentSamples(int64_t* first, int64_t* end) const;
    // A pinned block for a buffer frame, assigning a free block when needed; null past
    // the table or when every block is pinned or decoding.
    Block* blockFor(uint64_t frame);
    void release(Block* block);
    // Asks the "Audio Streaming" thread for a block that is not decoded.
    void request(Block* block);
    void createPreBuffer(int purpose, double frame);
    // The three blocks of a pre-buffer (null where none); pinned while returned.
    void preBufferBlocks(int purpose, Block* out[3]);
    void releasePreBufferBlocks(Block* blocks[3]);

    // Audio thread: whether a read missed since the last call.
    bool takeMissed() { return m_missed.exchange(false, std::memory_order_relaxed); }

    double offset() const { return m_offset.load(); }
    int64_t length() const;
    bool tableEmpty() const;
    // A copy of the block table, for inspection.
    std::vector<uint8_t> tableSnapshot() const;

    QThread* streamingThread() const;
    QThread* playHeadThread() const;

private:
    struct BlockTable;

    void pin(Block* b) { b->users.fetch_add(1); }
    void unpin(Block* b)
    {
        if (b)
            b->users.fetch_sub(1);
    }
    void decode(Block* block);
    // Drops the pins of the current, previous, play-head and pre-buffer blocks.
    void unpinHeld();
    void publishTable(int64_t length);
    // Shared lock for one streaming pass; false when it cannot be had (logged).
    bool lockShared();
    void streamingPass();
    void playHeadPass();
    // A thread that runs one pass each time its semaphore is released, until stopped.
    template <void (AudioStreamingBuffer::*Pass)()> class PassThread;
    using StreamingThread = PassThread<&AudioStreamingBuffer::streamingPass>;
    using PlayHeadStreamingThread = PassThread<&AudioStreamingBuffer::playHeadPass>;

    std::atomic<Block*> m_current{nullptr};
    std::atomic<Block*> m_previous{nullptr};
    Block* m_playPrevious = nullptr;
    Block* m_playNext = nullptr;
    std::unique_ptr<AudioSource> m_source;
    pthread_rwlock_t m_lock;
    std::unique_ptr<StreamingThread> m_streaming;
    std::unique_ptr<PlayHeadStreamingThread> m_playHead;
    std::vector<Block*> m_work;
    std::atomic<Block*> m_preBuffers[PreBuffers][3];
    // The table is replaced whole; the previous one is kept until the next exchange
    // and then dies on the collector thread, so an audio read in flight stays valid.
    std::atomic<BlockTable*> m_table{nullptr};
    vey::refptr<vey::refcounted> m_tableRef;
    vey::refptr<vey::refcounted> m_retiredTable;
    struct FreeSamples
    {
        void operator()(float* samples) const { std::free(samples); }
    };
    // Some fifty megabytes a deck, from calloc: the system hands them out as untouched zero
    // pages, so a deck costs memory and start-up time only for the blocks it has decoded into.
    std::unique_ptr<float[], FreeSamples> m_samples;
    Block m_blocks[NumBlocks];
    std::atomic<double> m_offset{0.0};
    // Written and read by the reading thread only.
    // Set by a read on any thread (the load worker reads too), taken by the audio thread.
    std::atomic<bool> m_missed{false};
};

extern template class AudioStreamingBuffer<44100, 7, 1>;
extern template class AudioStreamingBuffer<44100, 5, 49>;
