#pragma once

// The audio tests' streaming device over our own device interfaces; the
// JUCE adapter implements them, tests install a fake device type.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace QF {

class AudioIODeviceCallback;

class AudioIODevice
{
public:
    virtual ~AudioIODevice() = default;
    virtual StringArrayT GetOutputChannelNames() = 0;
    virtual StringArrayT GetInputChannelNames() = 0;
    virtual Array<double> GetAvailableSampleRates() = 0;
    virtual Array<int> GetAvailableBufferSizes() = 0;
    virtual int GetDefaultBufferSize() = 0;
    // Empty text on success.
    virtual String Open(const uint64_t& inputs, const uint64_t& outputs, double sampleRate,
                        int bufferSize) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual void Start(AudioIODeviceCallback* callback) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual String GetLastError() = 0;
    virtual int GetCurrentBufferSizeSamples() = 0;
    virtual double GetCurrentSampleRate() = 0;
    virtual int GetCurrentBitDepth() = 0;
    virtual uint64_t GetActiveOutputChannels() = 0;
    virtual uint64_t GetActiveInputChannels() = 0;
    virtual int GetOutputLatencyInSamples() = 0;
    virtual int GetInputLatencyInSamples() = 0;
    virtual bool HasControlPanel() { return false; }
    virtual bool ShowControlPanel() { return false; }
    virtual bool SetAudioPreprocessingEnabled(bool) { return false; }
};

class AudioIODeviceCallback
{
public:
    virtual ~AudioIODeviceCallback() = default;
    virtual void AudioDeviceIOCallback(const float** inputs, int numInputs, float** outputs, int numOutputs,
                                       int numFrames) = 0;
    virtual void AudioDeviceAboutToStart(AudioIODevice* device) = 0;
    virtual void AudioDeviceStopped() = 0;
    virtual void AudioDeviceError(const String&) {}
};

class LAudioDevice;
class LEvent;
using BufferSet = RCPtrArray<LIBuffer, 1u, 0u>;

// Implemented by the audio tests: renders each captured block on the
// device's worker thread and answers with WriteOutput.
class LAudioDeviceCallbackReceiver : public virtual LRefCountedObject
{
public:
    virtual void RenderSamples(int offset, int frames, const BufferSet& inputs) = 0;
    virtual void AudioDeviceAboutToStart(AudioIODevice*) {}
    virtual void AudioDeviceStopped() {}
    virtual void RenderDataLate(int) {}
    virtual void AudioDeviceError(const String&) {}
};

// A device as the listings give it: its name and its LAudioDevice::AudioType.
struct AudioDeviceID
{
    String mName;
    int32_t mType = 0;
};

class AudioIODeviceType
{
public:
    enum IOCapability
    {
        Output = 0,
        Input = 1,
        InputAndOutput = 2,
        InputOrOutput = 3
    };

    explicit AudioIODeviceType(const String& name = String()) : mTypeName(name) {}
    virtual void ScanForDevices() = 0;
    virtual StringArrayT GetDeviceNames(bool wantInputNames) = 0;
    virtual int GetDefaultDeviceIndex(bool forInput) = 0;
    virtual int GetIndexOfDevice(AudioIODevice* device, bool asInput) = 0;
    virtual bool HasSeparateInputsAndOutputs() = 0;
    virtual AudioIODevice* CreateDevice(const String& outputName, const String& inputName) = 0;
    // The IDs of the given type by capability (ListDeviceIDs over this type's
    // names unless overridden); a capability outside 0..3 throws a logic error.
    virtual void GetDevices(int32_t type, IArray<AudioDeviceID>& out, int capability);
    // The device of that name (as output and input); null when there is none.
    virtual AudioIODevice* CreateDevice(const AudioDeviceID& id);
    virtual ~AudioIODeviceType() = default;
    const String& GetTypeName() const { return mTypeName; }

private:
    String mTypeName;
};

class LAudioDevice : public virtual LRefCountedObject, public AudioIODeviceCallback
{
public:
    enum AudioType
    {
        ASIO = 1,
        WindowsAudio,
        DirectSound,
        CoreAudio,
        iOSAudio,
        ALSA,
        JACK,
        AndroidAudio
    };
    using AudioDeviceID = QF::AudioDeviceID;

    static RCPtr<LAudioDevice> Create(const AudioDeviceID& id);
    static void ListDevices(IArray<AudioDeviceID>& out);
    static QFRESULT GetDevices(int32_t type, IArray<AudioDeviceID>& out, int capability);
    static AudioIODevice* CreateAudioIODevice(const AudioDeviceID& id);
    static const char* GetTypeName(int32_t type);
    // 64-bit masks; entry k: the selected position of the k-th active channel, -1 when not selected.
    static void BuildChannelMap(Array<int>& map, uint64_t active, uint64_t selected);
    static void GetAudioTypes(IArray<int32_t>& out);
    // The first listed output device with output channels; 0 or QF_E_FAIL.
    static QFRESULT GetDefaultOutputDevice(AudioDeviceID& id);

    ~LAudioDevice() override;

    bool IsOpen() const { return mDevice && mDevice->IsOpen(); }
    bool IsPlaying() const { return mDevice && mDevice->IsPlaying(); }
    void Close();
    void Stop();
    int GetDefaultBufferSize() const { return mDevice ? mDevice->GetDefaultBufferSize() : 512; }
    int GetCurrentBufferSize() const { return mDevice ? mDevice->GetCurrentBufferSizeSamples() : 512; }
    double GetSampleRate() const { return mDevice ? mDevice->GetCurrentSampleRate() : 44100.0; }
    int GetCurrentBitDepth() const { return mDevice ? mDevice->GetCurrentBitDepth() : 16; }
    int GetOutputLatency() const { return mDevice ? mDevice->GetOutputLatencyInSamples() : 0; }
    int GetInputLatency() const { return mDevice ? mDevice->GetInputLatencyInSamples() : 0; }
    String GetLastError() const { return mDevice ? mDevice->GetLastError() : String(); }
    int GetNumInputChannels() const { return mDevice ? mDevice->GetInputChannelNames().GetCount() : 0; }
    int GetNumOutputChannels() const { return mDevice ? mDevice->GetOutputChannelNames().GetCount() : 0; }

    void GetInputChannelNames(StringArrayT& out) const;
    void GetOutputChannelNames(StringArrayT& out) const;
    void GetAvailableSampleRates(Array<double>& out) const;
    void GetAvailableBufferSizes(Array<int>& out) const;
    bool IsSampleRateAvailable(double rate) const;
    bool IsBufferSizeAvailable(int frames) const;

    QFRESULT Open(double sampleRate);
    // 0, or -200 no device, -201 not open, -202 started, -203 rate, -204 open
    // failed, -205/-206 a selected channel not active, -207 block size.
    QFRESULT Start(const uint64_t& inputs, const uint64_t& outputs, int bufferSize, unsigned fifoDepth);
    bool IsStarted() const { return mStarted; }
    void SetCallbackReceiver(const RCPtr<LAudioDeviceCallbackReceiver>& receiver);
    // Frames accepted into the two-block output ring.
    int WriteOutput(int sourceOffset, int frames, const IArray<RCPtr<LIBuffer>>& source);
    // The worker's step: every captured block not yet delivered goes to the receiver.
    int DoWork();

    // Audio thread.
    void AudioDeviceIOCallback(const float** inputs, int numInputs, float** outputs, int numOutputs,
                               int numFrames) override;
    void AudioDeviceAboutToStart(AudioIODevice* device) override;
    void AudioDeviceStopped() override;
    void AudioDeviceError(const String& error) override;

    int GetOutputAvailable() const { return mOutputAvailable.load(); }
    // Test hook: both FIFO counters (they wrap from 0x07FFFFFF).
    void SetFifoCounters(uint32_t value)
    {
        mFifoWriteCount = value;
        mFifoReadCount = value;
    }
    uint32_t GetFifoWriteCount() const { return mFifoWriteCount.load(); }
    unsigned GetFifoDepth() const { return mFifoDepth; }
    const Array<int>& GetInputChannelMap() const { return mInputChannelMap; }
    const Array<int>& GetOutputChannelMap() const { return mOutputChannelMap; }

private:
    LAudioDevice(const AudioDeviceID& id, AudioIODevice* device);
    void RecreateDevice();
    void AdvanceCounter(std::atomic<uint32_t>& counter);
    void CopyChannels(const IArray<RCPtr<LIBuffer>>& source, int sourceOffset, int destOffset, int frames);
    void WorkerLoop();

    AudioDeviceID mDeviceID;
    AudioIODevice* mDevice = nullptr;
    int mNumActiveInputs = 0, mNumActiveOutputs = 0;
    int mNumInputs = 0, mNumOutputs = 0;
    int mBufferSize = 0;
    unsigned mFifoDepth = 2;
    Array<int> mInputChannelMap, mOutputChannelMap;
    // The worker and the callers share the receiver and the stream set-up
    // under this lock; the audio thread never takes it and reads the
    // receiver through the plain pointer (set before streaming, cleared after).
    std::mutex mWorkerMutex;
    RCPtr<LAudioDeviceCallbackReceiver> mReceiver;
    std::atomic<LAudioDeviceCallbackReceiver*> mReceiverForAudio{nullptr};
    Array<BufferSet> mInputFifo;
    BufferSet mOutputRing;
    std::atomic<uint32_t> mFifoWriteCount{0};
    std::atomic<uint32_t> mFifoReadCount{0};
    std::atomic<int> mOutputAvailable{0};
    int mOutputWritePos = 0;
    int mOutputRingSize = 0;
    bool mStarted = false;
    RCPtr<LEvent> mGateEvent;
    std::atomic<bool> mWorkerStop{false};
    std::thread mWorker;
};

// The device-type factory; tests install a fake one (an empty factory gives
// the default one).
using AudioIODeviceTypeFactory = std::function<AudioIODeviceType*(const String& typeName)>;
void SetAudioIODeviceTypeFactory(AudioIODeviceTypeFactory factory);
// The default factory: the JUCE adapter's, unless replaced for the whole
// process (the test interlock makes a virtual sound card the default, so that
// no test reaches a device by leaving its own factory behind). Empty restores
// the JUCE adapter's.
void SetDefaultAudioIODeviceTypeFactory(AudioIODeviceTypeFactory factory);
AudioIODeviceType* CreateAudioIODeviceType(const String& typeName);

// Fills the list from a device type's names by capability.
void ListDeviceIDs(AudioIODeviceType& type, int32_t audioType, IArray<AudioDeviceID>& out, int capability);
// The names of a listing by capability; a capability outside 0..3 throws the
// adapter's logic error and leaves `out` empty.
void SelectDeviceNames(const StringArrayT& inputs, const StringArrayT& outputs, int capability,
                       StringArrayT& out);

} // namespace QF
