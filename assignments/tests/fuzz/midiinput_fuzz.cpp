// MIDI from a controller as the controller side takes it: the high-speed jog and motor
// receivers on their targets, the device script item, the MIDI log and the SysEx text reader.
// Each input is a run of messages, each a length byte (low 3 bits) followed by its bytes.

#include "translators/tests/fuzz/FuzzStateTree.h"
#include "core/tests/fuzz/FuzzSupport.h"

#include "assignments/DeviceItem.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/MidiLog.h"
#include "assignments/QmlMidiDevice.h"

#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <vector>

namespace {

// Cuts the input into short messages and plays them in order through one jog receiver, one motor
// receiver, a device item and the log formatter, so state built up by earlier messages meets later
// ones. The same raw bytes are then read a second time as SysEx text. Targets and receivers are
// made anew for each input.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // The first run alternates controllers 1 and 33, the pair the jog is set to below; the second
    // includes controller 5, the motor's. The last holds messages cut short.
    const std::vector<std::vector<unsigned char>> runs = {
        {3, 0xB0, 1, 64, 3, 0xB0, 33, 10, 3, 0xB0, 1, 65, 3, 0xB0, 33, 0},
        {3, 0xE0, 0, 64, 3, 0xB0, 5, 127, 3, 0xE0, 10, 64},
        {3, 0x90, 60, 0, 3, 0x80, 60, 1, 2, 0xC0, 5, 1, 0xF8, 3, 0xF0, 0x7E, 0xF7},
        {1, 0xB0, 2, 0xB0, 33, 1, 0x90},
    };
    for (const auto& run : runs)
        seeds.add(QByteArray(reinterpret_cast<const char*>(run.data()), int(run.size())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerMappingTranslators();
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<veyMidiMessage> messages;
    for (size_t i = 0; i < size;) {
        // With 2 bytes left after a length byte of 0x0B, the low bits ask for 3 and the message
        // gets 2. A length byte at the very end gives an empty message.
        const size_t length = std::min<size_t>(data[i] & 7, size - i - 1);
        messages.emplace_back(std::vector<unsigned char>(data + i + 1, data + i + 1 + length), 1.0);
        i += 1 + length;
    }
    vey::refptr<StateMap> map = statetreetest::makeMap();
    vey::refptr<Property> jogTarget = map->findProperty("/Deck1/Jog");
    jogTarget->setState(StateValue::makeDeltaAction());
    vey::refptr<Property> platterTarget = map->findProperty("/Deck1/Platter");
    platterTarget->setState(StateValue::makePlatterMidi());
    // Declared before the receivers that point to them, so they are destroyed after them.
    QObjProperty jogProperty(jogTarget, nullptr);
    QObjProperty platterProperty(platterTarget, nullptr);

    veyAssignments::Midi::HighSpeedJogWheelAssignment jog;
    jog.setTarget(&jogProperty);
    jog.setChannel(0);
    jog.setCc(1);
    jog.setLsbcc(33);
    jog.setEnabled(true);
    veyAssignments::Midi::HighSpeedMotorAssignment motor;
    motor.setTarget(&platterProperty);
    motor.setCc(5);
    veyAssignments::Midi::DeviceItem device(nullptr);
    double host = 0.0;
    for (const veyMidiMessage& message : messages) {
        jog.midiReceived(nullptr, 1, &message);
        // The time rises before each call: 0.7 for the first message, then 1.4.
        motor.receiveAt(message, host += 0.7);
        (void)device.offer(message);
        (void)veyAssignments::Midi::MidiLog::format(message);
    }
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    const std::vector<unsigned char> sysEx = veyAssignments::Midi::QmlMidiDevice::sysExBytes(text);
    // An empty result is accepted, but a lone byte fails, as a frame needs both its start and end
    // byte.
    qm25fuzz::check(sysEx.empty() || sysEx.size() >= 2, "a SysEx message has its frame");
    return 0;
}
