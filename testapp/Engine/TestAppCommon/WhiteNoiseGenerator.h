#pragma once

// Uniform noise in [0, gain) written into channel 0 of a buffer array and
// copied to the other channels; each generator starts from its own seed.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstdint>
#include <random>

namespace QF {

class WhiteNoiseGenerator
{
public:
    WhiteNoiseGenerator() = default;
    explicit WhiteNoiseGenerator(double sampleRate) : mSampleRate(sampleRate) {}

    void Init(double levelDb, double sampleRate);
    void SetLevel(double levelDb);
    double GetLevel() const { return mLevel; }
    float GetGain() const { return mGain; }

    void Render(const IArray<RCPtr<LIBuffer>>& buffers, int32_t offset, int32_t frames);
    void Render(float* const* channels, int32_t channelCount, int32_t offset, int32_t frames);

private:
    float NextSample();

    double mSampleRate = 0.0;
    double mLevel = 0.0;
    float mGain = 0.0f;
    std::mt19937 mEngine{5489u};
    float mLower = 0.0f;
    float mUpper = 1.0f;
};

class LWhiteNoiseGenerator : public virtual LRefCountedObject, public WhiteNoiseGenerator
{
public:
    static RCPtr<LWhiteNoiseGenerator> Create(double levelDb, double sampleRate);

private:
    LWhiteNoiseGenerator(double levelDb, double sampleRate);
};

} // namespace QF
