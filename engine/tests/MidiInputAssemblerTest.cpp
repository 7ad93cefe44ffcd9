/*
 * Feeds sequences of MIDI events to the input assembler and compares the messages it hands back
 * and the warnings it logs. SysEx parts are collected until an F7, while other messages pass
 * straight through. A part that cannot be used puts the assembler into skipping, which lasts until
 * an F7, a new F0 or a channel message. The cases are pure data, played by a single loop.
 */
#include "core/tests/TestSupport.h"

#include "engine/host/MidiInputAssembler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// One call on the assembler; kind selects which method gets the bytes.
struct Event
{
    enum Kind
    {
        Message,
        SysExPart,
        TooLargePart, // bytes: its first and last byte
    } kind;
    Bytes bytes;
};

// Opens with F0 and never closes, so the SysEx stays open at the given size.
Bytes longSysEx(size_t size)
{
    Bytes b(size, 0x01);
    b.front() = 0xF0;
    return b;
}

} // namespace

TEST(MidiInputAssembler, DeliversWholeMessagesThatStartWithAStatusByte)
{
    struct Case
    {
        const char* what;
        std::vector<Event> events;
        std::vector<Bytes> delivered;
        // Log lines that mention SysEx. Skipped parts after the first add none.
        int warnings;
    };
    // Real-time bytes such as FE and F8 leave an open SysEx alone, but a channel message ends it
    // and turns its remaining parts into orphans. A SysEx of exactly MaxSysExBytes is still held;
    // the next two bytes push it over. The huge part after an orphan counts as a new SysEx, hence
    // two warnings. Data bytes sent as a plain message are dropped silently.
    const Case cases[] = {
        {"active sensing between parts",
         {{Event::SysExPart, {0xF0, 0x42, 0x10}}, {Event::Message, {0xFE}}, {Event::SysExPart, {0x11, 0xF7}}},
         {{0xFE}, {0xF0, 0x42, 0x10, 0x11, 0xF7}},
         0},
        {"clock between parts",
         {{Event::SysExPart, {0xF0, 0x01}}, {Event::Message, {0xF8}}, {Event::SysExPart, {0xF7}}},
         {{0xF8}, {0xF0, 0x01, 0xF7}},
         0},
        {"orphan part",
         {{Event::SysExPart, {0x01, 0x02, 0x03, 0x04}}, {Event::Message, {0x90, 0x3C, 0x7F}}},
         {{0x90, 0x3C, 0x7F}},
         1},
        {"orphan skipped to its F7 with one warning",
         {{Event::SysExPart, {0x01, 0x02}},
          {Event::SysExPart, {0x03, 0xF7}},
          {Event::SysExPart, {0xF0, 0xF7}}},
         {{0xF0, 0xF7}},
         1},
        {"a channel message ends an open SysEx",
         {{Event::SysExPart, {0xF0, 0x01}},
          {Event::Message, {0x90, 0x3C, 0x7F}},
          {Event::SysExPart, {0x02, 0xF7}}},
         {{0x90, 0x3C, 0x7F}},
         1},
        {"a new F0 starts over",
         {{Event::SysExPart, {0xF0, 0x01}}, {Event::SysExPart, {0xF0, 0x02, 0xF7}}},
         {{0xF0, 0x02, 0xF7}},
         0},
        {"bytes after F7 are not part of it",
         {{Event::SysExPart, {0xF0, 0x01, 0xF7, 0x02}}},
         {{0xF0, 0x01, 0xF7}},
         0},
        {"over the cap across parts",
         {{Event::SysExPart, longSysEx(MidiInputAssembler::MaxSysExBytes)},
          {Event::SysExPart, {0x01, 0x01}},
          {Event::SysExPart, {0x01, 0xF7}},
          {Event::Message, {0xC1, 0x05}}},
         {{0xC1, 0x05}},
         1},
        {"a first part too large to decode",
         {{Event::TooLargePart, {0xF0, 0x06}},
          {Event::SysExPart, {0x05, 0x06}},
          {Event::SysExPart, {0x07, 0xF7}},
          {Event::Message, {0xB0, 0x07, 0x10}}},
         {{0xB0, 0x07, 0x10}},
         1},
        {"a huge first part after an orphan",
         {{Event::SysExPart, {0x01}},
          {Event::TooLargePart, {0xF0, 0x01}},
          {Event::SysExPart, {0x01, 0xF7}},
          {Event::SysExPart, {0xF0, 0x02, 0xF7}}},
         {{0xF0, 0x02, 0xF7}},
         2},
        {"data bytes alone", {{Event::Message, {0x3C, 0x7F}}, {Event::Message, {0xF7}}}, {}, 0},
    };
    for (const Case& c : cases) {
        // A new log and assembler for each case, so neither warnings nor a half-collected SysEx
        // carry over.
        qm25test::MessageCapture log;
        MidiInputAssembler assembler("Midi::In::Pad");
        std::vector<Bytes> delivered;
        for (const Event& e : c.events) {
            // Stays null while a SysEx is incomplete or its bytes are dropped.
            veyMidiMessage* m = nullptr;
            if (e.kind == Event::Message)
                m = assembler.addMessage(e.bytes.data(), e.bytes.size());
            else if (e.kind == Event::SysExPart)
                m = assembler.addSysExPart(e.bytes.data(), e.bytes.size());
            else
                assembler.dropSysExPart(e.bytes.front() == 0xF0, e.bytes.back() == 0xF7);
            if (m)
                delivered.push_back(m->bytes);
        }
        // The order counts too: a real-time byte comes out before the SysEx it interrupted.
        EXPECT_EQ(delivered, c.delivered) << c.what;
        EXPECT_EQ(log.count("SysEx"), c.warnings) << c.what;
    }
}
