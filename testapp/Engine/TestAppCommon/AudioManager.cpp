#include "Engine/TestAppCommon/AudioManager.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cstring>
#include <new>
#include <regex>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/AudioManager";

bool LateCountLogged(int32_t count)
{
    return count <= 8 || count % 64 == 0;
}
} // namespace

// ---- entry ----

RCPtr<LAudioDeviceClientEntry> LAudioDeviceClientEntry::Create()
{
    return RCPtr<LAudioDeviceClientEntry>(new (std::nothrow) LAudioDeviceClientEntry);
}

LAudioDeviceClientEntry::~LAudioDeviceClientEntry()
{
    UnprepareAudioClient();
}

void LAudioDeviceClientEntry::SetReceiver(const RCPtr<LAudioManagerCallbackReceiver>& receiver)
{
    MutexLock lock(mMutex);
    mReceiver = receiver;
}

QFRESULT LAudioDeviceClientEntry::PrepareAudioClient(const LAudioDevice::AudioDeviceID& device,
                                                     int32_t bufferSize, bool isInput, double sampleRate,
                                                     bool isOutput)
{
    UnprepareAudioClient();
    gDebugTracer.TraceLine(-1,
                           "LAudioDeviceClientEntry: PrepareAudioClient: \"%s\", sampleRateHz=%f, "
                           "bufferSizeFrames=%d, isInput=%d, isOutput=%d",
                           device.mName.GetCString(), sampleRate, bufferSize, isInput, isOutput);
    mIsInput = isInput;
    mIsOutput = isOutput;
    gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: Creating instance of LAudioDeviceClient");
    RCPtr<LAudioDeviceClient> client = LAudioDeviceClient::Create(device);
    if (!client) {
        gDebugTracer.TraceLine(-1,
                               "LAudioDeviceClientEntry: Failed to create instance of LAudioDeviceClient");
        return QF_E_FAIL;
    }
    gDebugTracer.TraceLine(
        -1, "LAudioDeviceClientEntry: Preparing device for streaming: sampleRate=%f, bufferSize=%d",
        sampleRate, bufferSize);
    const QFRESULT prepared = client->PrepareStreaming(bufferSize, sampleRate);
    if (prepared < 0) {
        gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: Failed to prepare streaming");
        return prepared;
    }
    const int32_t renders = client->GetRenderChannelCount();
    gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: Number of capture channels: %d",
                           client->GetCaptureChannelCount());
    gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: Number of render channels: %d", renders);
    client->SetCallbackReceiver(RCPtr<LAudioDeviceClientCallbackReceiver>(this));
    const int32_t size = client->GetBufferSize();
    gDebugTracer.TraceLine(-1, "BufferSize=%d", size);
    mRenderBuffers.RemoveAll();
    for (int32_t i = 0; i < renders; ++i) {
        const uint32_t bytes = static_cast<uint32_t>(size) * sizeof(float);
        RCPtr<LIBuffer> buffer(new (std::nothrow) LSampleBuffer(bytes, 0, 1));
        if (!buffer || (bytes && !buffer->GetData()) || mRenderBuffers.Add(buffer) < 0) {
            gDebugTracer.TraceLine(
                -1, "LAudioDeviceClientEntry: Failed to allocate render buffer #%d (%d samples)", i, size);
            mRenderBuffers.RemoveAll();
            // The client refers back to this entry; its cycle ends with it.
            client->SetCallbackReceiver(nullptr);
            return QF_E_OUTOFMEMORY;
        }
        gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: Allocated render buffer #%d (%d samples)", i,
                               size);
    }
    mBufferSize = size;
    mClient = client;
    return prepared;
}

QFRESULT LAudioDeviceClientEntry::StartAudioClient()
{
    if (!mClient) {
        AssertionFailure(kFile, 172);
        return QF_E_FAIL;
    }
    gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: StartAudioClient");
    mLateCounter = 0;
    mLateLogged = 0;
    return mClient->StartStreaming();
}

QFRESULT LAudioDeviceClientEntry::StopAudioClient()
{
    if (mClient) {
        gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: StopAudioClient");
        mClient->StopStreaming();
    }
    return QF_S_OK;
}

QFRESULT LAudioDeviceClientEntry::UnprepareAudioClient()
{
    gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: UnprepareAudioClient");
    if (mClient) {
        mClient->UnprepareStreaming();
        FlushLateLog();
        // The client holds this entry as its receiver; let go of each other.
        mClient->SetCallbackReceiver(nullptr);
        mClient = nullptr;
    }
    mBufferSize = 0;
    mLateCounter = 0;
    mLateLogged = 0;
    mRenderBuffers.RemoveAll();
    return QF_S_OK;
}

void LAudioDeviceClientEntry::ZeroRenderBuffers()
{
    for (int32_t i = 0; i < mRenderBuffers.GetCount(); ++i) {
        LIBuffer* buffer = mRenderBuffers.GetData()[i].Get();
        if (buffer && buffer->GetData())
            std::memset(buffer->GetData(), 0, buffer->GetSize());
    }
}

void LAudioDeviceClientEntry::FlushLateLog()
{
    const int32_t count = mLateCounter.load();
    int32_t logged = mLateLogged.load();
    while (logged < count) {
        // Past 8 only the multiples of 64 are written.
        logged = logged < 8 ? logged + 1 : (logged / 64 + 1) * 64;
        if (logged > count)
            break;
        if (LateCountLogged(logged))
            gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: Render data late counter: %d", logged);
        mLateLogged = logged;
    }
}

void LAudioDeviceClientEntry::RenderSamples(const RCPtr<LAudioDeviceClient>& client, int offset, int frames,
                                            const BufferSet& inputs)
{
    if (client.Get() != mClient.Get())
        AssertionFailure(kFile, 204);
    if (mLateLogged.load() != mLateCounter.load())
        FlushLateLog();
    MutexLock lock(mMutex);
    RCPtr<LAudioManagerCallbackReceiver> receiver = mReceiver;
    ZeroRenderBuffers();
    if (mIsOutput && receiver)
        receiver->OnRenderSamples(mRenderBuffers, 0, frames);
    const int32_t written = client ? client->WriteRenderSamples(0, frames, mRenderBuffers) : 0;
    if (written < frames)
        gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: RenderSamples: requested=%d, rendered=%d",
                               frames, written);
    if (mIsInput && receiver)
        receiver->OnCaptureSamples(inputs, offset, frames);
}

void LAudioDeviceClientEntry::AudioDeviceAboutToStart(const RCPtr<LAudioDeviceClient>& client, AudioIODevice*)
{
    if (client.Get() != mClient.Get())
        AssertionFailure(kFile, 237);
    if (!client)
        return;
    // Two periods of silence fill the device's output queue before the first callback.
    ZeroRenderBuffers();
    client->WriteRenderSamples(0, mBufferSize, mRenderBuffers);
    client->WriteRenderSamples(0, mBufferSize, mRenderBuffers);
}

void LAudioDeviceClientEntry::AudioDeviceStopped(const RCPtr<LAudioDeviceClient>& client)
{
    if (client.Get() != mClient.Get())
        AssertionFailure(kFile, 246);
}

void LAudioDeviceClientEntry::RenderDataLate(const RCPtr<LAudioDeviceClient>& client, int)
{
    // Inside the audio callback: count only; the line is written by the
    // next render pass.
    if (client.Get() != mClient.Get())
        AssertionFailure(kFile, 251);
    mLateCounter.fetch_add(1);
}

void LAudioDeviceClientEntry::AudioDeviceError(const RCPtr<LAudioDeviceClient>& client, const String& message)
{
    if (client.Get() != mClient.Get())
        AssertionFailure(kFile, 261);
    gDebugTracer.TraceLine(-1, "LAudioDeviceClientEntry: %s", message.GetCString());
}

// ---- manager ----

RCPtr<LAudioManager> LAudioManager::Create()
{
    return RCPtr<LAudioManager>(new (std::nothrow) LAudioManager);
}

LAudioManager::LAudioManager()
    : mInputEntry(LAudioDeviceClientEntry::Create()), mOutputEntry(LAudioDeviceClientEntry::Create())
{
}

LAudioManager::~LAudioManager()
{
    StopAudioStreaming();
    mInputEntry = nullptr;
    mOutputEntry = nullptr;
}

QFRESULT LAudioManager::SetCallbackReceiver(const RCPtr<LAudioManagerCallbackReceiver>& receiver)
{
    mInputEntry->SetReceiver(receiver);
    mOutputEntry->SetReceiver(receiver);
    return QF_S_OK;
}

QFRESULT LAudioManager::StartAudioStreaming(const AudioStreamingParameters& parameters)
{
    StopAudioStreaming();
    gDebugTracer.TraceLine(-1, "LAudioManager: StartAudioStreaming:");
    gDebugTracer.TraceLine(-1, "LAudioManager:   inputDevicePattern:       %s",
                           parameters.inputDevicePattern.mName.GetCString());
    gDebugTracer.TraceLine(-1, "LAudioManager:   outputDevicePattern:      %s",
                           parameters.outputDevicePattern.mName.GetCString());
    gDebugTracer.TraceLine(-1, "LAudioManager:   sampleRate:               %f", parameters.sampleRate);
    gDebugTracer.TraceLine(-1, "LAudioManager:   bufferSize:               %d", parameters.bufferSize);
    const String input = FindDeviceName(parameters.inputDevicePattern);
    const String output = FindDeviceName(parameters.outputDevicePattern);
    gDebugTracer.TraceLine(-1, "LAudioManager:   matchedInputDeviceName:   %s", input.GetCString());
    gDebugTracer.TraceLine(-1, "LAudioManager:   matchedOutputDeviceName:  %s", output.GetCString());
    if ((!parameters.inputDevicePattern.mName.IsEmpty() && input.IsEmpty()) ||
        (!parameters.outputDevicePattern.mName.IsEmpty() && output.IsEmpty())) {
        gDebugTracer.TraceLine(-1, "LAudioManager: Could not find all required audio devices, returning");
        return QF_E_FAIL;
    }
    mInputDevice = LAudioDevice::AudioDeviceID{input, parameters.inputDevicePattern.mType};
    mOutputDevice = LAudioDevice::AudioDeviceID{output, parameters.outputDevicePattern.mType};
    mSampleRate = parameters.sampleRate;
    mBufferSize = parameters.bufferSize;
    const bool sameDevice = input == output;

    auto unwind = [this](QFRESULT result) {
        mOutputEntry->UnprepareAudioClient();
        mInputEntry->UnprepareAudioClient();
        return result;
    };
    QFRESULT result =
        mInputEntry->PrepareAudioClient(mInputDevice, mBufferSize, true, mSampleRate, sameDevice);
    if (result < 0)
        return unwind(result);
    if (!sameDevice) {
        result = mOutputEntry->PrepareAudioClient(mOutputDevice, mBufferSize, false, mSampleRate, true);
        if (result < 0)
            return unwind(result);
    }
    result = mInputEntry->StartAudioClient();
    if (result < 0)
        return unwind(result);
    if (!sameDevice) {
        result = mOutputEntry->StartAudioClient();
        if (result < 0)
            return unwind(result);
    }
    return result;
}

QFRESULT LAudioManager::StopAudioStreaming()
{
    gDebugTracer.TraceLine(-1, "LAudioManager: StopAudioStreaming");
    mOutputEntry->UnprepareAudioClient();
    mInputEntry->UnprepareAudioClient();
    return QF_S_OK;
}

QFRESULT LAudioManager::GetStreamingParameters(AudioStreamingParameters& parameters) const
{
    parameters.inputDevicePattern = mInputDevice;
    parameters.outputDevicePattern = mOutputDevice;
    parameters.sampleRate = mSampleRate;
    parameters.bufferSize = mBufferSize;
    return QF_S_OK;
}

RCPtr<LAudioDeviceClient> LAudioManager::GetInputClient() const
{
    return mInputEntry->GetClient();
}

RCPtr<LAudioDeviceClient> LAudioManager::GetOutputClient() const
{
    if (RCPtr<LAudioDeviceClient> output = mOutputEntry->GetClient())
        return output;
    // One device doing both directions is the input entry's.
    if (mInputDevice.mName == mOutputDevice.mName)
        return mInputEntry->GetClient();
    return nullptr;
}

String LAudioManager::FindDeviceName(const LAudioDevice::AudioDeviceID& device)
{
    gDebugTracer.TraceLine(-1, "Looking for audio device name matching \"%s\"", device.mName.GetCString());
    Array<LAudioDevice::AudioDeviceID> devices;
    LAudioDevice::ListDevices(devices);
    std::regex pattern;
    try {
        pattern.assign(device.mName.GetCString(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        // A bad pattern finds nothing instead of throwing through a test's start.
        gDebugTracer.TraceLine(-1, "  Invalid audio device name pattern: %s", e.what());
        return String();
    }
    for (int32_t i = 0; i < devices.GetCount(); ++i) {
        const char* name = devices[i].mName.GetCString();
        gDebugTracer.TraceLine(-1, "  Cheking audio device #%d: \"%s\"", i, name);
        if (std::regex_search(name, pattern)) {
            gDebugTracer.TraceLine(-1, "    name matched");
            return devices[i].mName;
        }
    }
    return String();
}

} // namespace QF
