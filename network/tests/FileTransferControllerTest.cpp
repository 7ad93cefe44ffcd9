/*
 * Checks the controller that links file sharing to a player's state tree: it offers the drives of
 * a model, shows whether transfers are running, and announces the player's name. The fixture joins
 * a real sharing service to a peer over a loopback TCP pair, and the test reads the peer's end
 * itself. A Node adds a state tree and a controller on top, and two of them can share one service.
 * Mounting, host registration and polling finish later, so those checks wait, while offers and
 * withdrawals are read from the debug log straight after the call.
 */
#include "network/filetransfer/FileTransferController.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "network/exchange/Service.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsFileFactory.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsMessages.h"
#include "network/nfs/veyNfsRootDirectory.h"
#include "network/tests/ExchangeTestSupport.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using veyNetworkExchange::Host;
using veyNetworkExchange::Service;
using veyNfsMessages::Message;

namespace {

// Fixed ids, so that the two sides differ and the peer's can be written into a URL.
const QUuid kOwnId = QUuid::fromString(QStringLiteral("{0a000000-0000-4000-8000-00000000000a}"));
const QUuid kPeerId = QUuid::fromString(QStringLiteral("{0b000000-0000-4000-8000-00000000000b}"));

// One player's state tree, its client node and its controller over a given service.
struct Node
{
    // The properties have to exist before the controller is made, because it picks up the player
    // name while it is being constructed. The player flag is stored as the text "true" or "false".
    Node(const vey::refptr<veyNfs>& nfs, const std::shared_ptr<veyFileFactory>& factory, bool player)
    {
        registerMappingTranslators();
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(player ? "true" : "false"), false);
        map->createProperty(QByteArray("/Client/Preferences/Player"), StateValue::makeString("Booth"), false);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        controller = vey::makeRefcounted<FileTransferController>(nfs, factory, client.get());
    }
    // Detaches while the tree and the client node are still there; the members are destroyed only
    // after this body.
    ~Node() { controller->detach(true); }
    vey::refptr<Property> property(const char* path) const { return map->findProperty(QByteArray(path)); }
    // The path must name an existing two-state property, as the translator is used without a
    // check.
    bool active(const char* path) const
    {
        return translatorCast<TwoStateTranslator>(property(path))->state();
    }

    // Declared first, so it is ready when the constructor body fills it and is destroyed after the
    // client and the controller that use it.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<FileTransferController> controller;
};

// A service with one peer over loopback; the test speaks for the peer.
class FileTransfer : public ::testing::Test
{
protected:
    // Builds both views of one connection. peer is the other player as this service sees it and
    // holds the client end; remote has the two ids swapped and holds the server end, so what the
    // service sends to peer can be read from remoteService. The peer is not on the network yet:
    // tests add it when they need it.
    void SetUp() override
    {
        nfs = veyNfs::create(network, factory, uint64_t(1) << 20);
        // The service is created with the factory, so the factory can be told about the service
        // only afterwards.
        factory->setNfs(nfs);
        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        // A fatal failure in SetUp makes gtest skip the test body, so tests can rely on both ends.
        ASSERT_TRUE(pair.client && pair.server);
        peer = vey::makeRefcounted<Host>(kPeerId, kOwnId);
        peer->getOrCreateService(QStringLiteral("FileTransfer"), 0, nullptr)->addStream(pair.client);
        peer->setConnected(true);
        remote = vey::makeRefcounted<Host>(kOwnId, kPeerId);
        remoteService = remote->getOrCreateService(QStringLiteral("FileTransfer"), 0, nullptr);
        remoteService->addStream(pair.server);
    }
    // The names this player announced to the peer, until it fell quiet for a moment.
    QStringList announcedNames(std::chrono::milliseconds quiet = std::chrono::milliseconds(300))
    {
        // Each packet restarts the wait, so the loop ends after one full quiet period with nothing
        // to read. What it reads is consumed: a second call returns later names only. Messages of
        // other types are dropped.
        QStringList names;
        while (qm25test::waitUntil([&] { return remoteService->packetsAvailable(); }, quiet))
            for (const Message& m : veyNfsMessages::decodePacket(remoteService->readPacket()))
                if (m.type == veyNfsMessages::eDeviceInfo)
                    names << m.deviceName;
        return names;
    }

    vey::refptr<exchangetest::FakeNetwork> network = vey::makeRefcounted<exchangetest::FakeNetwork>();
    std::shared_ptr<veyNfsFileFactory> factory = std::make_shared<veyNfsFileFactory>(false);
    vey::refptr<veyNfs> nfs;
    vey::refptr<Host> peer, remote;
    vey::refptr<Service> remoteService;
};

// Rows as the device model gives them: name, mount path, migrated, size limit.
std::shared_ptr<QStandardItemModel>
driveModel(const QList<std::tuple<QString, QString, bool, qint64>>& drives)
{
    auto model = std::make_shared<QStandardItemModel>();
    for (const auto& [name, path, migrated, limit] : drives) {
        // Qt::UserRole is 256, so these roles are UserRole + 1, + 2, + 11 and + 13. They must
        // match the ones the controller reads. appendRow gives the item to the model.
        auto* item = new QStandardItem;
        item->setData(name, 257);
        item->setData(path, 258);
        item->setData(migrated, 267);
        item->setData(limit, 269);
        model->appendRow(item);
    }
    return model;
}

// The offers and withdrawals, in order, as "+path" and "-path".
QStringList shareCalls(const qm25test::MessageCapture& log)
{
    QStringList calls;
    for (const std::string& line : log.messages()) {
        const QString text = QString::fromStdString(line);
        // Takes the text between the first two quotes. In 'Registering: "/m/A"' the quotes are at
        // 13 and 18, so mid(14, 4) gives /m/A. Lines without one of the two prefixes are skipped,
        // among them the notice about unmigrated devices.
        const int quote = text.indexOf('"');
        const QString path = text.mid(quote + 1, text.indexOf('"', quote + 1) - quote - 1);
        if (text.startsWith("Registering:"))
            calls << "+" + path;
        else if (text.startsWith("Unregistering:"))
            calls << "-" + path;
    }
    return calls;
}

} // namespace

TEST_F(FileTransfer, TheNodeShowsTheTransferStateAndAnnouncesTheHostName)
{
    Node node(nfs, factory, false);
    for (const char* path : {"/Client/FileTransfer/Transmitting", "/Client/FileTransfer/Receiving"}) {
        const vey::refptr<TwoStateTranslator> state = translatorCast<TwoStateTranslator>(node.property(path));
        ASSERT_TRUE(state) << path;
        EXPECT_EQ(state->entries(), (QStringList{"InActive", "Active"}));
        EXPECT_FALSE(state->state());
    }
    ASSERT_TRUE(node.property("/Client/FileTransfer/DebugPrintFolder"));
    // The host name first; the state tree hands the preference to its new observer at once.
    EXPECT_EQ(nfs->hostName(), QStringLiteral("Booth"));
    EXPECT_TRUE(node.controller->pollsNetworkState());
}

TEST_F(FileTransfer, MigratedDrivesOfTheModelAreOfferedWhileListed)
{
    // Declared before the node, so the folders outlive the controller that offers them.
    QTemporaryDir a, b, c, d, e;
    Node node(nfs, factory, false);
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 "vey.tessel.controller.filetransfer.debug=true");
    // Asks the service itself, so the test sees the effect and not just the log line.
    const auto mounted = [&](const QTemporaryDir& dir) {
        return nfs->rootDirectory()->isDirectoryMounted(QUrl::fromLocalFile(dir.path()));
    };

    // A reset offers the migrated drives only.
    const std::shared_ptr<QStandardItemModel> first = driveModel({{"A", a.path(), true, 4000000000},
                                                                  {"B", b.path(), true, -1},
                                                                  {"Old", c.path(), false, -1},
                                                                  {"D", d.path(), true, 100}});
    node.controller->setDriveModel(first);
    // Offers are logged during setDriveModel, in row order, so no wait is needed. A size limit,
    // even one as low as 100, does not keep a drive out.
    EXPECT_EQ(shareCalls(log), (QStringList{"+" + a.path(), "+" + b.path(), "+" + d.path()}));
    EXPECT_EQ(log.count("Attempt to register unmigrated device:"), 1);
    EXPECT_TRUE(qm25test::waitUntil([&] { return mounted(a) && mounted(b) && mounted(d); }));
    // Checked once the other three are mounted, so a late mount of this one is less likely to go
    // unnoticed.
    EXPECT_FALSE(mounted(c));

    // Removing rows 1..2 withdraws exactly those; withdrawing does not ask about migration.
    qm25test::MessageCapture removal(qm25test::MessageCapture::TextOnly,
                                     "vey.tessel.controller.filetransfer.debug=true");
    // Rows 1 and 2 are B and Old. Old was never offered, yet its withdrawal is logged as well.
    first->removeRows(1, 2);
    EXPECT_EQ(shareCalls(removal), (QStringList{"-" + b.path(), "-" + c.path()}));
    EXPECT_TRUE(qm25test::waitUntil([&] { return !mounted(b); }));
    EXPECT_TRUE(mounted(a) && mounted(d));

    // An added row is offered.
    qm25test::MessageCapture added(qm25test::MessageCapture::TextOnly,
                                   "vey.tessel.controller.filetransfer.debug=true");
    // Filled before it is appended, so the row is complete when the model reports it.
    auto* item = new QStandardItem;
    item->setData("E", 257);
    item->setData(e.path(), 258);
    item->setData(true, 267);
    item->setData(qint64(-1), 269);
    first->appendRow(item);
    EXPECT_EQ(shareCalls(added), QStringList{"+" + e.path()});

    // A new model: every drive of the old one goes before any of the new one comes.
    qm25test::MessageCapture replaced(qm25test::MessageCapture::TextOnly,
                                      "vey.tessel.controller.filetransfer.debug=true");
    std::shared_ptr<QStandardItemModel> second = driveModel({{"B", b.path(), true, -1}});
    // The old model still holds A, D and E, which gives three withdrawals and then one offer. B
    // had left with its row, so it is offered afresh.
    node.controller->setDriveModel(second);
    EXPECT_EQ(shareCalls(replaced),
              (QStringList{"-" + a.path(), "-" + d.path(), "-" + e.path(), "+" + b.path()}));
    EXPECT_TRUE(qm25test::waitUntil([&] { return mounted(b) && !mounted(a) && !mounted(d) && !mounted(e); }));
    // Emptying the old model would log withdrawals if it were still followed; the count stays at 3
    // + 1 = 4.
    first->clear();
    EXPECT_EQ(shareCalls(replaced).size(), 4) << "the old model is no longer followed";

    // Once the model is gone there is nothing to withdraw.
    qm25test::MessageCapture gone(qm25test::MessageCapture::TextOnly,
                                  "vey.tessel.controller.filetransfer.debug=true");
    second.reset();
    node.controller->setDriveModel({});
    EXPECT_TRUE(shareCalls(gone).isEmpty());
}

TEST_F(FileTransfer, TransferStateFollowsTheServiceExceptOnPlayers)
{
    network->addHost(peer);
    // The service takes up a new host some time after the network reports it.
    ASSERT_TRUE(qm25test::waitUntil([&] { return nfs->hosts().size() == 1; }));
    Node desktop(nfs, factory, false);
    Node player(nfs, factory, true);
    EXPECT_FALSE(player.controller->pollsNetworkState());
    statetreetest::RecordingObserver* changes = new statetreetest::RecordingObserver;
    // Keeps the observer alive for the whole test, apart from any reference the property may take.
    const vey::refptr<statetreetest::RecordingObserver> held(changes);
    desktop.property("/Client/FileTransfer/Receiving")->addObserver(changes);

    // A folder asked of the peer, which does not answer yet: this player is receiving.
    const vey::refptr<veyNfsDirectory> folder =
        nfs->getDirectory(QUrl("net://" + kPeerId.toString().mid(1, 36) + "/Music"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(qm25test::waitUntil([&] { return desktop.active("/Client/FileTransfer/Receiving"); }))
        << "the once-a-second poll";
    EXPECT_FALSE(desktop.active("/Client/FileTransfer/Transmitting"));
    EXPECT_FALSE(player.active("/Client/FileTransfer/Receiving")) << "players do not poll";
    player.controller->updateNetworkState();
    EXPECT_TRUE(player.active("/Client/FileTransfer/Receiving")) << "unless asked";

    // Unchanged state writes nothing.
    const size_t seen = changes->events().size();
    desktop.controller->updateNetworkState();
    desktop.controller->updateNetworkState();
    EXPECT_EQ(changes->events().size(), seen);

    // The peer goes: nothing is on its way any more.
    network->removeHost(peer);
    EXPECT_TRUE(qm25test::waitUntil([&] { return !desktop.active("/Client/FileTransfer/Receiving"); }));
    // One more event for the change back to inactive, however many polls ran meanwhile.
    EXPECT_EQ(changes->events().size(), seen + 1);
    // held goes out of scope before desktop does, so the observer is taken off while both still
    // exist.
    desktop.property("/Client/FileTransfer/Receiving")->removeObserver(changes);
}

TEST_F(FileTransfer, ANewPlayerNameIsAnnouncedToEveryPeer)
{
    Node node(nfs, factory, true);
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return nfs->hosts().size() == 1; }));
    // Also empties the connection, so the next reading holds just the names set below.
    EXPECT_EQ(announcedNames(), QStringList{"Booth"}) << "on registration";
    for (const char* name : {"Booth 2", "Booth 2", "", "Booth 3"})
        node.property("/Client/Preferences/Player")->setState(StateValue::makeString(name));
    EXPECT_EQ(announcedNames(), (QStringList{"Booth 2", "Booth 3"}))
        << "the same or an empty name sends nothing";
}
