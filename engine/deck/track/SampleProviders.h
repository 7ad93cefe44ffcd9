#pragma once

#include <cstdint>

// What the time-stretching reader reads from. Positions are frames of the track.
class ElastiqueSampleProvider
{
public:
    virtual ~ElastiqueSampleProvider();
    // Non-interleaved: one array per channel, frameCount frames each.
    virtual void readFrames(float** channels, int channelCount, int64_t firstFrame, int frameCount) = 0;
    // 1 when the frame was there (or lies outside the track), 0 on a miss (silence).
    virtual int readFrameAt(int64_t frame, int valueCount, float* output) = 0;
    // A fractional position, interpolated between frames.
    virtual void readInterpolated(int valueCount, float* output, double position) = 0;
    // readInterpolated of two values at each of `count` positions, into left and right.
    virtual void readInterpolatedRun(const double* positions, int count, float* left, float* right);
    virtual double sampleRate() = 0;
    virtual double lengthInFrames() = 0;
    // Asks for the block of a position to be decoded; never waits.
    virtual void prefetch(double position) = 0;
    virtual bool hasSource() = 0;
    virtual int numChannels() = 0;
    // Mode 0 forward, 1 mirrored around mirrorPosition (reverse play).
    virtual void setDirection(int mode, double mirrorPosition) = 0;
    // A position as the reader sees it in the current direction.
    virtual double forwardPosition(double position) = 0;
};

// What the beat audio reader reads from.
class BeatAudioReaderSampleProvider
{
public:
    virtual ~BeatAudioReaderSampleProvider();
    // Frames of the track: an int would overflow after about 6.2 hours at 96 kHz.
    virtual void createPreBufferAt(int64_t position, int purpose) = 0;
    virtual bool isPreBufferedAt(int64_t position, int purpose) = 0;
    virtual bool canPlayAt(int64_t position) = 0;
    virtual void readInterpolated(int valueCount, float* output, double position) = 0;
    // readInterpolated of two values at each of `count` positions, into left and right.
    virtual void readInterpolatedRun(const double* positions, int count, float* left, float* right);
    virtual double lengthInFrames() = 0;
    virtual double sampleRate() = 0;
    virtual int numChannels() = 0;
};
