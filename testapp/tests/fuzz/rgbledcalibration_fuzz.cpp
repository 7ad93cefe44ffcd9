// What a processor can answer to the calibration data request: any bytes,
// parsed as a calibration data reply, with and without bank bytes.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"

#include <cstdint>
#include <vector>

namespace {

QByteArray Reply(uint8_t messageID, const std::vector<uint8_t>& payload)
{
    // Seven header bytes, two length digits and the closing F7 make 10 bytes around the payload,
    // the 10 that the checks below subtract.
    std::vector<uint8_t> b = {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, messageID};
    b.push_back(static_cast<uint8_t>(payload.size() / 128));
    b.push_back(static_cast<uint8_t>(payload.size() % 128));
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(0xF7);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

void WriteSeeds(qm25fuzz::Seeds& seeds)
{
    // Eight payload bytes are two entries of four without bank bytes, but no whole number of
    // five-byte entries.
    seeds.add(Reply(0x7B, {30, 100, 90, 80, 32, 127, 127, 127}));
    seeds.add(Reply(0x7B, {0, 30, 100, 90, 80}));
    seeds.add(Reply(0x7A, {30, 0x80, 1, 2}));
    // Ten bytes divide into two entries of five with bank bytes and leave a remainder of two
    // without.
    seeds.add(Reply(0x7B, std::vector<uint8_t>(10, 1)));
    seeds.add(QByteArray::fromHex("F0000200F7"));
}

QF::MidiDeviceAddress Address(bool bank, bool older)
{
    QF::MidiDeviceAddress a;
    // Maker and product match the header bytes that Reply writes, so the seeds are addressed to
    // this device.
    a.manufacturerID = {0x00, 0x02, 0x0B};
    a.productID = 0x0A;
    a.hasRGBBankByte = bank;
    a.useQM23CalibrationProtocol = older;
    return a;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QF::MidiMessage message(data, static_cast<uint32_t>(size));
    // Bit 0 of the variant chooses bank bytes, bit 1 the older protocol. A refusal moves on to the
    // next variant, since the same bytes may be whole entries in one layout only.
    for (int variant = 0; variant < 4; ++variant) {
        const bool bank = variant & 1;
        // Starts with one entry, so that one left in place by the parser shows up in the count: a
        // 10-byte message must yield none.
        QF::RGBLEDCalibrationEntries entries(1);
        if (QF::ParseRGBLEDCalibrationData(Address(bank, variant & 2), message, entries) != 0)
            continue;
        const size_t entrySize = bank ? 5 : 4;
        qm25fuzz::check(size >= 10 && (size - 10) % entrySize == 0, "whole entries between header and end");
        qm25fuzz::check(entries.size() == (size - 10) / entrySize, "one entry per entry-sized slice");
        for (const QF::RGBLEDCalibrationEntry& e : entries)
            qm25fuzz::check(e.red >= 0 && e.green >= 0 && e.blue >= 0, "levels within 0 to 127");
    }
    return 0;
}
