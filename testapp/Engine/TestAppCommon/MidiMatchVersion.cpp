#include "Engine/TestAppCommon/MidiMatchVersion.h"

#include <cstring>

namespace QF {

void LMidiMatchVersion::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    MutexLock lock(mMutex);
    const int32_t p = mExpectedPrefix.GetCount();
    if (message.GetCount() <= p)
        return;
    if (p > 0 && std::memcmp(message.GetData(), mExpectedPrefix.GetData(), static_cast<size_t>(p)) != 0)
        return;
    mResult.SetCount(0);
    for (int32_t i = p; i < message.GetCount() - 1; ++i)
        mResult.Add(message.GetData()[i]);
    mAnswered.SetGreen();
}

int32_t LMidiMatchVersion::Match(const String& inputPortName, const String& outputPortName,
                                 const MidiMessage& request, const Array<signed char>& expectedPrefix,
                                 Array<signed char>& out)
{
    RCPtr<LMidiClient> client =
        LMidiClient::CreateForPorts(inputPortName, outputPortName, RCPtr<LMidiClientCallbackReceiver>(this));
    client->Open();
    {
        MutexLock lock(mMutex);
        mExpectedPrefix = expectedPrefix;
        mResult.SetCount(0);
        mAnswered.SetRed();
    }
    int32_t matched = 0;
    if (client->SendMessage(request) >= 0) {
        if (mAnswered.IsGreen() || mAnswered.WaitForGreen(mTimeoutMs) != kWaitTimeout)
            matched = 1;
    }
    client->Close();
    client->SetCallbackReceiver(nullptr);
    client = nullptr;
    if (matched) {
        MutexLock lock(mMutex);
        out = mResult;
    }
    return matched;
}

} // namespace QF
