#pragma once

#include "assignments/MidiTypes.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

namespace veyAssignments {
namespace Midi {

class DeviceAdapter;

// Wraps the root object of a controller's device script: offers each message to the script's
// own handlers before the assignments see it, and publishes its "deviceInfo" text.
class DeviceItem : public QObject
{
    Q_OBJECT
public:
    explicit DeviceItem(QObject* root, QObject* parent = nullptr);

    QObject* root() const { return m_root; }
    // True when the script consumed the message.
    bool offer(const veyMidiMessage& message);

signals:
    void deviceInfoChanged(QString text);

public slots:
    void onDeviceInfoChanged();

private:
    QObject* m_root;
    QMetaMethod m_note;
    QMetaMethod m_cc;
    QMetaMethod m_pitchBend;
    QMetaMethod m_sysEx;
    QMetaProperty m_deviceInfo;
};

// Carries what the script thread publishes into its device adapter's properties.
class ThreadAdapter : public QObject
{
    Q_OBJECT
public:
    explicit ThreadAdapter(DeviceAdapter* adapter) : m_adapter(adapter) {}

public slots:
    void onDeviceObjectChanged() {}
    void onAssignmentObjectChanged() {}
    void onDeviceInfoChanged(QString text);

private:
    DeviceAdapter* m_adapter;
};

} // namespace Midi
} // namespace veyAssignments
