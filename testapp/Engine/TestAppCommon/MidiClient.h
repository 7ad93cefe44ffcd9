#pragma once

// One user's connection to a MIDI port pair: sends through the output and
// hands every message captured on the input to its receiver.

#include "QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"
#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"

#include <cstdint>
#include <vector>

namespace QF {

class LMidiClientCallbackReceiver : public virtual LRefCountedObject
{
public:
    // On the interface's delivery thread, one message at a time.
    virtual void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) = 0;
};

class LMidiClient : public LNotificationClient
{
public:
    LMidiClient(const String& inputPortName, const String& outputPortName,
                const RCPtr<LMidiClientCallbackReceiver>& receiver);
    ~LMidiClient() override;

    static RCPtr<LMidiClient> CreateForPorts(const String& inputPortName, const String& outputPortName,
                                             const RCPtr<LMidiClientCallbackReceiver>& receiver);
    // The ports of a function of the device; without a receiver only the output.
    static RCPtr<LMidiClient> Create(int32_t functionID, int32_t functionIndex,
                                     const RCPtr<LMidiClientCallbackReceiver>& receiver);

    // 0x80000003 without port names, 0x80000008 without manager or interface
    // or when a port cannot be opened; the client is closed on failure.
    QFRESULT Open();
    QFRESULT Close();
    // 0x80000004 while the output is not open.
    QFRESULT SendMessage(const MidiMessage& message);
    // In order up to the first failure, which is returned; 1 for none.
    QFRESULT SendMessages(const IArray<MidiMessage>& messages);
    QFRESULT SendHexMessage(const String& hex);
    QFRESULT SendHexMessages(const StringArrayT& hex);
    bool IsOutputOpen() const { return mComm && mRenderPort; }
    bool IsInputOpen() const { return mComm && mCapturePort; }
    bool IsOpen() const { return mOpen; }
    void SetMidiFilter(const RCPtr<LIMidiFilter>& filter);
    void SetCallbackReceiver(const RCPtr<LMidiClientCallbackReceiver>& receiver);
    // While open, subscribes to or leaves the capture at once.
    void SetCaptureEnabled(bool enabled);
    bool IsCaptureEnabled() const { return mCaptureEnabled; }
    const String& GetInputPortName() const { return mInputPortName; }
    const String& GetOutputPortName() const { return mOutputPortName; }

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT RemoveContainedReferences() override;

    // The clients alive in this process (plain pointers, owned by nobody).
    static std::vector<LMidiClient*> GetLiveClients();

private:
    QFRESULT SubscribeCapture();
    void UnsubscribeCapture();
    QFRESULT OpenPorts();
    void ClosePorts();

    const String mInputPortName;
    const String mOutputPortName;
    // Swapped on the caller's thread while the delivery thread reads it.
    mutable Mutex mReceiverMutex;
    RCPtr<LMidiClientCallbackReceiver> mReceiver;
    bool mCaptureEnabled = true;
    bool mOpen = false;
    bool mSubscribed = false;
    RCPtr<LMidiCommInterface> mComm;
    RCPtr<LRefCountedObject> mCapturePort;
    RCPtr<LRefCountedObject> mRenderPort;
    LRefCountedObject* mCapturePortID = nullptr;
    RCPtr<LIMidiFilter> mFilter;
};

} // namespace QF
