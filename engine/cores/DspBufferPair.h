#pragma once

// Two long delay memories (32 s at 48 kHz plus 100 frames per channel) with a
// block writer that wraps around.
class DspBufferPair
{
public:
    static constexpr unsigned Frames = 1536100;

    DspBufferPair();
    ~DspBufferPair();

    DspBufferPair(const DspBufferPair&) = delete;
    DspBufferPair& operator=(const DspBufferPair&) = delete;

    // Copies two channels into the memory at the write index. A block longer than
    // the memory keeps its last Frames frames, as if written frame by frame.
    void writeBlock(float** source, unsigned frames);

    float** channels() { return m_channels; }
    int writeIndex() const { return m_writeIndex; }
    void setWriteIndex(int index) { m_writeIndex = index; }

private:
    int m_writeIndex = 0;
    float** m_channels;
};
