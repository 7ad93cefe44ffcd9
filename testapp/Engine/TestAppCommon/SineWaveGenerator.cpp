#include "Engine/TestAppCommon/SineWaveGenerator.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <cmath>
#include <cstring>
#include <new>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/SineWaveGenerator";
constexpr double kTwoPi = 6.283185307179586;
} // namespace

float GainFromLevel(double levelDb)
{
    return static_cast<float>(std::pow(10.0, levelDb / 20.0));
}

void CopyFirstChannel(float* const* channels, int32_t channelCount, int32_t offset, int32_t frames)
{
    if (channelCount < 2 || frames <= 0 || !channels[0])
        return;
    for (int32_t c = 1; c < channelCount; ++c)
        if (channels[c] && channels[c] != channels[0])
            std::memcpy(channels[c] + offset, channels[0] + offset,
                        sizeof(float) * static_cast<size_t>(frames));
}

void CopyToOtherBuffers(const IArray<RCPtr<LIBuffer>>& buffers, int32_t offset, int32_t frames)
{
    if (buffers.GetCount() < 2 || frames <= 0 || !buffers.GetData()[0])
        return;
    float* channels[2] = {static_cast<float*>(buffers.GetData()[0]->GetData()), nullptr};
    for (int32_t i = 1; i < buffers.GetCount(); ++i) {
        LIBuffer* buffer = buffers.GetData()[i].Get();
        channels[1] = buffer ? static_cast<float*>(buffer->GetData()) : nullptr;
        CopyFirstChannel(channels, 2, offset, frames);
    }
}

int32_t CollectChannels(const IArray<RCPtr<LIBuffer>>& buffers, float** channels, int32_t capacity)
{
    int32_t n = 0;
    for (int32_t i = 0; i < buffers.GetCount() && n < capacity; ++i) {
        LIBuffer* buffer = buffers.GetData()[i].Get();
        channels[n++] = buffer ? static_cast<float*>(buffer->GetData()) : nullptr;
    }
    return n;
}

void SineWaveGenerator::Init(double levelDb, double frequency, double sampleRate)
{
    mPhase = 0.0;
    mGain = 0.0f;
    mIncrement = 0.0;
    mSampleRate = sampleRate;
    mLevel = levelDb;
    mFrequency = frequency;
    if (!(levelDb <= 0.0))
        AssertionFailure(kFile, 42);
    if (!(frequency >= 0.0))
        AssertionFailure(kFile, 43);
    if (!(sampleRate >= 0.0))
        AssertionFailure(kFile, 44);
    mGain = GainFromLevel(levelDb);
    if (sampleRate != 0.0)
        mIncrement = frequency * kTwoPi / sampleRate;
}

void SineWaveGenerator::SetLevel(double levelDb)
{
    mLevel = levelDb;
    mGain = levelDb <= -200.0 ? 0.0f : GainFromLevel(levelDb);
}

void SineWaveGenerator::SetFrequency(double frequency)
{
    mFrequency = frequency;
    mIncrement = mSampleRate != 0.0 ? frequency * kTwoPi / mSampleRate : 0.0;
}

void SineWaveGenerator::Render(const IArray<RCPtr<LIBuffer>>& buffers, int32_t offset, int32_t frames)
{
    float* first = nullptr;
    if (CollectChannels(buffers, &first, 1) == 0)
        return;
    Render(&first, 1, offset, frames);
    CopyToOtherBuffers(buffers, offset, frames);
}

void SineWaveGenerator::Render(float* const* channels, int32_t channelCount, int32_t offset, int32_t frames)
{
    if (channelCount <= 0 || !channels[0])
        return;
    if (mIncrement == 0.0) {
        AssertionFailure(kFile, 101);
        return;
    }
    float* out = channels[0] + offset;
    for (int32_t i = 0; i < frames; ++i) {
        out[i] = mGain * std::sin(static_cast<float>(mPhase));
        mPhase += mIncrement;
    }
    mPhase -= kTwoPi * std::floor(mPhase / kTwoPi);
    CopyFirstChannel(channels, channelCount, offset, frames);
}

RCPtr<LSineWaveGenerator> LSineWaveGenerator::Create(double levelDb, double frequency, double sampleRate)
{
    return RCPtr<LSineWaveGenerator>(new (std::nothrow) LSineWaveGenerator(levelDb, frequency, sampleRate));
}

LSineWaveGenerator::LSineWaveGenerator(double levelDb, double frequency, double sampleRate)
{
    Init(levelDb, frequency, sampleRate);
}

} // namespace QF
