#pragma once

// Plays a test signal (a 1 kHz sine or white noise at full scale) on a
// chosen set of the board's outputs, for the operator to check by ear.

#include "Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider.h"
#include "Engine/TestAppCommon/SineWaveGenerator.h"
#include "Engine/TestAppCommon/WhiteNoiseGenerator.h"

#include <atomic>
#include <cstdint>

namespace QF {

class LAudioSignalOutTest : public LAudioDeviceCallbackReceiver
{
public:
    enum SignalType
    {
        SineWave = 0,
        WhiteNoise = 1
    };
    static constexpr int kMaxSignalChannels = 32;

    static RCPtr<LAudioSignalOutTest> Create(const LAudioDevice::AudioDeviceID& device, int32_t bufferSize,
                                             double sampleRate);
    ~LAudioSignalOutTest() override;

    QFRESULT Start();
    void Stop();
    // Bit i plays the signal on output i (0 to 31); taken over by the next
    // render pass.
    void SetOutputMask(uint32_t mask);
    uint32_t GetOutputMask() const { return mRequestedMask.load(); }
    void SetSignalType(int32_t type) { mSignalType = type; }
    int32_t GetSignalType() const { return mSignalType.load(); }
    int32_t GetBufferSize() const { return mBufferSize; }
    int32_t GetLateCounter() const { return mLateCounter.load(); }
    const RCPtr<LAudioDevice>& GetDevice() const { return mDevice; }

    void RenderSamples(int offset, int frames, const BufferSet& inputs) override;
    void AudioDeviceAboutToStart(AudioIODevice* device) override;
    void RenderDataLate(int missingFrames) override;

private:
    LAudioSignalOutTest(const LAudioDevice::AudioDeviceID& device, int32_t bufferSize, double sampleRate);
    void ApplyOutputMask();
    int32_t Render(int32_t frames);

    LAudioDevice::AudioDeviceID mDeviceID;
    double mSampleRate = 0.0;
    int32_t mRequestedBufferSize = 0;
    RCPtr<LAudioDevice> mDevice;
    int32_t mCaptureChannels = 0;
    uint64_t mCaptureMask = 0;
    int32_t mRenderChannels = 0;
    uint64_t mRenderMask = 0;
    int32_t mBufferSize = 0;
    // Written by the view's thread, read by the render pass.
    std::atomic<uint32_t> mRequestedMask{0};
    uint32_t mAppliedMask = 0;
    BufferSet mRenderBuffers;
    int32_t mBlockCapacity = 0;
    std::atomic<int32_t> mLateCounter{0};
    int32_t mLateReported = 0;
    // Plain pointers into the render buffers: the render pass rebuilds them
    // without touching reference counts or the heap.
    float* mSignalChannels[kMaxSignalChannels] = {};
    int32_t mSignalCount = 0;
    float* mSilentChannels[kMaxSignalChannels] = {};
    int32_t mSilentCount = 0;
    std::atomic<int32_t> mSignalType{SineWave};
    RCPtr<LSineWaveGenerator> mSine;
    RCPtr<LWhiteNoiseGenerator> mNoise;
};

// What the audio-out views hold: one test at a time, started for a configuration.
class LAudioSignalOutTestEngine : public virtual LRefCountedObject
{
public:
    static RCPtr<LAudioSignalOutTestEngine> Create();
    ~LAudioSignalOutTestEngine() override;

    QFRESULT Start(const AudioSignalOutConfiguration& configuration);
    // 1 when there is no test.
    QFRESULT Stop();
    QFRESULT SetOutputMask(uint32_t mask);
    QFRESULT SetSignalType(int32_t type);
    QFRESULT GetOutputMask(uint32_t& mask) const;
    QFRESULT GetSignalType(int32_t& type) const;
    const RCPtr<LAudioSignalOutTest>& GetTest() const { return mTest; }

private:
    LAudioSignalOutTestEngine() = default;
    RCPtr<LAudioSignalOutTest> mTest;
};

} // namespace QF
