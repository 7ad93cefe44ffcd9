// What an attached controller and a firmware package may hold: the identity reply with its
// additional devices, and the package's "firmware.json".

#include "core/tests/fuzz/FuzzSupport.h"

#include "app/firmware/MidiDeviceControl.h"
#include "engine/host/veyDeviceIdentifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Input layout: reply text, a zero byte, "AdditionalDevices" text, a zero byte, the JSON.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // Each reply byte is written as "0x" and two hex digits. Bytes 1 and 3 are fixed at 0x7e and
    // 0x06; the rest run through 0x41 to 0x4a, so i = 12 gives 0x43. Forty bytes leave room for
    // both offsets named in the seed below, 20 and 24.
    QStringList reply;
    for (int i = 0; i < 40; ++i)
        reply << QStringLiteral("0x%1").arg(i == 1   ? 0x7e
                                            : i == 3 ? 0x06
                                                     : 0x41 + i % 10,
                                            2, 16, QLatin1Char('0'));
    const QJsonObject package{{"filename", "fw.dfu"},
                              {"version", "01.05"},
                              {"min-version", "01.00"},
                              {"type", "dfu"},
                              {"alt-names", QJsonArray{"a"}},
                              {"stop-command", "stop"},
                              {"start-sysex", QJsonArray{"F0 F7"}},
                              {"write-serial", true},
                              {"serial-sysex-start", "F0 00"}};
    const QByteArray json = QJsonDocument(package).toJson(QJsonDocument::Compact);
    // The zero bytes are added as single characters, because inside a string literal a zero would
    // end the text there.
    seeds.add(reply.join(QLatin1Char(' ')).toUtf8() + '\0' + "Jog,20;Pad,24,x;Bad" + '\0' + json);
    seeds.add(QByteArray("0x00 0x7e 0x00 0x06") + '\0' + ";;," + '\0' + "{\"type\":\"bin\"}");
    // Malformed in all three parts: a reply without hex bytes, a negative offset and JSON that
    // breaks off.
    seeds.add(QByteArray("garbage") + '\0' + "X,-5" + '\0' + "{ \"version\": ");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The array borrows the fuzzer's buffer without a copy, which is enough because the buffer
    // lives as long as this call. Parts the input lacks come back from value() as empty arrays.
    const QList<QByteArray> parts =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)).split('\0');
    auto device = veyIdentifiedDevice::create("Pad", "Pad");
    device->setMidiProperty("InquiryResponse", parts.value(0).toStdString());

    // Offsets before, inside and far past the reply; 1 << 30 still leaves room to add a few bytes
    // without overflowing int.
    for (int first : {-1, 0, 11, 20, 36, 1 << 30}) {
        const QString version = formatFirmwareVersion(*device, first);
        qm25fuzz::check(version.isEmpty() || version.count(QLatin1Char('.')) == 1, "one dot in a version");
        firmwareVersionToFloat(version);
    }
    firmwareVersionToFloat(QString::fromUtf8(parts.value(1)));
    qm25fuzz::check(MidiDeviceControl::controllerSerial(*device).size() <= 15,
                    "a serial of 15 bytes at most");
    MidiDeviceControl::isDfuLine(QString::fromUtf8(parts.value(1)));
    // Bytes are counted by their separators: "0x00 0x7e 0x00 0x06" has three spaces and so length
    // 4.
    const int replyLength = parts.value(0).count(' ') + 1;
    // Four bytes from entry.first must lie inside the reply: with 40 bytes, 36 is the last offset
    // allowed, since 36 + 3 = 39.
    for (const auto& entry :
         MidiDeviceControl::additionalDevices(QString::fromUtf8(parts.value(1)), replyLength))
        qm25fuzz::check(!entry.name.isEmpty() && entry.first >= 0 && entry.first + 3 < replyLength,
                        "additional devices inside the reply");

    FirmwareInfo info;
    // info is looked at after a successful parse alone; a refused package makes no promise about
    // its fields.
    if (parseFirmwareInfo(info, parts.value(2), QStringLiteral("/nonexistent-firmware"))) {
        qm25fuzz::check(!info.version.isEmpty() && !info.filePath.isEmpty(),
                        "a read package has version and file");
        MidiDeviceControl::stmSerialMessage(QString::fromUtf8(parts.value(1)), info);
    }
    return 0;
}
