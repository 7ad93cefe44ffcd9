#pragma once

#include "audiofile/veyAudioFormatReader.h"

#include <vorbis/vorbisfile.h>

// Ogg Vorbis (".ogg"): seekable files with a single logical bitstream only.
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

private:
    static size_t readCallback(void* buffer, size_t size, size_t count, void* source);
    static int seekCallback(void* source, ogg_int64_t offset, int whence);
    static long tellCallback(void* source);

    OggVorbis_File m_vorbis{};
    bool m_initialised = false;
};
