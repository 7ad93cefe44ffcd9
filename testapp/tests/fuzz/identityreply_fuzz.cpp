// What a MIDI device can answer to the identity request: any bytes, parsed
// as an extended identity reply.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Engine/TestAppCommon/MidiInquiryReply.h"

#include <cstdint>
#include <vector>

namespace {

// An extended reply as the board's processors send it.
QByteArray Reply(const std::vector<uint8_t>& maker, int deviceID, const std::vector<uint8_t>& additional)
{
    // The whole reply comes to 34 bytes plus the maker ID and the additional data: 5 here, 1 for
    // 0x0A, 2 for the length, 25 fixed ones and the closing F7. The last check of the fuzz target
    // rests on that sum.
    std::vector<uint8_t> b = {0xF0, 0x7E, 0x7F, 0x06, 0x02};
    b.insert(b.end(), maker.begin(), maker.end());
    b.push_back(0x0A);
    // Counts what lies between the two length bytes and F7: the 9 bytes of the next insert, the 16
    // after them and the additional ones. It is sent as two seven-bit digits, high one first, so
    // one additional byte gives 26, sent as 0 and 26.
    const size_t length = 25 + additional.size();
    b.push_back(static_cast<uint8_t>(length / 128));
    b.push_back(static_cast<uint8_t>(length % 128));
    b.insert(b.end(), {1, 2, 3, 4, static_cast<uint8_t>(deviceID), 0, 0, 0, 0});
    for (int i = 0; i < 16; ++i)
        b.push_back(static_cast<uint8_t>('0' + i));
    b.insert(b.end(), additional.begin(), additional.end());
    b.push_back(0xF7);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

void WriteSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(Reply({0x00, 0x02, 0x0B}, 0, {}));
    seeds.add(Reply({0x00, 0x02, 0x0B}, 1, {0x05}));
    seeds.add(Reply({0x41}, 3, {0x01, 0x02, 0x03}));
    seeds.add(QByteArray::fromHex("F07E7F0601F7")); // the request itself
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QF::MidiInquiryReply reply;
    if (QF::ParseIdentityReplyBytes(data, size, reply) != 0)
        return 0;
    const size_t maker = reply.manufacturerID.size();
    qm25fuzz::check(maker == 1 || maker == 3, "a maker ID of one or three bytes");
    qm25fuzz::check(reply.firmwareVersion.size() == 4 && reply.reserved.size() == 4, "four-byte fields");
    qm25fuzz::check(reply.manufacturingData.size() == 16, "sixteen bytes of manufacturing data");
    // For the seed with maker 0x41 the size is 38, and 38 - 34 - 1 = 3 additional bytes. Were a
    // message shorter than its fixed part accepted, the unsigned subtraction would wrap and the
    // sizes would differ.
    qm25fuzz::check(reply.additionalData.size() == size - 34 - maker, "additional data up to the last byte");
    return 0;
}
