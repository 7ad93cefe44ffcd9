/*
 * Fills audio buffers with uniform random samples between 0 and a gain taken from a level in dB.
 * Init seeds the engine and sets the range, SetLevel moves its upper end, and NextSample draws one
 * value from it. Render generates the first channel and copies it to the others, so the channels
 * carry the same noise.
 */
#include "Engine/TestAppCommon/WhiteNoiseGenerator.h"

#include "Engine/TestAppCommon/SineWaveGenerator.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <chrono>
#include <cmath>
#include <new>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/WhiteNoiseGenerator";
} // namespace

void WhiteNoiseGenerator::Init(double levelDb, double sampleRate)
{
    mSampleRate = sampleRate;
    mLevel = levelDb;
    mGain = 0.0f;
    mEngine.seed(5489u);
    mLower = 0.0f;
    mUpper = 1.0f;
    // Written as a negation so that NaN fails the check too.
    if (!(levelDb <= 0.0))
        AssertionFailure(kFile, 33);
    if (!(sampleRate >= 0.0))
        AssertionFailure(kFile, 34);
    mGain = GainFromLevel(levelDb);
    try {
        std::random_device device;
        mEngine.seed(device());
    } catch (const std::exception&) {
        // No entropy source: still a sequence of this generator's own.
        mEngine.seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    }
    mUpper = mGain;
}

void WhiteNoiseGenerator::SetLevel(double levelDb)
{
    mLevel = levelDb;
    // At -200 dB or below the gain is exactly zero, which makes the samples exactly zero.
    mGain = levelDb <= -200.0 ? 0.0f : GainFromLevel(levelDb);
    mUpper = mGain;
}

float WhiteNoiseGenerator::NextSample()
{
    // The factor is 2 to the power -32, so a draw of 2147483648 gives 0.5. The largest 32-bit draw
    // rounds up to 1.0 as a float, so it is pulled back to the next value below.
    float u = static_cast<float>(mEngine()) * 2.3283064365386963e-10f;
    if (u >= 1.0f)
        u = std::nextafter(1.0f, 0.0f);
    return mLower + (mUpper - mLower) * u;
}

void WhiteNoiseGenerator::Render(const IArray<RCPtr<LIBuffer>>& buffers, int32_t offset, int32_t frames)
{
    // One channel is enough here, as the remaining buffers are filled by copying.
    float* first = nullptr;
    if (CollectChannels(buffers, &first, 1) == 0)
        return;
    Render(&first, 1, offset, frames);
    CopyToOtherBuffers(buffers, offset, frames);
}

void WhiteNoiseGenerator::Render(float* const* channels, int32_t channelCount, int32_t offset, int32_t frames)
{
    if (channelCount <= 0 || !channels[0])
        return;
    float* out = channels[0] + offset;
    for (int32_t i = 0; i < frames; ++i)
        out[i] = NextSample();
    CopyFirstChannel(channels, channelCount, offset, frames);
}

RCPtr<LWhiteNoiseGenerator> LWhiteNoiseGenerator::Create(double levelDb, double sampleRate)
{
    return RCPtr<LWhiteNoiseGenerator>(new (std::nothrow) LWhiteNoiseGenerator(levelDb, sampleRate));
}

LWhiteNoiseGenerator::LWhiteNoiseGenerator(double levelDb, double sampleRate)
{
    Init(levelDb, sampleRate);
}

} // namespace QF
