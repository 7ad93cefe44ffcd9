#pragma once

#include "engine/deck/track/AudioStreamingBuffer.h"
#include "engine/deck/track/SampleProviders.h"

#include <atomic>
#include <memory>

class veyAudioFormatReader;

// Maps reading positions for reverse play: identity, or a mirror around a position.
class DirectionTranslator
{
public:
    void reset();
    void setMode(int mode, double mirrorPosition);
    int mode() const { return m_mode; }
    double forward(double x) const { return (this->*m_forward)(x); }
    double inverse(double x) const { return (this->*m_inverse)(x); }

private:
    double identity(double x) const { return x; }
    double mirror(double x) const { return 2.0 * m_mirrorPosition - x; }

    double (DirectionTranslator::*m_forward)(double) const = &DirectionTranslator::identity;
    double (DirectionTranslator::*m_inverse)(double) const = &DirectionTranslator::identity;
    int m_mode = 0;
    double m_mirrorPosition = 0.0;
};

// How playback reads a loaded track: owns the streaming buffer and its threads. Every
// read is non-blocking; what is not decoded yet reads as silence.
template <class Buffer>
class DirectAccessSource : public ElastiqueSampleProvider, public BeatAudioReaderSampleProvider
{
public:
    explicit DirectAccessSource(std::unique_ptr<veyAudioFormatReader> reader = {});
    ~DirectAccessSource() override;

    // A new track (or none); runs off the audio thread.
    void setSource(std::unique_ptr<veyAudioFormatReader> reader);

    void readFrames(float** channels, int channelCount, int64_t firstFrame, int frameCount) override;
    int readFrameAt(int64_t frame, int valueCount, float* output) override;
    void readInterpolated(int valueCount, float* output, double position) override;
    void readInterpolatedRun(const double* positions, int count, float* left, float* right) override;
    double sampleRate() override { return m_sampleRate.load(); }
    double lengthInFrames() override { return double(m_length.load()); }
    void prefetch(double position) override;
    bool hasSource() override { return m_length.load() != 0; }
    int numChannels() override { return 2; }
    // Must come from the thread that reads.
    void setDirection(int mode, double mirrorPosition) override;
    double forwardPosition(double position) override { return m_translator.forward(position); }

    void createPreBufferAt(int64_t position, int purpose) override;
    bool isPreBufferedAt(int64_t position, int purpose) override;
    bool canPlayAt(int64_t position) override;

    // Audio thread, once per rendered block of `frames` frames at `rate`: a run of moving blocks
    // that read audio not decoded yet is one gap of the output, recorded when it ends (or once
    // a second while it lasts).
    void endBlock(int frames, double rate, bool moving);

    bool reversed() const { return m_reversed; }
    Buffer& buffer() { return *m_buffer; }

private:
    DirectionTranslator m_translator;
    std::unique_ptr<Buffer> m_buffer;
    std::atomic<double> m_sampleRate{44100.0};
    std::atomic<int64_t> m_length{0};
    bool m_reversed = false;
    float m_frame[2] = {0.0f, 0.0f};
    int64_t m_dryFrames = 0;
};

using DeckDirectAccessSource = DirectAccessSource<AudioStreamingBuffer<44100, 5, 49>>;
using PlayerDirectAccessSource = DirectAccessSource<AudioStreamingBuffer<44100, 7, 1>>;

extern template class DirectAccessSource<AudioStreamingBuffer<44100, 7, 1>>;
extern template class DirectAccessSource<AudioStreamingBuffer<44100, 5, 49>>;
