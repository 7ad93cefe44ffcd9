/*
 * Fills a message from single bytes, hexadecimal text or raw memory: the count is set first, then
 * the bytes go into the array's storage.
 */
#include "QFFramework/Utilities/Storage/MidiMessage.h"

#include <cstring>

namespace QF {

MidiMessage::MidiMessage(int status)
{
    // The cast keeps the eight bits: 0x90 is stored as -112 and GetBytes shows it as 0x90 again.
    Add(static_cast<signed char>(status));
}

MidiMessage::MidiMessage(int status, int data1)
{
    Add(static_cast<signed char>(status));
    Add(static_cast<signed char>(data1));
}

MidiMessage::MidiMessage(int status, int data1, int data2)
{
    SetCount(3);
    signed char* data = GetData();
    data[0] = static_cast<signed char>(status);
    data[1] = static_cast<signed char>(data1);
    data[2] = static_cast<signed char>(data2);
}

MidiMessage::MidiMessage(const String& hex)
{
    RCPtr<LIBuffer> block;
    hex.DecodeBinaryData(0, block, 0);
    // DecodeBinaryData refuses an odd length before it creates a block, so the pointer can be null
    // here.
    if (!block || block->GetSize() == 0)
        return;
    SetCount(static_cast<int32_t>(block->GetSize()));
    std::memcpy(GetData(), block->GetData(), block->GetSize());
}

MidiMessage::MidiMessage(const void* bytes, uint32_t size)
{
    if (!size)
        return;
    SetCount(static_cast<int32_t>(size));
    std::memcpy(GetData(), bytes, size);
}

} // namespace QF
