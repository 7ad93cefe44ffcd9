#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Kernel device events of the "sound" subsystem, after the udev rules ran, as three
// argument-less signals. Only the action is read.
class UDevMonitor : public QObject
{
    Q_OBJECT
public:
    UDevMonitor();
    ~UDevMonitor() override;

    // False when no udev context could be made; a later failure only means that no event
    // ever arrives.
    bool open();
    int socket() const { return m_socket; }

    // No kernel events reach a test: it stands in for the receive step with its own reader,
    // which returns the action of one event (empty: none received).
    using ActionReader = std::function<QByteArray()>;
    void setActionReaderForTest(ActionReader reader) { m_testReader = std::move(reader); }

signals:
    void deviceAdded();
    void deviceRemoved();
    void deviceChanged();

private slots:
    void onSocketActivated(int socket);

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
    ActionReader m_testReader;
};
