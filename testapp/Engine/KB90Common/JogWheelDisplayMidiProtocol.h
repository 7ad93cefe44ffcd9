/*
 * Each command is a small class on top of CommonMIDIHeader that carries its fields and, if it has
 * a payload, overrides AppendTo to write them. JogWheelDisplayMidiProtocol fills these objects and
 * returns finished MidiMessage values, so callers of the interface need not touch the classes. The
 * port properties are its one piece of state and supply the IDs of each header, so they have to be
 * set before messages are created. Nothing is sent here; that is left to the caller.
 */
#pragma once

// The SysEx messages that drive a jog wheel's colour display: backlight,
// image decoding, shown elements and their colours, and PNG artwork
// uploaded in 7-bit packed chunks.

#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <cstdint>
#include <vector>

namespace QF {

// Appends ceil(8n / 7) bytes: the input's bit string, most significant bit
// first, in groups of seven, the last group zero-filled.
void PackBytesTo7Bit(const uint8_t* bytes, uint32_t count, MidiMessage& out);

// Has no payload, so it adds no AppendTo of its own and is created with length 0.
class RequestFirmwareUpdateMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
};

// The inherited constructor takes the three port IDs, which is what lets the Header template
// create this and the other message types alike.
class SetDisplayBrightnessMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override;
    // 0 to 127, so that it fits one data byte.
    uint8_t level = 0;
};

class EnableImageDecodingMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
};

class EnableDisplayElementsMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override;
    // Bit n stands for element n: 0x0014 selects elements 2 and 4.
    uint16_t elementMask = 0;
    // Written to the message unmasked, so it must stay below 0x80.
    uint8_t artworkSlot = 0;
    uint8_t elementOption = 0;
};

class SetDisplayElementARGBMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override;
    uint8_t element = 0;
    // Sent as eight nibbles, so all 32 bits arrive, alpha included.
    uint32_t colour = 0;
};

class BeginAlbumArtworkPNGUploadMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override;
    uint32_t size = 0;
};

class UploadAlbumArtworkPNGDataMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override;
    // Position of the chunk in the raw image, counted in bytes before packing.
    uint32_t offset = 0;
    const uint8_t* chunk = nullptr; // borrowed while the message is built
    // Also a raw count; the packed form is longer by a seventh, rounded up.
    uint32_t chunkSize = 0;
};

class CommitAlbumArtworPNGkUploadMessage : public CommonMIDIHeader
{
public:
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override;
    uint8_t artworkSlot = 0;
    // Must be the value that CreateUploadAlbumArtworkPNGData returned for the same image.
    uint32_t checksum = 0;
};

// Lets callers create display messages without knowing the concrete protocol, its message IDs or
// its size limit.
class IJogWheelDisplayMidiProtocol
{
public:
    virtual uint8_t GetMessageIDOfDecodingReply() const = 0;
    virtual uint32_t GetMaxArtworkSize() const = 0;
    virtual MidiMessage CreateRequestFirmwareUpdate() const = 0;
    // Brightness runs from 0.0 to 1.0; values outside are clamped.
    virtual MidiMessage CreateSetDisplayBrightness(double brightness) const = 0;
    virtual MidiMessage CreateEnableImageDecoding() const = 0;
    virtual MidiMessage CreateEnableDisplayElements(uint16_t mask, uint8_t artworkSlot,
                                                    uint8_t option) const = 0;
    virtual MidiMessage CreateSetDisplayElementARGB(uint8_t element, uint32_t colour) const = 0;
    // Empty (no bytes) for an image over the maximum artwork size.
    virtual MidiMessage CreateBeginAlbumArtworkPNGUpload(uint32_t size) const = 0;
    // Chunks of at most 14,329 bytes in order (one, empty, for no bytes);
    // checksum: the wrapping 32-bit sum of the image bytes.
    virtual Array<MidiMessage> CreateUploadAlbumArtworkPNGData(const uint8_t* bytes, uint32_t size,
                                                               uint32_t& checksum) const = 0;
    virtual MidiMessage CreateCommitAlbumArtworkPNGUpload(uint8_t artworkSlot, uint32_t checksum) const = 0;
    virtual ~IJogWheelDisplayMidiProtocol() = default;
};

class JogWheelDisplayMidiProtocol : public IJogWheelDisplayMidiProtocol
{
public:
    // A multiple of seven, 7 × 2047, so a full chunk packs into exactly 16376 bytes with no filler
    // bits. With the three offset bytes the payload is 16379, which fits the 16-bit length in
    // Header.
    static constexpr uint32_t kChunkSize = 14329;

    void SetPortProperties(const MidiPortProperties& port) { mPort = port; }
    const MidiPortProperties& GetPortProperties() const { return mPort; }

    // The same ID that CreateEnableImageDecoding sends.
    uint8_t GetMessageIDOfDecodingReply() const override { return 0x10; }
    // 262144 bytes, which makes 18 full chunks and a last one of 4222 bytes.
    uint32_t GetMaxArtworkSize() const override { return 0x40000; }
    MidiMessage CreateRequestFirmwareUpdate() const override;
    MidiMessage CreateSetDisplayBrightness(double brightness) const override;
    MidiMessage CreateEnableImageDecoding() const override;
    MidiMessage CreateEnableDisplayElements(uint16_t mask, uint8_t artworkSlot,
                                            uint8_t option) const override;
    MidiMessage CreateSetDisplayElementARGB(uint8_t element, uint32_t colour) const override;
    MidiMessage CreateBeginAlbumArtworkPNGUpload(uint32_t size) const override;
    Array<MidiMessage> CreateUploadAlbumArtworkPNGData(const uint8_t* bytes, uint32_t size,
                                                       uint32_t& checksum) const override;
    MidiMessage CreateCommitAlbumArtworkPNGUpload(uint8_t artworkSlot, uint32_t checksum) const override;

private:
    // Creates a message of type M with the port's IDs. payloadLength must equal the number of
    // bytes that M's AppendTo writes after the header.
    template <class M> M Header(uint8_t messageID, uint32_t payloadLength) const
    {
        M message(mPort.manufacturerID, mPort.deviceID, mPort.productID);
        // The IDs used by this class are below 0x80, so the signed cast keeps their value.
        message.messageID = static_cast<int8_t>(messageID);
        message.SetPayloadLength(payloadLength & 0xFFFFu);
        return message;
    }

    MidiPortProperties mPort;
};

} // namespace QF
