#pragma once

// A sine at a fixed level written into channel 0 of a buffer array and
// copied to the other channels; the phase carries on from block to block.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstdint>

namespace QF {

// 10^(level/20) in double, as float.
float GainFromLevel(double levelDb);

class SineWaveGenerator
{
public:
    SineWaveGenerator() = default;
    explicit SineWaveGenerator(double sampleRate) : mSampleRate(sampleRate) {}

    void Init(double levelDb, double frequency, double sampleRate);
    void SetLevel(double levelDb);
    double GetLevel() const { return mLevel; }
    void SetFrequency(double frequency);
    double GetFrequency() const { return mFrequency; }
    void SetPhase(double phase) { mPhase = phase; }
    double GetPhase() const { return mPhase; }
    float GetGain() const { return mGain; }
    double GetIncrement() const { return mIncrement; }

    void Render(const IArray<RCPtr<LIBuffer>>& buffers, int32_t offset, int32_t frames);
    // The same over plain channel pointers (the render pass keeps its
    // channel lists without counted references).
    void Render(float* const* channels, int32_t channelCount, int32_t offset, int32_t frames);

private:
    double mSampleRate = 0.0;
    double mLevel = 0.0;
    double mFrequency = 0.0;
    float mGain = 0.0f;
    double mIncrement = 0.0;
    double mPhase = 0.0;
};

class LSineWaveGenerator : public virtual LRefCountedObject, public SineWaveGenerator
{
public:
    static RCPtr<LSineWaveGenerator> Create(double levelDb, double frequency, double sampleRate);

private:
    LSineWaveGenerator(double levelDb, double frequency, double sampleRate);
};

// Copies frames [offset, offset + frames) of channel 0 into every other channel.
void CopyFirstChannel(float* const* channels, int32_t channelCount, int32_t offset, int32_t frames);
// The same between the buffers of an array.
void CopyToOtherBuffers(const IArray<RCPtr<LIBuffer>>& buffers, int32_t offset, int32_t frames);
// The channels' sample pointers, at most `capacity`; returns the count taken.
int32_t CollectChannels(const IArray<RCPtr<LIBuffer>>& buffers, float** channels, int32_t capacity);

} // namespace QF
