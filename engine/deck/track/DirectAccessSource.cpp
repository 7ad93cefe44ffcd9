/*
 * Serves a track's audio by whole frame or fractional position from a buffer of blocks. A read
 * maps the position through the direction translator, takes off the buffer's offset and fetches
 * one frame, or four to interpolate when the position falls between two. setSource swaps in the
 * next track and puts the direction back to forward. The pre-buffer calls ask for blocks ahead of
 * need and tell whether they are loaded, and endBlock gathers the buffer's misses into gap
 * reports.
 */
#include "engine/deck/track/DirectAccessSource.h"

#include "engine/audiofile/CompressedAudioSource.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/host/AudioGaps.h"

#include <algorithm>
#include <cmath>

ElastiqueSampleProvider::~ElastiqueSampleProvider() = default;
BeatAudioReaderSampleProvider::~BeatAudioReaderSampleProvider() = default;

namespace {

// The run of a provider that reads one position at a time.
template <class Provider>
void readFrameByFrame(Provider& provider, const double* positions, int count, float* left, float* right)
{
    // Goes through the virtual readInterpolated for each position, so a provider without a faster
    // run of its own still gives the same frames.
    float frame[2];
    for (int i = 0; i < count; ++i) {
        provider.readInterpolated(2, frame, positions[i]);
        left[i] = frame[0];
        right[i] = frame[1];
    }
}

} // namespace

void ElastiqueSampleProvider::readInterpolatedRun(const double* positions, int count, float* left,
                                                  float* right)
{
    readFrameByFrame(*this, positions, count, left, right);
}

void BeatAudioReaderSampleProvider::readInterpolatedRun(const double* positions, int count, float* left,
                                                        float* right)
{
    readFrameByFrame(*this, positions, count, left, right);
}

void DirectionTranslator::reset()
{
    m_forward = m_inverse = &DirectionTranslator::identity;
    m_mode = 0;
    m_mirrorPosition = 0.0;
}

void DirectionTranslator::setMode(int mode, double mirrorPosition)
{
    // The mirror position is taken only on the change into mode 1. A second call in mode 1 with
    // another position changes nothing; the mode has to go back to 0 first.
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (mode == 0) {
        m_forward = m_inverse = &DirectionTranslator::identity;
    } else if (mode == 1) {
        m_mirrorPosition = mirrorPosition;
        // Mirroring twice leads back to the start, so one function serves as both the forward and
        // the inverse mapping.
        m_forward = m_inverse = &DirectionTranslator::mirror;
    }
}

namespace {

// Four-point Catmull-Rom, as a blend of the two parabolas through the neighbours.
inline float catmullRom(float ym1, float y0, float y1, float y2, float t)
{
    // d1 and d2 are half the second differences, the curvature of each parabola. q1 runs through
    // ym1, y0 and y1, q2 through y0, y1 and y2, and the weight shifts from q1 to q2 as t goes from
    // 0 to 1. For 0, 0, 1, 1 at t = 0.5, q1 is 0.375, q2 is 0.625 and the result 0.5.
    const float d1 = (y1 + ym1) * 0.5f - y0;
    const float d2 = (y2 + y0) * 0.5f - y1;
    const float u = t + 1.0f;
    const float q1 = ym1 + (y0 - ym1 - d1) * u + d1 * u * u;
    const float q2 = y0 + (y1 - y0 - d2) * t + d2 * t * t;
    return q1 * (1.0f - t) + q2 * t;
}

inline void copyOut(const float* frame, int valueCount, float* output)
{
    // The source frame holds two values: a caller that asks for one gets the left, and outputs
    // beyond the second are silent.
    for (int c = 0; c < valueCount; ++c)
        output[c] = c < 2 ? frame[c] : 0.0f;
}

} // namespace

template <class Buffer>
DirectAccessSource<Buffer>::DirectAccessSource(std::unique_ptr<veyAudioFormatReader> reader)
    : m_buffer(std::make_unique<Buffer>())
{
    setSource(std::move(reader));
}

template <class Buffer> DirectAccessSource<Buffer>::~DirectAccessSource()
{
    // Destroyed by hand so that the buffer goes while the other members still exist.
    m_buffer.reset();
}

template <class Buffer>
void DirectAccessSource<Buffer>::setSource(std::unique_ptr<veyAudioFormatReader> reader)
{
    std::unique_ptr<AudioSource> source;
    double rate = 44100.0;
    int64_t length = 0;
    if (reader) {
        // Rate and length are fetched before the reader is moved into the source, as the pointer
        // is empty afterwards. With no reader the length stays 0 and nothing is pre-buffered.
        rate = double(reader->sampleRate());
        length = int64_t(reader->lengthInFrames());
        source = std::make_unique<CompressedAudioSource>(std::move(reader));
    }
    m_reversed = false;
    m_frame[0] = m_frame[1] = 0.0f;
    m_buffer->setSource(source, length);
    source.reset(); // the previous track's
    m_sampleRate.store(rate);
    m_length.store(length);
    if (length != 0)
        createPreBufferAt(0, 0);
    m_translator.reset();
}

template <class Buffer>
int DirectAccessSource<Buffer>::readFrameAt(int64_t frame, int valueCount, float* output)
{
    float f[2] = {0.0f, 0.0f};
    // Without a source the frame is silence and the result 1; otherwise the result is whatever the
    // buffer's read returned.
    int result = 1;
    if (hasSource()) {
        const auto local = int64_t(m_translator.inverse(double(frame))) - int64_t(m_buffer->offset());
        result = m_buffer->readFrame(local, f);
    }
    copyOut(f, valueCount, output);
    return result;
}

template <class Buffer>
void DirectAccessSource<Buffer>::readFrames(float** channels, int channelCount, int64_t firstFrame,
                                            int frameCount)
{
    // Frame by frame as readFrameAt, with the frames of the block under the play head copied.
    constexpr int BlockFrames = Buffer::BlockFrameCount;
    // Block copies need frames that ascend in memory, so a mirrored source takes the
    // frame-by-frame path throughout.
    const bool forward = m_translator.mode() == 0 && hasSource();
    const auto offset = int64_t(m_buffer->offset());
    int64_t first = 0, end = 0;
    const float* samples = forward ? m_buffer->currentSamples(&first, &end) : nullptr;
    for (int i = 0; i < frameCount;) {
        const int64_t local = firstFrame + i - offset;
        if (samples && local >= first && local < end) {
            // Copies up to the end of the block at most: with end at 88200, local at 88000 and 512
            // frames wanted, n is 200. The next frame then goes through readFrameAt, and the
            // window is fetched again after it.
            const int n = int(std::min<int64_t>(frameCount - i, end - local));
            for (int c = 0; c < channelCount; ++c) {
                if (c < 2)
                    std::copy_n(samples + (local - first) + c * BlockFrames, n, channels[c] + i);
                else
                    std::fill_n(channels[c] + i, n, 0.0f);
            }
            i += n;
            continue;
        }
        readFrameAt(firstFrame + i, 2, m_frame);
        for (int c = 0; c < channelCount; ++c)
            channels[c][i] = c < 2 ? m_frame[c] : 0.0f;
        ++i;
        // That read may have moved the play head to another block, which would leave the old
        // window and pointer out of date.
        if (forward)
            samples = m_buffer->currentSamples(&first, &end);
    }
}

template <class Buffer>
void DirectAccessSource<Buffer>::readInterpolated(int valueCount, float* output, double position)
{
    float out[2] = {0.0f, 0.0f};
    if (hasSource()) {
        const double p = m_translator.inverse(position) - m_buffer->offset();
        // Positions ahead of the first frame give silence. The test also has to precede the cast,
        // which would truncate -0.5 to frame 0.
        if (p >= 0.0) {
            const auto m = int64_t(p);
            // A whole position returns the stored sample untouched and costs one read instead of
            // four.
            if (p == double(m)) {
                m_buffer->readFrame(m, out);
            } else {
                float y[4][2];
                // Two frames on either side of the position: p = 10.25 gives m = 10, reads frames
                // 9 to 12 and blends with t = 0.25.
                for (int k = 0; k < 4; ++k)
                    m_buffer->readFrame(m - 1 + k, y[k]);
                const auto t = float(p - double(m));
                for (int c = 0; c < 2; ++c)
                    out[c] = catmullRom(y[0][c], y[1][c], y[2][c], y[3][c], t);
            }
        }
    }
    copyOut(out, valueCount, output);
}

template <class Buffer>
void DirectAccessSource<Buffer>::readInterpolatedRun(const double* positions, int count, float* left,
                                                     float* right)
{
    if (!hasSource()) {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        return;
    }
    // A deck at rest reads one position over and over: once is enough.
    if (count > 1 && std::all_of(positions + 1, positions + count,
                                 [first = positions[0]](double p) { return p == first; })) {
        // The inner call has a count of 1, so it passes the test above and does not recurse again.
        readInterpolatedRun(positions, 1, left, right);
        std::fill(left + 1, left + count, left[0]);
        std::fill(right + 1, right + count, right[0]);
        return;
    }
    // What readInterpolated does frame by frame, with the frames it needs taken straight from
    // the block under the play head while they lie in it.
    constexpr int BlockFrames = Buffer::BlockFrameCount;
    const double offset = m_buffer->offset();
    int64_t first = 0, end = 0;
    const float* samples = m_buffer->currentSamples(&first, &end);
    for (int i = 0; i < count; ++i) {
        float out[2] = {0.0f, 0.0f};
        const double p = m_translator.inverse(positions[i]) - offset;
        if (p >= 0.0) {
            const auto m = int64_t(p);
            const bool exact = p == double(m);
            const int64_t low = exact ? m : m - 1;
            const int64_t high = exact ? m : m + 2;
            // All the frames needed must lie in the window, not just frame m. For p = 10.25 these
            // are 9 to 12, so l[-1] and l[2] below stay inside the block; near its edges the reads
            // go through the buffer.
            if (samples && low >= first && high < end) {
                const float* l = samples + (m - first);
                // The block stores its channels one after the other, so the right sample lies
                // BlockFrames behind the left.
                const float* r = l + BlockFrames;
                if (exact) {
                    out[0] = l[0];
                    out[1] = r[0];
                } else {
                    const auto t = float(p - double(m));
                    out[0] = catmullRom(l[-1], l[0], l[1], l[2], t);
                    out[1] = catmullRom(r[-1], r[0], r[1], r[2], t);
                }
            } else {
                if (exact) {
                    m_buffer->readFrame(m, out);
                } else {
                    float y[4][2];
                    for (int k = 0; k < 4; ++k)
                        m_buffer->readFrame(m - 1 + k, y[k]);
                    const auto t = float(p - double(m));
                    for (int c = 0; c < 2; ++c)
                        out[c] = catmullRom(y[0][c], y[1][c], y[2][c], y[3][c], t);
                }
                // The reads may have moved the play head to another block.
                samples = m_buffer->currentSamples(&first, &end);
            }
        }
        left[i] = out[0];
        right[i] = out[1];
    }
}

template <class Buffer> void DirectAccessSource<Buffer>::prefetch(double position)
{
    if (!hasSource())
        return;
    // The offset is taken off as in every other read.
    const auto frame = int64_t(m_translator.inverse(position)) - int64_t(m_buffer->offset());
    if (frame < 0)
        return;
    // A block obtained here has to be handed back with release on the way out, whether or not it
    // was requested.
    auto* block = m_buffer->blockFor(uint64_t(frame));
    if (block && !block->loaded.load())
        m_buffer->request(block);
    m_buffer->release(block);
}

template <class Buffer> void DirectAccessSource<Buffer>::setDirection(int mode, double mirrorPosition)
{
    m_translator.setMode(mode, mirrorPosition);
    m_reversed = mode == 1;
}

template <class Buffer> void DirectAccessSource<Buffer>::createPreBufferAt(int64_t position, int purpose)
{
    // The position is passed on with the buffer's offset still in it, as isPreBufferedAt does too.
    if (hasSource())
        m_buffer->createPreBuffer(purpose, double(position));
}

template <class Buffer> bool DirectAccessSource<Buffer>::isPreBufferedAt(int64_t position, int purpose)
{
    if (!hasSource())
        return false;
    const int64_t diff = position - int64_t(m_buffer->offset());
    // A position outside the track has nothing to load, so the answer is true and a caller does
    // not wait for it. canPlayAt answers false for the same positions.
    if (diff < 0 || diff > m_length.load() || m_buffer->tableEmpty())
        return true;
    typename Buffer::Block* blocks[3];
    m_buffer->preBufferBlocks(purpose, blocks);
    // Three states: -1 for no block over the position, 0 for one still loading, 1 for one loaded.
    int covered = -1;
    for (auto* b : blocks) {
        if (!b)
            continue;
        const int64_t start = b->start.load();
        // A pre-buffer block spans 44100 frames: one that starts at 88200 covers 88200 to 132299.
        if (start >= 0 && start <= diff && diff < start + 44100) {
            covered = b->loaded.load() ? 1 : 0;
            break;
        }
    }
    m_buffer->releasePreBufferBlocks(blocks);
    if (covered >= 0)
        return covered == 1;
    // Asking can therefore start the loading: when no block covers the position a new pre-buffer
    // is requested. One that is still loading is left alone, so polling does not request it again.
    m_buffer->createPreBuffer(purpose, double(position));
    return false;
}

template <class Buffer> bool DirectAccessSource<Buffer>::canPlayAt(int64_t position)
{
    if (!hasSource())
        return false;
    const int64_t diff = position - int64_t(m_buffer->offset());
    if (diff < 0 || diff > m_length.load() || m_buffer->tableEmpty())
        return false;
    auto* block = m_buffer->blockFor(uint64_t(diff));
    if (!block)
        return false;
    const bool loaded = block->loaded.load() != 0;
    // The request lets a later call succeed once the block has arrived; this call still answers
    // false.
    if (!loaded)
        m_buffer->request(block);
    m_buffer->release(block);
    return loaded;
}

template <class Buffer> void DirectAccessSource<Buffer>::endBlock(int frames, double rate, bool moving)
{
    // Taken on every call, also when the deck stands still, and before the test that may ignore
    // it.
    const bool missed = m_buffer->takeMissed();
    const auto hz = uint32_t(rate > 0.0 ? rate : 44100.0);
    if (missed && moving && hasSource()) {
        m_dryFrames += frames;
        // Misses in a row add up and are reported once they reach a second. At 44100 Hz with
        // blocks of 512 frames, 86 blocks make 44032 and wait, and the 87th reports 44544. A block
        // without a miss reports a shorter run at once.
        if (m_dryFrames < int64_t(hz))
            return;
    }
    if (m_dryFrames > 0)
        audioGaps().report(AudioGaps::ReaderDry, m_dryFrames, hz);
    m_dryFrames = 0;
}

// The member templates are defined in this source file, so a further buffer type needs its own
// instantiation here to link.
template class DirectAccessSource<AudioStreamingBuffer<44100, 7, 1>>;
template class DirectAccessSource<AudioStreamingBuffer<44100, 5, 49>>;
