#pragma once

// The framework's MIDI service: ports opened by device name and handed out
// as opaque counted handles, bytes sent through output ports, and each
// message captured on an input port turned into a "NID_MIDI_DATA_CAPTURED"
// notification for the clients registered here, each through its own filter.

#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"
#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/Utilities/Storage/ArrayBuffer.h"
#include "QFFramework/Utilities/Storage/Buffer.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Storage/ReuseAllocator.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/ThreadPool.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstddef>
#include <memory>

namespace QF {

class LMidiComm;

// Payload of "NID_MIDI_DATA_CAPTURED": one captured message, shared
// read-only by every receiver. Records come from one process-wide pool.
class LMidiCaptureNotificationData : public virtual LRefCountedObject
{
public:
    // Identity of the capturing port (no reference): GetPortID of its handle.
    LRefCountedObject* mCapturePort = nullptr;
    ArrayBufferM<signed char, 4u, 1u, 0u, true, 8u> mMessage;
    String mPortName;
    uint32_t mTimeStampMs = 0;

    static void* operator new(size_t size);
    static void operator delete(void* p);
    using Pool = ReuseAllocator<LMidiCaptureNotificationData, 4>;
    static Pool& GetPool();
};

class LMidiCommInterface : public LNotificationDistributor
{
public:
    struct MidiFilterEntry
    {
        LNotificationClient* mClient = nullptr; // identity only
        RCPtr<LIMidiFilter> mFilter;            // a private copy, never null
    };

    static RCPtr<LMidiCommInterface> Create();
    static QFRESULT GetCapturePortNames(StringArrayT& names);
    static QFRESULT GetRenderPortNames(StringArrayT& names);

    // 0, QF_E_FAIL (no such device, or a listed port that cannot be reopened:
    // then `port` still holds that port).
    virtual QFRESULT OpenCapturePort(const String& name, RCPtr<LRefCountedObject>& port) = 0;
    virtual QFRESULT OpenRenderPort(const String& name, RCPtr<LRefCountedObject>& port) = 0;
    // QF_E_INVALIDARG for nothing to send or a handle that is no render port.
    virtual QFRESULT SendMessage(const RCPtr<LRefCountedObject>& port, const IArray<signed char>& bytes) = 0;
    virtual QFRESULT SendBuffer(const RCPtr<LRefCountedObject>& port, const RCPtr<LIBuffer>& buffer) = 0;

    virtual LRefCountedObject* GetPortID(const RCPtr<LRefCountedObject>& port) const { return port.Get(); }
    virtual RCPtr<LIMidiFilter> GetMidiFilter(const RCPtr<LNotificationClient>& client);
    virtual QFRESULT SetMidiFilter(const RCPtr<LNotificationClient>& client,
                                   const RCPtr<LIMidiFilter>& filter);
    // 1 while nobody is registered for "NID_MIDI_DATA_CAPTURED", else 0.
    virtual QFRESULT DistributeCapturedData(const RCPtr<LMidiCaptureNotificationData>& record);

protected:
    LMidiCommInterface() = default;

private:
    int32_t FindFilterEntry(const LNotificationReceiver* client) const;

    std::vector<MidiFilterEntry> mFilterEntries;
    Mutex mFilterMutex;
};

class LMidiCapturePort : public virtual LRefCountedObject, public juce::MidiInputCallback
{
public:
    static RCPtr<LMidiCapturePort> Create(const String& name, const RCPtr<LMidiComm>& owner);
    ~LMidiCapturePort() override;

    bool Open();
    void Close();
    bool HasDevice() const { return mDevice != nullptr; }
    bool IsConnected() const { return mDevice && mDevice->IsConnected(); }
    const String& GetName() const { return mName; }

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    QFRESULT RemoveContainedReferences() override;

private:
    LMidiCapturePort(const String& name, const RCPtr<LMidiComm>& owner) : mName(name), mOwner(owner) {}

    String mName;
    RCPtr<LMidiComm> mOwner;
    std::unique_ptr<MidiInputDevice> mDevice;
};

class LMidiRenderPort : public virtual LRefCountedObject
{
public:
    static RCPtr<LMidiRenderPort> Create(const String& name, const RCPtr<LMidiComm>& owner);
    ~LMidiRenderPort() override;

    bool Open();
    void Close();
    bool HasDevice() const { return mDevice != nullptr; }
    bool IsConnected() const { return mDevice && mDevice->IsConnected(); }
    const String& GetName() const { return mName; }
    // 0, or QF_E_FAIL without an open device or with no bytes.
    QFRESULT Send(const void* data, uint32_t size);
    QFRESULT RemoveContainedReferences() override;

private:
    LMidiRenderPort(const String& name, const RCPtr<LMidiComm>& owner) : mName(name), mOwner(owner) {}

    String mName;
    RCPtr<LMidiComm> mOwner;
    std::unique_ptr<MidiOutputDevice> mDevice;
};

class LMidiComm : public LMidiCommInterface, public LThreadWorker
{
public:
    static RCPtr<LMidiComm> Create();
    ~LMidiComm() override;

    QFRESULT OpenCapturePort(const String& name, RCPtr<LRefCountedObject>& port) override;
    QFRESULT OpenRenderPort(const String& name, RCPtr<LRefCountedObject>& port) override;
    QFRESULT SendMessage(const RCPtr<LRefCountedObject>& port, const IArray<signed char>& bytes) override;
    QFRESULT SendBuffer(const RCPtr<LRefCountedObject>& port, const RCPtr<LIBuffer>& buffer) override;
    int32_t Run(const RCPtr<LRefCountedObject>& parameter) override;

    // Stops distribution: records still queued are dropped (application shut-down).
    void StopDistribution() { mThreadPool->Stop(); }
    int32_t GetCapturePortCount();
    int32_t GetRenderPortCount();

private:
    friend class LMidiCapturePort;
    friend class LMidiRenderPort;
    LMidiComm();
    QFRESULT RemoveCapturePort(const RCPtr<LMidiCapturePort>& port);
    QFRESULT RemoveRenderPort(const RCPtr<LMidiRenderPort>& port);
    template <class Port>
    QFRESULT OpenPort(RCPtrArray<Port, 1u, 0u>& ports, const String& name, RCPtr<LRefCountedObject>& port);
    template <class Port> QFRESULT RemovePort(RCPtrArray<Port, 1u, 0u>& ports, const Port* port, int line);

    RCPtrArray<LMidiCapturePort, 1u, 0u> mCapturePorts;
    RCPtrArray<LMidiRenderPort, 1u, 0u> mRenderPorts;
    RCPtr<LThreadPool> mThreadPool;
    Mutex mPortsMutex;
};

} // namespace QF
