#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <cstdio>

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

MidiDeviceAddress::MidiDeviceAddress(const MidiPortProperties& port)
    : manufacturerID(port.manufacturerID), deviceID(port.deviceID), productID(port.productID),
      rgbLEDMessageID(port.rgbLEDMessageID), hasRGBBankByte(port.hasRGBBankByte != 0),
      useQM23CalibrationProtocol(port.useQM23CalibrationProtocol != 0)
{
}

MidiMessage MidiInquiryProtocol::CreateIdentityRequest(int requestDeviceID) const
{
    const uint8_t bytes[] = {0xF0, 0x7E, static_cast<uint8_t>(requestDeviceID & 0xFF), 0x06, 0x01, 0xF7};
    return MidiMessage(bytes, sizeof bytes);
}

QFRESULT MidiInquiryProtocol::ParseIdentityReply(const MidiMessage& message, MidiInquiryReply& reply) const
{
    return ParseIdentityReplyBytes(reinterpret_cast<const uint8_t*>(message.GetData()),
                                   static_cast<size_t>(message.GetCount()), reply);
}

String MidiInquiryProtocol::FormatFirmwareVersion(const MidiBytes& bytes) const
{
    if (bytes.empty())
        return String("N/A");
    if (bytes.size() != 4)
        return String("UNKNOWN FORMAT");
    char text[64];
    std::snprintf(text, sizeof text, "%d%d.%d%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return String(text);
}

String MidiInquiryProtocol::FormatVersion4(const MidiBytes& bytes) const
{
    if (bytes.empty())
        return String("N/A");
    if (bytes.size() != 4)
        return String("UNKNOWN FORMAT");
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return String(text);
}

String MidiInquiryProtocol::FormatHex(const MidiBytes& bytes) const
{
    return Hex(bytes);
}

String MidiInquiryProtocol::FormatDecimal(const MidiBytes& bytes) const
{
    if (bytes.empty())
        return String("N/A");
    if (bytes.size() != 1)
        return String("UNKNOWN FORMAT");
    char text[16];
    std::snprintf(text, sizeof text, "%d", bytes[0]);
    return String(text);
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
        const MidiMessage request = mProtocol.CreateIdentityRequest(requestDeviceID);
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
    if (mProtocol.ParseIdentityReply(message, reply) < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mReplyLock);
        mReply = reply;
    }
    gDebugTracer.TraceLine(-1, "    ManufacturerID: %s", Hex(reply.manufacturerID).GetCString());
    gDebugTracer.TraceLine(-1, "    ProductID     : %02X", static_cast<uint8_t>(reply.productID));
    gDebugTracer.TraceLine(-1, "    DeviceID      : %02X", static_cast<uint8_t>(reply.deviceID));
    gDebugTracer.TraceLine(-1, "    FWVersion     : %s", FirmwareText(reply.firmwareVersion).GetCString());
    gDebugTracer.TraceLine(-1, "    Reserved      : %s", Hex(reply.reserved).GetCString());
    gDebugTracer.TraceLine(-1, "    MfgData       : %s", Hex(reply.manufacturingData).GetCString());
    gDebugTracer.TraceLine(-1, "    AdditionalData: %s", Hex(reply.additionalData).GetCString());
    mReplied.Signal();
}

String LMidiInquirer::FirmwareText(const MidiBytes& version) const
{
    const int format = mVersionFormat;
    if (format == 1)
        return mProtocol.FormatVersion4(version);
    if (format != 0)
        AssertionFailure("Engine/TestAppCommon/MidiInquirerAndSerialProgrammer", 135);
    return mProtocol.FormatFirmwareVersion(version);
}

String LMidiInquirer::GetFirmwareVersionText() const
{
    MidiBytes version;
    {
        std::lock_guard<std::mutex> lock(mReplyLock);
        version = mReply.firmwareVersion;
    }
    return FirmwareText(version);
}

String LMidiInquirer::GetAdditionalDataText() const
{
    MidiBytes first;
    if (mValid) {
        std::lock_guard<std::mutex> lock(mReplyLock);
        if (!mReply.additionalData.empty())
            first.push_back(mReply.additionalData.front());
    }
    return mProtocol.FormatDecimal(first);
}

String LMidiInquirer::GetManufacturingDataText() const
{
    std::lock_guard<std::mutex> lock(mReplyLock);
    return mProtocol.FormatHex(mReply.manufacturingData);
}

void SetManufacturingDataMIDIMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    for (int8_t byte : data)
        message.Add(byte);
}

MidiMessage MidiManufacturingDataProtocol::CreateSetManufacturingDataMessage(const MidiBytes& data) const
{
    if (data.size() != 16)
        return MidiMessage();
    SetManufacturingDataMIDIMessage message(mAddress);
    message.messageID = kSetManufacturingDataMessageID;
    message.SetPayloadLength(16);
    for (size_t i = 0; i < 16; ++i)
        message.data[i] = data[i];
    return BuildSysExMessage(message);
}

MidiBytes MidiManufacturingDataProtocol::ManufacturingDataToSerialNumber(const MidiBytes& data) const
{
    return data.size() == 16 ? MidiBytes(data.begin(), data.begin() + 15) : MidiBytes();
}

MidiBytes MidiManufacturingDataProtocol::SerialNumberToManufacturingData(const MidiBytes& serial) const
{
    if (serial.size() != 15)
        return MidiBytes();
    MidiBytes data(serial);
    data.push_back(0);
    return data;
}

String MidiManufacturingDataProtocol::FormatSerialNumber(const MidiBytes& serial) const
{
    if (serial.empty())
        return String("N/A");
    if (serial.size() != 15)
        return String("UNKNOWN FORMAT");
    std::string text;
    for (int8_t byte : serial) {
        if (byte == 0)
            break;
        text.push_back(static_cast<char>(byte));
    }
    return String(text.c_str());
}

void MidiManufacturingDataProgrammer::SetPortProperties(const MidiPortProperties& port)
{
    mPort = port;
    mProtocol.SetAddress(MidiDeviceAddress(port));
}

QFRESULT MidiManufacturingDataProgrammer::Program(const MidiBytes& data)
{
    const RCPtr<LMidiClient> client =
        LMidiClient::CreateForPorts(mPort.inputPortName, mPort.outputPortName, nullptr);
    if (!client)
        return QF_E_FAIL;
    const QFRESULT opened = client->Open();
    if (opened < 0)
        return opened;
    const QFRESULT sent = client->SendMessage(mProtocol.CreateSetManufacturingDataMessage(data));
    client->Close();
    return sent;
}

} // namespace QF
