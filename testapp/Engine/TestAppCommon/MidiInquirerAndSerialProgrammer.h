#pragma once

// The SysEx identity inquiry: which processor of the device sits behind a
// MIDI port pair.

#include "TestAppCommon/MidiClient.h"
#include "TestAppCommon/MidiInquiryReply.h"
#include "Utilities/Threading/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace QF {

class MidiInquiryProtocol
{
public:
    // F0 7E id 06 01 F7.
    static MidiMessage CreateIdentityRequest(int requestDeviceID);
    // 0 for an acceptable extended identity reply, else 0x80000003 (the
    // fields read so far stay in the reply).
    static QFRESULT ParseIdentityReply(const MidiMessage& message, MidiInquiryReply& reply);
};

class LMidiInquirer : public LMidiClientCallbackReceiver
{
public:
    static RCPtr<LMidiInquirer> Create() { return RCPtr<LMidiInquirer>(new LMidiInquirer); }
    // Blocks up to attempts × timeoutMs; 0 when a reply came.
    QFRESULT Inquire(const String& inputPortName, const String& outputPortName, int requestDeviceID,
                     int attempts, uint32_t timeoutMs);
    // 0x8000ffff without a valid reply.
    QFRESULT GetReply(MidiInquiryReply& out) const;
    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;

private:
    LMidiInquirer() : mReplied(false) {}

    mutable std::mutex mReplyLock;
    MidiInquiryReply mReply;
    std::atomic<bool> mValid{false};
    std::atomic<bool> mWaiting{false};
    Event mReplied;
};

} // namespace QF
