#pragma once

// Streams audio between a test and one or two board devices picked by name
// pattern: a capture device and a render device, each run by an entry with
// its own client; one entry does both when the patterns meet one device.

#include "Engine/TestAppCommon/AudioDeviceClient.h"

#include <atomic>

namespace QF {

class AudioManagerCallbackReceiver
{
public:
    // One device period's captured frames, one buffer per capture channel.
    virtual void OnCaptureSamples(const IArray<RCPtr<LIBuffer>>& capture, int32_t offset, int32_t frames) = 0;
    // Fill the (zeroed) render buffers with the next period's frames.
    virtual void OnRenderSamples(IArray<RCPtr<LIBuffer>>& render, int32_t offset, int32_t frames) = 0;
    virtual ~AudioManagerCallbackReceiver() = default;
};

class LAudioManagerCallbackReceiver : public virtual LRefCountedObject, public AudioManagerCallbackReceiver
{
public:
    LAudioManagerCallbackReceiver() = default;
    LAudioManagerCallbackReceiver(const LAudioManagerCallbackReceiver&) = delete;
    LAudioManagerCallbackReceiver& operator=(const LAudioManagerCallbackReceiver&) = delete;
};

struct AudioStreamingParameters
{
    // Names are ECMAScript patterns searched in the device names.
    LAudioDevice::AudioDeviceID inputDevicePattern;
    LAudioDevice::AudioDeviceID outputDevicePattern;
    double sampleRate = 0.0;
    int32_t bufferSize = 0;
};

class LAudioDeviceClientEntry : public LAudioDeviceClientCallbackReceiver
{
public:
    static RCPtr<LAudioDeviceClientEntry> Create();
    ~LAudioDeviceClientEntry() override;

    RCPtr<LAudioDeviceClient> GetClient() const { return mClient; }
    QFRESULT PrepareAudioClient(const LAudioDevice::AudioDeviceID& device, int32_t bufferSize, bool isInput,
                                double sampleRate, bool isOutput);
    QFRESULT StartAudioClient();
    QFRESULT StopAudioClient();
    QFRESULT UnprepareAudioClient();
    void SetReceiver(const RCPtr<LAudioManagerCallbackReceiver>& receiver);
    int32_t GetBufferSize() const { return mBufferSize; }
    int32_t GetLateCounter() const { return mLateCounter.load(); }
    const BufferSet& GetRenderBuffers() const { return mRenderBuffers; }

    void RenderSamples(const RCPtr<LAudioDeviceClient>& client, int offset, int frames,
                       const BufferSet& inputs) override;
    void AudioDeviceAboutToStart(const RCPtr<LAudioDeviceClient>& client, AudioIODevice* device) override;
    void AudioDeviceStopped(const RCPtr<LAudioDeviceClient>& client) override;
    void RenderDataLate(const RCPtr<LAudioDeviceClient>& client, int missingFrames) override;
    void AudioDeviceError(const RCPtr<LAudioDeviceClient>& client, const String& message) override;

private:
    LAudioDeviceClientEntry() = default;
    void ZeroRenderBuffers();
    // The late-counter lines, written off the audio thread.
    void FlushLateLog();

    bool mIsInput = false;
    bool mIsOutput = false;
    RCPtr<LAudioDeviceClient> mClient;
    int32_t mBufferSize = 0;
    BufferSet mRenderBuffers;
    std::atomic<int32_t> mLateCounter{0};
    std::atomic<int32_t> mLateLogged{0};
    RCPtr<LAudioManagerCallbackReceiver> mReceiver;
    Mutex mMutex;
};

class LAudioManager : public virtual LRefCountedObject
{
public:
    static RCPtr<LAudioManager> Create();
    ~LAudioManager() override;

    QFRESULT SetCallbackReceiver(const RCPtr<LAudioManagerCallbackReceiver>& receiver);
    QFRESULT StartAudioStreaming(const AudioStreamingParameters& parameters);
    QFRESULT StopAudioStreaming();
    QFRESULT GetStreamingParameters(AudioStreamingParameters& parameters) const;
    RCPtr<LAudioDeviceClient> GetInputClient() const;
    RCPtr<LAudioDeviceClient> GetOutputClient() const;
    // Test hooks.
    const RCPtr<LAudioDeviceClientEntry>& GetInputEntry() const { return mInputEntry; }
    const RCPtr<LAudioDeviceClientEntry>& GetOutputEntry() const { return mOutputEntry; }

    // The first listed device whose name contains a match of the identity's
    // name, an ECMAScript pattern (case-sensitive); empty when none matches
    // or the pattern does not compile.
    static String FindDeviceName(const LAudioDevice::AudioDeviceID& device);

private:
    LAudioManager();

    LAudioDevice::AudioDeviceID mInputDevice;
    LAudioDevice::AudioDeviceID mOutputDevice;
    double mSampleRate = 0.0;
    int32_t mBufferSize = 0;
    RCPtr<LAudioDeviceClientEntry> mInputEntry;
    RCPtr<LAudioDeviceClientEntry> mOutputEntry;
};

} // namespace QF
