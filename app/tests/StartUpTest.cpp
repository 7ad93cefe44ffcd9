/*
 * Runs whole application start-ups inside the test process and checks what they made. A runner is
 * handed a Made record and supplies an InspectingApp, which fills that record from the idle timer
 * and then quits, so run() returns and the test can read the record. A loopback socket stands in
 * for another player and collects the greetings sent meanwhile. The tests share the stored
 * settings, the properties of qApp and the discovery targets, so whatever one of them changes
 * there has to be put back for the next.
 */
#include "app/tests/AppTestSupport.h"

#include "app/client/TesselClient.h"
#include "network/discovery/Discoverer.h"
#include "network/discovery/Interfaces.h"
#include "network/discovery/Receiver.h"
#include "network/exchange/Network.h"
#include "network/exchange/ServiceServer.h"
#include "app/shell/ApplicationRunner.h"
#include "app/shell/TesselApp.h"
#include "app/shell/TesselApplication.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/CommandLine.h"

#include <QFileInfo>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTimer>
#include <QUdpSocket>

namespace {

// What a real start-up made, read at the first idle step.
struct Made
{
    bool vfsFileEngine = false;
    quint16 networkPort = 0;
    QUuid discovererUuid;
    quint16 discoveryPort = 0;
    QString networkId;
    bool directorySockets = false;
    bool remoteState = false;
};

class InspectingApp : public TesselApp
{
public:
    explicit InspectingApp(Made* made) : m_made(made)
    {
        // The slot runs from the event loop, not from this constructor, and that matters for the
        // quit() at its end: Qt ignores a quit() made before the loop is running.
        connect(&idleTimer(), &QTimer::timeout, this, [this] {
            // A non-null vfs() alone would not show that "vfs:" paths resolve through QFileInfo,
            // so both are required.
            m_made->vfsFileEngine = vfs() && QFileInfo(QStringLiteral("vfs:/")).isDir();
            if (network())
                m_made->networkPort = network()->port();
            // Without a discoverer the fields keep their null uuid and port 0, and the test fails
            // on an expectation instead of crashing here.
            if (discoverer()) {
                m_made->discovererUuid = discoverer()->uuid();
                m_made->discoveryPort = discoverer()->discoveryThread()->port();
            }
            if (vey::refptr<Property> id = stateMap()->findProperty(QByteArray("/Network/NetworkId")))
                m_made->networkId = StateValue::stringText(id->currentValue());
            m_made->remoteState = client() && client()->remoteStateAdapter();
            // Records only that the property exists; its value is not looked at.
            m_made->directorySockets =
                bool(stateMap()->findProperty(QByteArray("/Network/NumberOfDirectorySockets")));
            QCoreApplication::quit();
        });
    }

private:
    // Borrowed from the test, so the record must outlive the run.
    Made* m_made;
};

class InspectingRunner : public ApplicationRunner
{
public:
    explicit InspectingRunner(Made* made) : ApplicationRunner(0, nullptr), m_made(made) {}
    TesselApp* createApplicationObject() override { return new InspectingApp(m_made); }

private:
    Made* m_made;
};

// A loopback port standing for a peer: start-ups greet it.
struct GreetingSink
{
    GreetingSink()
    {
        // Port 0 lets the system pick a free port, so the bind has to come before localPort() is
        // read for the target list.
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), socket.localPort()}});
    }
    // The target list is not tied to this object, so it is pointed away from the port that closes
    // with the socket.
    ~GreetingSink() { veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), 9}}); }
    // Drains the socket without waiting: each call returns only the greetings queued since the
    // previous call, repeats included.
    QList<QUuid> greeters()
    {
        QList<QUuid> uuids;
        while (socket.hasPendingDatagrams()) {
            const auto fields = veyDiscoverer::Receiver::decode(socket.receiveDatagram().data());
            if (fields.tag == QLatin1String("DISCOVERER_HOWDY_"))
                uuids << fields.uuid;
        }
        return uuids;
    }
    QUdpSocket socket;
};

} // namespace

// The vfs with its file engine, the discoverer and the running exchange are made, and the
// uuid kept at shut-down is the one the next run greets with.
TEST(StartUp, MakesTheContentFileSystemDiscoveryAndTheExchange)
{
    apptest::SysRoot root;
    GreetingSink sink;
    // With no stored uuid to start from, the value found in the settings after the run must have
    // been written by that run.
    QSettings().remove(QStringLiteral("NetworkUuid"));

    Made first;
    InspectingRunner runner(&first);
    // Qt allows one application object per process, so the runner gets the existing one. The cast
    // is unchecked and relies on qApp being a TesselApplication.
    runner.application = static_cast<TesselApplication*>(qApp);
    ASSERT_EQ(runner.run(), 0);
    EXPECT_TRUE(first.vfsFileEngine);
    EXPECT_NE(first.networkPort, 0);
    EXPECT_FALSE(first.discovererUuid.isNull());
    EXPECT_EQ(first.networkId, first.discovererUuid.toString());
    EXPECT_TRUE(first.directorySockets);
    EXPECT_TRUE(first.remoteState);
    EXPECT_EQ(QSettings().value(QStringLiteral("NetworkUuid")).toUuid(), first.discovererUuid);
    EXPECT_TRUE(sink.greeters().contains(first.discovererUuid));
    // The handler went with the application: "vfs:" names no longer resolve.
    EXPECT_FALSE(QFileInfo(QStringLiteral("vfs:/")).isDir());

    Made second;
    InspectingRunner again(&second);
    again.application = static_cast<TesselApplication*>(qApp);
    ASSERT_EQ(again.run(), 0);
    EXPECT_EQ(second.discovererUuid, first.discovererUuid);
    // The earlier call emptied the socket, so this match can only come from a greeting sent after
    // it.
    EXPECT_TRUE(sink.greeters().contains(first.discovererUuid));
}

TEST(StartUp, DiscoveryPortFromTheOption)
{
    apptest::SysRoot root;
    // The test launches itself twice, and the child takes this branch. Its return keeps it from
    // launching children of its own, and a failed expectation reaches the parent as a non-zero
    // exit code. With "-discoPort 40000" the child expects 40000, without options 51337.
    if (apptest::isChild()) {
        Made made;
        InspectingRunner runner(&made);
        runner.application = static_cast<TesselApplication*>(qApp);
        ASSERT_EQ(runner.run(), 0);
        EXPECT_EQ(made.discoveryPort, isCommandLineOptionSet(QStringLiteral("discoPort")) ? 40000 : 51337);
        return;
    }
    EXPECT_EQ(apptest::runCurrentTestWithOptions({QStringLiteral("-discoPort"), QStringLiteral("40000")}), 0);
    EXPECT_EQ(apptest::runCurrentTestWithOptions({}), 0);
}

TEST(StartUp, OffersTheServicesTheSwitchesAllow)
{
    QStringList names;
    for (const veyNetworkExchange::ServiceEntry& entry : TesselApp::localServices()) {
        EXPECT_TRUE(entry.lowDelay);
        names << entry.name;
    }
    // The comparison covers the order as well as the names.
    EXPECT_EQ(names, (QStringList{"StateMap", "Broadcast", "Syncing", "TimeSynchronization", "BeatInfo",
                                  "FileTransfer"}));

    qApp->setProperty("EnableSyncingOverNetworkDefault", false);
    qApp->setProperty("EnableFiletransferDefault", false);
    names.clear();
    for (const veyNetworkExchange::ServiceEntry& entry : TesselApp::localServices())
        names << entry.name;
    // Both switches are set back before the check, since qApp outlives this test. With them off,
    // "Syncing" and "FileTransfer" drop out of the six names and the other four keep their order.
    qApp->setProperty("EnableSyncingOverNetworkDefault", true);
    qApp->setProperty("EnableFiletransferDefault", true);
    EXPECT_EQ(names, (QStringList{"StateMap", "Broadcast", "TimeSynchronization", "BeatInfo"}));
}

// Content folders in their order; a relative "Content Location" hangs off the program's folder.
TEST(StartUp, ContentFoldersInOrder)
{
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QSettings().setValue(QStringLiteral("Content Location"), QStringLiteral("Mine"));
    const QStringList folders = TesselApp::contentFolders({{"TesselContent", "/x/Content"}});
    QSettings().remove(QStringLiteral("Content Location"));
    // The paths are compared as plain text, not normalised: appDir already ends in a slash, so a
    // program in /opt/t gives "/opt/t//Content", while the Resources entry starts from the path
    // without that slash.
    EXPECT_EQ(folders, (QStringList{"/x/Content", appDir + "/Content", appDir + "/../Content",
                                    QCoreApplication::applicationDirPath() + "/../Resources/Content",
                                    appDir + "/Mine"}));
    // With no "TesselContent" entry the first place is kept as an empty string, not left out.
    EXPECT_TRUE(TesselApp::contentFolders({}).first().isEmpty());
}
