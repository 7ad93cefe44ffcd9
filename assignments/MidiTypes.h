#pragma once

#include "engine/host/veyMidiDevice.h"

#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

Q_DECLARE_METATYPE(veyMidiMessage)

namespace veyAssignments {
namespace Midi {

// "vey.assignments.deviceadapter": script loading of the device adapters.
const QLoggingCategory& lcAssignmentsDeviceAdapter();
// "vey.assignments.midithread": QML loading and script work of the MIDI threads.
const QLoggingCategory& lcAssignmentsMidiThread();

// MIDI from a controller is outside input: a channel message shorter than its status needs
// (or an empty one) is skipped instead of read past its end.
inline bool isComplete(const veyMidiMessage& message)
{
    if (message.bytes.empty())
        return false;
    const unsigned char status = message.bytes[0];
    if (status < 0x80)
        return false;
    if (status >= 0xF0)
        return true;
    const unsigned kind = status & 0xF0;
    const size_t needed = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    return message.bytes.size() >= needed;
}

// "0x" and two lower-case hexadecimal digits and a blank for every byte.
QString hexBytes(const veyMidiMessage& message);

} // namespace Midi
} // namespace veyAssignments
