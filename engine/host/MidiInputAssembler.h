#pragma once

#include "engine/host/veyMidiDevice.h"

#include <cstddef>
#include <string>

// Puts the decoded events of one MIDI input together into whole messages. A SysEx may come in
// several events; real-time bytes (clock, active sensing) may arrive between them and pass
// through without ending it. Every message handed out starts with a status byte; a SysEx that
// is too long, or a part without its F0, is skipped up to its F7 with one warning.
// Never allocates after construction: it runs on the input thread.
class MidiInputAssembler
{
public:
    // SysEx longer than this from a device without F7 is dropped, so a stuck sender cannot grow
    // the message without end on the input thread.
    static constexpr size_t MaxSysExBytes = 64 * 1024;

    explicit MidiInputAssembler(const std::string& deviceName);

    // The bytes of an event that is not a SysEx part. The message to deliver, or null.
    veyMidiMessage* addMessage(const unsigned char* bytes, size_t count);
    // One SysEx part as the sequencer delivered it. The whole SysEx once its F7 is in, or null.
    veyMidiMessage* addSysExPart(const unsigned char* bytes, size_t count);
    // A part too large to decode, told by its first and last byte: its SysEx is dropped up to
    // its F7.
    void dropSysExPart(bool startsWithF0, bool endsWithF7);

private:
    void skipRest(bool endsWithF7, const char* why);

    std::string m_name;
    veyMidiMessage m_sysEx;
    veyMidiMessage m_message;
    bool m_open = false;
    bool m_skipping = false;
};
