/*
 * Serves decoded audio from a fixed set of reusable blocks. blockFor maps a frame to a block
 * through the current table and returns it pinned; the pin count in users, together with state,
 * decides which blocks may be reused. readFrame keeps its block in m_current and wakes the
 * play-head worker when it moves to another, while createPreBuffer and request queue blocks for
 * the streaming worker. Both workers hold m_lock shared for a whole pass, and setSource takes it
 * exclusively to exchange source, table and block states.
 */
#include "engine/deck/track/AudioStreamingBuffer.h"

#include "engine/audiofile/CompressedAudioSource.h"
#include "core/thread/Thread.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

// One byte per block of the track: the index of the cache block that holds it, or NotCached. An
// entry is a hint, since blockFor still compares the block's start.
template <int BF, int SB, int PB> struct AudioStreamingBuffer<BF, SB, PB>::BlockTable : vey::refcounted
{
    // Frame number length itself counts as readable, so 44100 frames give (44100 + 44100) / 44100
    // = 2 entries, the second for frame 44100. A length of zero or less gives an empty table.
    explicit BlockTable(int64_t frames)
        : size(frames > 0 ? size_t((frames + BF) / BF) : 0), length(frames),
          entries(new std::atomic<uint8_t>[size])
    {
        for (size_t i = 0; i < size; ++i)
            entries[i].store(NotCached, std::memory_order_relaxed);
    }
    const size_t size;
    const int64_t length;
    std::unique_ptr<std::atomic<uint8_t>[]> entries;
};

namespace {

// CPUs are dealt per thread class and instantiation: the n-th thread gets (n + 1) mod 4.
template <class Tag> int nextCpu()
{
    static std::atomic<int> started{0};
    return (started.fetch_add(1) + 1) % 4;
}

} // namespace

template <int BF, int SB, int PB>
template <void (AudioStreamingBuffer<BF, SB, PB>::*Pass)()>
class AudioStreamingBuffer<BF, SB, PB>::PassThread : public QThread
{
public:
    explicit PassThread(AudioStreamingBuffer* buffer) : m_buffer(buffer) {}
    void run() override
    {
        vey::Thread::setCpuAffinity(nextCpu<PassThread>());
        while (!stop.load()) {
            semaphore.acquire();
            if (!stop.load())
                (m_buffer->*Pass)();
        }
        finished.store(true, std::memory_order_release);
    }
    std::atomic<bool> stop{false};
    QSemaphore semaphore{0};
    // Set last thing on the thread, read after the join: an end that every
    // race checker sees (QThread::wait is invisible to them).
    std::atomic<bool> finished{false};

private:
    AudioStreamingBuffer* m_buffer;
};

template <int BF, int SB, int PB> AudioStreamingBuffer<BF, SB, PB>::AudioStreamingBuffer()
{
    pthread_rwlock_init(&m_lock, nullptr);
    m_samples.reset(static_cast<float*>(std::calloc(size_t(NumBlocks) * 2 * BF, sizeof(float))));
    if (!m_samples)
        throw std::bad_alloc();
    for (int i = 0; i < NumBlocks; ++i) {
        m_blocks[i].samples = m_samples.get() + size_t(i) * 2 * BF;
        // With 152 blocks the index passes 127 and is kept as a negative int8_t: 151 becomes -105.
        // Casting to uint8_t, as blockFor does, gives 151 back.
        m_blocks[i].index = int8_t(i);
    }
    for (auto& group : m_preBuffers) {
        for (auto& handle : group)
            handle.store(nullptr);
    }
    // An empty source publishes a table of size 0, so reads give silence. The workers start last
    // because their passes use the lock, blocks and table prepared here.
    std::unique_ptr<AudioSource> none;
    setSource(none, 0);
    m_work.reserve(64);
    m_streaming = std::make_unique<StreamingThread>(this);
    m_playHead = std::make_unique<PlayHeadStreamingThread>(this);
    m_streaming->setObjectName("Audio Streaming");
    m_playHead->setObjectName("Playhead Streamer");
    m_streaming->start(QThread::NormalPriority);
    m_playHead->start(QThread::NormalPriority);
}

template <int BF, int SB, int PB> AudioStreamingBuffer<BF, SB, PB>::~AudioStreamingBuffer()
{
    // Closing the files first ends a decode in progress early.
    if (m_source)
        m_source->close();
    // stop has to be set before the release, or a worker could use up the permit, see stop still
    // false and block in acquire for good.
    m_playHead->stop.store(true);
    m_playHead->semaphore.release();
    m_streaming->stop.store(true);
    m_streaming->semaphore.release();
    m_playHead->quit();
    m_streaming->quit();
    m_playHead->wait();
    m_streaming->wait();
    while (!m_playHead->finished.load(std::memory_order_acquire) ||
           !m_streaming->finished.load(std::memory_order_acquire))
        QThread::yieldCurrentThread();
    unpinHeld();
    m_table.store(nullptr);
    pthread_rwlock_destroy(&m_lock);
}

// m_playPrevious and m_playNext are not atomic, so this runs only where no play-head pass can:
// under the exclusive lock in setSource, or after the join in the destructor.
template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::unpinHeld()
{
    unpin(m_current.exchange(nullptr));
    unpin(m_previous.exchange(nullptr));
    unpin(std::exchange(m_playPrevious, nullptr));
    unpin(std::exchange(m_playNext, nullptr));
    for (auto& group : m_preBuffers) {
        for (auto& handle : group)
            unpin(handle.exchange(nullptr));
    }
}

// Readers hold only the raw pointer from m_table. Overwriting m_retiredTable drops the table of
// two exchanges ago, while the one just replaced stays alive for a read still using it.
template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::publishTable(int64_t length)
{
    auto table = vey::makeRefcounted<BlockTable>(length);
    m_table.store(table.get());
    m_retiredTable = std::move(m_tableRef);
    m_tableRef = std::move(table);
}

template <int BF, int SB, int PB>
void AudioStreamingBuffer<BF, SB, PB>::setSource(std::unique_ptr<AudioSource>& source, int64_t length)
{
    const int rc = pthread_rwlock_wrlock(&m_lock);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "AudioStreamingBuffer::setSource");
    const double offset = source ? double(source->startTimestamp()) : 0.0;
    m_offset.store(offset);
    std::swap(m_source, source);
    // The table goes first: from here no lookup finds a block of the previous source.
    publishTable(m_source ? length : 0);
    unpinHeld();
    // users is left alone, because pins taken by outside callers are still theirs to release. A
    // start of -1 marks a block that holds no part of the track.
    for (Block& b : m_blocks) {
        b.source = m_source.get();
        b.start.store(-1);
        b.state.store(Idle);
        b.validFrames.store(0);
        b.loaded.store(0);
        b.sourceOffset = int64_t(offset);
    }
    pthread_rwlock_unlock(&m_lock);
}

template <int BF, int SB, int PB> QThread* AudioStreamingBuffer<BF, SB, PB>::streamingThread() const
{
    return m_streaming.get();
}

template <int BF, int SB, int PB> QThread* AudioStreamingBuffer<BF, SB, PB>::playHeadThread() const
{
    return m_playHead.get();
}

template <int BF, int SB, int PB> int64_t AudioStreamingBuffer<BF, SB, PB>::length() const
{
    const BlockTable* t = m_table.load();
    return t ? t->length : 0;
}

template <int BF, int SB, int PB> bool AudioStreamingBuffer<BF, SB, PB>::tableEmpty() const
{
    const BlockTable* t = m_table.load();
    return !t || t->size == 0;
}

template <int BF, int SB, int PB> std::vector<uint8_t> AudioStreamingBuffer<BF, SB, PB>::tableSnapshot() const
{
    std::vector<uint8_t> copy;
    if (const BlockTable* t = m_table.load()) {
        for (size_t i = 0; i < t->size; ++i)
            copy.push_back(t->entries[i].load());
    }
    return copy;
}

// Frame 100000 falls in table entry 2, whose block starts at 88200. A newly assigned block has
// nothing decoded, so callers must check loaded or validFrames. Each non-null result carries one
// pin that the caller has to release or hand on.
template <int BF, int SB, int PB>
typename AudioStreamingBuffer<BF, SB, PB>::Block* AudioStreamingBuffer<BF, SB, PB>::blockFor(uint64_t frame)
{
    BlockTable* t = m_table.load();
    if (!t)
        return nullptr;
    const uint64_t b = frame / BF;
    if (b >= t->size)
        return nullptr;
    const auto wanted = int32_t(b * BF);
    Block* candidate = nullptr;
    const uint8_t entry = t->entries[b].load();
    if (entry < NumBlocks) {
        Block* held = &m_blocks[entry];
        // Pinned before start is compared, so that later searches pass over the block while it is
        // being checked.
        pin(held);
        if (held->start.load() == wanted)
            return held;
        candidate = held;
    }
    Block* taken = nullptr;
    // Takes the first free block in array order, with no regard to age, so a pin is what keeps a
    // decoded block cached. A Requested block may be taken too, which drops the request; a Loading
    // one is being written by a worker.
    for (Block& blk : m_blocks) {
        if (blk.users.load() != 0)
            continue;
        int32_t expected = Idle;
        if (!blk.state.compare_exchange_strong(expected, Reassigning)) {
            // The failed exchange overwrote expected with the state it found. Once an exchange
            // succeeds, expected holds the state to put back if a pin turns up.
            expected = Requested;
            if (!blk.state.compare_exchange_strong(expected, Reassigning))
                continue;
        }
        if (blk.users.load() != 0) {
            // Pinned between the test and the take: leave it as it was.
            blk.state.store(expected);
            continue;
        }
        taken = &blk;
        break;
    }
    if (!taken) {
        unpin(candidate);
        return nullptr;
    }
    const int32_t old = taken->start.exchange(-1);
    taken->validFrames.store(0);
    taken->loaded.store(0);
    int32_t reassigning = Reassigning;
    taken->state.compare_exchange_strong(reassigning, Idle);
    if (old >= 0) {
        const auto oldIndex = size_t(old / BF);
        uint8_t mine = uint8_t(taken->index);
        // Only clear the entry while it still names this block.
        if (oldIndex < t->size)
            t->entries[oldIndex].compare_exchange_strong(mine, NotCached);
    }
    pin(taken);
    unpin(candidate);
    taken->start.store(wanted);
    t->entries[b].store(uint8_t(taken->index));
    return taken;
}

template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::release(Block* block)
{
    unpin(block);
}

template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::request(Block* block)
{
    if (!block || block->loaded.load())
        return;
    int32_t expected = Idle;
    if (block->state.compare_exchange_strong(expected, Requested))
        m_streaming->semaphore.release();
}

// In a track of 100000 frames, the block at 88200 gives end = min(88200 + 44100, 100001) = 100001,
// because frame 100000 is still readable.
template <int BF, int SB, int PB>
const float* AudioStreamingBuffer<BF, SB, PB>::currentSamples(int64_t* first, int64_t* end) const
{
    const BlockTable* t = m_table.load();
    if (!t || t->size == 0)
        return nullptr;
    Block* c = m_current.load();
    if (!c)
        return nullptr;
    const int64_t start = c->start.load();
    if (start < 0)
        return nullptr;
    // Past the track's end readFrame gives silence, whatever the block holds.
    const int64_t stop = std::min<int64_t>(start + c->validFrames.load(), t->length + 1);
    if (stop <= start)
        return nullptr;
    *first = start;
    *end = stop;
    return c->samples;
}

template <int BF, int SB, int PB>
int AudioStreamingBuffer<BF, SB, PB>::readFrame(int64_t frame, float* output)
{
    const BlockTable* t = m_table.load();
    if (frame < 0 || !t || t->size == 0 || frame > t->length) {
        output[0] = output[1] = 0.0f;
        return 1;
    }
    // While the head stays in a block that is not decoded, each read is a miss and wakes nobody;
    // the worker was woken when the block became current.
    if (Block* c = m_current.load()) {
        const int64_t start = c->start.load();
        if (start >= 0 && frame >= start && frame < start + BF) {
            const int64_t i = frame - start;
            if (i < c->validFrames.load()) {
                output[0] = c->samples[i];
                output[1] = c->samples[i + BF];
                return 1;
            }
            output[0] = output[1] = 0.0f;
            m_missed.store(true, std::memory_order_relaxed);
            return 0;
        }
    }
    // Switch blocks: the current one becomes the previous one, with its pin.
    unpin(m_previous.exchange(m_current.exchange(nullptr)));
    // The pin from blockFor passes to m_current; after a null result the next read inside the
    // track tries again. The wake-up follows the exchange because playHeadPass starts from
    // m_current and returns at once when it is null.
    Block* next = blockFor(uint64_t(frame));
    unpin(m_current.exchange(next));
    m_playHead->semaphore.release();
    if (next && next->loaded.load()) {
        const int64_t start = next->start.load();
        const int64_t i = frame - start;
        if (start >= 0 && i >= 0 && i < BF && i < next->validFrames.load()) {
            output[0] = next->samples[i];
            output[1] = next->samples[i + BF];
            return 1;
        }
    }
    output[0] = output[1] = 0.0f;
    m_missed.store(true, std::memory_order_relaxed);
    return 0;
}

// Uses up one pin that the caller takes for it. A short read is padded with silence and still
// published as a full block: 30000 frames read leave 14100 zeros per channel, and the block is not
// read again while it stays loaded.
template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::decode(Block* block)
{
    float* channels[2] = {block->samples, block->samples + BF};
    unsigned got = 0;
    if (block->source) {
        got = block->source->read(channels, 2, int64_t(block->start.load()) + block->sourceOffset, BF);
        got = std::min<unsigned>(got, BF);
    }
    if (got < unsigned(BF)) {
        std::fill(channels[0] + got, channels[0] + BF, 0.0f);
        std::fill(channels[1] + got, channels[1] + BF, 0.0f);
    }
    int32_t notLoaded = 0;
    block->loaded.compare_exchange_strong(notLoaded, 1);
    block->validFrames.exchange(BF);
    unpin(block);
}

template <int BF, int SB, int PB> bool AudioStreamingBuffer<BF, SB, PB>::lockShared()
{
    int rc;
    while ((rc = pthread_rwlock_rdlock(&m_lock)) == EAGAIN) {
    }
    if (rc != 0) {
        // Ends this pass only; the thread keeps serving.
        qCCritical(lcEngineTrackdeck)
            << "AudioStreamingBuffer: taking the streaming lock failed:" << std::strerror(rc);
        return false;
    }
    return true;
}

// Loading, together with the pin, keeps blockFor from reassigning the gathered blocks, so their
// start values hold still during the sort. Each block gets a second pin for decode to drop.
template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::streamingPass()
{
    if (!lockShared())
        return;
    for (Block& b : m_blocks) {
        pin(&b);
        int32_t requested = Requested;
        if (b.start.load() < 0 || !b.state.compare_exchange_strong(requested, Loading)) {
            unpin(&b);
            continue;
        }
        m_work.push_back(&b);
    }
    std::sort(m_work.begin(), m_work.end(),
              [](const Block* a, const Block* b) { return a->start.load() < b->start.load(); });
    for (Block* b : m_work) {
        if (!b->loaded.load()) {
            pin(b);
            decode(b);
        }
        int32_t loading = Loading;
        b->state.compare_exchange_strong(loading, Idle);
    }
    for (Block* b : m_work)
        unpin(b);
    m_work.clear();
    pthread_rwlock_unlock(&m_lock);
}

// Decodes the block under the head first, then the one after it, then the one before. At frame
// 100000 those start at 88200, 132300 and 44100. A neighbour beyond either end of the track is
// null.
template <int BF, int SB, int PB> void AudioStreamingBuffer<BF, SB, PB>::playHeadPass()
{
    if (!lockShared())
        return;
    Block* c = m_current.load();
    if (!c) {
        pthread_rwlock_unlock(&m_lock);
        return;
    }
    pin(c);
    const int64_t start = c->start.load();
    Block* next = nullptr;
    Block* prev = nullptr;
    if (start >= 0) {
        const uint64_t base = uint64_t(start / BF) * BF;
        next = blockFor(base + BF);
        prev = base >= uint64_t(BF) ? blockFor(base - BF) : nullptr;
        for (Block* b : {c, next, prev}) {
            if (!b || b->loaded.load())
                continue;
            int32_t idle = Idle;
            if (!b->state.compare_exchange_strong(idle, Loading))
                continue; // requested or loading: the other thread's
            // Tested again because the other worker may have finished this block between the first
            // test and the exchange.
            if (!b->loaded.load() && b->start.load() >= 0) {
                pin(b);
                decode(b);
            }
            int32_t loading = Loading;
            b->state.compare_exchange_strong(loading, Idle);
        }
    }
    // These extra pins belong to m_playPrevious and m_playNext and last until a later pass
    // replaces them; the pins from blockFor are dropped at the end of this one.
    if (prev)
        pin(prev);
    if (next)
        pin(next);
    unpin(std::exchange(m_playPrevious, prev));
    unpin(std::exchange(m_playNext, next));
    unpin(prev);
    unpin(next);
    unpin(c);
    pthread_rwlock_unlock(&m_lock);
}

// With an offset of 1000, frame 50000 is buffer frame 49000, so the blocks at 44100, 0 and 88200
// go into slots 0, 1 and 2. The slots take over the pins from blockFor. A frame before the offset
// empties all three slots.
template <int BF, int SB, int PB>
void AudioStreamingBuffer<BF, SB, PB>::createPreBuffer(int purpose, double frame)
{
    if (purpose < 0 || purpose >= PB)
        return;
    const double local = frame - m_offset.load();
    Block* cur = local >= 0.0 ? blockFor(uint64_t(int64_t(local))) : nullptr;
    unpin(m_preBuffers[purpose][0].exchange(cur));
    Block* prev = nullptr;
    Block* next = nullptr;
    if (cur) {
        const int64_t start = cur->start.load();
        if (start >= 0) {
            const uint64_t base = uint64_t(start / BF) * BF;
            prev = base >= uint64_t(BF) ? blockFor(base - BF) : nullptr;
            next = blockFor(base + BF);
        }
    }
    unpin(m_preBuffers[purpose][1].exchange(prev));
    unpin(m_preBuffers[purpose][2].exchange(next));
    for (Block* b : {cur, prev, next}) {
        if (b && !b->loaded.load())
            request(b);
    }
}

template <int BF, int SB, int PB>
void AudioStreamingBuffer<BF, SB, PB>::preBufferBlocks(int purpose, Block* out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = nullptr;
    if (purpose < 0 || purpose >= PB)
        return;
    // Pinned first, then checked: a handle replaced meanwhile is let go again.
    for (int k = 0; k < 3; ++k) {
        Block* b = m_preBuffers[purpose][k].load();
        if (!b)
            continue;
        pin(b);
        if (m_preBuffers[purpose][k].load() != b) {
            unpin(b);
            continue;
        }
        out[k] = b;
    }
}

// Each entry is nulled as its pin goes, so a second call on the same array releases nothing.
template <int BF, int SB, int PB>
void AudioStreamingBuffer<BF, SB, PB>::releasePreBufferBlocks(Block* blocks[3])
{
    for (int k = 0; k < 3; ++k)
        unpin(std::exchange(blocks[k], nullptr));
}

// The members are defined in this file, so each set of arguments in use needs a line here and its
// extern line in the header. These two make caches of 7 + 3 = 10 and 5 + 147 = 152 blocks.
template class AudioStreamingBuffer<44100, 7, 1>;
template class AudioStreamingBuffer<44100, 5, 49>;
