// What a controller can send: SysEx texts of its mapping and the events of its MIDI input,
// put together into messages.

#include "core/tests/fuzz/FuzzSupport.h"

#include "engine/host/MidiDevices.h"
#include "engine/host/MidiInputAssembler.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// An input: a mode byte, then for the assembler events of (kind, length, bytes).
enum Kind : uint8_t
{
    // The order is part of the input format: the kind byte modulo 3 is compared with these values,
    // 0 to 2.
    Message,
    SysExPart,
    TooLargePart,
};

struct Events
{
    // A non-zero first byte selects the assembler; zero selects the text parser.
    QByteArray bytes = QByteArray(1, '\1');
    // Appends kind, length with the low byte first, then the data. A Message of 90 3C 7F becomes
    // 00 03 00 90 3C 7F. Returning the object lets calls be chained.
    Events& add(Kind kind, std::vector<unsigned char> data)
    {
        bytes.append(char(kind));
        bytes.append(char(data.size() & 0xFF));
        bytes.append(char(data.size() >> 8));
        bytes.append(reinterpret_cast<const char*>(data.data()), int(data.size()));
        return *this;
    }
};

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // SysEx texts as a mapping writes them, and messages as our output side encodes them.
    for (const char* text : {"F0 00 20 7F 01 F7", "42 10 11", "F0", "f0 7e 7f 06 01 f7"})
        seeds.add(QByteArray(1, '\0') + parseSysExString(text).toHexString().c_str());
    seeds.add(Events().add(Message, {0x90, 0x3C, 0x7F}).add(Message, {0xB0, 0x07, 0x40}).bytes);
    // MIDI allows real-time bytes such as FE in the middle of a SysEx, so here one arrives between
    // its two halves.
    seeds.add(Events()
                  .add(SysExPart, {0xF0, 0x42, 0x10})
                  .add(Message, {0xFE})
                  .add(SysExPart, {0x11, 0xF7})
                  .add(Message, {0xF8})
                  .bytes);
    // The start of this SysEx is dropped as too large, so the part after it is a tail without a
    // head.
    seeds.add(Events()
                  .add(TooLargePart, {0xF0, 0x01})
                  .add(SysExPart, {0x01, 0xF7})
                  .add(Message, {0x80, 0x3C, 0x00})
                  .bytes);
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
    if (size == 0)
        return 0;
    if (data[0] == 0) {
        const veyMidiMessage m =
            parseSysExString(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        // Holds for an empty text too, which is what an input of the single mode byte gives.
        qm25fuzz::check(m.bytes.size() >= 2, "a SysEx text gives two bytes at least");
        return 0;
    }
    // New for every input, so an unfinished SysEx carries over between events but not between
    // inputs.
    MidiInputAssembler assembler("Midi::In::Fuzz");
    size_t at = 1;
    // Needs a whole three-byte header, which also keeps the subtraction in the length below from
    // wrapping around.
    while (at + 3 <= size) {
        const int kind = data[at] % 3;
        // A claimed length is cut to what is left: with 10 bytes and the header at 1, 0xFFFF
        // becomes 10 - 1 - 3 = 6.
        const size_t length =
            std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        const std::vector<unsigned char> bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        veyMidiMessage* m = nullptr;
        if (kind == Message)
            m = assembler.addMessage(bytes.data(), std::min<size_t>(bytes.size(), 3));
        else if (kind == SysExPart)
            m = assembler.addSysExPart(bytes.data(), bytes.size());
        else
            assembler.dropSysExPart(!bytes.empty() && bytes.front() == 0xF0,
                                    !bytes.empty() && bytes.back() == 0xF7);
        // Null means the event completed no message; a dropped part leaves it null as well.
        if (!m)
            continue;
        const auto& b = m->bytes;
        // Status bytes have the top bit set. F7 has it too, but it ends a SysEx and so cannot
        // start a message.
        qm25fuzz::check(!b.empty() && (b[0] & 0x80) && b[0] != 0xF7, "a message starts with a status byte");
        if (b[0] == 0xF0) {
            qm25fuzz::check(b.back() == 0xF7 && b.size() <= MidiInputAssembler::MaxSysExBytes,
                            "a SysEx is whole and within the cap");
        } else {
            qm25fuzz::check(b.size() <= 3, "other messages come from one event");
        }
    }
    return 0;
}
