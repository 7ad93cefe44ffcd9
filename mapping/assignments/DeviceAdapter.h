#pragma once

#include "assignments/MidiTypes.h"
#include "host/veyDevice.h"
#include "statetree/StateNode.h"

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <shared_mutex>
#include <vector>

#include "host/veyDeviceIdentifier.h"

namespace veyAssignments {
namespace Midi {

class HighSpeedReceiver;
class MidiLog;
class ThreadAdapter;

// Counters of one device adapter's MIDI traffic.
struct Statistics
{
    double queue = 0.0;
    unsigned long long received = 0;
    unsigned long long sent = 0;
};

// One attached controller below "/Client/Assignments": its state properties, its MIDI log and
// the high-speed receivers that run on its MIDI input thread. Least form: the script thread
// that loads the controller's scripts is not started yet, so input reaches the high-speed
// receivers and the log only.
class DeviceAdapter : public QObject, public StateNode, public veyDeviceCallback
{
    Q_OBJECT
public:
    DeviceAdapter(const vey::refptr<veyIdentifiedDevice>& device, vey::INode* parent, const std::string& name,
                  const vey::refptr<StateMap>& stateMap, int flags = AddToParent);
    ~DeviceAdapter() override;

    const vey::refptr<veyIdentifiedDevice>& device() const { return m_device; }
    ThreadAdapter* threadAdapter() const { return m_threadAdapter; }
    MidiLog* midiLog() const { return m_midiLog; }
    const vey::refptr<Property>& deviceInfo() const { return m_deviceInfo; }
    const vey::refptr<Property>& midiLogText() const { return m_midiLogText; }
    const vey::refptr<Property>& enableMidiLog() const { return m_enableMidiLog; }

    virtual bool hasStatistics() const { return true; }
    virtual Statistics statistics() const { return m_statistics; }
    void setStatistics(const Statistics& statistics) { m_statistics = statistics; }
    // Closes the MIDI input and output devices and stops the script thread.
    virtual void shutdown() {}

    // High-speed receivers; the list changes under the write lock, input reads it under the
    // read lock, so a receiver is never called once it has left.
    void addMidiListener(HighSpeedReceiver* receiver);
    void removeMidiListener(HighSpeedReceiver* receiver);
    size_t midiListenerCount() const;

    // The MIDI input thread's delivery.
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice* device, int count, const veyMidiMessage* messages) override;

    // Rewrites "MidiLog" from the log's lines.
    void updateMidiLogText();

    // Clears the log when "ClearMidiLog" is switched on.
    void stateChanged(Property* property) override;

private:
    vey::refptr<veyIdentifiedDevice> m_device;
    ThreadAdapter* m_threadAdapter = nullptr;
    MidiLog* m_midiLog = nullptr;
    QMetaMethod m_midiLogMethod;
    vey::refptr<Property> m_midiLogText;
    vey::refptr<Property> m_enableMidiLog;
    vey::refptr<Property> m_clearMidiLog;
    vey::refptr<Property> m_deviceInfo;
    vey::refptr<Property> m_deviceName;
    std::vector<HighSpeedReceiver*> m_listeners;
    mutable std::shared_mutex m_listenersLock;
    Statistics m_statistics;
};

} // namespace Midi
} // namespace veyAssignments
