#pragma once

// One board audio device run for a test in three states (created, prepared,
// streaming); every device callback goes on to one receiver, tagged with the
// client.

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdint>

namespace QF {

class LAudioDeviceClient;

// What a client calls: the device's callbacks with the calling client first.
class IAudioDeviceClientCallbackReceiver
{
public:
    virtual void RenderSamples(const RCPtr<LAudioDeviceClient>& client, int offset, int frames,
                               const BufferSet& inputs) = 0;
    virtual void AudioDeviceAboutToStart(const RCPtr<LAudioDeviceClient>& client, AudioIODevice* device) = 0;
    virtual void AudioDeviceStopped(const RCPtr<LAudioDeviceClient>& client) = 0;
    virtual void RenderDataLate(const RCPtr<LAudioDeviceClient>& client, int missingFrames) = 0;
    virtual void AudioDeviceError(const RCPtr<LAudioDeviceClient>& client, const String& message) = 0;
    virtual ~IAudioDeviceClientCallbackReceiver() = default;
};

// The counted base of client receivers.
class LAudioDeviceClientCallbackReceiver : public virtual LRefCountedObject,
                                           public IAudioDeviceClientCallbackReceiver
{
};

class LAudioDeviceClient : public LAudioDeviceCallbackReceiver
{
public:
    enum State
    {
        Created = 0,
        Prepared = 1,
        Streaming = 2
    };

    static RCPtr<LAudioDeviceClient> Create(const AudioDeviceID& id);
    ~LAudioDeviceClient() override;

    QFRESULT SetCallbackReceiver(const RCPtr<LAudioDeviceClientCallbackReceiver>& receiver);
    QFRESULT PrepareStreaming(int32_t bufferSize, double sampleRate);
    QFRESULT StartStreaming();
    QFRESULT StopStreaming();
    QFRESULT UnprepareStreaming();
    // Frames the device took; one buffer per render channel.
    int32_t WriteRenderSamples(int32_t offset, int32_t frames, const IArray<RCPtr<LIBuffer>>& buffers);

    int32_t GetState() const { return mState; }
    const AudioDeviceID& GetDeviceID() const { return mDeviceID; }
    double GetSampleRate() const;
    int32_t GetBufferSize() const;
    int32_t GetCaptureChannelCount() const;
    int32_t GetRenderChannelCount() const;
    // Test hook: the device while prepared.
    const RCPtr<LAudioDevice>& GetDevice() const { return mDevice; }

    // The device's callbacks, forwarded to the receiver.
    void RenderSamples(int offset, int frames, const BufferSet& inputs) override;
    void AudioDeviceAboutToStart(AudioIODevice* device) override;
    void AudioDeviceStopped() override;
    void RenderDataLate(int missingFrames) override;
    void AudioDeviceError(const String& message) override;

    // The device holds the client back while streaming: the last outside
    // reference unprepares, so that the cycle comes apart.
    QFRESULT RemoveContainedReferences() override;

private:
    explicit LAudioDeviceClient(const AudioDeviceID& id);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void CheckState(int line) const;
    QFRESULT Prepare(int32_t bufferSize, double sampleRate);
    QFRESULT Start();
    QFRESULT Stop();
    QFRESULT Close(QFRESULT stopResult);
    RCPtr<LAudioDeviceClientCallbackReceiver> TakeReceiver();

    AudioDeviceID mDeviceID;
    RCPtr<LAudioDevice> mDevice;
    int32_t mState = Created;
    double mSampleRate = 0.0;
    int32_t mBufferSize = 0;
    bool mRunning = false;
    RCPtr<LAudioDeviceClientCallbackReceiver> mReceiver;
    mutable Mutex mMutex;
};

} // namespace QF
