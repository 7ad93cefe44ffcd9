/*
 * Runs one audio device through the states Created, Prepared and Streaming, and passes its
 * callbacks to a single receiver. PrepareStreaming creates and opens the device, StartStreaming
 * registers the client with it and starts it, and StopStreaming and UnprepareStreaming undo these
 * steps in reverse. While streaming, the device and the client refer to each other, and Stop
 * breaks that cycle. The mutex guards the receiver against being replaced during a callback.
 * Negative results are failures, and 1 means that the call had nothing to do.
 */
#include "Engine/TestAppCommon/AudioDeviceClient.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <cstdarg>
#include <cstdio>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/AudioDeviceClient";

// Every channel of the device; a mask has no bit past 63.
uint64_t AllChannels(int count)
{
    if (count <= 0)
        return 0;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. A count of 2 gives 0x3
    // and a count of 8 gives 0xFF.
    return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
}
} // namespace

RCPtr<LAudioDeviceClient> LAudioDeviceClient::Create(const AudioDeviceID& id)
{
    return RCPtr<LAudioDeviceClient>(new LAudioDeviceClient(id));
}

LAudioDeviceClient::LAudioDeviceClient(const AudioDeviceID& id) : mDeviceID(id) {}

LAudioDeviceClient::~LAudioDeviceClient()
{
    // Must come before mDevice is cleared, since Close needs the device in order to close it. In
    // the Created state this does nothing.
    UnprepareStreaming();
    mReceiver = nullptr;
    mDevice = nullptr;
}

void LAudioDeviceClient::Log(const char* format, ...) const
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gDebugTracer.TraceLine(-1, "LAudioDeviceClient: %s: %s", mDeviceID.mName.GetCString(), text);
}

void LAudioDeviceClient::CheckState(int line) const
{
    if (mState < Created || mState > Streaming)
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "", kFile, line).c_str());
}

QFRESULT LAudioDeviceClient::SetCallbackReceiver(const RCPtr<LAudioDeviceClientCallbackReceiver>& receiver)
{
    CheckState(60);
    // Refused while streaming because RenderDataLate reads mReceiver without the mutex and relies
    // on it staying the same.
    if (mState == Streaming) {
        Log("Unexpected SetCallbackReceiver() call: state=%d", mState);
        return QF_E_UNEXPECTED;
    }
    MutexLock lock(mMutex);
    mReceiver = receiver;
    return QF_S_OK;
}

QFRESULT LAudioDeviceClient::PrepareStreaming(int32_t bufferSize, double sampleRate)
{
    CheckState(85);
    if (mState == Created)
        return Prepare(bufferSize, sampleRate);
    // The size is compared with the one in use, which Prepare may have replaced with the device's
    // default. Other settings need UnprepareStreaming first.
    if (mState == Prepared && sampleRate == mSampleRate && bufferSize == mBufferSize)
        return 1;
    Log("Unexpected PrepareStreaming() call: state=%d", mState);
    return QF_E_UNEXPECTED;
}

QFRESULT LAudioDeviceClient::Prepare(int32_t bufferSize, double sampleRate)
{
    Log("PrepareStreaming: sampleRateHz=%f, bufferSizeFrames=%d", sampleRate, bufferSize);
    mSampleRate = sampleRate;
    mBufferSize = bufferSize;
    // Close and the failed open below both clear mDevice, so none is expected in the Created
    // state.
    if (mDevice) {
        AssertionFailure(kFile, 101);
        mDevice = nullptr;
    }
    Log("Creating audio device: %s", mDeviceID.mName.GetCString());
    const AudioDeviceID id = mDeviceID;
    mDevice = LAudioDevice::Create(id);
    if (!mDevice) {
        Log("Failed to create audio device: %s", mDeviceID.mName.GetCString());
        return QF_E_FAIL;
    }
    Log("Opening device for sample rate: %f", sampleRate);
    const QFRESULT opened = mDevice->Open(sampleRate);
    if (opened < 0) {
        // The state is still Created here, so dropping the device lets a later PrepareStreaming
        // begin afresh.
        mDevice = nullptr;
        return opened;
    }
    // A size the device does not offer is replaced by its default rather than refused, so callers
    // should ask GetBufferSize for the real one.
    mBufferSize = mDevice->IsBufferSizeAvailable(bufferSize) ? bufferSize : mDevice->GetDefaultBufferSize();
    Log("Actual buffer size:    %d", mBufferSize);
    Log("Capture channel count: %d", mDevice->GetNumInputChannels());
    Log("Render  channel cound: %d", mDevice->GetNumOutputChannels());
    mState = Prepared;
    return opened;
}

QFRESULT LAudioDeviceClient::StartStreaming()
{
    CheckState(203);
    switch (mState) {
    case Created:
        Log("Unexpected StartStreaming() call: state=%d", mState);
        return QF_E_UNEXPECTED;
    case Prepared:
        return Start();
    default:
        return 1;
    }
}

QFRESULT LAudioDeviceClient::Start()
{
    Log("StartStreaming");
    mRunning = true;
    // Set before the device starts, so that callbacks made during the start already reach the
    // client. From here on the device holds a reference to its own owner.
    mDevice->SetCallbackReceiver(RCPtr<LAudioDeviceCallbackReceiver>(this));
    // Counts the device's reference as an internal one. Each +1 needs one -1, given either by Stop
    // or by the failure path below.
    AdjustContainedRefCount(1);
    const uint64_t captureMask = AllChannels(mDevice->GetNumInputChannels());
    const uint64_t renderMask = AllChannels(mDevice->GetNumOutputChannels());
    Log("Starting audio streaming");
    Log("Buffer size frames:    %d", mBufferSize);
    // Only the low eight bits are logged: ten channels give the mask 0x3FF but show as 0xFF. The
    // device gets the full masks.
    Log("Capture channel mask:  0x%02X", static_cast<unsigned>(captureMask & 0xFF));
    Log("Render channel mask:   0x%02X", static_cast<unsigned>(renderMask & 0xFF));
    const QFRESULT result = mDevice->Start(captureMask, renderMask, mBufferSize, 2);
    Log("Audio streaming start result: %d", result);
    if (result >= 0) {
        mState = Streaming;
        return result;
    }
    // A failed start must not leave the device holding the client: the
    // counted back reference would never be given up again.
    AdjustContainedRefCount(-1);
    mDevice->SetCallbackReceiver(nullptr);
    mRunning = false;
    return result;
}

QFRESULT LAudioDeviceClient::StopStreaming()
{
    CheckState(242);
    return mState == Streaming ? Stop() : 1;
}

QFRESULT LAudioDeviceClient::Stop()
{
    Log("StopStreaming");
    mRunning = false;
    if (mDevice) {
        // The device's hold on this client goes last: it may be the one
        // keeping the client alive.
        RCPtr<LAudioDeviceClient> self(this);
        AdjustContainedRefCount(-1);
        // Called without mMutex, because the callbacks lock it too: if the device waits here for a
        // running callback, holding the mutex would deadlock. The receiver is cleared afterwards,
        // so callbacks made during the stop still get through.
        mDevice->Stop();
        mDevice->SetCallbackReceiver(nullptr);
    } else {
        AssertionFailure(kFile, 247);
    }
    MutexLock lock(mMutex);
    mState = Prepared;
    return QF_S_OK;
}

QFRESULT LAudioDeviceClient::UnprepareStreaming()
{
    CheckState(163);
    switch (mState) {
    case Created:
        return 1;
    case Prepared:
        return Close(QF_S_OK);
    default:
        // Stop runs first, as its argument, and leaves the state at Prepared; its result then
        // becomes the result of the whole call.
        return Close(Stop());
    }
}

QFRESULT LAudioDeviceClient::Close(QFRESULT stopResult)
{
    Log("UnprepareStreaming");
    // A failed stop leaves the device open and the state unchanged.
    if (stopResult < 0)
        return stopResult;
    if (mDevice) {
        mDevice->Close();
        mDevice = nullptr;
    } else {
        AssertionFailure(kFile, 170);
    }
    mState = Created;
    return stopResult;
}

// Stopping is enough to break the cycle, since Stop clears the device's receiver. The device stays
// open until UnprepareStreaming, which the destructor also calls.
QFRESULT LAudioDeviceClient::RemoveContainedReferences()
{
    if (mState == Streaming)
        Stop();
    return QF_S_OK;
}

// Works when prepared as well as when streaming. It takes no lock, so a receiver can call it from
// within RenderSamples, where mMutex is already held.
int32_t LAudioDeviceClient::WriteRenderSamples(int32_t offset, int32_t frames,
                                               const IArray<RCPtr<LIBuffer>>& buffers)
{
    CheckState(273);
    if (mState == Created || !mDevice) {
        AssertionFailure(kFile, 267);
        return 0;
    }
    return mDevice->WriteOutput(offset, frames, buffers);
}

double LAudioDeviceClient::GetSampleRate() const
{
    CheckState(290);
    if (mState == Created || !mDevice) {
        AssertionFailure(kFile, 284);
        return 0.0;
    }
    // The rate comes from the device itself, not from the value requested in PrepareStreaming.
    return mDevice->GetSampleRate();
}

int32_t LAudioDeviceClient::GetBufferSize() const
{
    CheckState(307);
    if (mState == Created) {
        AssertionFailure(kFile, 301);
        return 0;
    }
    // This is the size chosen in Prepare, which may differ from the one requested.
    return mBufferSize;
}

int32_t LAudioDeviceClient::GetCaptureChannelCount() const
{
    CheckState(324);
    if (mState == Created || !mDevice) {
        AssertionFailure(kFile, 318);
        return 0;
    }
    return mDevice->GetNumInputChannels();
}

int32_t LAudioDeviceClient::GetRenderChannelCount() const
{
    CheckState(341);
    if (mState == Created || !mDevice) {
        AssertionFailure(kFile, 335);
        return 0;
    }
    return mDevice->GetNumOutputChannels();
}

// Returns a second counted reference and leaves mReceiver set. Callers hold mMutex.
RCPtr<LAudioDeviceClientCallbackReceiver> LAudioDeviceClient::TakeReceiver()
{
    return mReceiver;
}

void LAudioDeviceClient::RenderSamples(int offset, int frames, const BufferSet& inputs)
{
    // Held for the whole receiver call, so SetCallbackReceiver on another thread waits until the
    // pass is over. With no receiver set, the callback is dropped.
    MutexLock lock(mMutex);
    if (RCPtr<LAudioDeviceClientCallbackReceiver> receiver = TakeReceiver())
        receiver->RenderSamples(RCPtr<LAudioDeviceClient>(this), offset, frames, inputs);
}

void LAudioDeviceClient::AudioDeviceAboutToStart(AudioIODevice* device)
{
    MutexLock lock(mMutex);
    if (RCPtr<LAudioDeviceClientCallbackReceiver> receiver = TakeReceiver())
        receiver->AudioDeviceAboutToStart(RCPtr<LAudioDeviceClient>(this), device);
}

void LAudioDeviceClient::AudioDeviceStopped()
{
    MutexLock lock(mMutex);
    if (RCPtr<LAudioDeviceClientCallbackReceiver> receiver = TakeReceiver())
        receiver->AudioDeviceStopped(RCPtr<LAudioDeviceClient>(this));
}

void LAudioDeviceClient::RenderDataLate(int missingFrames)
{
    // On the audio thread, which must not wait for a render pass holding the
    // mutex; the receiver cannot change while streaming, so it is read bare.
    if (LAudioDeviceClientCallbackReceiver* receiver = mReceiver.Get())
        receiver->RenderDataLate(RCPtr<LAudioDeviceClient>(this), missingFrames);
}

void LAudioDeviceClient::AudioDeviceError(const String& message)
{
    // Uses the same lock as RenderSamples, so an error raised on another thread waits for a
    // running render pass to end.
    MutexLock lock(mMutex);
    if (RCPtr<LAudioDeviceClientCallbackReceiver> receiver = TakeReceiver())
        receiver->AudioDeviceError(RCPtr<LAudioDeviceClient>(this), message);
}

} // namespace QF
