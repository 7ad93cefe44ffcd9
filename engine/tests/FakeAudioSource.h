#pragma once

#include <audiofile/CompressedAudioSource.h>

#include <algorithm>
#include <atomic>

// Frame f reads as (f, -f), so every sample tells where it came from.
class FakeAudioSource : public AudioSource
{
public:
    explicit FakeAudioSource(int64_t length, unsigned maxFramesPerRead = ~0u, int64_t first = 0)
        : m_length(length), m_max(maxFramesPerRead), m_first(first)
    {
    }
    unsigned read(float** buffers, int numChannels, int64_t start, unsigned numFrames) override
    {
        ++reads;
        if (numChannels != 2 || start < 0 || start >= m_length)
            return 0;
        const auto n = unsigned(std::min<int64_t>({int64_t(numFrames), m_length - start, int64_t(m_max)}));
        for (unsigned i = 0; i < n; ++i) {
            buffers[0][i] = float(start + i);
            buffers[1][i] = -float(start + i);
        }
        return n;
    }
    uint64_t lengthInSamples() override { return uint64_t(m_length); }
    void releaseFile() override {}
    int64_t firstSamplePosition() override { return m_first; }

    std::atomic<int> reads{0};

private:
    int64_t m_length;
    unsigned m_max;
    int64_t m_first;
};
