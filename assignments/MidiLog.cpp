/*
 * Turns MIDI messages into tab-separated text and keeps a bounded list of the newest lines,
 * notifying the adapter, if set, after each message.
 */
#include "assignments/MidiLog.h"

#include "assignments/DeviceAdapter.h"

namespace veyAssignments {
namespace Midi {

QString MidiLog::format(const veyMidiMessage& message)
{
    // The cases below read b[1] and b[2] unchecked, so incomplete messages must leave here.
    if (!isComplete(message))
        return QString();
    const std::vector<unsigned char>& b = message.bytes;
    const int status = b[0];
    const int low = status & 0x0F;
    switch (status & 0xF0) {
    case 0x90:
        // By MIDI convention a Note-On with velocity zero is a release: 90 3C 00 logs Note-Off, 0,
        // 60.
        if (b[2] != 0)
            return QStringLiteral("Note-On:\t%1\t%2\t%3").arg(low).arg(b[1]).arg(b[2]);
        return QStringLiteral("Note-Off:\t%1\t%2").arg(low).arg(b[1]);
    case 0x80:
        return QStringLiteral("Note-Off:\t%1\t%2").arg(low).arg(b[1]);
    case 0xB0:
        return QStringLiteral("CC:\t%1\t%2\t%3").arg(low).arg(b[1]).arg(b[2]);
    case 0xE0:
        // Joins two 7-bit halves, low one first: data bytes 00 40 give 64 * 128 + 0 = 8192,
        // printed as 0.500031.
        return QStringLiteral("Pitch-Bend:\t%1\t%2")
            .arg(low)
            .arg(QString::asprintf("%g", double((b[2] & 0x7F) * 128 + (b[1] & 0x7F)) / 16383.0));
    case 0xA0:
        return QStringLiteral("After touch:\t%1\t%2\t%3").arg(low).arg(b[1]).arg(b[2]);
    case 0xF0:
        break;
    default:
        return QString();
    }
    switch (status) {
    case 0xF8:
        return QStringLiteral("MidiClock:\t%1").arg(low);
    case 0xFA:
        return QStringLiteral("MidiStart:\t%1").arg(low);
    case 0xFB:
        return QStringLiteral("MidiContinue:\t%1").arg(low);
    case 0xFC:
        return QStringLiteral("MidiStop:\t%1").arg(low);
    case 0xF0:
        return QStringLiteral("SysEx:\t%1\t%2").arg(low).arg(hexBytes(message));
    default:
        return QStringLiteral("System Message:\t%1\t%2").arg(low).arg(hexBytes(message));
    }
}

void MidiLog::midi(veyMidiMessage message)
{
    m_lines.append(format(message));
    // Each call appends one line, so removing one is enough to hold the limit.
    if (m_lines.size() > MaximumLines)
        m_lines.removeFirst();
    if (m_adapter)
        m_adapter->updateMidiLogText();
}

} // namespace Midi
} // namespace veyAssignments
