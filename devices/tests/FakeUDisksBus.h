#pragma once

// A private D-Bus daemon standing in for the system bus, with our fake UDisks daemon on it.
// Started once per test process, on first use; every test gets a clean fake and a
// temporary root under which the fake "mounts" drives (<root>/media/<device>).

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

class FakeUDisksBus
{
public:
    static void prepareEnvironment();
    static void shutDown();
    // Starts the bus and the fake when not running yet; false when they could not start.
    static bool ensureRunning();

    FakeUDisksBus();
    bool isRunning() const { return m_running; }
    QString root() const { return m_root.path(); }
    // Forgets every device; mounts go below root from now on (a sysroot run's own folder).
    void reset(const QString& root);

    // Devices are named by the last part of their object path.
    static QString objectPath(const QString& name)
    {
        return QStringLiteral("/org/freedesktop/UDisks/devices/") + name;
    }
    void addDevice(const QString& name, const QVariantMap& properties, bool announce = false);
    // An accepted partition on a removable drive "sdx", plus the drive itself.
    void addPartition(const QString& name, const QVariantMap& overrides = {}, bool announce = false);
    void setProperty(const QString& name, const QString& property, const QVariant& value);
    void removeDevice(const QString& name, bool announce);
    void announce(const QString& signal, const QString& name);
    void fail(const QString& method, const QString& name, int times = 1,
              const QString& errorName = QStringLiteral("org.freedesktop.UDisks.Error.Busy"),
              const QString& message = QStringLiteral("target is busy"));
    void setReplyWithoutString(bool on);
    void goAway();
    QStringList calls();

private:
    QDBusInterface& control();

    QTemporaryDir m_root;
    bool m_running = false;
    std::unique_ptr<QDBusInterface> m_control;
};
