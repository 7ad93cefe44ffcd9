/*
 * Defines two logging categories that by default let through warnings and worse, and the
 * hexadecimal text form of a message.
 */
#include "assignments/MidiTypes.h"

namespace veyAssignments {
namespace Midi {

const QLoggingCategory& lcAssignmentsDeviceAdapter()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QLoggingCategory category("vey.assignments.deviceadapter", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcAssignmentsMidiThread()
{
    static const QLoggingCategory category("vey.assignments.midithread", QtWarningMsg);
    return category;
}

QString hexBytes(const veyMidiMessage& message)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    // Five characters a byte, the closing blank included: 0x9F becomes "0x9f ".
    text.reserve(int(message.bytes.size()) * 5);
    for (unsigned char byte : message.bytes) {
        text += QLatin1String("0x");
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0x0F]);
        text += QLatin1Char(' ');
    }
    return text;
}

} // namespace Midi
} // namespace veyAssignments
