#pragma once

#include "audiofile/veyAudioFormatReader.h"

#include <FLAC/stream_decoder.h>

// Native FLAC (".flac") and Ogg FLAC (".oga"). Keeps the last decoded block and seeks
// only when a read starts outside it.
class flacFileReader : public veyAudioFormatReader
{
public:
    explicit flacFileReader(vey::refptr<veyFile> file);
    ~flacFileReader() override;

    bool open() override;
    std::unique_ptr<veyAudioFormatReader> clone() override;
    void close() override;
    unsigned numChannels() override { return m_channels; }
    unsigned sampleRate() override { return m_sampleRate; }
    unsigned preferredBlockSize() override { return m_minBlockSize * m_channels; }
    unsigned bitsPerSample() override { return 32; }
    uint64_t lengthInFrames() override { return m_totalSamples; }
    unsigned readInterleaved(float* destination, uint64_t startSample, unsigned numSamples) override;

private:
    static FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                      size_t* bytes, void* client);
    static FLAC__StreamDecoderSeekStatus seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                      void* client);
    static FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                      void* client);
    static FLAC__StreamDecoderLengthStatus lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool eofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                 void* client);
    static void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                              void* client);

    bool contains(uint64_t sample) const;
    bool tryHealingSeek(uint64_t targetFrame);

    FLAC__StreamDecoder* m_decoder = nullptr;
    unsigned m_minBlockSize = 0;
    unsigned m_maxBlockSize = 0;
    unsigned m_minFrameSize = 0;
    unsigned m_maxFrameSize = 0;
    unsigned m_sampleRate = 0;
    unsigned m_channels = 0;
    unsigned m_bitsPerSample = 0;
    uint64_t m_totalSamples = 0;
    unsigned char m_md5[16] = {};
    bool m_streamInfoSeen = false;
    std::vector<float> m_block;
    unsigned m_blockCount = 0;
    uint64_t m_blockStart = 0;
    float m_scale = 1.0f;
};
