/*
 * Lists audio devices, opens them and streams samples between a device callback and a worker
 * thread. Each callback stores its input in a FIFO slot, plays one half of a two-block output
 * ring, then advances the write count and signals the worker, which hands the slots to the
 * receiver. WriteOutput fills the ring, and mOutputAvailable, which may go negative, tells both
 * sides how far the writer is ahead. Open has to succeed before Start, and Start sizes the buffers
 * and resets the counters while holding the worker's mutex.
 */
#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include "QFFramework/MidiAndAudio/Audio/JuceAudioDevice.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Threading/Event.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace QF {

namespace {
constexpr const char* kFile = "MidiAndAudio/Audio/AudioDevice";

std::mutex gFactoryLock;
// A function-local static is built on first use, so a factory can be set even during the static
// initialisation of another source file.
AudioIODeviceTypeFactory& FactorySlot()
{
    static AudioIODeviceTypeFactory factory;
    return factory;
}

AudioIODeviceTypeFactory& DefaultFactorySlot()
{
    static AudioIODeviceTypeFactory factory;
    return factory;
}

bool Accepted(int32_t type)
{
    return type == LAudioDevice::ALSA || type == LAudioDevice::JACK;
}

int PopCount(uint64_t mask)
{
    return __builtin_popcountll(mask);
}
} // namespace

void SetAudioIODeviceTypeFactory(AudioIODeviceTypeFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryLock);
    FactorySlot() = std::move(factory);
}

void SetDefaultAudioIODeviceTypeFactory(AudioIODeviceTypeFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryLock);
    DefaultFactorySlot() = std::move(factory);
}

// A factory that was set explicitly wins over the default one; with neither, the JUCE type is made
// and the name is not used. The factory is copied under the lock and called outside it, so it may
// itself call the setters. The callers here take ownership of the result.
AudioIODeviceType* CreateAudioIODeviceType(const String& typeName)
{
    AudioIODeviceTypeFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryLock);
        factory = FactorySlot() ? FactorySlot() : DefaultFactorySlot();
    }
    return factory ? factory(typeName) : new JuceAudioIODeviceType;
}

// With inputs {A, B} and outputs {B, C}, InputAndOutput gives {B} and InputOrOutput gives {A, B,
// C}. Any other capability value throws, with the list already cleared.
void SelectDeviceNames(const StringArrayT& inputs, const StringArrayT& outputs, int capability,
                       StringArrayT& out)
{
    out.RemoveAll();
    auto contains = [](const StringArrayT& names, const String& name) {
        for (int32_t i = 0; i < names.GetCount(); ++i)
            if (names[i] == name)
                return true;
        return false;
    };
    switch (capability) {
    case AudioIODeviceType::Output:
        out = outputs;
        break;
    case AudioIODeviceType::Input:
        out = inputs;
        break;
    case AudioIODeviceType::InputAndOutput:
        for (int32_t i = 0; i < inputs.GetCount(); ++i)
            if (contains(outputs, inputs[i]))
                out.Add(inputs[i]);
        break;
    case AudioIODeviceType::InputOrOutput:
        out = inputs;
        // Checked against the growing result, so a name repeated among the outputs is not added
        // twice either.
        for (int32_t i = 0; i < outputs.GetCount(); ++i)
            if (!contains(out, outputs[i]))
                out.Add(outputs[i]);
        break;
    default:
        ThrowLogicError(BuildExceptionMessage("Logic Error", "Unhandled IOCapability specified",
                                              "MidiAndAudio/Audio/JuceAudioDevice", 299));
    }
}

void ListDeviceIDs(AudioIODeviceType& type, int32_t audioType, IArray<AudioDeviceID>& out, int capability)
{
    out.RemoveAll();
    // The names are read only after a scan, so that they reflect the devices present now.
    type.ScanForDevices();
    StringArrayT names;
    SelectDeviceNames(type.GetDeviceNames(true), type.GetDeviceNames(false), capability, names);
    for (int32_t i = 0; i < names.GetCount(); ++i)
        out.Add(AudioDeviceID{names[i], audioType});
}

void AudioIODeviceType::GetDevices(int32_t type, IArray<AudioDeviceID>& out, int capability)
{
    ListDeviceIDs(*this, type, out, capability);
}

AudioIODevice* AudioIODeviceType::CreateDevice(const AudioDeviceID& id)
{
    ScanForDevices();
    // An id carries a single name, so the same one is passed for both sides of the device.
    return CreateDevice(id.mName, id.mName);
}

const char* LAudioDevice::GetTypeName(int32_t type)
{
    static const char* const names[] = {"",          "ASIO", "Windows Audio", "DirectSound",  "CoreAudio",
                                        "iOS Audio", "ALSA", "JACK",          "Android Audio"};
    // The type value is the index into the table; values outside 1 to 8 give an empty name instead
    // of reading past it.
    return type >= 1 && type <= 8 ? names[type] : "";
}

QFRESULT LAudioDevice::GetDevices(int32_t type, IArray<AudioDeviceID>& out, int capability)
{
    // Cleared before the type is checked, so a refused type leaves an empty list and not the
    // caller's old one.
    out.RemoveAll();
    if (!Accepted(type))
        return QF_E_UNAVAILABLE;
    std::unique_ptr<AudioIODeviceType> deviceType(CreateAudioIODeviceType(String(GetTypeName(type))));
    if (!deviceType)
        return QF_E_UNAVAILABLE;
    deviceType->GetDevices(type, out, capability);
    return 0;
}

void LAudioDevice::ListDevices(IArray<AudioDeviceID>& out)
{
    out.RemoveAll();
    for (int32_t type : {ALSA, JACK}) {
        // GetDevices clears the list it is given, so each type is collected separately and then
        // appended.
        Array<AudioDeviceID> found;
        GetDevices(type, found, AudioIODeviceType::InputOrOutput);
        for (int32_t i = 0; i < found.GetCount(); ++i)
            out.Add(found[i]);
    }
}

void LAudioDevice::GetAudioTypes(IArray<int32_t>& out)
{
    out.RemoveAll();
    out.Add(ALSA);
    out.Add(JACK);
}

// Tries ALSA, then JACK, but settles on the first type that lists any output device: if none of
// its devices can be created with output channels, the other type is not tried. The id is written
// before each attempt, so after a failure it can hold the last candidate.
QFRESULT LAudioDevice::GetDefaultOutputDevice(AudioDeviceID& id)
{
    Array<int32_t> types;
    GetAudioTypes(types);
    for (int32_t t = 0; t < types.GetCount(); ++t) {
        Array<AudioDeviceID> ids;
        GetDevices(types[t], ids, AudioIODeviceType::Output);
        if (ids.GetCount() == 0)
            continue;
        for (int32_t i = 0; i < ids.GetCount(); ++i) {
            id = ids[i];
            RCPtr<LAudioDevice> device = Create(id);
            if (device && device->GetNumOutputChannels() > 0)
                return 0;
        }
        break;
    }
    return QF_E_FAIL;
}

void LAudioDevice::GetInputChannelNames(StringArrayT& out) const
{
    out.RemoveAll();
    if (mDevice)
        out = mDevice->GetInputChannelNames();
}

void LAudioDevice::GetOutputChannelNames(StringArrayT& out) const
{
    out.RemoveAll();
    if (mDevice)
        out = mDevice->GetOutputChannelNames();
}

void LAudioDevice::GetAvailableSampleRates(Array<double>& out) const
{
    out.RemoveAll();
    if (mDevice)
        out = mDevice->GetAvailableSampleRates();
}

void LAudioDevice::GetAvailableBufferSizes(Array<int>& out) const
{
    out.RemoveAll();
    if (mDevice)
        out = mDevice->GetAvailableBufferSizes();
}

bool LAudioDevice::IsSampleRateAvailable(double rate) const
{
    Array<double> rates;
    GetAvailableSampleRates(rates);
    // The tolerance amounts to exact equality at audio rates: neighbouring doubles near 44100 are
    // about 7e-12 apart, far more than this limit.
    for (int32_t i = 0; i < rates.GetCount(); ++i)
        if (std::fabs(rates[i] - rate) < 2.220446049250313e-15)
            return true;
    return false;
}

bool LAudioDevice::IsBufferSizeAvailable(int frames) const
{
    Array<int> sizes;
    GetAvailableBufferSizes(sizes);
    for (int32_t i = 0; i < sizes.GetCount(); ++i)
        if (sizes[i] == frames)
            return true;
    return false;
}

// Returns null for a type other than ALSA or JACK, or when no device type could be made. The
// caller owns the device; LAudioDevice deletes it in its destructor or in RecreateDevice.
AudioIODevice* LAudioDevice::CreateAudioIODevice(const AudioDeviceID& id)
{
    if (!Accepted(id.mType))
        return nullptr;
    std::unique_ptr<AudioIODeviceType> deviceType(CreateAudioIODeviceType(String(GetTypeName(id.mType))));
    if (!deviceType)
        return nullptr;
    return deviceType->CreateDevice(id);
}

RCPtr<LAudioDevice> LAudioDevice::Create(const AudioDeviceID& id)
{
    AudioIODevice* device = CreateAudioIODevice(id);
    if (!device)
        return nullptr;
    return RCPtr<LAudioDevice>(new LAudioDevice(id, device));
}

LAudioDevice::LAudioDevice(const AudioDeviceID& id, AudioIODevice* device)
    : mDeviceID(id), mDevice(device), mGateEvent(new LEvent(true))
{
    // Started in the constructor body, once mGateEvent exists, because the loop waits on it
    // straight away.
    mWorker = std::thread([this] { WorkerLoop(); });
}

LAudioDevice::~LAudioDevice()
{
    // Stopped and closed before the worker, the gate and the buffers go: a
    // live callback would signal a released event and write a freed FIFO.
    if (mDevice) {
        mDevice->Stop();
        mDevice->Close();
    }
    // Set before the signal, or the worker could wake, find nothing to stop for and wait again,
    // and the join would never return.
    mWorkerStop = true;
    mGateEvent->Signal();
    if (mWorker.joinable())
        mWorker.join();
    delete mDevice;
}

void LAudioDevice::WorkerLoop()
{
    while (true) {
        // One wake-up can serve several blocks, since DoWork drains until the two counters meet.
        mGateEvent->Wait(0xFFFFFFFFu);
        if (mWorkerStop)
            return;
        DoWork();
    }
}

// The worker uses the counted reference under the mutex. The device callbacks read the atomic raw
// pointer instead, so they need not wait for a mutex that DoWork holds while rendering.
void LAudioDevice::SetCallbackReceiver(const RCPtr<LAudioDeviceCallbackReceiver>& receiver)
{
    std::lock_guard<std::mutex> lock(mWorkerMutex);
    mReceiver = receiver;
    mReceiverForAudio = receiver.Get();
}

// Renders the queued blocks in order. The mutex is held throughout, so Start and
// SetCallbackReceiver wait until the queue is drained. Without a receiver the blocks are still
// consumed.
int LAudioDevice::DoWork()
{
    std::lock_guard<std::mutex> lock(mWorkerMutex);
    while (mFifoReadCount.load() != mFifoWriteCount.load()) {
        const uint32_t slot = mFifoReadCount.load() % mFifoDepth;
        if (RCPtr<LAudioDeviceCallbackReceiver> receiver = mReceiver)
            receiver->RenderSamples(0, mBufferSize, mInputFifo[static_cast<int32_t>(slot)]);
        // Advanced only after rendering, so the slot counts as queued for as long as the receiver
        // reads it.
        AdvanceCounter(mFifoReadCount);
    }
    return 0;
}

// Restarts the count before it grows past 27 bits while keeping the slot sequence. With a depth of
// 3, 134217727 is slot 1; the next value would be 134217728 % 3 = 2, so the counter becomes 2 and
// slot 2 follows. Both counters take the same path, so comparing them for equality still works.
void LAudioDevice::AdvanceCounter(std::atomic<uint32_t>& counter)
{
    if (counter.load() == 0x07FFFFFFu)
        counter = 134217728u % mFifoDepth;
    else
        counter.fetch_add(1);
}

// Runs one block: copy the input to the slot, play from the ring, then publish the slot. Surplus
// channels and frames are cut off by the minimums below, and a mismatch is also reported through
// the assertions.
void LAudioDevice::AudioDeviceIOCallback(const float** inputs, int numInputs, float** outputs, int numOutputs,
                                         int numFrames)
{
    if (numOutputs != mNumActiveOutputs && numOutputs != mNumOutputs)
        AssertionFailure(kFile, 816);
    if (numFrames != mBufferSize)
        AssertionFailure(kFile, 817);
    const uint32_t w = mFifoWriteCount.load();
    BufferSet& slot = mInputFifo[static_cast<int32_t>(w % mFifoDepth)];
    // Never past a buffer, whatever the device hands over.
    const int nIn = static_cast<int>(std::min<unsigned>(numInputs, mNumActiveInputs));
    const int nOut = static_cast<int>(std::min<unsigned>(numOutputs, mNumActiveOutputs));
    const int n = static_cast<int>(std::min<unsigned>(numFrames, mBufferSize));
    for (int i = 0; i < nIn; ++i) {
        // If the device delivers just the selected channels, positions match one to one. Otherwise
        // the map translates them, and -1 marks a channel that is active but was not selected; it
        // is skipped.
        const int t = mNumInputs == nIn ? i : mInputChannelMap[i];
        if (t >= mNumInputs)
            AssertionFailure(kFile, 843);
        if (t >= 0 && t < mNumInputs && inputs[i])
            std::memcpy(slot.GetData()[t]->GetData(), inputs[i], sizeof(float) * n);
    }
    if (nOut > 0) {
        // The read position follows from the block count: with 512 frames, even blocks play from
        // frame 0 of the ring and odd blocks from frame 512.
        const int h = mBufferSize * static_cast<int>(w & 1);
        int avail = mOutputAvailable.load();
        // Copies the given number of frames to each output channel, and silences a channel that
        // maps to no ring buffer.
        auto play = [&](int frames, int line) {
            for (int i = 0; i < nOut; ++i) {
                const int t = mNumOutputs == nOut ? i : mOutputChannelMap[i];
                if (t >= mNumOutputs)
                    AssertionFailure(kFile, line);
                if (t >= 0 && t < mNumOutputs)
                    std::memcpy(outputs[i],
                                static_cast<const float*>(mOutputRing.GetData()[t]->GetData()) + h,
                                sizeof(float) * frames);
                else
                    std::memset(outputs[i], 0, sizeof(float) * frames);
            }
        };
        if (n <= avail) {
            play(n, 871);
        } else {
            // The count is below zero when earlier blocks are still owed; nothing can be played
            // then.
            int c = std::max(avail, 0);
            if (LAudioDeviceCallbackReceiver* receiver = mReceiverForAudio.load()) {
                // Gives the receiver a last chance to fill the gap, so the count is read again
                // afterwards. With n = 512 and 200 frames ready it is told 312; if the count does
                // not change, 200 frames are played and the other 312 become silence.
                receiver->RenderDataLate(n - avail);
                avail = mOutputAvailable.load();
                c = n <= avail ? n : std::max(avail, 0);
            }
            if (c > 0) {
                if (c > mBufferSize)
                    AssertionFailure(kFile, 911);
                play(c, 916);
            }
            for (int i = 0; i < nOut; ++i)
                std::memset(outputs[i] + c, 0, sizeof(float) * (n - c));
        }
        // A whole block is taken off even if less was ready, because the read position moves on by
        // a whole block regardless. Starting from 0 with 512 frames this leaves -512, the
        // shortfall that WriteOutput settles.
        mOutputAvailable.fetch_sub(mBufferSize);
    }
    // The block's input is handed to the worker only once its output has left the ring: a
    // worker still in its loop would otherwise render it into a full ring and lose it.
    AdvanceCounter(mFifoWriteCount);
    mGateEvent->Signal();
}

// This and the two notifications after it go straight to the current receiver on the calling
// thread, and are dropped when none is set.
void LAudioDevice::AudioDeviceAboutToStart(AudioIODevice* device)
{
    if (LAudioDeviceCallbackReceiver* receiver = mReceiverForAudio.load())
        receiver->AudioDeviceAboutToStart(device);
}

void LAudioDevice::AudioDeviceStopped()
{
    if (LAudioDeviceCallbackReceiver* receiver = mReceiverForAudio.load())
        receiver->AudioDeviceStopped();
}

void LAudioDevice::AudioDeviceError(const String& error)
{
    if (LAudioDeviceCallbackReceiver* receiver = mReceiverForAudio.load())
        receiver->AudioDeviceError(error);
}

// Copies into the ring without wrapping; WriteOutput splits a write that crosses the end. Offsets
// and lengths are in floats, and the first channel's size stands for all channels on each side. A
// length that does not fit is asserted and shortened: 100 frames from offset 200 of a 256-float
// source become 56.
void LAudioDevice::CopyChannels(const IArray<RCPtr<LIBuffer>>& source, int sourceOffset, int destOffset,
                                int frames)
{
    const int channels = std::min(source.GetCount(), mOutputRing.GetCount());
    if (channels == 0)
        return;
    const int sourceFloats = static_cast<int>(source.GetData()[0]->GetSize() / sizeof(float));
    const int destFloats = static_cast<int>(mOutputRing.GetData()[0]->GetSize() / sizeof(float));
    const int n = std::min({frames, sourceFloats - sourceOffset, destFloats - destOffset});
    if (n < frames)
        AssertionFailure(kFile, 1043);
    if (n <= 0)
        return;
    for (int c = 0; c < channels; ++c)
        std::memmove(static_cast<float*>(mOutputRing.GetData()[c]->GetData()) + destOffset,
                     static_cast<const float*>(source.GetData()[c]->GetData()) + sourceOffset,
                     sizeof(float) * n);
}

// Returns how many frames were accepted, which is fewer than asked when the ring lacks room.
// Frames dropped for being late count as accepted, so the caller's position keeps pace with the
// device.
int LAudioDevice::WriteOutput(int sourceOffset, int frames, const IArray<RCPtr<LIBuffer>>& source)
{
    const int avail = mOutputAvailable.load();
    const int room = mOutputRingSize - avail;
    const int k = static_cast<int>(std::min<unsigned>(frames, room));
    if (k <= 0)
        return k;
    int c = k;
    int position = mOutputWritePos;
    if (avail < 0) {
        // A shortfall is pending: the late frames are dropped and the rest
        // go where the writer would be without the shortfall.
        c = k + avail;
        sourceOffset -= avail;
        position = (mOutputWritePos - avail) % mOutputRingSize;
    }
    // Zero or less means that the whole write came too late: nothing is copied, but the position
    // and the count still move on.
    if (c > 0) {
        // Splits at the end of the ring. With a ring of 1024, position 768 and 512 frames, 256 go
        // to 768 and 256 to the start.
        const int first = std::min(c, mOutputRingSize - position);
        CopyChannels(source, sourceOffset, position, first);
        if (c > first)
            CopyChannels(source, sourceOffset + first, 0, c - first);
    }
    mOutputWritePos = (mOutputWritePos + k) % mOutputRingSize;
    // Raised only after the samples are in place, because the audio callback plays whatever this
    // count covers.
    mOutputAvailable.fetch_add(k);
    return k;
}

void LAudioDevice::Close()
{
    if (mDevice)
        mDevice->Close();
}

void LAudioDevice::Stop()
{
    if (mDevice)
        mDevice->Stop();
    // Cleared even without a device, so that a later Start is not refused as already running.
    mStarted = false;
}

// Can leave mDevice null when creation fails, so callers test it before going on.
void LAudioDevice::RecreateDevice()
{
    delete mDevice;
    mDevice = CreateAudioIODevice(mDeviceID);
}

// Opens the device on trial to see whether it takes the rate, then replaces it with a fresh one
// opened at the default buffer size. An empty error string means success.
QFRESULT LAudioDevice::Open(double sampleRate)
{
    if (!mDevice) {
        AssertionFailure(kFile, 431);
        mDevice = CreateAudioIODevice(mDeviceID);
        if (!mDevice)
            return QF_E_FAIL;
    }
    // Selects the first two channels of each direction (3 sets bits 0 and 1), or none where the
    // device has no channels.
    auto masks = [this](uint64_t& in, uint64_t& out) {
        in = GetNumInputChannels() ? 3 : 0;
        out = GetNumOutputChannels() ? 3 : 0;
    };
    uint64_t in = 0, out = 0;
    masks(in, out);
    String error = mDevice->Open(in, out, sampleRate, 0);
    // The first attempt passes a buffer size of 0. If that fails, a new device is tried once with
    // the default size.
    if (!error.IsEmpty()) {
        Close();
        RecreateDevice();
        if (mDevice)
            error = mDevice->Open(in, out, sampleRate, GetDefaultBufferSize());
    }
    if (!mDevice || !error.IsEmpty())
        return QF_E_FAIL;
    // An open without an error may still have settled on another rate, so the actual rate is
    // compared exactly.
    if (GetSampleRate() != sampleRate) {
        Close();
        return QF_E_FAIL;
    }
    Close();
    RecreateDevice();
    if (!mDevice)
        return QF_E_FAIL;
    // Worked out again because the device object has been replaced since the first call.
    masks(in, out);
    return mDevice->Open(in, out, sampleRate, GetDefaultBufferSize()).IsEmpty() ? 0 : QF_E_FAIL;
}

// Reopens an already open device with the chosen channels and buffer size, checks what it really
// got, then allocates buffers and starts streaming. Each refusal is traced with its own code and
// leaves mStarted false; those after the reopen do not close the device again.
QFRESULT LAudioDevice::Start(const uint64_t& inputs, const uint64_t& outputs, int bufferSize,
                             unsigned fifoDepth)
{
    auto refuse = [](QFRESULT r) {
        gDebugTracer.TraceLine(1, "LAudioDevice::Start returning %d\n", r);
        return r;
    };
    // The worker may still drain blocks of an earlier stream.
    std::unique_lock<std::mutex> lock(mWorkerMutex);
    if (!mDevice)
        return refuse(-200);
    if (mStarted)
        return refuse(-202);
    if (!mDevice->IsOpen())
        return refuse(-201);
    // Read before the close, so that the reopen can ask for the same rate.
    const double rate = GetSampleRate();
    mDevice->Close();
    if (!mDevice->Open(inputs, outputs, rate, bufferSize).IsEmpty())
        return refuse(-204);
    const double current = mDevice->GetCurrentSampleRate();
    mBufferSize = mDevice->GetCurrentBufferSizeSamples();
    const uint64_t activeIn = mDevice->GetActiveInputChannels();
    const uint64_t activeOut = mDevice->GetActiveOutputChannels();
    if (current != rate)
        return refuse(-203);
    // Every requested channel has to be active, but extra active ones are accepted. Requesting
    // binary 11 with only 01 active leaves 10, which is refused.
    if (inputs & ~activeIn)
        return refuse(-205);
    if (outputs & ~activeOut)
        return refuse(-206);
    if (mBufferSize != bufferSize)
        return refuse(-207);
    mNumInputs = PopCount(inputs);
    mNumOutputs = PopCount(outputs);
    mNumActiveInputs = PopCount(activeIn);
    mNumActiveOutputs = PopCount(activeOut);
    if (fifoDepth < 2)
        AssertionFailure(kFile, 619);
    // At least two slots, so that the callback can fill one while the worker still reads the
    // other.
    mFifoDepth = std::max(fifoDepth, 2u);
    auto allocate = [](BufferSet& set, int count, uint32_t bytes) {
        set.RemoveAll();
        for (int i = 0; i < count; ++i) {
            RCPtr<LIBuffer> buffer = CreateByteBuffer(bytes, 0, 1);
            if (!buffer)
                return false;
            set.Add(buffer);
        }
        return true;
    };
    mInputFifo.RemoveAll();
    // Eight bytes per frame hold two blocks of floats: 512 frames give 4096 bytes, or 1024 floats,
    // matching mOutputRingSize. The input slots below hold one block each, at four bytes per
    // frame.
    if (!allocate(mOutputRing, mNumOutputs, static_cast<uint32_t>(mBufferSize) * 8))
        return refuse(QF_E_OUTOFMEMORY);
    for (unsigned i = 0; i < mFifoDepth; ++i) {
        BufferSet slot;
        if (!allocate(slot, mNumInputs, static_cast<uint32_t>(mBufferSize) * 4))
            return refuse(QF_E_OUTOFMEMORY);
        mInputFifo.Add(slot);
    }
    BuildChannelMap(mInputChannelMap, activeIn, inputs);
    BuildChannelMap(mOutputChannelMap, activeOut, outputs);
    // Reset together while the worker is locked out. The callback takes its ring position from the
    // write count, so that count, the write position and the available frames must all start from
    // zero.
    mOutputAvailable = 0;
    mOutputWritePos = 0;
    mOutputRingSize = 2 * mBufferSize;
    mFifoWriteCount = 0;
    mFifoReadCount = 0;
    mStarted = true;
    // Released before the device starts, because the worker needs the mutex to render the first
    // blocks.
    lock.unlock();
    mDevice->Start(this);
    return 0;
}

// Maps each active channel, in bit order, to its index among the selected ones, or to -1. Active
// 1011 and selected 1001 in binary give {0, -1, 1}: bits 0 and 3 become buffers 0 and 1, and bit 1
// is ignored.
void LAudioDevice::BuildChannelMap(Array<int>& map, uint64_t active, uint64_t selected)
{
    const int activeCount = PopCount(active);
    map.RemoveAll();
    int met = 0;
    int both = 0;
    for (int bit = 0; bit < 64 && met < activeCount; ++bit) {
        const uint64_t b = uint64_t(1) << bit;
        if (!(active & b))
            continue;
        ++met;
        if (selected & b)
            map.Add(both++);
        else
            map.Add(-1);
    }
    // Trips when a selected channel is not active, which Start has already refused by then.
    if (map.GetCount() < activeCount || both < PopCount(selected))
        AssertionFailure(kFile, 1089);
}

} // namespace QF
