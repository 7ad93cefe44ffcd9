#include "Engine/TestAppCommon/MidiProtocol.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <cstring>

namespace QF {

void CommonMIDIHeader::SetPayloadLength(uint32_t length)
{
    if (length >= 0x4000u)
        AssertionFailure("Engine/TestAppCommon/MidiProtocol", 38);
    length &= 0x3FFFu;
    payloadLengthHigh = static_cast<uint8_t>((length >> 7) & 0x7F);
    payloadLengthLow = static_cast<uint8_t>(length & 0x7F);
}

void CommonMIDIHeader::AppendTo(MidiMessage& message) const
{
    for (int8_t byte : manufacturerID)
        message.Add(byte);
    message.Add(deviceID);
    message.Add(productID);
    message.Add(messageID);
    message.Add(static_cast<signed char>(payloadLengthHigh));
    message.Add(static_cast<signed char>(payloadLengthLow));
}

MidiMessage BuildSysExMessage(const CommonMIDIHeader& header)
{
    MidiMessage message;
    message.Add(static_cast<signed char>(0xF0));
    header.AppendTo(message);
    message.Add(static_cast<signed char>(0xF7));
    return message;
}

String MidiBytesToHex(const void* bytes, size_t count)
{
    return String::EncodeBinaryData(0, bytes, static_cast<uint32_t>(count));
}

String MidiBytesToHex(const void* bytes, size_t count, int32_t maximumCount)
{
    if (maximumCount >= 0)
        count = std::min(count, static_cast<size_t>(maximumCount));
    return MidiBytesToHex(bytes, count);
}

String MidiBytesToHex(const MidiMessage& message, int32_t maximumCount)
{
    return MidiBytesToHex(message.GetData(), static_cast<size_t>(message.GetCount()), maximumCount);
}

String MidiBytesToHex(const std::vector<int8_t>& bytes, int32_t maximumCount)
{
    return MidiBytesToHex(bytes.data(), bytes.size(), maximumCount);
}

bool MidiBytesStartWith(const void* bytes, uint32_t count, const MidiMessage& prefix)
{
    const auto length = static_cast<uint32_t>(prefix.GetCount());
    return length <= count && (length == 0 || std::memcmp(bytes, prefix.GetData(), length) == 0);
}

bool MidiMessageStartsWith(const MidiMessage& message, const MidiMessage& prefix)
{
    return MidiBytesStartWith(message.GetData(), static_cast<uint32_t>(message.GetCount()), prefix);
}

namespace {

bool IsNoteOffFor(const MidiMessage& off, const MidiMessage& on)
{
    if (off.GetCount() != 3 || on.GetCount() != 3)
        return false;
    const uint8_t* x = off.GetBytes();
    const uint8_t* y = on.GetBytes();
    return (x[0] & 0xF0) == 0x80 && (y[0] & 0xF0) == 0x90 && y[2] == 0 && (x[0] & 0x0F) == (y[0] & 0x0F) &&
           x[1] == y[1];
}

} // namespace

bool IsEquivalentNoteOff(const MidiMessage& a, const MidiMessage& b)
{
    return IsNoteOffFor(a, b) || IsNoteOffFor(b, a);
}

} // namespace QF
