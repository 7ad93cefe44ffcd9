// What a desktop run's board folder can hold as a line of the control
// surface's controls file: any text, parsed as the hex bytes of one message.

#include "core/tests/fuzz/FuzzSupport.h"

#include "QFFramework/MidiAndAudio/Midi/Board/BoardMidiPeer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>

namespace {

void WriteSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(QByteArray("90 0F 7F"));
    seeds.add(QByteArray("80 0f 00 # let go"));
    seeds.add(QByteArray("B00601"));
    seeds.add(QByteArray("F0 7E 7F 06 01 F7"));
    seeds.add(QByteArray("# a comment"));
    seeds.add(QByteArray("C0 05"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const qm25::boardmidi::BoardMidiPeer::Bytes message = qm25::boardmidi::BoardMidiPeer::ParseLine(line);
    if (message.empty())
        return 0;
    qm25fuzz::check(message[0] >= 0x80, "a message begins with its status byte");
    if (message[0] == 0xF0)
        qm25fuzz::check(message.back() == 0xF7, "a SysEx up to its end");
    else
        qm25fuzz::check(static_cast<int>(message.size()) ==
                            juce::MidiMessage::getMessageLengthFromFirstByte(message[0]),
                        "as long as its status byte says");
    return 0;
}
