/*
 * Delays a stereo signal in a ring buffer, feeds the delayed signal back and adds the dry input.
 * processFrame writes first and reads afterwards, either at one length or blended between two
 * while a crossfade runs. record keeps the same ring and smoothers moving without output, and
 * clearTail empties the part that can still be heard. The memory belongs to someone else and must
 * be set before processFrame is called.
 */
#include "engine/cores/SmoothedDelayLine.h"

#include "engine/cores/DspBufferPair.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int MemoryFrames = static_cast<int>(DspBufferPair::Frames);

} // namespace

void SmoothedDelayLine::prepare(float sampleRate)
{
    m_sampleRate = sampleRate;
    m_delay = 0;
    m_previousDelay = 0;
    m_targetDelay = static_cast<int>(sampleRate * 0.5f + 0.5f);
    m_delayTime = 500.0f;
    feedback.resetTo(0.0f);
    dryGain.resetTo(0.0f);
    m_lastLeft = 0.0f;
    m_lastRight = 0.0f;
    // A nonzero position puts the first frames in the crossfade branch with both lengths 0; the
    // target length is taken only when the position is 0 again.
    m_crossfadePosition = -1.0f;
    m_crossfadeIncrement = 1.0f / (sampleRate * 0.018f);
    // Write index and memory contents stay as they are.
}

void SmoothedDelayLine::clearTail(int reach)
{
    if (m_memory) {
        // After the write index goes to 0, a read d frames back lands at MemoryFrames - d.
        reach = std::max({reach, m_delay, m_previousDelay, m_targetDelay}) + 2;
        const int from = std::max(0, MemoryFrames - reach);
        for (int c = 0; c < 2; ++c)
            std::fill(m_memory[c] + from, m_memory[c] + MemoryFrames, 0.0f);
    }
    m_writeIndex = 0;
    m_lastLeft = 0.0f;
    m_lastRight = 0.0f;
}

void SmoothedDelayLine::record(const float* left, const float* right, int frames)
{
    // The smoothers advance even when there is no memory to write.
    feedback.advance(frames);
    dryGain.advance(frames);
    if (!m_memory || frames <= 0)
        return;
    // A block longer than the memory leaves its last frames, as frame by frame.
    if (frames > MemoryFrames) {
        const int skipped = frames - MemoryFrames;
        // The index moves past the skipped frames as if they had been written; the 64-bit sum
        // avoids overflow.
        m_writeIndex = int((int64_t(m_writeIndex) + skipped) % MemoryFrames);
        left += skipped;
        right += skipped;
        frames = MemoryFrames;
    }
    // Up to the end of the memory first, then the remainder from its start: 10 frames with 4
    // places left are split into 4 and 6, and the index becomes 6.
    const int first = std::min(frames, MemoryFrames - m_writeIndex);
    std::copy_n(left, first, m_memory[0] + m_writeIndex);
    std::copy_n(right, first, m_memory[1] + m_writeIndex);
    std::copy_n(left + first, frames - first, m_memory[0]);
    std::copy_n(right + first, frames - first, m_memory[1]);
    m_writeIndex = first == frames ? m_writeIndex + frames : frames - first;
    if (m_writeIndex == MemoryFrames)
        m_writeIndex = 0;
}

void SmoothedDelayLine::setTargetDelay(int frames)
{
    // Outside the memory the reads would run past it.
    m_targetDelay = std::clamp(frames, 0, MemoryFrames - 1);
}

void SmoothedDelayLine::processFrame(float* outLeft, float* outRight, float inLeft, float inRight)
{
    feedback.invokeCallback();
    dryGain.invokeCallback();
    const float fb = feedback.value();

    float* left = m_memory[0];
    float* right = m_memory[1];
    left[m_writeIndex] = inLeft + m_lastLeft * fb;
    right[m_writeIndex] = inRight + m_lastRight * fb;
    const int w = m_writeIndex + 1 == MemoryFrames ? 0 : m_writeIndex + 1;
    m_writeIndex = w;

    // The write index has already moved on, so d = 0 reads the frame just written. With d at most
    // MemoryFrames - 1 the difference is at least -MemoryFrames, and one addition brings it back
    // into range.
    auto position = [w](int d) {
        const int p = w - d - 1;
        return p < 0 ? p + MemoryFrames : p;
    };

    if (m_crossfadePosition == 0.0f) {
        const int p = position(m_delay);
        *outLeft = left[p];
        *outRight = right[p];
        // A target set during a crossfade waits here until that one has ended, so no more than two
        // lengths are ever blended.
        if (m_targetDelay != m_delay) {
            m_previousDelay = m_delay;
            m_delay = m_targetDelay;
            m_crossfadePosition = m_crossfadeIncrement;
        }
    } else {
        const int pa = position(m_previousDelay);
        const int pb = position(m_delay);
        *outLeft = left[pa] + (left[pb] - left[pa]) * m_crossfadePosition;
        *outRight = right[pa] + (right[pb] - right[pa]) * m_crossfadePosition;
        m_crossfadePosition += m_crossfadeIncrement;
        if (m_crossfadePosition > 1.0f)
            m_crossfadePosition = 0.0f;
    }

    // What feeds back is the delayed signal before the dry mix.
    m_lastLeft = *outLeft;
    m_lastRight = *outRight;
    *outLeft += inLeft * dryGain.value();
    *outRight += inRight * dryGain.value();
}
