#pragma once

// The SysEx identity inquiry (which processor of the device sits behind a
// MIDI port pair, its firmware and its manufacturing data) and the message
// that writes the manufacturing data, which holds the unit's serial number.

#include "Engine/TestAppCommon/MidiClient.h"
#include "Engine/TestAppCommon/MidiInquiryReply.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"
#include "QFFramework/Utilities/Threading/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace QF {

using MidiBytes = std::vector<int8_t>;

// The header fields and protocol settings of one device processor.
struct MidiDeviceAddress
{
    MidiDeviceAddress() = default;
    explicit MidiDeviceAddress(const MidiPortProperties& port);

    MidiBytes manufacturerID;
    int8_t deviceID = 0;
    int8_t productID = 0;
    int32_t rgbLEDMessageID = -1;
    bool hasRGBBankByte = false;
    bool useQM23CalibrationProtocol = false;
    double calibrationBrightness = 0.0;
};

class IMidiInquiryProtocol
{
public:
    virtual ~IMidiInquiryProtocol() = default;
    virtual MidiMessage CreateIdentityRequest(int requestDeviceID) const = 0;
    virtual QFRESULT ParseIdentityReply(const MidiMessage& message, MidiInquiryReply& reply) const = 0;
    virtual String FormatFirmwareVersion(const MidiBytes& bytes) const = 0;
    virtual String FormatVersion4(const MidiBytes& bytes) const = 0;
    virtual String FormatHex(const MidiBytes& bytes) const = 0;
    virtual String FormatDecimal(const MidiBytes& bytes) const = 0;
};

class MidiInquiryProtocol : public IMidiInquiryProtocol
{
public:
    // F0 7E id 06 01 F7.
    MidiMessage CreateIdentityRequest(int requestDeviceID) const override;
    // 0 for an acceptable extended identity reply, else 0x80000003 (the
    // fields read so far stay in the reply).
    QFRESULT ParseIdentityReply(const MidiMessage& message, MidiInquiryReply& reply) const override;
    // "N/A" for none, "12.34" for 1 2 3 4, else "UNKNOWN FORMAT".
    String FormatFirmwareVersion(const MidiBytes& bytes) const override;
    // "N/A", "1.2.3.4" or "UNKNOWN FORMAT".
    String FormatVersion4(const MidiBytes& bytes) const override;
    String FormatHex(const MidiBytes& bytes) const override;
    // "N/A", one byte as a number, or "UNKNOWN FORMAT".
    String FormatDecimal(const MidiBytes& bytes) const override;
};

class LMidiInquirer : public LMidiClientCallbackReceiver
{
public:
    static RCPtr<LMidiInquirer> Create() { return RCPtr<LMidiInquirer>(new LMidiInquirer); }
    // 0: "12.34" firmware texts, 1: "1.2.3.4".
    void SetVersionFormat(int format) { mVersionFormat = format; }
    // Blocks up to attempts × timeoutMs; 0 when a reply came.
    QFRESULT Inquire(const String& inputPortName, const String& outputPortName, int requestDeviceID,
                     int attempts, uint32_t timeoutMs);
    // 0x8000ffff without a valid reply.
    QFRESULT GetReply(MidiInquiryReply& out) const;
    String GetFirmwareVersionText() const;
    String GetAdditionalDataText() const;
    String GetManufacturingDataText() const;
    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;

private:
    LMidiInquirer() : mReplied(false) {}
    String FirmwareText(const MidiBytes& version) const;

    std::atomic<int> mVersionFormat{0};
    MidiInquiryProtocol mProtocol;
    mutable std::mutex mReplyLock;
    MidiInquiryReply mReply;
    std::atomic<bool> mValid{false};
    std::atomic<bool> mWaiting{false};
    Event mReplied;
};

// Writes the 16 manufacturing-data bytes: 15 serial characters and a 00.
class SetManufacturingDataMIDIMessage : public CommonMIDIHeader
{
public:
    explicit SetManufacturingDataMIDIMessage(const MidiDeviceAddress& address)
        : CommonMIDIHeader(address.manufacturerID, address.deviceID, address.productID)
    {
    }
    void AppendTo(MidiMessage& message) const override;

    int8_t data[16] = {};
};

class IMidiManufacturingDataProtocol
{
public:
    virtual ~IMidiManufacturingDataProtocol() = default;
    virtual MidiMessage CreateSetManufacturingDataMessage(const MidiBytes& data) const = 0;
    virtual MidiBytes ManufacturingDataToSerialNumber(const MidiBytes& data) const = 0;
    virtual MidiBytes SerialNumberToManufacturingData(const MidiBytes& serial) const = 0;
    virtual String FormatSerialNumber(const MidiBytes& serial) const = 0;
};

class MidiManufacturingDataProtocol : public IMidiManufacturingDataProtocol
{
public:
    static constexpr int8_t kSetManufacturingDataMessageID = 0x79;

    void SetAddress(const MidiDeviceAddress& address) { mAddress = address; }
    // Empty unless data holds exactly 16 bytes.
    MidiMessage CreateSetManufacturingDataMessage(const MidiBytes& data) const override;
    MidiBytes ManufacturingDataToSerialNumber(const MidiBytes& data) const override;
    MidiBytes SerialNumberToManufacturingData(const MidiBytes& serial) const override;
    String FormatSerialNumber(const MidiBytes& serial) const override;

private:
    MidiDeviceAddress mAddress;
};

class MidiManufacturingDataProgrammer
{
public:
    virtual ~MidiManufacturingDataProgrammer() = default;
    void SetPortProperties(const MidiPortProperties& port);
    const MidiPortProperties& GetPortProperties() const { return mPort; }
    const MidiManufacturingDataProtocol& GetProtocol() const { return mProtocol; }
    // Sends the data without awaiting an answer; an inquiry reads it back.
    virtual QFRESULT Program(const MidiBytes& data);

private:
    MidiPortProperties mPort;
    MidiManufacturingDataProtocol mProtocol;
};

} // namespace QF
