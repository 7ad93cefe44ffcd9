/*
 * Runs a private dbus-daemon and a fake UDisks process for the tests and steers the fake through a
 * control interface on that same bus. prepareEnvironment() has to come first: it creates the
 * shared process record and points the system bus address at a socket in a temporary folder.
 * ensureRunning() then starts the daemon, waits for it, and starts the fake. Each FakeUDisksBus
 * object shares these two processes and brings its own mount root and control proxy. shutDown()
 * ends both processes and deletes the record.
 */
#include "devices/tests/FakeUDisksBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>

namespace {

// Ends with the test process, even one that crashed or was killed by a timeout.
class ChildProcess : public QProcess
{
protected:
    // Runs in the forked child before the program is executed; the setting survives exec. The
    // kernel ties it to the thread that started the child, so that thread has to outlive the
    // tests.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

struct Processes
{
    // Holds the socket, the configuration and the service file. Declared first, so it is deleted
    // after both processes are destroyed.
    QTemporaryDir folder;
    ChildProcess bus;
    ChildProcess fake;
    bool tried = false;
    bool running = false;
};

// Null before prepareEnvironment() and after shutDown(); ensureRunning() and busSocket() need it
// set.
Processes* processes = nullptr;

// Generous, for a heavily loaded machine; every wait returns as soon as its process is ready.
constexpr int startDeadlineMs = 30000;

// The environment variable and the daemon's listen address both come from here, so they cannot
// drift apart.
QString busSocket()
{
    return processes->folder.filePath(QStringLiteral("system_bus_socket"));
}

} // namespace

void FakeUDisksBus::prepareEnvironment()
{
    processes = new Processes;
    // Must be set before the first QDBusConnection::systemBus() call, which opens the connection
    // that is then kept. Child processes inherit it as well.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=") + busSocket().toUtf8());
}

bool FakeUDisksBus::ensureRunning()
{
    if (processes->tried)
        return processes->running;
    // Set before the first step that can fail, so a failed start is remembered as false and not
    // repeated for every test.
    processes->tried = true;

    const QString config = processes->folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The policy lets any client own any name, so the fake can claim the UDisks name without root
    // rights.
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>custom</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <servicedir>%2</servicedir>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow user=\"*\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "    <allow send_destination=\"*\"/>\n"
                       "    <allow receive_sender=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(busSocket(), processes->folder.path())
            .toUtf8());
    // Flushes the buffered text to disk before the daemon reads it.
    file.close();
    // The daemon answers "StartServiceByName" only for names it has a service file for. The
    // fake is started by us, never by the bus: once it gave up its name, starting fails.
    QFile service(processes->folder.filePath(QStringLiteral("org.freedesktop.UDisks.service")));
    if (!service.open(QIODevice::WriteOnly))
        return false;
    service.write("[D-BUS Service]\nName=org.freedesktop.UDisks\nExec=/bin/false\n");
    service.close();

    processes->bus.setProgram(QStringLiteral("dbus-daemon"));
    // The daemon prints its address once it listens; the socket file alone appears earlier.
    processes->bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    processes->bus.start();
    if (!processes->bus.waitForStarted(startDeadlineMs))
        return false;
    // Loops until a whole line is there, because the address may arrive in pieces. The wait fails
    // at the deadline or when the daemon exits.
    while (!processes->bus.canReadLine()) {
        if (!processes->bus.waitForReadyRead(startDeadlineMs))
            return false;
    }

    processes->fake.setProgram(QStringLiteral(QM25_FAKE_UDISKS));
    // Only errors go to the test's own output; standard output stays readable, since its first
    // bytes signal that the fake is ready.
    processes->fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processes->fake.start();
    if (!processes->fake.waitForStarted(startDeadlineMs) ||
        !processes->fake.waitForReadyRead(startDeadlineMs))
        return false;
    processes->running = QDBusConnection::systemBus().isConnected();
    return processes->running;
}

void FakeUDisksBus::shutDown()
{
    if (!processes)
        return;
    // The fake ends first, while its bus still exists.
    for (QProcess* process : {&processes->fake, &processes->bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            // Collects a killed process; returns at once when it had already finished.
            process->waitForFinished(5000);
        }
    }
    delete processes;
    processes = nullptr;
}

FakeUDisksBus::FakeUDisksBus()
{
    m_running = ensureRunning();
    if (m_running)
        control().call(QStringLiteral("Reset"), m_root.path());
}

void FakeUDisksBus::reset(const QString& root)
{
    if (m_running)
        control().call(QStringLiteral("Reset"), root);
}

QDBusInterface& FakeUDisksBus::control()
{
    // Created on first use, because the proxy looks up its remote object when constructed and so
    // needs the running fake.
    if (!m_control)
        m_control = std::make_unique<QDBusInterface>(
            QStringLiteral("org.qm25.FakeUDisksControl"), QStringLiteral("/control"),
            QStringLiteral("org.qm25.FakeUDisksControl"), QDBusConnection::systemBus());
    return *m_control;
}

void FakeUDisksBus::addDevice(const QString& name, const QVariantMap& properties, bool announce)
{
    control().call(QStringLiteral("AddDevice"), objectPath(name), properties, announce);
}

void FakeUDisksBus::addPartition(const QString& name, const QVariantMap& overrides, bool announce)
{
    control().call(QStringLiteral("AddPartition"), name, overrides, announce);
}

void FakeUDisksBus::setProperty(const QString& name, const QString& property, const QVariant& value)
{
    // The QDBusVariant wrapper sends the value as a D-Bus variant, so the call keeps one signature
    // whatever the property's type.
    control().call(QStringLiteral("SetProperty"), objectPath(name), property,
                   QVariant::fromValue(QDBusVariant(value)));
}

void FakeUDisksBus::removeDevice(const QString& name, bool announce)
{
    control().call(QStringLiteral("RemoveDevice"), objectPath(name), announce);
}

void FakeUDisksBus::announce(const QString& signal, const QString& name)
{
    control().call(QStringLiteral("Announce"), signal, objectPath(name));
}

void FakeUDisksBus::fail(const QString& method, const QString& name, int times, const QString& errorName,
                         const QString& message)
{
    // An empty name is passed on as an empty string, for methods such as "EnumerateDevices" that
    // concern no single device.
    control().call(QStringLiteral("Fail"), method, name.isEmpty() ? QString() : objectPath(name), errorName,
                   message, times);
}

void FakeUDisksBus::setReplyWithoutString(bool on)
{
    control().call(QStringLiteral("SetReplyWithoutString"), on);
}

void FakeUDisksBus::goAway()
{
    control().call(QStringLiteral("GoAway"));
}

QStringList FakeUDisksBus::calls()
{
    const QDBusReply<QStringList> reply = control().call(QStringLiteral("Calls"));
    return reply.isValid() ? reply.value() : QStringList();
}
