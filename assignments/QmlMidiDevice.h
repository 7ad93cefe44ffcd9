#pragma once

#include "assignments/MidiTypes.h"
#include "core/refcount/Refcounted.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>

#include "engine/host/veyDeviceIdentifier.h"

namespace veyAssignments {
namespace Midi {

// The scripts' way to send MIDI to their controller ("Midi" in their context): each slot
// builds one message and hands it to every open output port of the controller.
class QmlMidiDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    explicit QmlMidiDevice(const vey::refptr<veyIdentifiedDevice>& device, QObject* parent = nullptr);
    ~QmlMidiDevice() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Messages built so far, sent or not.
    unsigned long long sentCount() const { return m_sent.load(std::memory_order_relaxed); }
    // The bytes sendSysEx sends for the text; empty when the text is invalid.
    static std::vector<unsigned char> sysExBytes(const QString& text);
    // Counts the message, then hands it to every open output port (callers check `enabled`).
    void sendMessage(const veyMidiMessage& message) { send(message); }

signals:
    void enabledChanged(bool enabled);

public slots:
    void sendControlChange(int channel, int ccIndex, int value);
    void sendNoteOn(int channel, int noteIndex, int velocity);
    virtual void sendNoteOff(int channel, int noteIndex);
    virtual void sendPitch(int channel, float position);
    virtual void sendAftertouch(int channel, int noteIndex, int aftertouch);
    virtual void sendProgram(int channel, int prg);
    virtual void sendSysEx(const QString& message);
    virtual void sendByteArrays(const QList<QByteArray>& byteArrays);

protected:
    void send(const veyMidiMessage& message);

private:
    void sendChannelMessage(int kind, int channel, int first, int second, bool twoDataBytes);

    vey::refptr<veyIdentifiedDevice> m_device;
    bool m_enabled = true;
    std::atomic<unsigned long long> m_sent{0};
};

} // namespace Midi
} // namespace veyAssignments
