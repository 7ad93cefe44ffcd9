/*
 * Builds MIDI messages from script values and sends them to the controller's output ports. The
 * channel slots go through sendChannelMessage, which masks their values, while system exclusive
 * text and raw byte arrays keep their bytes as given. Both ways end in send, which counts the
 * message and then checks `enabled` before going through the ports.
 */
#include "assignments/QmlMidiDevice.h"

#include "engine/host/MidiDevices.h"
#include "engine/host/veyDeviceIdentifier.h"

#include <QDebug>
#include <QStringList>

namespace veyAssignments {
namespace Midi {

QmlMidiDevice::QmlMidiDevice(const vey::refptr<veyIdentifiedDevice>& device, QObject* parent)
    : QObject(parent), m_device(device)
{
}

QmlMidiDevice::~QmlMidiDevice() = default;

void QmlMidiDevice::setEnabled(bool enabled)
{
    // Setting the same value again emits nothing, which keeps bindings from triggering each other
    // endlessly.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

void QmlMidiDevice::send(const veyMidiMessage& message)
{
    // Counted before the checks, so messages held back while disabled count too. Relaxed order is
    // enough for a plain counter.
    m_sent.fetch_add(1, std::memory_order_relaxed);
    if (!m_enabled || !m_device)
        return;
    for (const vey::refptr<veyIdentifiedMidiOutPort>& port : m_device->midiOutPorts()) {
        if (!port || !port->active)
            continue;
        // The port may have lost its device, or the device may not be a MIDI output; the cast then
        // gives null and the port is skipped.
        vey::refptr<veyDevice> device = port->device.lock();
        if (auto* out = dynamic_cast<veyMidiOutDevice*>(device.get()))
            out->send(message);
    }
}

// Script values are masked to a channel and to data bytes, so that a value of 16 or 128
// cannot turn the message into another kind.
void QmlMidiDevice::sendChannelMessage(int kind, int channel, int first, int second, bool twoDataBytes)
{
    std::vector<unsigned char> bytes{static_cast<unsigned char>(kind | (channel & 0x0F)),
                                     static_cast<unsigned char>(first & 0x7F)};
    if (twoDataBytes)
        bytes.push_back(static_cast<unsigned char>(second & 0x7F));
    send(veyMidiMessage(std::move(bytes)));
}

void QmlMidiDevice::sendControlChange(int channel, int ccIndex, int value)
{
    sendChannelMessage(0xB0, channel, ccIndex, value, true);
}

void QmlMidiDevice::sendNoteOn(int channel, int noteIndex, int velocity)
{
    sendChannelMessage(0x90, channel, noteIndex, velocity, true);
}

void QmlMidiDevice::sendNoteOff(int channel, int noteIndex)
{
    sendChannelMessage(0x80, channel, noteIndex, 0, true);
}

void QmlMidiDevice::sendPitch(int channel, float position)
{
    // Positions 0 to 1 map to the 14-bit range 0 to 16383, rounded, and go out low seven bits
    // first. Position 0.5 gives 8192, sent as data bytes 0 and 64.
    const int v = int(position * 16383.0f + 0.5f);
    sendChannelMessage(0xE0, channel, v & 0x7F, (v >> 7) & 0x7F, true);
}

void QmlMidiDevice::sendAftertouch(int channel, int noteIndex, int aftertouch)
{
    sendChannelMessage(0xA0, channel, noteIndex, aftertouch, true);
}

void QmlMidiDevice::sendProgram(int channel, int prg)
{
    // A program change carries one data byte, so the second value is left out of the message.
    sendChannelMessage(0xC0, channel, prg, 0, false);
}

std::vector<unsigned char> QmlMidiDevice::sysExBytes(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A lone start or end byte is refused (the parser logs "Invalid sysex").
    veyMidiMessage message = parseSysExString(trimmed.toStdString());
    // The check covers texts of one token: "F0" alone gives an empty result, while a longer text
    // starting with F0 keeps what the parser made of it.
    const QStringList tokens = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.size() == 1) {
        bool ok = false;
        const unsigned value = tokens.front().toUInt(&ok, 16) & 0xFF;
        if (ok && (value == 0xF0 || value == 0xF7))
            return {};
    }
    return std::move(message.bytes);
}

void QmlMidiDevice::sendSysEx(const QString& message)
{
    std::vector<unsigned char> bytes = sysExBytes(message);
    if (bytes.empty())
        return;
    send(veyMidiMessage(std::move(bytes)));
}

// One message for each array, in list order, with no masking: the script must supply complete
// messages.
void QmlMidiDevice::sendByteArrays(const QList<QByteArray>& byteArrays)
{
    for (const QByteArray& array : byteArrays)
        send(veyMidiMessage(std::vector<unsigned char>(array.begin(), array.end())));
}

} // namespace Midi
} // namespace veyAssignments
