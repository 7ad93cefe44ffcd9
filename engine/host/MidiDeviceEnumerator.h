/*
 * Declares a device list that is a Qt object and a hot-plug observer at once. Notices only arm the
 * timer, and the timer's timeout changes the list. The sequencer details stay behind a private
 * implementation.
 */
#pragma once

#include "engine/host/veyDeviceEnumerator.h"

#include "devices/hotplug/veyDeviceHotPlugger.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <tuple>

class MidiSeqClient;

// One MIDI device per usable port of the other sequencer clients, kept under a stable key
// ("Midi::In::<port>", "Midi::Out::<port>", "_" appended while taken).
class MidiDeviceEnumerator : public QObject, public veyDeviceEnumerator, public veyDeviceHotPluggerObserver
{
    Q_OBJECT
public:
    // Quiet time in milliseconds that must follow the last hot-plug notice before the list is
    // updated.
    static constexpr int UpdateDelayMs = 3000;

    explicit MidiDeviceEnumerator(const vey::refptr<veyDeviceHotPlugger>& hotPlugger);
    ~MidiDeviceEnumerator() override;

    std::vector<vey::refptr<veyDevice>> devices() const override;
    veyDevice* defaultDevice(veyDevice::Type) const override { return nullptr; }
    // Null for an unknown key.
    veyDevice* device(const std::string& key) const override;
    bool isMidiEnumerator() const override { return true; }
    void scanDevices() override;
    // Holds back later notices only: an update already waiting on the timer still runs.
    void setHotPlugIgnored(bool ignored) override { m_hotPlugIgnored = ignored; }

    void notifyDeviceChanged(NotificationType type, const QString& path) override;
    bool notifyDeviceEjectionRequested(const QString&) override { return true; }

    const QTimer& updateTimer() const { return m_timer; }

public slots:
    // Keeps the device objects of ports that still exist, unlike scanDevices(), which replaces
    // them all.
    void updateDevices();

private:
    struct Implementation;
    void addPort(int client, int port, const std::string& name, unsigned caps);

    std::unique_ptr<Implementation> d;
    vey::refptr<veyDeviceHotPlugger> m_hotPlugger;
    QTimer m_timer;
    bool m_hotPlugIgnored = false;
};
