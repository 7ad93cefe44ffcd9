/*
 * Owns one float array per channel, all of the same capacity. Growing replaces the arrays, so
 * pointers taken earlier from channels() or channel() are no longer valid after setMaxFrames has
 * grown the buffer.
 */
#include "engine/nodes/AudioBuffer.h"

#include <algorithm>

namespace vey {

AudioBuffer::AudioBuffer(int channelCount, int maxFrames) : m_channelCount(channelCount)
{
    // The parentheses make every pointer null; with a capacity of 0 they stay null, which clear
    // checks for.
    m_channels = new float*[m_channelCount]();
    setMaxFrames(maxFrames);
}

AudioBuffer::~AudioBuffer()
{
    release();
}

void AudioBuffer::release()
{
    if (!m_channels)
        return;
    for (int c = 0; c < m_channelCount; ++c)
        delete[] m_channels[c];
    delete[] m_channels;
    m_channels = nullptr;
}

void AudioBuffer::setMaxFrames(int frames)
{
    if (frames > m_maxFrames) {
        // Allocate first so that a failure keeps the old buffer whole.
        float** fresh = new float*[m_channelCount]();
        try {
            for (int c = 0; c < m_channelCount; ++c)
                fresh[c] = new float[frames];
        } catch (...) {
            // Arrays not reached yet are still null, and delete[] does nothing on those.
            for (int c = 0; c < m_channelCount; ++c)
                delete[] fresh[c];
            delete[] fresh;
            throw;
        }
        release();
        m_channels = fresh;
        m_maxFrames = frames;
    }
    // Also runs when nothing grew, so setMaxFrames always wipes the contents.
    clear();
}

void AudioBuffer::clear()
{
    clear(m_maxFrames);
}

void AudioBuffer::clear(int frames)
{
    // With a capacity of 1024, 4096 becomes 1024 and -5 becomes 0.
    const int n = frames < m_maxFrames ? (frames > 0 ? frames : 0) : m_maxFrames;
    for (int c = 0; c < m_channelCount; ++c)
        if (m_channels[c])
            std::fill_n(m_channels[c], n, 0.0f);
}

void AudioBuffer::addStereoBuffers(float** destination, float** source, int frames)
{
    for (int c = 0; c < 2; ++c) {
        float* d = destination[c];
        const float* s = source[c];
        for (int i = 0; i < frames; ++i)
            d[i] += s[i];
    }
}

} // namespace vey
