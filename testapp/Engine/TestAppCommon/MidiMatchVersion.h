#pragma once

// Sends one request on a port pair and waits for the answer that starts
// with a known prefix; hands back what follows the prefix (a version, say).

#include "Engine/TestAppCommon/MidiClient.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Threading/Event.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdint>

namespace QF {

class LMidiMatchVersion : public LMidiClientCallbackReceiver
{
public:
    static RCPtr<LMidiMatchVersion> Create() { return RCPtr<LMidiMatchVersion>(new LMidiMatchVersion); }

    // 1 when a matching answer came within the answer timeout (out: the
    // bytes after the prefix, without the last byte), else 0 and out as it was.
    int32_t Match(const String& inputPortName, const String& outputPortName, const MidiMessage& request,
                  const Array<signed char>& expectedPrefix, Array<signed char>& out);
    // 4000 ms unless a test shortens it.
    void SetAnswerTimeout(uint32_t milliseconds) { mTimeoutMs = milliseconds; }

    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;

private:
    LMidiMatchVersion() = default;

    TrafficLight mAnswered;
    Mutex mMutex; // prefix and result, written here and on the delivery thread
    Array<signed char> mExpectedPrefix;
    Array<signed char> mResult;
    uint32_t mTimeoutMs = 4000;
};

} // namespace QF
