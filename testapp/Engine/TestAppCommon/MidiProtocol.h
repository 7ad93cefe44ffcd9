#pragma once

// The frame of every SysEx message sent to the device's processors (maker
// ID, device and product address, message ID, 14-bit payload length) and the
// small message utilities the protocols, the port table and the test labels
// share.

#include "QFFramework/Utilities/Storage/MidiMessage.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QF {

class CommonMIDIHeader
{
public:
    CommonMIDIHeader(const std::vector<int8_t>& manufacturerID, int8_t deviceID, int8_t productID)
        : manufacturerID(manufacturerID), deviceID(deviceID), productID(productID)
    {
    }
    virtual ~CommonMIDIHeader() = default;

    // Lengths of 0x4000 and more cannot be framed: assertion, then modulo.
    void SetPayloadLength(uint32_t length);
    // Header bytes after F0; message classes append their payload after them.
    virtual void AppendTo(MidiMessage& message) const;

    std::vector<int8_t> manufacturerID;
    int8_t deviceID = 0;
    int8_t productID = 0;
    int8_t messageID = 0;
    uint8_t payloadLengthHigh = 0;
    uint8_t payloadLengthLow = 0;
};

// F0, the header and its payload (through AppendTo), F7.
MidiMessage BuildSysExMessage(const CommonMIDIHeader& header);

// Upper-case hex, two digits per byte, no separators: "007FF0". A negative
// maximum converts every byte.
String MidiBytesToHex(const void* bytes, size_t count);
String MidiBytesToHex(const void* bytes, size_t count, int32_t maximumCount);
String MidiBytesToHex(const MidiMessage& message, int32_t maximumCount = -1);
String MidiBytesToHex(const std::vector<int8_t>& bytes, int32_t maximumCount = -1);

// An empty prefix matches every message.
bool MidiMessageStartsWith(const MidiMessage& message, const MidiMessage& prefix);
bool MidiBytesStartWith(const void* bytes, uint32_t count, const MidiMessage& prefix);
// A Note Off and a Note On with velocity 0 on one channel and key, either way.
bool IsEquivalentNoteOff(const MidiMessage& a, const MidiMessage& b);

} // namespace QF
