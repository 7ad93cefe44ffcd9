#pragma once

// Turns the messages a rotary control sends when turned one way or the
// other into decrement and increment calls on its receiver.

#include "Engine/TestAppCommon/MidiClient.h"

namespace QF {

class LEncoderMidiClientCallbackReceiver : public virtual LRefCountedObject
{
public:
    // On the MIDI delivery thread.
    virtual void OnEncoderDecrement() = 0;
    virtual void OnEncoderIncrement() = 0;
};

class LEncoderMidiClient : public LMidiClientCallbackReceiver
{
public:
    LEncoderMidiClient(const String& inputPortName,
                       const RCPtr<LEncoderMidiClientCallbackReceiver>& receiver);
    ~LEncoderMidiClient() override;

    static RCPtr<LEncoderMidiClient> Create(int32_t functionID, int32_t functionIndex,
                                            const RCPtr<LEncoderMidiClientCallbackReceiver>& receiver);

    void SetEncoderMessages(const IIterable<MidiMessage>& decrement, const IIterable<MidiMessage>& increment);
    void SetEncoderMessages(const MidiMessage& decrement, const MidiMessage& increment);
    // The MIDI client's open result (0x80000003 without an input port).
    QFRESULT Start();
    void Stop();
    void SetCallbackReceiver(const RCPtr<LEncoderMidiClientCallbackReceiver>& receiver);

    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;
    QFRESULT RemoveContainedReferences() override;

private:
    RCPtr<LMidiClient> mClient;
    Array<MidiMessage> mDecrementMessages;
    Array<MidiMessage> mIncrementMessages;
    RCPtr<LMidiFilterByDenyAllowPrefixLists> mFilter;
    mutable Mutex mMutex; // the lists and the receiver, read on the delivery thread
    RCPtr<LEncoderMidiClientCallbackReceiver> mReceiver;
    bool mHoldsBackReference = false;
};

} // namespace QF
