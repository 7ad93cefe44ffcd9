/*
 * Listens on one MIDI input port and translates incoming messages into decrement or increment
 * calls. SetEncoderMessages fills the two lists and gives the MIDI client a prefix filter made
 * from both; OnMidiMessage then compares what passes the filter with the lists. The lists and the
 * receiver are shared with the delivery thread under mMutex. This object and its MIDI client refer
 * to each other, which RemoveContainedReferences undoes.
 */
#include "Engine/TestAppCommon/EncoderMidiClient.h"

#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/MidiManager.h"

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/EncoderMidiClient";

// Compares whole messages, which is stricter than the prefix filter in front of it.
bool Contains(const Array<MidiMessage>& messages, const MidiMessage& message)
{
    for (int32_t i = 0; i < messages.GetCount(); ++i)
        if (messages[i].Equals(message))
            return true;
    return false;
}
} // namespace

LEncoderMidiClient::LEncoderMidiClient(const String& inputPortName,
                                       const RCPtr<LEncoderMidiClientCallbackReceiver>& receiver)
    : mReceiver(receiver)
{
    mClient = LMidiClient::CreateForPorts(inputPortName, String(), RCPtr<LMidiClientCallbackReceiver>(this));
    if (!mClient)
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error",
                                                "Null Pointer : Failed to create LMidiClient instance", kFile,
                                                22)
                              .c_str());
    // The MIDI client's receiver is this object: a back reference.
    AdjustContainedRefCount(+1);
    // Remembers that the count was raised, so that it is lowered exactly once.
    mHoldsBackReference = true;
}

LEncoderMidiClient::~LEncoderMidiClient()
{
    if (mClient) {
        mClient->SetCaptureEnabled(false);
        mClient->Close();
        mClient->SetCallbackReceiver(nullptr);
    }
    mFilter = nullptr;
    mClient = nullptr;
}

RCPtr<LEncoderMidiClient>
LEncoderMidiClient::Create(int32_t functionID, int32_t functionIndex,
                           const RCPtr<LEncoderMidiClientCallbackReceiver>& receiver)
{
    return RCPtr<LEncoderMidiClient>(
        new LEncoderMidiClient(GetMidiInputPortName(functionID, functionIndex), receiver));
}

// Replaces both lists under the lock, so the delivery thread never sees a half-filled pair. The
// filter is built from a separate list and set after the lock is released.
void LEncoderMidiClient::SetEncoderMessages(const IIterable<MidiMessage>& decrement,
                                            const IIterable<MidiMessage>& increment)
{
    Array<MidiMessage> allow;
    {
        MutexLock lock(mMutex);
        mDecrementMessages.RemoveAll();
        mIncrementMessages.RemoveAll();
        for (int32_t i = 0; i < decrement.GetCount(); ++i) {
            mDecrementMessages.Add(decrement.GetData()[i]);
            allow.Add(decrement.GetData()[i]);
        }
        for (int32_t i = 0; i < increment.GetCount(); ++i) {
            mIncrementMessages.Add(increment.GetData()[i]);
            allow.Add(increment.GetData()[i]);
        }
    }
    mFilter = LMidiFilterByDenyAllowPrefixLists::Create();
    mFilter->SetAllowPrefixes(allow);
    mClient->SetMidiFilter(RCPtr<LIMidiFilter>(mFilter.Get()));
}

void LEncoderMidiClient::SetEncoderMessages(const MidiMessage& decrement, const MidiMessage& increment)
{
    Array<MidiMessage> down, up;
    down.Add(decrement);
    up.Add(increment);
    SetEncoderMessages(down, up);
}

QFRESULT LEncoderMidiClient::Start()
{
    // Capture is switched on before the port opens, so that it is already on when the first
    // message can arrive.
    mClient->SetCaptureEnabled(true);
    return mClient->Open();
}

void LEncoderMidiClient::Stop()
{
    mClient->SetCaptureEnabled(false);
    mClient->Close();
}

void LEncoderMidiClient::SetCallbackReceiver(const RCPtr<LEncoderMidiClientCallbackReceiver>& receiver)
{
    MutexLock lock(mMutex);
    mReceiver = receiver;
}

// Picks the direction under the lock but calls the receiver after releasing it, so the callback
// can change the lists or the receiver without meeting a held mMutex. The counted copy keeps the
// receiver alive during the call.
void LEncoderMidiClient::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    RCPtr<LEncoderMidiClientCallbackReceiver> receiver;
    bool decrement = false, increment = false;
    {
        MutexLock lock(mMutex);
        receiver = mReceiver;
        if (!receiver)
            return;
        decrement = Contains(mDecrementMessages, message);
        // A message in both lists counts as a decrement only.
        increment = !decrement && Contains(mIncrementMessages, message);
    }
    // Longer messages that merely start like a step pass the filter and
    // stop here.
    if (decrement)
        receiver->OnEncoderDecrement();
    else if (increment)
        receiver->OnEncoderIncrement();
}

QFRESULT LEncoderMidiClient::RemoveContainedReferences()
{
    if (mClient) {
        mClient->SetCaptureEnabled(false);
        mClient->Close();
        mClient->SetCallbackReceiver(nullptr);
    }
    // The flag makes a repeated call harmless to the count.
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    return LMidiClientCallbackReceiver::RemoveContainedReferences();
}

} // namespace QF
