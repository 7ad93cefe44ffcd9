#pragma once

#include "engine/audiofile/veyAudioFormatReader.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVStream;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// MP3, MP4, M4A, AAC, AIFF and WAV through FFmpeg. Sample positions stay exact across
// seeks: the decoder's priming is measured at open, seeks land a few codec frames
// early and decoding runs forward to the exact sample. The length is measured at open too,
// as the frames that reads deliver.
class ffmpegFileReader : public veyAudioFormatReader
{
public:
    explicit ffmpegFileReader(vey::refptr<veyFile> file);
    ~ffmpegFileReader() override;

    bool open() override;
    std::unique_ptr<veyAudioFormatReader> clone() override;
    void close() override;
    unsigned numChannels() override;
    unsigned sampleRate() override;
    int sampleOffsetForSerato() override;
    int sampleOffsetForRekordbox() override;
    int sampleOffsetForTraktor() override;
    int selectAudioStream(int n) override;
    uint64_t lengthInFrames() override;
    unsigned readInterleaved(float* destination, uint64_t startSample, unsigned numSamples) override;
    unsigned readStereo(float** channels, uint64_t startFrame, unsigned numFrames) override;
    int64_t startTimestamp() override { return m_startTimestamp; }

private:
    static int readCallback(void* opaque, uint8_t* buffer, int size);
    static int64_t seekCallback(void* opaque, int64_t offset, int whence);

    bool openStream(int index);
    void closeDecoder();
    void freeAll();
    bool measurePriming();
    void measureLength();
    // Decodes from the current position to the end of the stream; the end of the last frame
    // in our frame positions, -1 when no frame came.
    // The next decoded frame into m_frame, feeding packets of our stream and draining the
    // decoder at the end of the file; false at the end or on an error.
    bool receiveFrame(bool& draining);
    int64_t decodeToEnd();
    // Our frame position of the frame just decoded.
    int64_t frameStart() const;
    int64_t samples(int64_t timestamp) const;
    bool seekTo(int64_t frame);
    // Decodes from the current position into the output through one resampler;
    // returns frames delivered.
    unsigned decodeInto(SwrContext* resampler, uint8_t** output, bool planar, int64_t frame, unsigned frames);
    bool isCodec(int codecId) const;

    int m_wantedStream = -1;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_channels = 0;
    int m_bytesPerSample = 0;
    bool m_planar = false;
    std::vector<uint8_t*> m_planes;
    SwrContext* m_interleaved = nullptr;
    SwrContext* m_stereo = nullptr;
    int64_t m_length = 0;
    // The frames a read from the start delivers.
    int64_t m_frames = 0;
    int64_t m_priming = 0;
    // The stream's sample time of our frame 0: where the first frame the decoder delivers
    // from the start begins (after the encoder delay it drops, if any).
    int64_t m_origin = 0;
    int64_t m_startSkip = 0;
    int64_t m_startTimestamp = 0;
    int64_t m_nextFrame = -1;
    int64_t m_nextStereoFrame = -1;
    // Bytes at the start of the file that the demuxer does not see (a huge leading tag).
    int64_t m_hidden = 0;
};
