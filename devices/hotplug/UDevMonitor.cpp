#include "devices/hotplug/UDevMonitor.h"

#include <QSocketNotifier>
#include <QThread>

#include <libudev.h>

UDevMonitor::UDevMonitor() = default;

UDevMonitor::~UDevMonitor()
{
    if (m_udev)
        udev_unref(m_udev);
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    // The last holder of the hot-plugger may be the collector thread; a notifier is only
    // stopped on its own thread.
    if (m_notifier && m_notifier->thread() != QThread::currentThread())
        m_notifier->deleteLater();
    else
        delete m_notifier;
}

bool UDevMonitor::open()
{
    m_udev = udev_new();
    if (!m_udev)
        return false;
    // "udev": events after the rules ran, so the card's nodes are ready.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return true; // no events then; the rest of the player works on
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr);
    udev_monitor_enable_receiving(m_monitor);
    m_socket = udev_monitor_get_fd(m_monitor);
    if (m_socket < 0)
        return true;
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &UDevMonitor::onSocketActivated);
    m_notifier->setEnabled(true);
    return true;
}

void UDevMonitor::onSocketActivated(int socket)
{
    if (socket != m_socket)
        return;
    QByteArray action;
    if (m_testReader) {
        action = m_testReader();
    } else {
        if (!m_monitor)
            return;
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return;
        action = QByteArray(udev_device_get_action(device));
        udev_device_unref(device);
    }
    if (action == "add")
        emit deviceAdded();
    else if (action == "remove")
        emit deviceRemoved();
    else if (action == "change")
        emit deviceChanged();
}
