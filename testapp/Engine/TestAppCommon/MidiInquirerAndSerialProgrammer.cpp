#include "TestAppCommon/MidiInquirerAndSerialProgrammer.h"

#include "Debug/DebugTracer.h"
#include "TestAppCommon/MidiProtocol.h"

namespace QF {

namespace {

constexpr QFRESULT kNoValidReply = static_cast<QFRESULT>(0x8000ffffu);

String Hex(const std::vector<int8_t>& bytes)
{
    return MidiBytesToHex(bytes.data(), bytes.size());
}

String Hex(const MidiMessage& message)
{
    return MidiBytesToHex(message.GetData(), static_cast<size_t>(message.GetCount()));
}

} // namespace

MidiMessage MidiInquiryProtocol::CreateIdentityRequest(int requestDeviceID)
{
    const uint8_t bytes[] = {0xF0, 0x7E, static_cast<uint8_t>(requestDeviceID & 0xFF), 0x06, 0x01, 0xF7};
    return MidiMessage(bytes, sizeof bytes);
}

QFRESULT MidiInquiryProtocol::ParseIdentityReply(const MidiMessage& message, MidiInquiryReply& reply)
{
    return ParseIdentityReplyBytes(reinterpret_cast<const uint8_t*>(message.GetData()),
                                   static_cast<size_t>(message.GetCount()), reply);
}

QFRESULT LMidiInquirer::Inquire(const String& inputPortName, const String& outputPortName,
                                int requestDeviceID, int attempts, uint32_t timeoutMs)
{
    gDebugTracer.TraceLine(-1, "\nStarting MIDI inquiry");
    gDebugTracer.TraceLine(-1, "  Inquiry output  : %s", outputPortName.GetCString());
    gDebugTracer.TraceLine(-1, "  Inquiry input   : %s", inputPortName.GetCString());
    mValid = false;
    RCPtr<LMidiClient> client =
        LMidiClient::CreateForPorts(inputPortName, outputPortName, RCPtr<LMidiClientCallbackReceiver>(this));
    QFRESULT result = client->Open();
    if (result < 0) {
        gDebugTracer.TraceLine(-1, "  Inquiry error   : failed to open MIDI ports");
    } else {
        RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
        const uint8_t sysEx = 0xF0;
        Array<MidiMessage> allow;
        allow.Add(MidiMessage(&sysEx, 1));
        filter->SetAllowPrefixes(allow);
        client->SetMidiFilter(RCPtr<LIMidiFilter>(filter.Get()));
        {
            std::lock_guard<std::mutex> lock(mReplyLock);
            mReply.Clear();
        }
        const MidiMessage request = MidiInquiryProtocol::CreateIdentityRequest(requestDeviceID);
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            mReplied.Reset();
            mWaiting = true;
            gDebugTracer.TraceLine(-1, "  Inquiry attempt : %d", attempt);
            gDebugTracer.TraceLine(-1, "  Inquiry request : %s", Hex(request).GetCString());
            if (client->SendMessage(request) < 0) {
                gDebugTracer.TraceLine(-1, "  Inquiry error   : inquire request failed");
                result = QF_E_FAIL;
                continue;
            }
            if (mReplied.Wait(timeoutMs) == kWaitTimeout) {
                gDebugTracer.TraceLine(-1, "  Inquiry error   : no valid response");
                result = QF_E_FAIL;
                continue;
            }
            mValid = true;
            result = 0;
            break;
        }
        mWaiting = false;
    }
    gDebugTracer.TraceLine(-1, "Finished MIDI inquiry\n");
    // Closing drops the client's capture registration, and with it the
    // reference back to this inquirer.
    client->Close();
    client = nullptr;
    return result;
}

QFRESULT LMidiInquirer::GetReply(MidiInquiryReply& out) const
{
    if (!mValid)
        return kNoValidReply;
    std::lock_guard<std::mutex> lock(mReplyLock);
    out = mReply;
    return 0;
}

void LMidiInquirer::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    if (!mWaiting)
        return;
    gDebugTracer.TraceLine(-1, "  Parsing message : %s", Hex(message).GetCString());
    MidiInquiryReply reply;
    {
        std::lock_guard<std::mutex> lock(mReplyLock);
        reply = mReply;
    }
    // Foreign SysEx is no error: the wait goes on.
    if (MidiInquiryProtocol::ParseIdentityReply(message, reply) < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mReplyLock);
        mReply = reply;
    }
    gDebugTracer.TraceLine(-1, "    ManufacturerID: %s", Hex(reply.manufacturerID).GetCString());
    gDebugTracer.TraceLine(-1, "    ProductID     : %02X", static_cast<uint8_t>(reply.productID));
    gDebugTracer.TraceLine(-1, "    DeviceID      : %02X", static_cast<uint8_t>(reply.deviceID));
    gDebugTracer.TraceLine(-1, "    Reserved      : %s", Hex(reply.reserved).GetCString());
    gDebugTracer.TraceLine(-1, "    MfgData       : %s", Hex(reply.manufacturingData).GetCString());
    gDebugTracer.TraceLine(-1, "    AdditionalData: %s", Hex(reply.additionalData).GetCString());
    mReplied.Signal();
}

} // namespace QF
