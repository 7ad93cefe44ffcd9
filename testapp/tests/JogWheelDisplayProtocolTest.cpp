// The jog-wheel display's SysEx messages and the packed artwork upload.

#include "tests/support/AssertionRecorder.h"

#include "Engine/KB90Common/JogWheelDisplayMidiProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF;
using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const MidiMessage& m)
{
    return Bytes(m.GetBytes(), m.GetBytes() + m.GetCount());
}

// This record fixes the header F0 00 02 0B 01 0A that the expected messages begin with.
JogWheelDisplayMidiProtocol Display()
{
    MidiPortProperties port;
    port.manufacturerID = {0x00, 0x02, 0x0B};
    port.deviceID = 0x01;
    port.productID = 0x0A;
    JogWheelDisplayMidiProtocol protocol;
    protocol.SetPortProperties(port);
    return protocol;
}

// Header F0 00 02 0B 01 0A id lenH lenL: payload from byte 9.
constexpr size_t kPayload = 9;

// The smallest valid message is the nine header bytes and F7, hence the check for ten. The checks
// are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a value.
Bytes Payload(const MidiMessage& m)
{
    const Bytes b = BytesOf(m);
    EXPECT_GE(b.size(), kPayload + 1);
    EXPECT_EQ(b.back(), 0xF7);
    return Bytes(b.begin() + kPayload, b.end() - 1);
}

// The length is sent as two 7-bit digits, high one first. A full data message of 14329 picture
// bytes has a payload of 16379, sent as 7F 7B: 127 * 128 + 123.
int Length(const MidiMessage& m)
{
    return m.GetBytes()[7] * 128 + m.GetBytes()[8];
}

TEST(JogWheelDisplayProtocol, MessageBytes)
{
    const JogWheelDisplayMidiProtocol p = Display();
    EXPECT_EQ(BytesOf(p.CreateSetDisplayBrightness(1.0)),
              (Bytes{0xF0, 0x00, 0x02, 0x0B, 0x01, 0x0A, 0x7C, 0x00, 0x01, 0x7F, 0xF7}));
    // The level is brightness times 127 with the fraction cut off: 0.25 gives 31.75 and so 1F,
    // 0.999 gives 126.87 and so 7E. Values outside 0 to 1 are clamped.
    struct
    {
        double brightness;
        uint8_t level;
    } levels[] = {{0.25, 0x1F}, {0.999, 0x7E}, {-1.0, 0}, {0.0, 0}, {2.0, 0x7F}};
    for (const auto& c : levels)
        EXPECT_EQ(Payload(p.CreateSetDisplayBrightness(c.brightness)), Bytes{c.level}) << c.brightness;

    EXPECT_EQ(BytesOf(p.CreateEnableImageDecoding()),
              (Bytes{0xF0, 0x00, 0x02, 0x0B, 0x01, 0x0A, 0x10, 0x00, 0x00, 0xF7}));
    EXPECT_EQ(BytesOf(p.CreateRequestFirmwareUpdate())[6], 0x72);
    EXPECT_EQ(Payload(p.CreateEnableDisplayElements(0x0014, 3, 0)), (Bytes{0x14, 0x00, 0x03, 0x00}));
    // The mask is split at bit 8, with seven bits kept in the low byte. Bit 7 therefore has no
    // place in the message and 0x0080 arrives as no element, while 0x0100 sets the second byte to
    // 1.
    EXPECT_EQ(Payload(p.CreateEnableDisplayElements(0x0080, 0, 0)), (Bytes{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Payload(p.CreateEnableDisplayElements(0x0100, 0, 0)), (Bytes{0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(Payload(p.CreateSetDisplayElementARGB(0, 0xFF000000u)), (Bytes{0, 0xF, 0xF, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Payload(p.CreateSetDisplayElementARGB(2, 0xFFFFFFFFu)),
              (Bytes{2, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF}));
    // The slot comes first, then the 32-bit checksum as eight nibbles, high one first: 0x1FE ends
    // in 1, F, E.
    EXPECT_EQ(Payload(p.CreateCommitAlbumArtworkPNGUpload(1, 0x1FE)), (Bytes{1, 0, 0, 0, 0, 0, 1, 0xF, 0xE}));
    EXPECT_EQ(Length(p.CreateCommitAlbumArtworkPNGUpload(1, 0)), 9);

    // A fresh protocol addresses the default record.
    EXPECT_EQ(BytesOf(JogWheelDisplayMidiProtocol().CreateEnableImageDecoding()),
              (Bytes{0xF0, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0xF7}));
}

// The bits are taken high bit first, seven to a byte, and the last byte is filled up with zeros.
// FF becomes 1111111 and 1000000, which is 7F 40. Seven bytes fill eight exactly; an eighth byte
// brings 64 bits and so needs ten.
TEST(JogWheelDisplayProtocol, SevenBitPacking)
{
    struct Case
    {
        Bytes in, out;
    } cases[] = {
        {{}, {}},
        {{0xFF}, {0x7F, 0x40}},
        {{0xFF, 0x00, 0x81}, {0x7F, 0x40, 0x10, 0x10}},
        {Bytes(7, 0xFF), Bytes(8, 0x7F)},
        {{0x80, 0, 0, 0, 0, 0, 0, 0x01}, {0x40, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40}},
    };
    for (const Case& c : cases) {
        qm25ta::AssertionRecorder assertions;
        // The message starts with a byte of its own, to show that packing appends and leaves what
        // is already there.
        MidiMessage m(0x55);
        PackBytesTo7Bit(c.in.data(), static_cast<uint32_t>(c.in.size()), m);
        Bytes expected = c.out;
        expected.insert(expected.begin(), 0x55);
        EXPECT_EQ(BytesOf(m), expected) << c.in.size();
        EXPECT_EQ(assertions.Count(), 0u);
    }
}

// Unpacks a data message back into its chunk, to check offsets and content.
Bytes Unpack(const Bytes& packed, size_t n)
{
    Bytes out(n, 0);
    // Counts bits over the whole stream. Those from 8 * n onwards are the zero filling of the last
    // byte and are skipped.
    size_t bit = 0;
    for (uint8_t b : packed)
        for (int i = 6; i >= 0; --i, ++bit)
            if (bit < 8 * n && (b >> i) & 1)
                out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    return out;
}

// A data message carries at most 14329 picture bytes, so 14330 spills one byte into a second
// message. The largest picture makes 18 full chunks, 257922 bytes, and a last one of 4222.
TEST(JogWheelDisplayProtocol, ArtworkUploadChunksAndChecksum)
{
    const JogWheelDisplayMidiProtocol p = Display();
    struct Case
    {
        uint32_t size;
        std::vector<uint32_t> chunks;
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {638, {638}},
        {14329, {14329}},
        {14330, {14329, 1}},
        {20589, {14329, 6260}},
        {262144,
         {14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329, 14329,
          14329, 14329, 14329, 14329, 4222}},
    };
    for (const Case& c : cases) {
        Bytes image(c.size);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < c.size; ++i) {
            image[i] = static_cast<uint8_t>(i * 37 + 11);
            sum += image[i];
        }
        // Starts with a junk value, so the empty picture shows that the checksum is set to 0 and
        // not added to what was there.
        uint32_t checksum = 0xDEAD;
        const Array<MidiMessage> data = p.CreateUploadAlbumArtworkPNGData(image.data(), c.size, checksum);
        EXPECT_EQ(checksum, sum) << c.size;
        ASSERT_EQ(static_cast<size_t>(data.GetCount()), c.chunks.size()) << c.size;
        uint32_t offset = 0;
        for (int i = 0; i < data.GetCount(); ++i) {
            const Bytes payload = Payload(data[i]);
            const uint32_t n = c.chunks[static_cast<size_t>(i)];
            EXPECT_EQ(BytesOf(data[i])[6], 0x0D);
            // Three offset bytes plus the packed size rounded up: one picture byte gives 3 + 14 /
            // 7 = 5, and 638 bytes give 3 + 730 = 733.
            EXPECT_EQ(Length(data[i]), static_cast<int>(3 + (8 * n + 6) / 7)) << c.size << " #" << i;
            ASSERT_EQ(payload.size(), 3 + (8 * n + 6) / 7);
            // The offset is the chunk's place in the unpacked picture, as three 7-bit digits. The
            // second chunk starts at 14329, sent as 00 6F 79.
            EXPECT_EQ(static_cast<uint32_t>(payload[0] << 14 | payload[1] << 7 | payload[2]), offset);
            EXPECT_EQ(Unpack(Bytes(payload.begin() + 3, payload.end()), n),
                      Bytes(image.begin() + offset, image.begin() + offset + n));
            offset += n;
        }
    }

    // The size uses the same three digits: 20589 is 1 * 16384 + 32 * 128 + 109, so 01 20 6D. A
    // size above 262144 gives a message without any bytes, which the caller must not send.
    EXPECT_EQ(Payload(p.CreateBeginAlbumArtworkPNGUpload(20589)), (Bytes{0x01, 0x20, 0x6D}));
    EXPECT_EQ(Payload(p.CreateBeginAlbumArtworkPNGUpload(262144)), (Bytes{0x10, 0x00, 0x00}));
    EXPECT_EQ(p.CreateBeginAlbumArtworkPNGUpload(262145).GetCount(), 0);
    uint32_t checksum = 0;
    const Bytes twoFF = {0xFF, 0xFF};
    p.CreateUploadAlbumArtworkPNGData(twoFF.data(), 2, checksum);
    EXPECT_EQ(checksum, 0x1FEu);
}

} // namespace
