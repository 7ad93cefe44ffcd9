#pragma once

namespace vey {

// A set of owned channel arrays of one capacity.
class AudioBuffer
{
public:
    explicit AudioBuffer(int channelCount = 2, int maxFrames = 0);
    ~AudioBuffer();

    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Grows (never shrinks) the capacity, then zeroes every channel.
    void setMaxFrames(int frames);
    void clear();
    // Zeroes the first frames of every channel: what one block wrote.
    void clear(int frames);

    float** channels() const { return m_channels; }
    float* channel(int c) const { return m_channels[c]; }
    int maxFrames() const { return m_maxFrames; }
    int channelCount() const { return m_channelCount; }

    // destination[c] += source[c] for channels 0 and 1.
    static void addStereoBuffers(float** destination, float** source, int frames);

private:
    void release();

    float** m_channels = nullptr;
    int m_maxFrames = 0;
    int m_channelCount = 0;
};

} // namespace vey
