#pragma once

#include "engine/audiofile/veyAudioFormatReader.h"

#include <FLAC/stream_decoder.h>

// Native FLAC (".flac") and Ogg FLAC (".oga"). Keeps the last decoded block, one plane of
// floats per channel, and seeks only when a read starts neither inside it nor where decoding
// stands. Reads copy from the planes to the caller's buffers; a channel read decodes a block
// that fits whole straight into them.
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
    unsigned readDeinterleaved(float** channels, uint64_t startFrame, unsigned numFrames,
                               unsigned channelsWanted) override;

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

    // Whether the block holds the interleaved sample index.
    bool contains(uint64_t sample) const;
    void emptyBlock();
    bool tryHealingSeek(uint64_t targetFrame);
    // Seeks to the frame of the interleaved index unless the block holds it; false when the
    // position cannot be reached.
    bool seekUnlessBuffered(uint64_t startSample);
    // Decodes forward until the block holds the interleaved index; false at the end.
    bool decodeUpTo(uint64_t position);
    // One frame into the block (or straight to the caller, see m_direct); false on a failure.
    bool decodeSingle();

    static constexpr uint64_t NoPosition = ~uint64_t(0);
    // Where a two-channel read wants the next frame decoded to, when it fits whole.
    struct Direct
    {
        float** channels = nullptr;
        unsigned copied = 0;
        unsigned offset = 0;
        unsigned room = 0;
        uint64_t frame = 0;
        unsigned written = 0;
    };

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
    // The last decoded block: m_blockChannels planes of m_blockFrames floats each.
    std::vector<float> m_block;
    unsigned m_blockFrames = 0;
    unsigned m_blockChannels = 0;
    // Interleaved index of the block's first sample, counted with the block's channels.
    uint64_t m_blockStart = 0;
    // The first frame the decoder delivers next, when known.
    uint64_t m_decoderAt = NoPosition;
    Direct m_direct;
    uint64_t m_fileSize = 0;
    uint64_t m_filePos = 0;
    float m_scale = 1.0f;
};
