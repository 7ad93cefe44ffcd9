/*
 * Turns decoded pieces of MIDI input into complete messages. Short messages pass straight through
 * a small buffer, while SysEx parts gather in a second one until F7 arrives. Two flags tell
 * whether a SysEx is being gathered or its remainder is being skipped. Results point into these
 * buffers and hold until a later call changes them.
 */
#include "engine/host/MidiInputAssembler.h"

#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr unsigned char SysExStart = 0xF0;
constexpr unsigned char SysExEnd = 0xF7;

// Real-time bytes may arrive in the middle of a SysEx and must leave it open.
bool isRealTime(unsigned char status)
{
    return status >= 0xF8;
}

} // namespace

MidiInputAssembler::MidiInputAssembler(const std::string& deviceName) : m_name(deviceName)
{
    m_sysEx.bytes.reserve(MaxSysExBytes);
    m_message.bytes.reserve(16);
}

veyMidiMessage* MidiInputAssembler::addMessage(const unsigned char* bytes, size_t count)
{
    // SysEx bytes only come in SysEx parts; data bytes never start a message.
    if (count == 0 || !(bytes[0] & 0x80) || bytes[0] == SysExStart || bytes[0] == SysExEnd)
        return nullptr;
    if (!isRealTime(bytes[0])) {
        // Any other status ends an open SysEx, which is then incomplete.
        m_open = false;
        m_skipping = false;
        m_sysEx.bytes.clear();
    }
    // Cut to the reserved capacity, so the assignment never allocates on the input thread.
    m_message.bytes.assign(bytes, bytes + std::min<size_t>(count, m_message.bytes.capacity()));
    return &m_message;
}

veyMidiMessage* MidiInputAssembler::addSysExPart(const unsigned char* bytes, size_t count)
{
    if (count == 0)
        return nullptr;
    // Anything behind the first F7 of a part is ignored.
    const unsigned char* end = std::find(bytes, bytes + count, SysExEnd);
    const bool ends = end != bytes + count;
    if (bytes[0] == SysExStart) {
        // A new F0 starts over, whatever was open or being skipped.
        m_skipping = false;
        m_open = true;
        m_sysEx.bytes.clear();
    } else if (m_skipping) {
        // Skipping lasts until the part with F7, so the tail of a dropped message is not taken for
        // a new one.
        m_skipping = !ends;
        return nullptr;
    } else if (!m_open) {
        skipRest(ends, "SysEx part without F0 skipped:");
        return nullptr;
    }
    const size_t take = size_t(end - bytes) + (ends ? 1 : 0);
    if (m_sysEx.bytes.size() + take > MaxSysExBytes) {
        skipRest(ends, "SysEx longer than 65536 bytes without F7 dropped:");
        return nullptr;
    }
    // F0 43 10 followed by 22 F7 gives null first and then all five bytes.
    m_sysEx.bytes.insert(m_sysEx.bytes.end(), bytes, bytes + take);
    if (!ends)
        return nullptr;
    m_open = false;
    return &m_sysEx;
}

void MidiInputAssembler::dropSysExPart(bool startsWithF0, bool endsWithF7)
{
    // The drop was logged when skipping began, so further parts of the same message stay silent.
    if (m_skipping && !startsWithF0) {
        m_skipping = !endsWithF7;
        return;
    }
    skipRest(endsWithF7, "SysEx longer than 65536 bytes without F7 dropped:");
}

void MidiInputAssembler::skipRest(bool endsWithF7, const char* why)
{
    qCWarning(lcDeviceManagerMidiIn()) << why << m_name.c_str();
    m_open = false;
    m_sysEx.bytes.clear();
    // If the dropped part already held the end, nothing of the message is left to skip.
    m_skipping = !endsWithF7;
}
