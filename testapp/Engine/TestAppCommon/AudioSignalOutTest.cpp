#include "Engine/TestAppCommon/AudioSignalOutTest.h"

#include "Engine/TestAppCommon/AudioManager.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/AudioSignalOutTest";
constexpr int32_t kEngineBufferSize = 256;

uint64_t LowChannels(int32_t count)
{
    if (count <= 0)
        return 0;
    return count >= 32 ? 0xFFFFFFFFull : (uint64_t(1) << count) - 1;
}
} // namespace

RCPtr<LAudioSignalOutTest> LAudioSignalOutTest::Create(const LAudioDevice::AudioDeviceID& device,
                                                       int32_t bufferSize, double sampleRate)
{
    return RCPtr<LAudioSignalOutTest>(new (std::nothrow) LAudioSignalOutTest(device, bufferSize, sampleRate));
}

LAudioSignalOutTest::LAudioSignalOutTest(const LAudioDevice::AudioDeviceID& device, int32_t bufferSize,
                                         double sampleRate)
    : mDeviceID(device), mSampleRate(sampleRate), mRequestedBufferSize(bufferSize)
{
}

LAudioSignalOutTest::~LAudioSignalOutTest()
{
    Stop();
    mSine = nullptr;
    mNoise = nullptr;
    mRenderBuffers.RemoveAll();
}

QFRESULT LAudioSignalOutTest::Start()
{
    Stop();
    const String name = LAudioManager::FindDeviceName(mDeviceID);
    if (name.IsEmpty()) {
        gDebugTracer.TraceLine(-1, "  Failed to find audio device matching to \"%s\"",
                               mDeviceID.mName.GetCString());
        return QF_E_FAIL;
    }
    mDevice = LAudioDevice::Create(LAudioDevice::AudioDeviceID{name, mDeviceID.mType});
    if (!mDevice)
        return QF_E_FAIL;
    const QFRESULT opened = mDevice->Open(mSampleRate);
    if (opened < 0)
        return opened;
    mBufferSize = mDevice->IsBufferSizeAvailable(mRequestedBufferSize) ? mRequestedBufferSize
                                                                       : mDevice->GetDefaultBufferSize();
    mCaptureChannels = mDevice->GetNumInputChannels();
    mRenderChannels = mDevice->GetNumOutputChannels();
    mCaptureMask = LowChannels(mCaptureChannels);
    mRenderMask = LowChannels(mRenderChannels);
    // Passes of at most twice the requested size; never less than one
    // period of the size in use, so that a period is one write.
    mBlockCapacity = std::max(2 * mRequestedBufferSize, mBufferSize);
    mRenderBuffers.RemoveAll();
    for (int32_t i = 0; i < mRenderChannels; ++i) {
        const uint32_t bytes = static_cast<uint32_t>(mBlockCapacity) * sizeof(float);
        RCPtr<LIBuffer> buffer(new (std::nothrow) LSampleBuffer(bytes, 0, 1));
        if (!buffer || (bytes && !buffer->GetData()) || mRenderBuffers.Add(buffer) < 0)
            return QF_E_FAIL;
    }
    mSine = LSineWaveGenerator::Create(0.0, 1000.0, mSampleRate);
    mNoise = LWhiteNoiseGenerator::Create(0.0, mSampleRate);
    if (!mSine || !mNoise)
        return QF_E_FAIL;
    mLateCounter = 0;
    mLateReported = 0;
    ApplyOutputMask();
    mDevice->SetCallbackReceiver(RCPtr<LAudioDeviceCallbackReceiver>(this));
    const QFRESULT started = mDevice->Start(mCaptureMask, mRenderMask, mBufferSize, 2);
    return started < 0 ? started : QF_S_OK;
}

void LAudioSignalOutTest::Stop()
{
    if (!mDevice)
        return;
    RCPtr<LAudioDevice> device = mDevice;
    device->Stop();
    // No render pass runs past this: the device's worker takes the same lock.
    device->SetCallbackReceiver(nullptr);
    device->Close();
    mDevice = nullptr;
}

void LAudioSignalOutTest::SetOutputMask(uint32_t mask)
{
    mRequestedMask = mask;
    char text[2 * 32 + 1];
    for (int i = 0; i < 32; ++i) {
        text[2 * i] = (mask >> i) & 1 ? '1' : '0';
        text[2 * i + 1] = ' ';
    }
    text[64] = '\0';
    gDebugTracer.TraceLine(-1, "Audio Output Mask: %s", text);
}

void LAudioSignalOutTest::ApplyOutputMask()
{
    const uint32_t mask = mRequestedMask.load();
    mSignalCount = 0;
    mSilentCount = 0;
    const int32_t channels = std::min(mRenderBuffers.GetCount(), static_cast<int32_t>(kMaxSignalChannels));
    for (int32_t i = 0; i < channels; ++i) {
        LIBuffer* buffer = mRenderBuffers.GetData()[i].Get();
        float* samples = buffer ? static_cast<float*>(buffer->GetData()) : nullptr;
        if ((mask >> i) & 1)
            mSignalChannels[mSignalCount++] = samples;
        else
            mSilentChannels[mSilentCount++] = samples;
    }
    mAppliedMask = mask;
}

int32_t LAudioSignalOutTest::Render(int32_t frames)
{
    if (mRequestedMask.load() != mAppliedMask)
        ApplyOutputMask();
    int32_t remaining = frames;
    int32_t total = 0;
    while (remaining > 0 && mDevice) {
        const int32_t n = std::min(remaining, mBlockCapacity);
        const int32_t type = mSignalType.load();
        if (type == SineWave && mSine)
            mSine->Render(mSignalChannels, mSignalCount, 0, n);
        else if (type == WhiteNoise && mNoise)
            mNoise->Render(mSignalChannels, mSignalCount, 0, n);
        for (int32_t i = 0; i < mSilentCount; ++i) {
            if (!mSilentChannels[i]) {
                AssertionFailure(kFile, 271);
                continue;
            }
            std::memset(mSilentChannels[i], 0, sizeof(float) * static_cast<size_t>(n));
        }
        const int32_t taken = mDevice->WriteOutput(0, n, mRenderBuffers);
        if (taken < n)
            AssertionFailure(kFile, 279);
        if (taken <= 0)
            break;
        remaining -= taken;
        total += taken;
    }
    return total;
}

void LAudioSignalOutTest::RenderSamples(int, int frames, const BufferSet&)
{
    // Late periods are reported here, off the audio thread that counted them.
    for (const int32_t late = mLateCounter.load(); mLateReported < late; ++mLateReported)
        AssertionFailure(kFile, 215);
    if (frames != mBufferSize)
        AssertionFailure(kFile, 192);
    Render(frames);
}

void LAudioSignalOutTest::AudioDeviceAboutToStart(AudioIODevice*)
{
    mLateCounter = 0;
    mLateReported = 0;
    // Two periods fill the device's output queue before playback begins.
    Render(2 * mBufferSize);
}

void LAudioSignalOutTest::RenderDataLate(int)
{
    mLateCounter.fetch_add(1);
}

// ---- engine ----

RCPtr<LAudioSignalOutTestEngine> LAudioSignalOutTestEngine::Create()
{
    return RCPtr<LAudioSignalOutTestEngine>(new (std::nothrow) LAudioSignalOutTestEngine);
}

LAudioSignalOutTestEngine::~LAudioSignalOutTestEngine()
{
    Stop();
}

QFRESULT LAudioSignalOutTestEngine::Start(const AudioSignalOutConfiguration& configuration)
{
    Stop();
    mTest = LAudioSignalOutTest::Create(configuration.device, kEngineBufferSize,
                                        static_cast<double>(configuration.sampleRate));
    return mTest ? mTest->Start() : QF_E_FAIL;
}

QFRESULT LAudioSignalOutTestEngine::Stop()
{
    if (!mTest)
        return 1;
    mTest->Stop();
    mTest = nullptr;
    return QF_S_OK;
}

QFRESULT LAudioSignalOutTestEngine::SetOutputMask(uint32_t mask)
{
    if (!mTest)
        return QF_E_FAIL;
    mTest->SetOutputMask(mask);
    return QF_S_OK;
}

QFRESULT LAudioSignalOutTestEngine::SetSignalType(int32_t type)
{
    if (!mTest)
        return QF_E_FAIL;
    mTest->SetSignalType(type);
    return QF_S_OK;
}

QFRESULT LAudioSignalOutTestEngine::GetOutputMask(uint32_t& mask) const
{
    if (!mTest)
        return QF_E_FAIL;
    mask = mTest->GetOutputMask();
    return QF_S_OK;
}

QFRESULT LAudioSignalOutTestEngine::GetSignalType(int32_t& type) const
{
    if (!mTest)
        return QF_E_FAIL;
    type = mTest->GetSignalType();
    return QF_S_OK;
}

} // namespace QF
