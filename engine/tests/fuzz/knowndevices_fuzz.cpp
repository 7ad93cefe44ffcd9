// The known-devices file as the identifier reads it at start-up: any XML text, including
// broken ones, attributes that are not numbers and elements at odd depths.

#include "core/tests/fuzz/FuzzSupport.h"

#include "engine/host/veyDeviceIdentifier.h"

#include <QTemporaryDir>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // Mixes usable entries with awkward ones: a bus type padded with spaces, a device id that is
    // not a number, and elements without attributes.
    seeds.add(R"(<KnownDevices>
  <Group><IdRequest message="f0 7e 7f 06 01 f7"/></Group>
  <IdRequest/>
  <Device type=" FireWire " deviceId="A00000B0C" vendorId="1234" hasMidiKeyboard="true" realName="Wire">
    <class name="MIDI"><property name="DeviceInquiryResponse" value="7e ?? 06"/></class>
    <class name="audio"><property name="macOSXDriverNamePattern" value="Wire"/></class>
    <info><property name="AssignmentFileName" value="Wire"/></info>
  </Device>
  <Device type="usb" vendorId="17cc" deviceId="zz"/>
  <Device/>
</KnownDevices>
)");
    // The inner element is never closed, so the parser meets an end tag that does not match.
    seeds.add("<KnownDevices><Device></KnownDevices>");
    seeds.add("");
}

QString filePath()
{
    // Static, so all inputs of a run reuse one folder, which is removed at normal exit.
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("KnownDevices.xml"));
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
    QFile file(filePath());
    // Truncating matters because the file is shared: the tail of a longer earlier input would
    // otherwise remain behind a shorter one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    // Flushes the buffered bytes before the identifier opens the same file by its path.
    file.close();

    veyDeviceIdentifier identifier(nullptr);
    identifier.loadKnownDevices(filePath());
    for (const vey::refptr<veyDeviceDescription>& known : identifier.knownDevices()) {
        // The comparison relies on OtherBus being the lowest and PciBus the highest value of the
        // enum.
        qm25fuzz::check(known->busType >= veyDeviceDescription::OtherBus &&
                            known->busType <= veyDeviceDescription::PciBus,
                        "a known bus type");
        for (const auto& kind : known->classes) {
            // A class key doubles as a bit mask for the flags: key 4 passes with flags 6, since 6
            // & 4 is not zero. Key 0 has no bit to test and is let through.
            qm25fuzz::check(kind.first == 0 || (known->classFlags & unsigned(kind.first)), "a kept class is flagged");
            for (const auto& property : kind.second)
                qm25fuzz::check(!property.first.empty() && !property.second.empty(), "class properties are named");
        }
        for (const auto& property : known->info)
            qm25fuzz::check(!property.first.empty() && !property.second.empty(), "info properties are named");
    }
    qm25fuzz::check(identifier.midiIdentifier()->identify().empty(), "no device manager, no devices");
    return 0;
}
