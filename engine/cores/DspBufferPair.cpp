/*
 * Owns two zero-filled channel memories and writes stereo blocks into them as a ring, splitting a
 * block that crosses the end into two copies.
 */
#include "engine/cores/DspBufferPair.h"

#include <algorithm>

DspBufferPair::DspBufferPair() : m_channels(new float*[2])
{
    m_channels[0] = new float[Frames]();
    m_channels[1] = new float[Frames]();
}

DspBufferPair::~DspBufferPair()
{
    delete[] m_channels[0];
    delete[] m_channels[1];
    delete[] m_channels;
}

void DspBufferPair::writeBlock(float** source, unsigned frames)
{
    unsigned offset = 0;
    unsigned w = static_cast<unsigned>(m_writeIndex);
    // An index equal to Frames is normal after a block that ends exactly at the end; room is then
    // 0 and the next block starts at frame 0.
    if (w > Frames)
        w = Frames;
    if (frames > Frames) {
        // Only the last Frames frames survive a longer block.
        offset = frames - Frames;
        // Skipped frames still move the index: from 10, a block of Frames + 5 starts at 15 and
        // also ends at 15.
        w = static_cast<unsigned>((w + offset) % Frames);
        frames = Frames;
    }
    const unsigned room = Frames - w;
    for (int c = 0; c < 2; ++c) {
        const float* src = source[c] + offset;
        float* dst = m_channels[c];
        if (frames <= room) {
            std::copy_n(src, frames, dst + w);
        } else {
            std::copy_n(src, room, dst + w);
            std::copy_n(src + room, frames - room, dst);
        }
    }
    m_writeIndex = static_cast<int>(frames <= room ? w + frames : frames - room);
}
