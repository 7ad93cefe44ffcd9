/*
 * Builds the bytes of the display commands. A Create method gets a message object from Header with
 * its ID and payload length, fills in the fields and passes it to BuildSysExMessage, while the
 * AppendTo overrides write the header and then the payload. SysEx data bytes must stay below 0x80,
 * so wide values are split into 4-bit or 7-bit pieces and image bytes go through PackBytesTo7Bit.
 * The declared length and the bytes AppendTo adds are matched by hand, so change both together.
 * The commit command needs the checksum that making the data messages returns, so those come
 * first.
 */
#include "Engine/KB90Common/JogWheelDisplayMidiProtocol.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>

namespace QF {

namespace {

// Keeps the low 8 bits, not 7, so the caller must see to it that a data byte stays below 0x80.
void AddByte(MidiMessage& message, uint32_t value)
{
    message.Add(static_cast<signed char>(value & 0xFF));
}

void AddNibbles(MidiMessage& message, uint32_t value)
{
    // Highest nibble first, eight bytes in all: 0x12345678 becomes 01 02 03 04 05 06 07 08.
    for (int shift = 28; shift >= 0; shift -= 4)
        AddByte(message, (value >> shift) & 0x0F);
}

uint32_t PackedSize(uint32_t n)
{
    // Rounds 8n / 7 up, in 64 bits so that 8n cannot overflow: 1 byte gives 14 / 7 = 2, and 7
    // bytes give 62 / 7 = 8.
    return static_cast<uint32_t>((8ull * n + 6) / 7);
}

} // namespace

void PackBytesTo7Bit(const uint8_t* bytes, uint32_t count, MidiMessage& out)
{
    const uint32_t packed = PackedSize(count);
    const int32_t start = out.GetCount();
    // One zero byte past the end takes the last spill, dropped below.
    out.SetCount(start + static_cast<int32_t>(packed) + 1);
    // Taken after the resize, so that it points into the grown storage.
    auto* o = reinterpret_cast<uint8_t*>(out.GetData()) + start;
    // The loop ORs bits in, so the bytes must start at zero.
    std::fill(o, o + packed + 1, 0);
    uint32_t k = 0;
    int c = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t d = bytes[i];
        // c counts the bits already used in o[k]. The top 7 - c bits of d finish that byte and the
        // other c + 1 start the next: 0x81 at c = 0 gives 0x40 and 0x40.
        o[k] |= static_cast<uint8_t>((d >> (c + 1)) & 0x7F);
        o[k + 1] |= static_cast<uint8_t>((d << (6 - c)) & 0x7F);
        // The seventh input byte fills o[k + 1] completely, so both output bytes are finished and
        // the pattern restarts.
        if (c == 6) {
            k += 2;
            c = 0;
        } else {
            k += 1;
            c += 1;
        }
    }
    // A partly filled last byte counts as used. One input byte ends with k = 1 and c = 1, hence 2,
    // the same as PackedSize.
    const uint32_t used = c == 0 ? k : k + 1;
    if (used != packed)
        AssertionFailure("Engine/KB90Common/JogWheelDisplayMidiProtocol", 268);
    out.SetCount(start + static_cast<int32_t>(packed));
}

void SetDisplayBrightnessMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    AddByte(message, level);
}

void EnableDisplayElementsMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    // Bits 0 to 6 and 8 to 14 of the mask are sent; bits 7 and 15 have no place in the message.
    AddByte(message, elementMask & 0x7F);
    AddByte(message, (elementMask >> 8) & 0x7F);
    AddByte(message, artworkSlot);
    AddByte(message, elementOption);
}

void SetDisplayElementARGBMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    AddByte(message, element);
    AddNibbles(message, colour);
}

void BeginAlbumArtworkPNGUploadMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    // Three 7-bit groups, highest first. The largest accepted size, 0x40000, goes out as 10 00 00.
    AddByte(message, size >> 14);
    AddByte(message, (size >> 7) & 0x7F);
    AddByte(message, size & 0x7F);
}

void UploadAlbumArtworkPNGDataMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    // The offset has 19 bits here, 5 + 7 + 7, which covers each offset inside an image of the
    // maximum size.
    AddByte(message, (offset >> 14) & 0x1F);
    AddByte(message, (offset >> 7) & 0x7F);
    AddByte(message, offset & 0x7F);
    PackBytesTo7Bit(chunk, chunkSize, message);
}

void CommitAlbumArtworPNGkUploadMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    AddByte(message, artworkSlot);
    AddNibbles(message, checksum);
}

MidiMessage JogWheelDisplayMidiProtocol::CreateRequestFirmwareUpdate() const
{
    return BuildSysExMessage(Header<RequestFirmwareUpdateMessage>(0x72, 0));
}

MidiMessage JogWheelDisplayMidiProtocol::CreateSetDisplayBrightness(double brightness) const
{
    auto message = Header<SetDisplayBrightnessMessage>(0x7C, 1);
    // Truncates instead of rounding: 0.25 gives 31.75 and so level 31, while 1.0 gives 127.
    message.level = static_cast<uint8_t>(static_cast<int>(std::clamp(brightness, 0.0, 1.0) * 127.0) & 0x7F);
    return BuildSysExMessage(message);
}

MidiMessage JogWheelDisplayMidiProtocol::CreateEnableImageDecoding() const
{
    return BuildSysExMessage(Header<EnableImageDecodingMessage>(0x10, 0));
}

MidiMessage JogWheelDisplayMidiProtocol::CreateEnableDisplayElements(uint16_t mask, uint8_t artworkSlot,
                                                                     uint8_t option) const
{
    auto message = Header<EnableDisplayElementsMessage>(0x0A, 4);
    message.elementMask = mask;
    message.artworkSlot = artworkSlot;
    message.elementOption = option;
    return BuildSysExMessage(message);
}

MidiMessage JogWheelDisplayMidiProtocol::CreateSetDisplayElementARGB(uint8_t element, uint32_t colour) const
{
    // One element byte plus eight colour nibbles make the 9.
    auto message = Header<SetDisplayElementARGBMessage>(0x0B, 9);
    message.element = element;
    message.colour = colour;
    return BuildSysExMessage(message);
}

MidiMessage JogWheelDisplayMidiProtocol::CreateBeginAlbumArtworkPNGUpload(uint32_t size) const
{
    // A size equal to the limit is accepted.
    if (size > GetMaxArtworkSize())
        return MidiMessage();
    auto message = Header<BeginAlbumArtworkPNGUploadMessage>(0x0C, 3);
    message.size = size;
    return BuildSysExMessage(message);
}

Array<MidiMessage> JogWheelDisplayMidiProtocol::CreateUploadAlbumArtworkPNGData(const uint8_t* bytes,
                                                                                uint32_t size,
                                                                                uint32_t& checksum) const
{
    Array<MidiMessage> messages;
    checksum = 0;
    // Sums the raw image bytes, before packing, over the whole image and not per chunk.
    for (uint32_t i = 0; i < size; ++i)
        checksum += bytes[i];
    uint32_t offset = 0;
    // Runs at least once, so an empty image still gives one message with just the offset. For
    // 30000 bytes the chunks are 14329, 14329 and 1342 bytes, at offsets 0, 14329 and 28658.
    do {
        const uint32_t n = std::min(size - offset, kChunkSize);
        auto message = Header<UploadAlbumArtworkPNGDataMessage>(0x0D, 3 + PackedSize(n));
        message.offset = offset;
        message.chunk = bytes + offset;
        message.chunkSize = n;
        messages.Add(BuildSysExMessage(message));
        offset += n;
    } while (offset < size);
    return messages;
}

MidiMessage JogWheelDisplayMidiProtocol::CreateCommitAlbumArtworkPNGUpload(uint8_t artworkSlot,
                                                                           uint32_t checksum) const
{
    // One slot byte plus eight checksum nibbles make the 9.
    auto message = Header<CommitAlbumArtworPNGkUploadMessage>(0x0E, 9);
    message.artworkSlot = artworkSlot;
    message.checksum = checksum;
    return BuildSysExMessage(message);
}

} // namespace QF
