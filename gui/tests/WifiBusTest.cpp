// The Wi-Fi node over the connection manager's D-Bus backend, against our stand-in daemon on a
// private bus of the test's own (never the machine's system bus).
#include "gui/application/WifiController.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

using namespace std::chrono;

namespace {

// Ends with the test process, even one that crashed or was killed by a timeout.
class ChildProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec. The death signal setting survives the exec, so the
    // started program gets SIGTERM when its parent goes.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

// A private bus with the stand-in connection manager on it, named as the system bus while it
// lives.
class PrivateConnman
{
public:
    // Starts the bus first, then the daemon. A failed step returns early and leaves busRunning()
    // or fakeReady() false, so a test must assert both before it relies on them. With no networks
    // the daemon is not started at all, which gives a bus without a connection manager.
    explicit PrivateConnman(const QStringList& networks)
    {
        m_previousAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The socket is placed in the temporary folder. The policy lets every client own names and
        // send to every other, so a call refused in a test was refused by the receiver and not by
        // the bus.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n  <type>custom</type>\n  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                       "    <allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                       "<allow receive_sender=\"*\"/>\n  </policy>\n</busconfig>\n")
                       .arg(m_folder.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();
        // With --nofork the bus stays the process started here, so terminate() and the parent
        // death signal reach it. --print-address=1 writes the address to standard output, where it
        // is read below.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(30000))
            return;
        // Output may arrive in pieces, so this waits until a whole line is there; a partial
        // address would be useless.
        while (!m_bus.canReadLine())
            if (!m_bus.waitForReadyRead(30000))
                return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // Must come before the daemon starts, because a child process takes its environment from
        // this one at that moment.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
        if (networks.isEmpty())
            return;
        QStringList arguments;
        for (const QString& network : networks)
            arguments << QStringLiteral("--network") << network;
        m_fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_fake.start(QStringLiteral(QM25_FAKE_CONNMAN), arguments);
        // A started process is not yet usable. The daemon counts as ready when it has printed its
        // own "ready" line.
        m_fakeReady = m_fake.waitForStarted(30000) && waitFor("ready");
    }
    // The manager leaves the bus before the bus is stopped, and the daemon is stopped before the
    // bus it talks to. The NetworkManager instance is shared by the tests of this process, so it
    // must not stay tied to a bus that ends here.
    ~PrivateConnman()
    {
        NetworkManager::instance()->disconnectFromBus();
        for (QProcess* process : {&m_fake, &m_bus})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
            }
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress);
    }
    bool busRunning() const { return !m_address.isEmpty(); }
    bool fakeReady() const { return m_fakeReady; }
    // What the stand-in daemon reports of itself, line by line.
    bool waitFor(const QByteArray& line, milliseconds deadline = seconds(20))
    {
        // Output is collected in m_output and never dropped, so a line printed before the call is
        // found too. It also means that waiting twice for the same text returns at once the second
        // time; the tests wait for differing lines. The whole line must match.
        return qm25test::waitUntil(
            [&] {
                m_output += m_fake.readAllStandardOutput();
                return m_output.split('\n').contains(line);
            },
            deadline);
    }
    // Ends the daemon alone. The bus keeps running, so clients see the connection manager vanish
    // while their own connection stays up.
    void stopFake()
    {
        m_fake.terminate();
        m_fake.waitForFinished(5000);
    }

private:
    // Declared first and so destroyed last: the socket and the configuration inside it outlive
    // both processes.
    QTemporaryDir m_folder;
    ChildProcess m_bus;
    ChildProcess m_fake;
    QString m_address;
    QByteArray m_previousAddress;
    QByteArray m_output;
    bool m_fakeReady = false;
};

// Plays the GUI's part: it writes and reads the "/Wifi/" properties of the state map, while the
// controller made in each test reacts to them. The controller gets a plain pointer to the model,
// which is a fixture member and so outlives the test body.
class WifiOverTheBus : public ::testing::Test
{
protected:
    void press(const char* name)
    {
        translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Wifi/") + name))->toggle(true);
    }
    void release(const char* name)
    {
        translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Wifi/") + name))->toggle(false);
    }
    bool isOn(const char* name)
    {
        return translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Wifi/") + name))->state();
    }
    // The row has to be written before "Select" is pressed, since the press acts on the row that
    // is set at that moment.
    void choose(int row)
    {
        translatorCast<IntegerTranslator>(map->findProperty("/Wifi/SelectionIndex"))->setUnnormalized(row);
        press("Select");
    }
    // Finds a row by name because the daemon decides the order of the list. Gives -1 if no row
    // matches, so check the result before passing it on.
    int rowNamed(const QString& name)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.get(row) && model.get(row)->name() == name)
                return row;
        return -1;
    }
    QString lastPath() const
    {
        return StateValue::stringText(map->findProperty("/Wifi/WifiPathLastConnectedTo")->currentValue());
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    TechnologyModel model;
};

TEST_F(WifiOverTheBus, TheDaemonsNetworkIsJoinedWithThePassphraseTypedAndAWrongOneSaysWhy)
{
    PrivateConnman daemon({QStringLiteral("Cafe Corner:psk:espresso42"), QStringLiteral("Open Stage:none")});
    ASSERT_TRUE(daemon.busRunning()) << "dbus-daemon (scripts/install-deps.sh)";
    ASSERT_TRUE(daemon.fakeReady());
    // The address is asked for after the private bus has put its own into the environment; asked
    // earlier it could name another bus.
    ASSERT_TRUE(NetworkManager::instance()->connectToBus(NetworkManager::systemBusAddress()));
    auto wifi = vey::makeRefcounted<WifiController>(nullptr, map, &model);
    ASSERT_TRUE(daemon.waitFor("RegisterAgent /ConnectivityUserAgent"));
    // The networks and the adapter arrive from the daemon on their own time, so both are awaited
    // before anything is read from them.
    ASSERT_TRUE(qm25test::waitUntil([&] { return model.rowCount() == 2 && wifi->wifiTechnology(); }));
    EXPECT_TRUE(wifi->wifiTechnology()->powered());
    const int cafe = rowNamed(QStringLiteral("Cafe Corner"));
    ASSERT_GE(cafe, 0);
    NetworkService* service = model.get(cafe);
    EXPECT_EQ(service->security(), QStringList{QStringLiteral("psk")});
    EXPECT_FALSE(service->connected());
    auto* connected = qobject_cast<QAbstractItemModel*>(wifi->getConnectedModel());
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->rowCount(), 0);

    // Only the daemon may ask the agent: another caller on the bus is refused and never gets the
    // passphrase typed next.
    QSignalSpy asked(wifi->userAgent(), &UserAgent::userInputRequested);
    QDBusConnection intruder = QDBusConnection::connectToBus(NetworkManager::systemBusAddress(), "intruder");
    ASSERT_TRUE(intruder.isConnected());
    int refused = 0;
    // Tries every unique name on the bus but its own, without needing to know which one holds the
    // agent. The daemon's connection has no object to refuse the call in this way, so exactly one
    // AccessDenied is expected, from the agent.
    for (const QString& name : intruder.interface()->registeredServiceNames().value()) {
        if (!name.startsWith(QLatin1Char(':')) || name == intruder.baseService())
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(name, QStringLiteral("/ConnectivityUserAgent"),
                                                           QStringLiteral("net.connman.Agent"),
                                                           QStringLiteral("RequestInput"));
        call << QVariant::fromValue(QDBusObjectPath(service->path()))
             << QVariantMap{{"Passphrase", QVariantMap()}};
        // The agent lives in this same process. BlockWithGui keeps events running during the call;
        // a plain block would stop the agent from answering.
        refused += intruder.call(call, QDBus::BlockWithGui, 5000).errorName() ==
                   QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
    }
    QDBusConnection::disconnectFromBus("intruder");
    EXPECT_EQ(refused, 1);
    // Lets a queued request signal arrive first, so that the empty spy below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());

    // The daemon asks for the passphrase: the dialog comes up, the typed one answers it.
    QSignalSpy joined(wifi.get(), &WifiController::loginSucceeded);
    QSignalSpy failed(wifi.get(), &WifiController::loginFailed);
    choose(cafe);
    ASSERT_TRUE(qm25test::waitUntil([&] { return isOn("ShowWifiPasswordDialog"); }));
    ASSERT_TRUE(daemon.waitFor("RequestInput " + service->path().toUtf8()));
    wifi->connect(QStringLiteral("espresso42"));
    // Switched off here so that the wait for the dialog in the second attempt sees it opened anew.
    release("ShowWifiPasswordDialog");
    ASSERT_TRUE(daemon.waitFor("RequestInput answered right"));
    ASSERT_TRUE(qm25test::waitUntil([&] { return service->state() == QLatin1String("ready"); }));
    EXPECT_TRUE(service->connected());
    EXPECT_TRUE(service->favorite());
    EXPECT_GE(joined.count(), 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(lastPath(), service->path());
    ASSERT_EQ(connected->rowCount(), 1);
    EXPECT_EQ(connected->index(0, 0).data(TechnologyModel::ServiceRole).value<QObject*>(), service);
    EXPECT_EQ(model.get(0), service) << "the daemon lists the joined network first";
    // Joined for the first time, its automatic connection is written until the daemon reports
    // it on: the cached value only follows the daemon.
    EXPECT_EQ(service->sentAutoConnects(), (QList<bool>{true, false, true}));
    ASSERT_TRUE(daemon.waitFor("AutoConnect Cafe Corner true"));
    EXPECT_TRUE(qm25test::waitUntil([&] { return service->autoConnect(); }));
    EXPECT_EQ(wifi->inhibitCount(), 0);

    // Forgotten, it asks again; a wrong passphrase fails with the daemon's reason.
    translatorCast<IntegerTranslator>(map->findProperty("/Wifi/SelectionIndex"))->setUnnormalized(0);
    // Acts on the selected row. Row 0 was set just before, where the joined network was found
    // above.
    wifi->forgetWifi();
    // Both flags clear when the daemon reports it, so the next attempt waits for that and starts
    // from a network that is no longer known.
    ASSERT_TRUE(qm25test::waitUntil([&] { return !service->favorite() && !service->connected(); }));
    // The row is looked up again, as the daemon may have moved the network after it was forgotten.
    choose(rowNamed(QStringLiteral("Cafe Corner")));
    ASSERT_TRUE(qm25test::waitUntil([&] { return isOn("ShowWifiPasswordDialog"); }));
    wifi->connect(QStringLiteral("latte"));
    release("ShowWifiPasswordDialog");
    ASSERT_TRUE(daemon.waitFor("RequestInput answered wrong"));
    ASSERT_TRUE(qm25test::waitUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("invalid-key"));
    EXPECT_FALSE(service->connected());

    // Read by the user, the failure lets the list follow the daemon again.
    EXPECT_EQ(wifi->inhibitCount(), 1);
    wifi->enteringPasswordCanceled();
    EXPECT_EQ(wifi->inhibitCount(), 0);

    // The daemon goes away: the list empties and there is no adapter, nothing breaks.
    daemon.stopFake();
    EXPECT_TRUE(qm25test::waitUntil([&] { return model.rowCount() == 0 && !wifi->wifiTechnology(); }));
    EXPECT_EQ(wifi->indexOfActiveWifi(), -1);
}

// Covers two ways of having no daemon: an address where no bus listens, and a running bus without
// a connection manager. Selecting, entering a password and switching on are then tried with no row
// and no adapter to act on, and must change nothing.
TEST_F(WifiOverTheBus, WithoutADaemonOrABusTheListIsEmpty)
{
    EXPECT_FALSE(NetworkManager::instance()->connectToBus(QStringLiteral("unix:path=/nonexistent/bus")));
    PrivateConnman bus({});
    ASSERT_TRUE(bus.busRunning()) << "dbus-daemon (scripts/install-deps.sh)";
    ASSERT_TRUE(NetworkManager::instance()->connectToBus(NetworkManager::systemBusAddress()));
    auto wifi = vey::makeRefcounted<WifiController>(nullptr, map, &model);
    press("Select");
    wifi->connect(QStringLiteral("nothing"));
    wifi->enableWifi();
    // Gives late replies and queued signals the chance to arrive before the empty state is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(wifi->wifiTechnology(), nullptr);
    EXPECT_EQ(wifi->indexOfActiveWifi(), -1);
}

} // namespace
