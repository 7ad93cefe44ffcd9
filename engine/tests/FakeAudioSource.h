#pragma once

#include <engine/audiofile/CompressedAudioSource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Frame f reads as (f, -f), so every sample tells where it came from. A held source makes its
// readers wait (ten seconds at most) until it is let go, so a test can see the state before a
// decode ends.
class FakeAudioSource : public AudioSource
{
public:
    explicit FakeAudioSource(int64_t length, unsigned maxFramesPerRead = ~0u, int64_t first = 0)
        : m_length(length), m_max(maxFramesPerRead), m_first(first)
    {
    }
    unsigned read(float** buffers, int numChannels, int64_t start, unsigned numFrames) override
    {
        {
            std::unique_lock<std::mutex> lock(m_gate);
            m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return !m_held; });
        }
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

    void hold()
    {
        std::lock_guard<std::mutex> lock(m_gate);
        m_held = true;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(m_gate);
        m_held = false;
        m_opened.notify_all();
    }

    std::atomic<int> reads{0};

private:
    std::mutex m_gate;
    std::condition_variable m_opened;
    bool m_held = false;
    int64_t m_length;
    unsigned m_max;
    int64_t m_first;
};
