#pragma once

#include "engine/audiofile/veyAudioFormatReader.h"

#include <vorbis/vorbisfile.h>

// Ogg Vorbis (".ogg"): seekable files with a single logical bitstream only. Decodes to float
// without a detour through 16-bit samples.
class oggFileReader : public veyAudioFormatReader
{
public:
    explicit oggFileReader(vey::refptr<veyFile> file);
    ~oggFileReader() override;

    bool open() override;
    std::unique_ptr<veyAudioFormatReader> clone() override;
    void close() override;
    unsigned numChannels() override;
    unsigned sampleRate() override;
    int bitRate() override;
    unsigned bitsPerSample() override { return 32; }
    uint64_t lengthInFrames() override;
    unsigned readInterleaved(float* destination, uint64_t startSample, unsigned numSamples) override;
    unsigned readDeinterleaved(float** channels, uint64_t startFrame, unsigned numFrames,
                               unsigned channelsWanted) override;

private:
    static size_t readCallback(void* buffer, size_t size, size_t count, void* source);
    static int seekCallback(void* source, ogg_int64_t offset, int whence);
    static long tellCallback(void* source);

    // False (after the warning) when the stream cannot be put at the frame.
    bool seekToFrame(uint64_t frame);
    // Up to frames decoded frames of the first bitstream as planes; below 1 at the end or on
    // an error.
    long decodeFloat(float*** planes, unsigned frames);

    OggVorbis_File m_vorbis{};
    bool m_initialised = false;
};
