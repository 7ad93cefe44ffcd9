/*
 * Runs the file service over a loopback connection and checks what it sends, serves, refuses and
 * forgets. In the fixtures built on NfsService one real service runs and the test writes and reads
 * the peer's messages by hand; TwoNfsPlayers joins two real services instead. Messages are
 * delivered while events run on the test's thread, so a test has to keep calling waitUntil or a
 * helper built on it. A call that blocks until the peer answers therefore goes to a worker thread,
 * or nothing would deliver the answer it waits for.
 */
#include "network/tests/ExchangeTestSupport.h"

#include "network/exchange/Service.h"
#include "network/file/veyFile.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFileFactory.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsInfo.h"
#include "network/nfs/veyNfsObject.h"
#include "network/nfs/veyNfsRootDirectory.h"
#include "network/nfs/veyStdFileWitNfsNotification.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using veyNetworkExchange::Host;
using veyNetworkExchange::Service;
using veyNfsMessages::Message;

namespace {

const QUuid kPeerId = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
const QUuid kOwnId = QUuid::fromString(QStringLiteral("{0b7e2c1a-5f3d-4e61-8d2b-93c4a1f0e722}"));

// A remote object that records the answers it gets.
class RecordingObject : public veyNfsObject
{
public:
    using veyNfsObject::veyNfsObject;
    // Keeps just the types, in order of arrival, which is enough to tell which messages the
    // service let through to the object. The base class is not called.
    void messageReceived(const Message& message) override { received << message.type; }
    QList<qint32> received;
};

// The service of one player with one peer over loopback; the test speaks for the peer.
class NfsService : public ::testing::Test
{
protected:
    // Builds the connection but stops short of network->addHost(peer), so each test decides when
    // the service learns of its peer and can install log captures or event filters before that.
    void SetUp() override
    {
        network = vey::makeRefcounted<exchangetest::FakeNetwork>();
        // Served files come from the service's own factory, whose local files report writes.
        factory = std::make_shared<veyNfsFileFactory>(false);
        // The service needs the factory when it is created and the factory needs the service to
        // reach peers, so the link is closed in a second step with setNfs. TearDown undoes it in
        // the opposite order.
        nfs = veyNfs::create(network, factory, 4096 * 16);
        factory->setNfs(nfs);
        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        ASSERT_TRUE(pair.client && pair.server);
        // Two Host objects stand for the two ends of one connection, so their ids are swapped:
        // peer is the other player as this service sees it, remote is this player as the other end
        // sees it. What is written to remoteService arrives at the service under test, and what
        // that service sends is read from remoteService.
        peer = vey::makeRefcounted<Host>(kPeerId, kOwnId);
        peer->getOrCreateService(QStringLiteral("FileTransfer"), 0, nullptr)->addStream(pair.client);
        peer->setConnected(true);
        remote = vey::makeRefcounted<Host>(kOwnId, kPeerId);
        remoteService = remote->getOrCreateService(QStringLiteral("FileTransfer"), 0, nullptr);
        remoteService->addStream(pair.server);
    }
    void TearDown() override
    {
        factory->setNfs({});
        nfs.reset();
    }

    // Null until the service has registered the peer, which is why tests wait for it to become set
    // after addHost. With a single peer the first host is the one meant.
    vey::refptr<veyNfsHost> nfsHost() const
    {
        const QList<vey::refptr<veyNfsHost>> hosts = nfs->hosts();
        return hosts.isEmpty() ? vey::refptr<veyNfsHost>() : hosts.first();
    }
    void peerSends(const QList<Message>& messages)
    {
        // The messages are joined into one packet, so they arrive together and in this order. A
        // failed write is fatal only to this helper, not to the test that called it.
        QByteArray packet;
        for (const Message& m : messages)
            packet += veyNfsMessages::encode(m);
        ASSERT_TRUE(remoteService->write(packet, true));
    }
    // The next message this player sent to the peer, host names left out.
    Message answer(std::chrono::milliseconds deadline = std::chrono::seconds(5))
    {
        for (;;) {
            // A host name message is sent when a peer is registered and would otherwise be taken
            // for the first answer. The deadline holds for each message, so every name passed over
            // starts the wait again.
            Message m = nextSent(deadline);
            if (m.type != veyNfsMessages::eDeviceInfo)
                return m;
        }
    }
    // The next message this player sent to the peer.
    Message nextSent(std::chrono::milliseconds deadline = std::chrono::seconds(5))
    {
        // One packet may carry several messages: the first is returned and the rest wait in the
        // queue for later calls. A packet that decodes to nothing just leads to another wait. When
        // the deadline passes, the result is a default message, which is not valid and so fails a
        // check of its type.
        while (m_sent.isEmpty()) {
            if (!qm25test::waitUntil([&] { return remoteService->packetsAvailable(); }, deadline))
                return Message();
            m_sent += veyNfsMessages::decodePacket(remoteService->readPacket());
        }
        return m_sent.takeFirst();
    }

    vey::refptr<exchangetest::FakeNetwork> network;
    std::shared_ptr<veyNfsFileFactory> factory;
    vey::refptr<veyNfs> nfs;
    vey::refptr<Host> peer;
    vey::refptr<Host> remote;
    vey::refptr<Service> remoteService;

private:
    // Messages decoded but not yet handed out. Helpers that read remoteService directly don't see
    // these, so a test should not switch between both ways while some are left.
    QList<Message> m_sent;
};

} // namespace

TEST_F(NfsService, RegistersPeersAndAnnouncesTheHostName)
{
    // The capture also switches on info output for this category, so it has to exist before the
    // host is added and the registration line is written.
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.network.filetransfer.info=true");
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
    EXPECT_EQ(nfsHost()->rootUrl().toString(), "net://1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    EXPECT_TRUE(log.contains("New File transfer host registered:"));
    Message hello = nextSent();
    EXPECT_EQ(hello.type, veyNfsMessages::eDeviceInfo);
    EXPECT_EQ(hello.objectId, 0u);
    EXPECT_TRUE(hello.deviceName.isNull()) << "no name set yet";

    // Four calls give two messages. Since answers come in order, a message for the repeated
    // "Booth" or for the null name would stand between "Booth" and "Stage" and fail the second
    // check.
    nfs->setHostName("Booth");
    nfs->setHostName("Booth");
    nfs->setHostName(QString());
    nfs->setHostName("Stage");
    EXPECT_EQ(nextSent().deviceName, "Booth");
    EXPECT_EQ(nextSent().deviceName, "Stage") << "the same or an empty name sends nothing";

    network->addHost(peer);
    EXPECT_EQ(nfs->hosts().size(), 1) << "a peer reported twice keeps its entry";

    // The successful lookup fills this variable, and the loop below then shows that a failed
    // lookup resets it instead of leaving the earlier host in place. The three URLs fail for
    // different reasons: no uuid, the wrong scheme, and an id that is not registered.
    vey::refptr<veyNfsHost> found;
    EXPECT_TRUE(nfs->findHost(QUrl("net://1b4e28ba-2fa1-11d2-883f-0016d3cca427/Music/a.mp3"), found));
    EXPECT_EQ(found, nfsHost());
    for (const char* url : {"net://not-a-uuid/Music", "file:///1b4e28ba-2fa1-11d2-883f-0016d3cca427",
                            "net://0b7e2c1a-5f3d-4e61-8d2b-93c4a1f0e722/x"}) {
        EXPECT_FALSE(nfs->findHost(QUrl(url), found)) << url;
        EXPECT_FALSE(found);
    }
}

TEST_F(NfsService, RoutesAnswersToTheObjectOfTheirPeer)
{
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
    const vey::refptr<veyNfsHost> host = nfsHost();
    QSignalSpy names(host.get(), &veyNfsHost::nameChanged);
    // The object is made by hand and put into the table under its URL, since the service can route
    // an answer only to objects it has cached. Its id comes from the service so that it cannot
    // clash with another.
    auto object = vey::makeRefcounted<RecordingObject>(host, nfs->takeObjectId());
    const QUrl url("net://1b4e28ba-2fa1-11d2-883f-0016d3cca427/Music/a.mp3");
    nfs->cacheObject(veyNfs::Table::Files, url, object);

    qm25test::MessageCapture log;
    Message name = Message::make(veyNfsMessages::eDeviceInfo, 0);
    name.deviceName = "Deck B";
    // One packet mixes what must get through with what must not: the same name twice, an answer
    // for the object, an answer for an id that was not handed out, and a type that is no answer.
    // The log line about the unknown object shows that the messages before it have been handled.
    peerSends({name, name, Message::make(veyNfsMessages::eFileInfo, object->objectId()),
               Message::make(veyNfsMessages::eFileInfo, 999), Message::make(1000, object->objectId())});
    ASSERT_TRUE(qm25test::waitUntil([&] { return log.contains("Received file info for unknown object"); }));
    EXPECT_EQ(names.count(), 1) << "a known name changes nothing";
    EXPECT_EQ(host->name(), "Deck B");
    EXPECT_EQ(object->received, QList<qint32>{veyNfsMessages::eFileInfo}) << "type 1000 is no answer";

    // Another peer cannot answer for the object, nor end it.
    auto stranger = vey::makeRefcounted<veyNfsHost>(vey::makeRefcounted<Host>(QUuid::createUuid(), kOwnId));
    nfs->onMessageReceived(stranger.get(), Message::make(veyNfsMessages::eFileInfo, object->objectId()));
    nfs->onMessageReceived(stranger.get(),
                           Message::make(veyNfsMessages::eObjectUnavailable, object->objectId()));
    EXPECT_EQ(object->received.size(), 1);
    EXPECT_FALSE(object->isUnavailable());

    // Its own peer can: the object is forgotten and answers no longer reach it.
    nfs->onMessageReceived(host.get(), Message::make(veyNfsMessages::eObjectUnavailable, object->objectId()));
    EXPECT_TRUE(object->isUnavailable());
    nfs->onMessageReceived(host.get(), Message::make(veyNfsMessages::eFileInfo, object->objectId()));
    // The second entry is the eObjectUnavailable message itself; the file info sent after it is
    // not delivered.
    EXPECT_EQ(object->received.size(), 2);
}

TEST_F(NfsService, HostChecksAskAtMostOnceASecondUntilAnswered)
{
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
    const QString root = QStringLiteral("net://1b4e28ba-2fa1-11d2-883f-0016d3cca427/Music/");
    QElapsedTimer clock;
    std::vector<qint64> asked;
    // Runs checkHost on a thread of its own while this thread plays the peer, which answers
    // an info request once it is `delayMs` old.
    const auto check = [&](const vey::refptr<veyNfsInfo>& info, qint64 delayMs) {
        asked.clear();
        clock.start();
        // -1 means that the check is still running; 0 and 1 are its two results.
        std::atomic<int> result{-1};
        std::thread asker([&] { result = info->checkHost() ? 1 : 0; });
        bool answered = false;
        qm25test::waitUntil(
            [&] {
                // The requests are taken from the stream here and not through nextSent, because
                // the time at which each one arrives is what the test measures.
                while (remoteService->packetsAvailable()) {
                    for (const Message& m : veyNfsMessages::decodePacket(remoteService->readPacket())) {
                        if (m.type == veyNfsMessages::eInfoRequest)
                            asked.push_back(clock.elapsed());
                    }
                }
                // The peer answers once, counted from the first request and not from the start of
                // the call, so a slow thread start doesn't shorten the delay.
                if (!answered && !asked.empty() && clock.elapsed() >= asked.front() + delayMs) {
                    Message answer = Message::make(veyNfsMessages::eInfo, info->objectId());
                    answer.exists = true;
                    peerSends({answer});
                    answered = true;
                }
                return result.load() >= 0;
            },
            std::chrono::seconds(20));
        asker.join();
        return result.load();
    };

    const vey::refptr<veyNfsInfo> quick = nfs->getInfo(QUrl(root + "a.mp3"));
    ASSERT_TRUE(quick);
    EXPECT_EQ(check(quick, 0), 1);
    EXPECT_EQ(asked.size(), 1u);
    // Asked again within the second: the last answer stands, and the peer hears nothing.
    EXPECT_TRUE(quick->checkHost());
    int askedAgain = 0;
    // This is a quiet period with an early end: the condition becomes true only if a request turns
    // up, and otherwise 300 milliseconds pass and the count stays 0.
    qm25test::waitUntil(
        [&] {
            while (remoteService->packetsAvailable()) {
                for (const Message& m : veyNfsMessages::decodePacket(remoteService->readPacket()))
                    askedAgain += m.type == veyNfsMessages::eInfoRequest ? 1 : 0;
            }
            return askedAgain > 0;
        },
        std::chrono::milliseconds(300));
    EXPECT_EQ(askedAgain, 0);

    // A peer slow to answer is asked again about a second later.
    const vey::refptr<veyNfsInfo> slow = nfs->getInfo(QUrl(root + "b.mp3"));
    ASSERT_TRUE(slow);
    // With requests at about 0 and 1000 milliseconds and the answer at 1700, the peer hears
    // exactly two.
    EXPECT_EQ(check(slow, 1700), 1);
    ASSERT_EQ(asked.size(), 2u);
    // The bound lies under a full second to leave room for the scatter of timers and of the
    // polling loop.
    EXPECT_GE(asked[1] - asked[0], 800) << "about a second later";
    EXPECT_TRUE(slow->info().exists);

    // A peer that stays connected but never answers: the check gives up, asking once a second.
    const vey::refptr<veyNfsInfo> silent = nfs->getInfo(QUrl(root + "c.mp3"));
    ASSERT_TRUE(silent);
    // A limit of 2500 milliseconds gives requests at about 0, 1000 and 2000, so three are
    // expected, and two are accepted on a slow machine. The delay of 60000 passed below is longer
    // than the whole wait, so the peer stays silent.
    silent->setRefreshLimit(2500);
    EXPECT_EQ(check(silent, 60000), 0);
    EXPECT_LT(clock.elapsed(), 5000) << "the check ends at its bound";
    EXPECT_GE(asked.size(), 2u);
    EXPECT_LE(asked.size(), 3u);
    EXPECT_FALSE(silent->isUnavailable()) << "the peer is still there";
}

TEST_F(NfsService, RemovingAPeerEndsItsObjects)
{
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
    const vey::refptr<veyNfsHost> host = nfsHost();
    auto mine = vey::makeRefcounted<RecordingObject>(host, nfs->takeObjectId());
    auto sibling = vey::makeRefcounted<RecordingObject>(host, nfs->takeObjectId());
    EXPECT_NE(mine->objectId(), sibling->objectId());
    nfs->cacheObject(veyNfs::Table::Directories, QUrl("net://1b4e28ba-2fa1-11d2-883f-0016d3cca427/Music"),
                     mine);
    // A URL that only begins with the same text is another peer's.
    nfs->cacheObject(veyNfs::Table::Infos, QUrl("net://1b4e28ba-2fa1-11d2-883f-0016d3cca4270/x"), sibling);
    QSignalSpy changed(nfs.get(), &veyNfs::hostsChanged);

    // The effects are checked right after the call, so the removal has to be complete when
    // removeHost returns: the list is empty, the objects are marked, and the host refuses to send.
    network->removeHost(peer);
    EXPECT_TRUE(nfs->hosts().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(mine->isUnavailable());
    EXPECT_TRUE(host->isRemoved());
    EXPECT_FALSE(host->sendMessage(Message::make(veyNfsMessages::eDirectoryRelease, 1)));

    // The sibling's availability follows only its own host, which is gone too here: what
    // counts is that the walk left its entry alone, so its answers still find it.
    qm25test::MessageCapture log;
    nfs->onMessageReceived(nullptr, Message::make(veyNfsMessages::eDirectoryInfo, sibling->objectId()));
    EXPECT_FALSE(log.contains("for unknown object"));

    qm25test::MessageCapture unknown;
    // The peer has left the list already, so telling the service a second time finds no entry and
    // is logged.
    nfs->onHostRemoved(peer);
    EXPECT_TRUE(unknown.contains("Host removed that wasn't registered!"));
}

namespace {

Message request(qint32 type, quint32 id)
{
    return Message::make(type, id);
}

// The player shares a temporary folder as "Music" to one peer.
class NfsShares : public NfsService
{
protected:
    // The peer is registered before the folder is mounted, so tests begin with both in place. The
    // limit of 1000000 given here comes back as fileSizeLimit in the directory info of a folder in
    // the share.
    void SetUp() override
    {
        NfsService::SetUp();
        ASSERT_TRUE(folder.isValid());
        network->addHost(peer);
        ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
        nfs->rootDirectory()->mountDirectory(QUrl::fromLocalFile(folder.path()), "Music", 1000000);
    }
    QString local(const QString& relative) const { return folder.path() + "/" + relative; }
    void writeFile(const QString& relative, const QByteArray& bytes)
    {
        QFile f(local(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void peerAsks(qint32 type, quint32 id, const QString& path)
    {
        Message m = request(type, id);
        // All three path fields get the path, so that one helper serves info, directory and file
        // requests alike.
        m.infoPath = m.directoryPath = m.filePath = path;
        peerSends({m});
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(NfsShares, AnswersInfoAndListsTheRootInsideItsMounts)
{
    // The empty path names the root of the shares. It is reported as an existing directory with
    // size -1, whereas a path that is refused gets size 0.
    peerAsks(veyNfsMessages::eInfoRequest, 1, "");
    Message info = answer();
    EXPECT_EQ(info.type, veyNfsMessages::eInfo);
    EXPECT_EQ(info.objectId, 1u);
    EXPECT_TRUE(info.exists && info.isDir);
    EXPECT_EQ(info.flags, 1048575);
    EXPECT_EQ(info.size, -1);
    EXPECT_TRUE(info.mtime.isValid());

    writeFile("a b.mp3", "12345");
    peerAsks(veyNfsMessages::eInfoRequest, 2, "/Music/a b.mp3");
    info = answer();
    EXPECT_TRUE(info.exists && !info.isDir);
    EXPECT_EQ(info.size, 5);

    // Climbing out of the mount is no path at all.
    for (const char* path : {"/Music/../..", "/Music/..", "/Nothing/x", "/Music/../x"}) {
        peerAsks(veyNfsMessages::eInfoRequest, 3, path);
        info = answer();
        EXPECT_FALSE(info.exists) << path;
        EXPECT_EQ(info.size, 0) << path;
        peerAsks(veyNfsMessages::eDirectoryRequest, 4, path);
        const Message directory = answer();
        EXPECT_EQ(directory.type, veyNfsMessages::eDirectoryInfo) << path;
        EXPECT_FALSE(directory.directoryExists) << path;
        peerAsks(veyNfsMessages::eFileRequest, 5, path);
        const Message file = answer();
        EXPECT_EQ(file.type, veyNfsMessages::eFileInfo) << path;
        EXPECT_EQ(file.fileFlags, 0) << path;
    }

    // The root's names come in one message, before its directory info.
    peerAsks(veyNfsMessages::eDirectoryRequest, 6, "/");
    // For the root the names come first and the directory info second. For a folder inside a mount
    // it is the other way round, so a reader of answers has to know which of the two it asked for.
    const Message names = answer();
    EXPECT_EQ(names.type, veyNfsMessages::eDirectoryContents);
    EXPECT_EQ(names.entries, QStringList{"Music"});
    EXPECT_TRUE(names.isFirst && names.isLast && names.containsDirectories);
    const Message rootInfo = answer();
    EXPECT_EQ(rootInfo.type, veyNfsMessages::eDirectoryInfo);
    EXPECT_TRUE(rootInfo.directoryExists);

    // A new mount reaches every listener of the root; a name in use is refused.
    QTemporaryDir other;
    qm25test::MessageCapture log;
    // The name "Music" is taken, so this mount is dropped and only logged, although it is for a
    // different folder. The same folder then goes in under a free name.
    nfs->rootDirectory()->mountDirectory(QUrl::fromLocalFile(other.path()), "Music", 1);
    EXPECT_TRUE(log.contains("Tried adding already existing directory!"));
    nfs->rootDirectory()->mountDirectory(QUrl::fromLocalFile(other.path()), "Sets", 1);
    // Request 6 is still listening, so the change is sent under its id without a new request. It
    // carries the full list and not just the new name, and the sets below compare without regard
    // to order.
    Message again = answer();
    EXPECT_EQ(again.objectId, 6u);
    EXPECT_EQ(QSet<QString>(again.entries.begin(), again.entries.end()), (QSet<QString>{"Music", "Sets"}));

    // A request for an id nobody registered.
    peerSends({request(veyNfsMessages::eFileDataRequest, 77)});
    const Message gone = answer();
    EXPECT_EQ(gone.type, veyNfsMessages::eObjectUnavailable);
    EXPECT_EQ(gone.objectId, 77u);
    EXPECT_TRUE(log.contains("Received request for unavailable object from host:"));
}

// Links inside a share are followed, and a path that they lead out of the share is no path
// at all: not for info, a listing, a file, nor the writes and syncs of a file id.
TEST_F(NfsShares, LinksLeadingOutOfTheShareAreNoPaths)
{
    QTemporaryDir outside;
    QFile secret(outside.path() + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("the player's own");
    secret.close();
    QDir(folder.path()).mkpath("Sets");
    writeFile("Sets/in.mp3", "inside");
    ASSERT_TRUE(QFile::link(secret.fileName(), local("file-link")));
    ASSERT_TRUE(QFile::link(outside.path(), local("folder-link")));
    // Ten steps up lead to the root of the file system from a temporary folder of ordinary depth,
    // since ".." at the root stays there. "/Music/up-link/etc/passwd" then names a system file
    // through a link that is relative.
    ASSERT_TRUE(QFile::link("../../../../../../../../../..", local("up-link")));
    // The target doesn't exist, so a plain test for existence would not notice where the link
    // leads, while a write through it would create the file outside the share.
    ASSERT_TRUE(QFile::link(outside.path() + "/missing.txt", local("dangling-link")));
    ASSERT_TRUE(QFile::link(local("Sets/in.mp3"), local("inner-link.mp3")));
    ASSERT_TRUE(QFile::link(local("Sets"), local("inner-folder")));
    const char* const refused[] = {"/Music/file-link",          "/Music/folder-link",
                                   "/Music/folder-link/",       "/Music/folder-link/secret.txt",
                                   "/Music/up-link/etc/passwd", "/Music/dangling-link",
                                   "/Music/folder-link/new.txt"};
    // Counting up from 100 gives each path three fresh ids, clear of the ids 1 to 3 used for the
    // links that are served.
    quint32 id = 100;
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        peerAsks(veyNfsMessages::eInfoRequest, ++id, path);
        Message info = answer();
        EXPECT_FALSE(info.exists);
        EXPECT_EQ(info.size, 0);
        peerAsks(veyNfsMessages::eDirectoryRequest, ++id, path);
        Message directory = answer();
        EXPECT_EQ(directory.type, veyNfsMessages::eDirectoryInfo);
        EXPECT_FALSE(directory.directoryExists);
        const quint32 fileId = ++id;
        peerAsks(veyNfsMessages::eFileRequest, fileId, path);
        Message file = answer();
        EXPECT_EQ(file.type, veyNfsMessages::eFileInfo);
        EXPECT_EQ(file.fileFlags, 0);
        EXPECT_EQ(file.fileSize, 0);
        // The id names nothing: a write and its sync reach no file.
        Message write = request(veyNfsMessages::eFileWriteRequest, fileId);
        write.data = "overwritten";
        // Each of the three requests has to be refused with an answer of its own, so exactly three
        // are read. Reading fewer would leave one to be taken for the answer to the next path.
        peerSends({write, request(veyNfsMessages::eFileSyncRequest, fileId),
                   request(veyNfsMessages::eFileDataRequest, fileId)});
        EXPECT_EQ(answer().type, veyNfsMessages::eObjectUnavailable);
        EXPECT_EQ(answer().type, veyNfsMessages::eObjectUnavailable);
        EXPECT_EQ(answer().type, veyNfsMessages::eObjectUnavailable);
    }
    // The file outside must still hold its text, and neither the target of the dangling link nor
    // the file named inside the linked folder may have been created by the writes above.
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), "the player's own");
    EXPECT_FALSE(QFileInfo::exists(outside.path() + "/new.txt"));
    EXPECT_FALSE(QFileInfo::exists(outside.path() + "/missing.txt"));

    // Links that stay inside the share serve what they lead to.
    peerAsks(veyNfsMessages::eInfoRequest, 1, "/Music/inner-link.mp3");
    Message info = answer();
    EXPECT_TRUE(info.exists);
    // "inside" has six bytes, so this is the size of the file behind the link and not of the link.
    EXPECT_EQ(info.size, 6);
    peerAsks(veyNfsMessages::eFileRequest, 2, "/Music/inner-folder/in.mp3");
    Message file = answer();
    EXPECT_EQ(file.fileFlags, 1);
    EXPECT_EQ(file.fileSize, 6);
    peerAsks(veyNfsMessages::eDirectoryRequest, 3, "/Music/inner-folder");
    EXPECT_TRUE(answer().directoryExists);
}

TEST_F(NfsShares, ListsAFolderInPagesAndAgainWhenItChanges)
{
    // The numbers are chosen to split the listing: 150 folders fill one page of 100 and leave 50,
    // and the 30 files get a page of their own.
    QDir(folder.path()).mkpath("Sets");
    for (int i = 0; i < 150; ++i)
        QDir(local("Sets")).mkdir(QStringLiteral("d%1").arg(i));
    for (int i = 0; i < 30; ++i)
        writeFile(QStringLiteral("Sets/f%1.mp3").arg(i), "x");
    peerAsks(veyNfsMessages::eDirectoryRequest, 9, "/Music/Sets");
    const Message info = answer();
    EXPECT_EQ(info.type, veyNfsMessages::eDirectoryInfo);
    EXPECT_TRUE(info.directoryExists);
    EXPECT_EQ(info.fileSizeLimit, 1000000);

    struct Page
    {
        int names;
        // Folders and files don't share a page, because containsDirectories holds for a whole
        // page. That is why the second page ends at 50 names although 30 more would fit, and why
        // isLast is set on the page of files.
        bool isFirst, isLast, containsDirectories;
    } const pages[] = {{100, true, false, true}, {50, false, false, true}, {30, false, true, false}};
    for (const Page& page : pages) {
        const Message m = answer();
        ASSERT_EQ(m.type, veyNfsMessages::eDirectoryContents);
        EXPECT_EQ(m.objectId, 9u);
        EXPECT_EQ(m.entries.size(), page.names);
        EXPECT_EQ(m.isFirst, page.isFirst);
        EXPECT_EQ(m.isLast, page.isLast);
        EXPECT_EQ(m.containsDirectories, page.containsDirectories);
    }

    writeFile("Sets/new.mp3", "y");
    // A change on disk has to be noticed before the listing restarts, so this wait is longer than
    // the usual one.
    const Message restart = answer(std::chrono::seconds(10));
    EXPECT_EQ(restart.type, veyNfsMessages::eDirectoryContents);
    EXPECT_TRUE(restart.isFirst) << "the listing starts again";

    // Unmounting drops the folder: its id is unknown from then on.
    QSignalSpy finished(nfs->rootDirectory().get(), &veyNfsRootDirectory::unmountDirectoryFinished);
    nfs->rootDirectory()->unmountDirectory(QUrl::fromLocalFile(folder.path()));
    EXPECT_EQ(finished.count(), 1);
    Message m;
    // Pages of the restarted listing may still be on their way, so they are passed over. If
    // nothing more comes, answer() returns an invalid message, which ends the loop and fails the
    // check.
    do
        m = answer();
    while (m.type == veyNfsMessages::eDirectoryContents);
    EXPECT_EQ(m.type, veyNfsMessages::eObjectUnavailable) << "the dropped folder tells its listener";
    peerSends({request(veyNfsMessages::eDirectoryRelease, 9)});
    EXPECT_EQ(answer().type, veyNfsMessages::eObjectUnavailable);
}

TEST_F(NfsShares, ServesPagesWritesLocksAndTruncation)
{
    peerAsks(veyNfsMessages::eFileRequest, 20, "/Music/missing.mp3");
    Message info = answer();
    EXPECT_EQ(info.type, veyNfsMessages::eFileInfo);
    EXPECT_EQ(info.fileFlags, 0);
    EXPECT_EQ(info.fileSize, 0);

    // The "#" would begin a fragment if the path were parsed as URL text, so the name shows that
    // it is treated as a plain character. Opening the file under two ids gives the sync below
    // someone else to notify.
    writeFile("x#1.mp3", QByteArray(5000, 'a'));
    peerAsks(veyNfsMessages::eFileRequest, 10, "/Music/x#1.mp3");
    info = answer();
    EXPECT_EQ(info.objectId, 10u);
    EXPECT_EQ(info.fileFlags, 1);
    EXPECT_EQ(info.fileSize, 5000);
    peerAsks(veyNfsMessages::eFileRequest, 11, "/Music/x#1.mp3");
    EXPECT_EQ(answer().objectId, 11u);

    Message pages = request(veyNfsMessages::eFileDataRequest, 10);
    // The file has 5000 bytes: page 0 gives 4096, page 1 the remaining 904, and page 2 begins at
    // 8192, past the end, and comes back empty. The range from 5 on yields nothing, or its data
    // would turn up as the next answer further down.
    pages.requestedPages.assignRanges({{0, 2}, {5, 1ull << 31}});
    peerSends({pages});
    const std::pair<qint64, int> expected[] = {{0, 4096}, {4096, 904}, {8192, 0}};
    for (const auto& page : expected) {
        const Message data = answer();
        ASSERT_EQ(data.type, veyNfsMessages::eFileData);
        EXPECT_EQ(data.offset, page.first);
        EXPECT_EQ(data.data.size(), page.second);
    }

    // A write stays pending until the sync; then the other opener is told, the writer not.
    Message write = request(veyNfsMessages::eFileWriteRequest, 10);
    write.offset = 4096;
    write.data = "written";
    Message crooked = write;
    // 4000 is no multiple of 4096, so this write is dropped. It is sent behind the good one, so
    // its log line also shows that both have been handled.
    crooked.offset = 4000;
    qm25test::MessageCapture log;
    peerSends({write, crooked});
    ASSERT_TRUE(qm25test::waitUntil(
        [&] { return log.contains("Write request data offset was not aligned to block boundary"); }));
    EXPECT_EQ(QFileInfo(local("x#1.mp3")).size(), 5000);
    peerSends({request(veyNfsMessages::eFileSyncRequest, 10)});
    const Message invalid = answer();
    EXPECT_EQ(invalid.type, veyNfsMessages::eFileDataInvalid);
    EXPECT_EQ(invalid.objectId, 11u);
    // Offset 4096 lies in page 1. Page 0 would be listed as well if the write at 4000 had been
    // accepted.
    EXPECT_EQ(invalid.invalidPages.ranges(), (veySparseBitArray::Ranges{{1, 1}}));
    QFile written(local("x#1.mp3"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().mid(4096, 7), "written");

    // SHARED while a local opener holds EXCLUSIVE.
    const vey::refptr<veyFile> mine =
        nfs->fileFactory()->createFile(local("x#1.mp3").toUtf8().constData(), 0);
    ASSERT_TRUE(mine->open(veyFile::Raw | veyFile::Read | veyFile::Write));
    ASSERT_EQ(mine->lock(veyFileLock::SHARED), veyFileLock::SUCCESS);
    ASSERT_EQ(mine->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS);
    Message lock = request(veyNfsMessages::eFileLockRequest, 10);
    lock.lockLevel = veyFileLock::SHARED;
    peerSends({lock});
    const Message busy = answer();
    EXPECT_EQ(busy.type, veyNfsMessages::eFileLockResponse);
    EXPECT_EQ(busy.lockResult, veyFileLock::BUSY);
    EXPECT_EQ(busy.lockLevel, veyFileLock::SHARED);
    // The local lock is given up here so that it does not stand in the way of the truncation that
    // follows.
    mine->lock(veyFileLock::NONE);
    mine->close();

    Message truncate = request(veyNfsMessages::eFileTruncateRequest, 10);
    truncate.truncateSize = 0;
    peerSends({truncate});
    Message truncated = answer();
    // The notice to the other opener about changed pages may arrive ahead of the response, so it
    // is skipped.
    while (truncated.type == veyNfsMessages::eFileDataInvalid)
        truncated = answer();
    EXPECT_EQ(truncated.type, veyNfsMessages::eFileTruncateResponse);
    EXPECT_TRUE(truncated.truncateResult);
    EXPECT_EQ(truncated.truncatedSize, 0);

    // A released id is no longer served.
    peerSends({request(veyNfsMessages::eFileRelease, 10), request(veyNfsMessages::eFileDataRequest, 10)});
    // The lock request for id 11 is a marker. Answers come in order, so a reply to the data
    // request for the released id 10 would have to appear before this response.
    peerSends({request(veyNfsMessages::eFileLockRequest, 11)});
    Message next = answer();
    while (next.type == veyNfsMessages::eFileDataInvalid)
        next = answer();
    EXPECT_EQ(next.type, veyNfsMessages::eFileLockResponse) << "the released id got no answer";
    EXPECT_EQ(next.objectId, 11u);
}

TEST_F(NfsShares, LocalWritesInvalidateThePeersPages)
{
    // 8192 bytes are exactly two pages, 0 and 1.
    writeFile("track.mp3", QByteArray(8192, 'b'));
    peerAsks(veyNfsMessages::eFileRequest, 30, "/Music/track.mp3");
    ASSERT_EQ(answer().type, veyNfsMessages::eFileInfo);

    // The notifying file is put around a plain local file by hand here, so the test does not
    // depend on what the service's factory would choose for the path.
    veyFileFactory plain(false);
    auto file = vey::makeRefcounted<veyStdFileWitNfsNotification>(
        plain.createFile(local("track.mp3").toUtf8().constData(), 0), nfs, false);
    ASSERT_TRUE(file->open(veyFile::Raw | veyFile::Read | veyFile::Write));
    // Ten bytes from 4090 on reach to 4099. Page 0 ends at 4095, so both page 0 and page 1 are
    // marked, while the write of no bytes marks nothing.
    ASSERT_TRUE(file->seek(4090));
    EXPECT_EQ(file->write("0123456789", 10), 10);
    EXPECT_EQ(file->write("", 0), 0);
    EXPECT_EQ(file->changedPages().ranges(), (veySparseBitArray::Ranges{{0, 1}}));
    EXPECT_EQ(file->sync(), 0);
    EXPECT_EQ(file->flush(), 0);
    const Message invalid = answer();
    EXPECT_EQ(invalid.type, veyNfsMessages::eFileDataInvalid);
    EXPECT_EQ(invalid.objectId, 30u);
    EXPECT_EQ(invalid.invalidPages.ranges(), (veySparseBitArray::Ranges{{0, 1}}));
    EXPECT_EQ(invalid.currentSize, 8192);
    EXPECT_TRUE(file->changedPages().isEmpty());

    // Growing and shrinking mark the pages between the two sizes.
    ASSERT_TRUE(file->resize(100));
    answer();
    // Growing from 100 to 9000 bytes starts in page 0, where the old end lies, and ends in page 2,
    // as 8999 / 4096 is 2. The notice goes out with the resize, without a call to sync. The one
    // for the shrink was read above to keep the two apart.
    ASSERT_TRUE(file->resize(9000));
    EXPECT_EQ(answer().invalidPages.ranges(), (veySparseBitArray::Ranges{{0, 2}}));
    file->close();
}

TEST_F(NfsShares, BlockedDevicesAreOnlyRecorded)
{
    QTemporaryDir drive;
    const QUrl url = QUrl::fromLocalFile(drive.path());
    // Being a key in this table is what blocks a share, and the value remembers whether it was to
    // be mounted: mounting turns it to true and unmounting back to false. Once the key is gone,
    // the same call really mounts the folder.
    nfs->blockedShares().insert(url, false);
    nfs->mountDirectory(url, "Stick", 1);
    EXPECT_TRUE(nfs->blockedShares().value(url));
    nfs->unmountDirectory(url);
    EXPECT_FALSE(nfs->blockedShares().value(url));
    nfs->blockedShares().remove(url);
    nfs->mountDirectory(url, "Stick", 1);
    EXPECT_TRUE(qm25test::waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(url); }));
}

#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsInfo.h"

#include <atomic>
#include <thread>

namespace {

// Two players, A and B, each with its service, joined by one loopback connection.
class TwoNfsPlayers : public ::testing::Test
{
protected:
    // Each player has a network of its own, so a peer added to or removed from one is not noticed
    // by the other, and a test can take B away from A alone.
    struct Player
    {
        vey::refptr<exchangetest::FakeNetwork> network = vey::makeRefcounted<exchangetest::FakeNetwork>();
        std::shared_ptr<veyNfsFileFactory> factory = std::make_shared<veyNfsFileFactory>(false);
        vey::refptr<veyNfs> nfs;
        vey::refptr<Host> peer;
    };

    void SetUp() override
    {
        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        ASSERT_TRUE(pair.client && pair.server);
        // The ids are crossed: A knows its peer under B's id and the reverse, and each gets one
        // end of the connection.
        join(a, kB, kA, pair.client);
        join(b, kA, kB, pair.server);
        ASSERT_TRUE(
            qm25test::waitUntil([&] { return a.nfs->hosts().size() == 1 && b.nfs->hosts().size() == 1; }));
        ASSERT_TRUE(folder.isValid());
        b.nfs->rootDirectory()->mountDirectory(QUrl::fromLocalFile(folder.path()), "Music", -1);
    }
    void TearDown() override
    {
        for (Player* p : {&a, &b}) {
            p->factory->setNfs({});
            p->nfs.reset();
        }
    }
    static void join(Player& p, const QUuid& other, const QUuid& own,
                     const QSharedPointer<QTcpSocket>& socket)
    {
        p.nfs = veyNfs::create(p.network, p.factory, 8 << 20);
        p.factory->setNfs(p.nfs);
        p.peer = vey::makeRefcounted<Host>(other, own);
        p.peer->getOrCreateService(QStringLiteral("FileTransfer"), 0, nullptr)->addStream(socket);
        p.peer->setConnected(true);
        // The peer is reported last, when it has its stream and is connected, because the service
        // sends its first message as soon as it registers a host.
        p.network->addHost(p.peer);
    }
    // Waits, with the events running, until the listing is complete.
    static QStringList listing(const vey::refptr<veyNfsDirectory>& directory, QDir::Filters filters)
    {
        bool complete = false;
        QStringList names;
        // Each round asks for the list again, and waitUntil lets the pages come in between. The
        // names of an unfinished listing are overwritten until complete is set.
        qm25test::waitUntil([&] {
            names = directory->entryList(filters, &complete);
            return complete;
        });
        EXPECT_TRUE(complete);
        return names;
    }

    const QUuid kA = QUuid::fromString(QStringLiteral("{0a000000-0000-4000-8000-00000000000a}"));
    const QUuid kB = QUuid::fromString(QStringLiteral("{0b000000-0000-4000-8000-00000000000b}"));
    Player a, b;
    QTemporaryDir folder;
};

} // namespace

TEST_F(TwoNfsPlayers, BrowseThePeersShares)
{
    const QString peerText = kB.toString().mid(1, 36);
    const vey::refptr<veyNfsDirectory> peers = a.nfs->getDirectory(QUrl("net://"));
    ASSERT_TRUE(peers);
    EXPECT_TRUE(qm25test::waitUntil(
        [&] { return peers->entryList(QDir::AllDirs, nullptr) == QStringList{peerText}; }));

    const vey::refptr<veyNfsDirectory> root = a.nfs->getDirectory(QUrl("net://" + peerText));
    ASSERT_TRUE(root);
    EXPECT_EQ(listing(root, QDir::AllDirs | QDir::Files), QStringList{"Music"});
    EXPECT_EQ(a.nfs->getDirectory(QUrl("net://" + peerText)), root) << "one object per URL while it lives";

    QDir(folder.path()).mkpath("Sets/Warm up");
    QFile track(folder.path() + "/Sets/a b.mp3");
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("abc");
    track.close();
    const vey::refptr<veyNfsDirectory> sets = a.nfs->getDirectory(QUrl("net://" + peerText + "/Music/Sets"));
    EXPECT_EQ(listing(sets, QDir::Dirs), QStringList{"Warm up"});
    // The wait above has completed the listing of this folder, so its files can be read at once
    // under another filter, with no need to ask whether it is complete.
    EXPECT_EQ(sets->entryList(QDir::Files, nullptr), QStringList{"a b.mp3"});

    // A reader on another thread waits while the service's thread runs.
    const vey::refptr<veyNfsDirectory> missing =
        a.nfs->getDirectory(QUrl("net://" + peerText + "/Music/nothing"));
    std::atomic<int> waited{-1};
    std::thread reader([&] { waited = missing->waitForData(5000) ? 1 : 0; });
    EXPECT_TRUE(qm25test::waitUntil([&] { return waited.load() >= 0; }));
    reader.join();
    EXPECT_EQ(waited.load(), 1) << "a missing folder reads as complete and empty";
    EXPECT_TRUE(missing->entryList(QDir::AllDirs | QDir::Files, nullptr).isEmpty());

    const vey::refptr<veyNfsInfo> info = a.nfs->getInfo(QUrl("net://" + peerText + "/Music/Sets/a b.mp3"));
    ASSERT_TRUE(info);
    std::atomic<int> checked{-1};
    std::thread asker([&] { checked = info->checkHost() ? 1 : 0; });
    EXPECT_TRUE(qm25test::waitUntil([&] { return checked.load() >= 0; }));
    asker.join();
    EXPECT_EQ(checked.load(), 1);
    EXPECT_TRUE(info->info().exists);
    EXPECT_EQ(info->info().size, 3);

    // B goes away: A's objects of B become unavailable, and readers stop waiting.
    a.network->removeHost(a.peer);
    EXPECT_TRUE(sets->isUnavailable());
    // This runs on the test's own thread, where a real wait would stop the messages; an
    // unavailable folder returns false at once.
    EXPECT_FALSE(sets->waitForData(1000));
    EXPECT_FALSE(info->checkHost());
    EXPECT_FALSE(a.nfs->getDirectory(QUrl("net://" + peerText + "/Music")));
    EXPECT_TRUE(peers->entryList(QDir::AllDirs, nullptr).isEmpty());
}

#include "network/nfs/veyNfsFile.h"
#include "network/nfs/veyNfsFileAdapter.h"

#include <QCryptographicHash>

namespace {

// Runs a blocking file call on a thread of its own while this thread delivers the
// services' messages, as the exchange thread does in the program.
template <class F> auto offMain(F call) -> decltype(call())
{
    std::atomic<bool> done{false};
    // The result is default-constructed first, so the call must return something: callers with a
    // void function return 0. It needs no atomic, because it is read only after the join.
    decltype(call()) result{};
    std::thread worker([&] {
        result = call();
        done = true;
    });
    // This wait is what delivers the messages. If it runs out, the join still waits for the call
    // to end, so the references captured by the worker stay valid throughout.
    qm25test::waitUntil([&] { return done.load(); }, std::chrono::seconds(30));
    worker.join();
    return result;
}

} // namespace

TEST_F(TwoNfsPlayers, ReadAndWriteThePeersFiles)
{
    const QString peerText = kB.toString().mid(1, 36);
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    // The term i * 7 alone repeats every 256 bytes, which would make all pages alike. Adding i /
    // 4096 shifts page n by n, and the 256 pages of this file all differ, so a page delivered in
    // the wrong place changes the hash.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 4096) & 0xFF);
    const auto put = [&](const QString& name, const QByteArray& content) {
        QFile f(folder.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    put("a b.mp3", bytes);
    put("x#1.mp3", QByteArray(150, 'h'));
    put("grow.bin", QByteArray(4096, 'g'));
    put("kept.bin", QByteArray(300, 'k'));

    // Both path forms reach one remote file; the whole file reads back the same.
    const vey::refptr<veyFile> file =
        a.factory->createFile(("/net:/" + peerText + "/Music/a b.mp3").toUtf8(), 0);
    const vey::refptr<veyFile> twin =
        a.factory->createFile(("net://" + peerText + "/Music/a b.mp3").toUtf8(), 0);
    ASSERT_TRUE(file && twin);
    auto* adapter = static_cast<veyNfsFileAdapter*>(file.get());
    // The adapters are separate objects, each with its own position, but they share the remote
    // file behind them, and with it its size and pages.
    EXPECT_EQ(adapter->remoteFile(), static_cast<veyNfsFileAdapter*>(twin.get())->remoteFile());
    EXPECT_EQ(file->blockSize(), 4096);
    ASSERT_TRUE(offMain([&] { return file->open(veyFile::Read | veyFile::Raw); }));
    EXPECT_FALSE(file->isWritable());
    EXPECT_EQ(file->size(), bytes.size());
    const QByteArray read = offMain([&] {
        QByteArray out(bytes.size(), Qt::Uninitialized);
        const int64_t n = file->read(out.data(), out.size());
        // A failed read gives -1, which is turned into an empty array, so that the comparison
        // fails instead of the resize.
        out.resize(int(std::max<int64_t>(0, n)));
        return out;
    });
    EXPECT_EQ(QCryptographicHash::hash(read, QCryptographicHash::Sha256),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

    // "#" is part of the name; reads stop at the end; seeking past it fails.
    const vey::refptr<veyFile> small =
        a.factory->createFile(("/net:/" + peerText + "/Music/x#1.mp3").toUtf8(), 0);
    ASSERT_TRUE(small);
    ASSERT_TRUE(offMain([&] { return small->open(veyFile::Read | veyFile::Raw); }));
    // The worker writes into this array on the stack, which works because offMain joins the worker
    // before it returns.
    char buffer[100];
    // The file has 150 bytes, so three reads of 100 give 100, then 50, then 0. Seeking to 150,
    // right behind the last byte, is allowed, and 151 is the first position refused.
    EXPECT_EQ(offMain([&] { return small->read(buffer, 100); }), 100);
    EXPECT_EQ(offMain([&] { return small->read(buffer, 100); }), 50);
    EXPECT_EQ(offMain([&] { return small->read(buffer, 100); }), 0);
    EXPECT_TRUE(small->seek(150));
    EXPECT_FALSE(small->seek(151));
    EXPECT_EQ(small->remove(), -1) << "an open adapter is not removed";

    // Ten bytes behind a 4096-byte file reach the peer when the writer closes.
    const vey::refptr<veyFile> grow =
        a.factory->createFile(("net://" + peerText + "/Music/grow.bin").toUtf8(), 0);
    ASSERT_TRUE(offMain([&] { return grow->open(veyFile::Read | veyFile::Write | veyFile::Raw); }));
    // 4096 is the end of this file, so the ten bytes are appended. The writer sees 4106 at once,
    // whereas the peer's copy is checked only after the close.
    ASSERT_TRUE(grow->seek(4096));
    EXPECT_EQ(offMain([&] { return grow->write("0123456789", 10); }), 10);
    EXPECT_EQ(grow->size(), 4106);
    offMain([&] {
        grow->close();
        return 0;
    });
    EXPECT_TRUE(qm25test::waitUntil([&] { return QFileInfo(folder.path() + "/grow.bin").size() == 4106; }));
    EXPECT_EQ(grow->lockLevel(), veyFileLock::NONE);

    // The peer tells of changed pages: they leave the cache and the size follows.
    QSignalSpy changed(a.nfs.get(), &veyNfs::fileChanged);
    Message invalid = Message::make(veyNfsMessages::eFileDataInvalid, adapter->remoteFile()->objectId());
    invalid.invalidPages.assignRanges({{0, 1}});
    invalid.currentSize = 0;
    // The message is handed to the object directly and B's file stays as it was, so what changes
    // here is A's view: the size goes to 0 and fileChanged reports the path without the peer's id.
    adapter->remoteFile()->messageReceived(invalid);
    EXPECT_EQ(adapter->remoteFile()->size(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), "/Music/a b.mp3");

    // A file asked for with an option stays readable from the cache when its peer goes.
    const vey::refptr<veyFile> kept =
        a.factory->createFile(("net://" + peerText + "/Music/kept.bin").toUtf8(), 1);
    ASSERT_TRUE(offMain([&] { return kept->open(veyFile::Read | veyFile::Raw); }));
    EXPECT_EQ(offMain([&] { return kept->read(buffer, 100); }), 100);
    // This file was created last, so its id is the highest so far, and the file made after B's
    // return must get a greater one.
    const quint32 oldId = static_cast<veyNfsFileAdapter*>(kept.get())->remoteFile()->objectId();

    // B leaves: open files read -1 (or their cached pages when kept), and its paths give no file.
    a.network->removeHost(a.peer);
    // This adapter stands at the end of its file, where a read gave 0 before, so -1 tells a lost
    // peer from the end of the file.
    EXPECT_EQ(offMain([&] { return small->read(buffer, 10); }), -1);
    // The read of 100 bytes earlier brought the first page into the cache, and these ten bytes
    // come from it.
    EXPECT_TRUE(kept->seek(0));
    EXPECT_EQ(offMain([&] { return kept->read(buffer, 10); }), 10);
    EXPECT_EQ(buffer[0], 'k');
    EXPECT_FALSE(a.factory->createFile(("net://" + peerText + "/Music/x#1.mp3").toUtf8(), 0));
    EXPECT_FALSE(
        offMain([&] { return a.factory->access(("net://" + peerText + "/Music/x#1.mp3").toUtf8(), 0); }));

    // B comes back: its paths give new objects with new ids.
    a.network->addHost(a.peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return a.nfs->hosts().size() == 1; }));
    const vey::refptr<veyFile> again =
        a.factory->createFile(("net://" + peerText + "/Music/x#1.mp3").toUtf8(), 0);
    ASSERT_TRUE(again);
    EXPECT_GT(static_cast<veyNfsFileAdapter*>(again.get())->remoteFile()->objectId(), oldId);
    EXPECT_TRUE(offMain([&] { return again->open(veyFile::Read | veyFile::Raw); }));
}

TEST_F(TwoNfsPlayers, AccessAsksThePeer)
{
    const QString peerText = kB.toString().mid(1, 36);
    QFile f(folder.path() + "/here.mp3");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_TRUE(
        offMain([&] { return a.factory->access(("/net:/" + peerText + "/Music/here.mp3").toUtf8(), 0); }));
    EXPECT_FALSE(
        offMain([&] { return a.factory->access(("net://" + peerText + "/Music/gone.mp3").toUtf8(), 0); }));
    // No such peer is registered, so there is nobody to ask, and the call needs no worker thread.
    EXPECT_FALSE(a.factory->access("net://00000000-0000-4000-8000-000000000009/Music/here.mp3", 0));
    EXPECT_TRUE(
        offMain([&] { return a.factory->access(("net://" + peerText + "/Music/here.mp3").toUtf8(), 1); }));

    // Without a service, "net://" is a path like any other.
    veyNfsFileFactory plain(false);
    EXPECT_TRUE(plain.createFile("net://nowhere/x", 0));
}

namespace {

// The test speaks for the serving peer: a call runs on a worker thread while this thread
// delivers messages and answers each request the peer gets through answer(); the requests
// are recorded by type.
class NfsRemoteFile : public NfsService
{
protected:
    void SetUp() override
    {
        NfsService::SetUp();
        network->addHost(peer);
        ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
        file = nfs->getFile(QUrl("net://1b4e28ba-2fa1-11d2-883f-0016d3cca427/Music/f.bin"), false);
        ASSERT_TRUE(file);
    }
    void TearDown() override
    {
        // The file belongs to the service, so the test gives up its reference before the base
        // class takes the service down.
        file.reset();
        NfsService::TearDown();
    }
    template <class F>
    auto serve(F call, std::chrono::milliseconds deadline = std::chrono::seconds(30)) -> decltype(call())
    {
        // Works like offMain and plays the peer as well. Requests are read and answered on the
        // test's thread, so the list of requests is touched only there and needs no lock, even
        // while the worker blocks in its call.
        std::atomic<bool> done{false};
        decltype(call()) result{};
        std::thread worker([&] {
            result = call();
            done = true;
        });
        qm25test::waitUntil(
            [&] {
                while (remoteService->packetsAvailable()) {
                    for (const Message& m : veyNfsMessages::decodePacket(remoteService->readPacket())) {
                        // The host name goes out when the peer is registered; it is no request and
                        // would upset tests that compare or count what was asked.
                        if (m.type == veyNfsMessages::eDeviceInfo)
                            continue;
                        requests.push_back(m.type);
                        const QList<Message> answers = answer(m);
                        if (!answers.isEmpty())
                            peerSends(answers);
                    }
                }
                return done.load();
            },
            deadline);
        worker.join();
        return result;
    }
    // Counts since the list was last cleared, so a test clears it before the step that it wants to
    // measure.
    int count(qint32 type) const { return int(std::count(requests.begin(), requests.end(), type)); }
    vey::refptr<veyNfsFileAdapter> openAdapter()
    {
        // Opening asks the peer for the file's info and blocks until it comes, so it has to run
        // through serve(). The adapter shares the fixture's remote file with any others.
        auto adapter = vey::makeRefcounted<veyNfsFileAdapter>(file);
        EXPECT_TRUE(serve([&] { return adapter->open(veyFile::Read | veyFile::Raw); }));
        return adapter;
    }

    vey::refptr<veyNfsFile> file;
    std::vector<qint32> requests;
    // The peer's part: a file of 8192 bytes of 'p', locks granted as asked.
    std::function<QList<Message>(const Message&)> answer = [](const Message& m) -> QList<Message> {
        switch (m.type) {
        case veyNfsMessages::eFileRequest: {
            Message info = Message::make(veyNfsMessages::eFileInfo, m.objectId);
            // The same values are used by the data case below: 8192 bytes are two pages of 4096.
            info.fileFlags = 1;
            info.fileSize = 8192;
            return {info};
        }
        case veyNfsMessages::eFileDataRequest: {
            QList<Message> pages;
            for (const auto& range : m.requestedPages.ranges()) {
                for (quint64 p = range.first; p <= range.last; ++p) {
                    Message data = Message::make(veyNfsMessages::eFileData, m.objectId);
                    data.offset = qint64(p) * 4096;
                    data.data = QByteArray(4096, 'p');
                    pages << data;
                }
            }
            return pages;
        }
        case veyNfsMessages::eFileLockRequest: {
            Message granted = Message::make(veyNfsMessages::eFileLockResponse, m.objectId);
            granted.lockResult = veyFileLock::SUCCESS;
            granted.lockLevel = m.lockLevel;
            return {granted};
        }
        default:
            // Other types, such as writes and releases, are recorded by serve() and get no answer.
            return {};
        }
    };
};

} // namespace

TEST_F(NfsRemoteFile, LocksAskThePeerOnlyWhenItsLevelChanges)
{
    const vey::refptr<veyNfsFileAdapter> a = openAdapter();
    const vey::refptr<veyNfsFileAdapter> b = openAdapter();
    // The peer sees one level for the file, the highest that any adapter holds. So b's SHARED
    // costs nothing after a's, and b's RESERVED is refused without asking because a has it. When a
    // lets go, the level falls from RESERVED to SHARED, which takes a message, and only b's NONE
    // brings it down to nothing.
    struct Step
    {
        veyNfsFileAdapter* who;
        veyFileLock::Level level;
        veyFileLock::LockResult result;
        int messages;
    } const steps[] = {
        {a.get(), veyFileLock::SHARED, veyFileLock::SUCCESS, 1},
        {b.get(), veyFileLock::SHARED, veyFileLock::SUCCESS, 0},
        {a.get(), veyFileLock::RESERVED, veyFileLock::SUCCESS, 1},
        {b.get(), veyFileLock::RESERVED, veyFileLock::BUSY, 0},
        {b.get(), veyFileLock::EXCLUSIVE, veyFileLock::BUSY, 0},
        {a.get(), veyFileLock::NONE, veyFileLock::SUCCESS, 1},
        {b.get(), veyFileLock::SHARED, veyFileLock::SUCCESS, 0},
        {b.get(), veyFileLock::NONE, veyFileLock::SUCCESS, 1},
    };
    int step = 0;
    for (const Step& s : steps) {
        // Clearing before each step makes the count below that of the single step.
        requests.clear();
        EXPECT_EQ(serve([&] { return s.who->lock(s.level); }), s.result) << step;
        EXPECT_EQ(count(veyNfsMessages::eFileLockRequest), s.messages) << step;
        EXPECT_EQ(s.who->lockLevel(), s.result == veyFileLock::SUCCESS ? s.level : s.who->lockLevel())
            << step;
        ++step;
    }

    // A peer that never answers: three requests a second apart, "lock failed", BUSY.
    answer = [](const Message&) { return QList<Message>(); };
    qm25test::MessageCapture log;
    requests.clear();
    EXPECT_EQ(serve([&] { return a->lock(veyFileLock::SHARED); }), veyFileLock::BUSY);
    EXPECT_EQ(count(veyNfsMessages::eFileLockRequest), 3);
    EXPECT_TRUE(log.contains("lock failed"));
}

// SQLite's connections open and close a file's adapters on many threads at once. An adapter
// let go while another thread tidies the file's list of them must not go inside that tidy-up:
// its own going tidies the list too, and would wait on the first for ever.
TEST_F(NfsRemoteFile, AdaptersComingAndGoingOnManyThreadsNeverWaitOnEachOther)
{
    constexpr int Threads = 8;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            // The adapter lives for one round only. Its last reference goes at the end of the
            // round, while other threads are adding theirs to the same list, which is the meeting
            // this test needs to bring about.
            for (int i = 0; i < 4000; ++i) {
                const auto adapter = vey::makeRefcounted<veyNfsFileAdapter>(file);
                file->addAdapter(adapter);
            }
            ++finished;
        });
    // Leaving the test the usual way would destroy threads that are still joinable, which ends the
    // program without a readable failure. So the failure is recorded, the output flushed by hand
    // because _Exit need not do it, and the process ended there.
    if (!qm25test::waitUntil([&] { return finished.load() == Threads; }, std::chrono::seconds(60))) {
        ADD_FAILURE() << finished.load() << " of " << Threads << " threads finished: the others wait on each other";
        // Threads stuck on a mutex cannot be joined or ended.
        std::fflush(stdout);
        std::_Exit(1);
    }
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(NfsRemoteFile, PagesComeOnceAndAReaderEndsWhenThePeerGoes)
{
    const vey::refptr<veyNfsFileAdapter> reader = openAdapter();
    const vey::refptr<veyNfsFileAdapter> other = openAdapter();
    requests.clear();
    char buffer[4096];
    // Two readers of the same missing page: one request.
    EXPECT_EQ(serve([&] {
                  // The second reader is started inside the worker, so both calls overlap while
                  // this thread answers. serve() returns when both are done.
                  std::thread second([&] { other->read(buffer, 10); });
                  const int64_t n = reader->read(buffer, 10);
                  second.join();
                  return n;
              }),
              10);
    EXPECT_EQ(buffer[0], 'p');
    EXPECT_EQ(count(veyNfsMessages::eFileDataRequest), 1);
    requests.clear();
    // Page 0 is in the cache now, so going back to its start and reading 100 bytes is served from
    // there.
    EXPECT_TRUE(reader->seek(0));
    EXPECT_EQ(serve([&] { return reader->read(buffer, 100); }), 100);
    EXPECT_TRUE(requests.empty()) << "a cached page asks nothing";

    // A silent peer is asked again about once a second; its loss ends the read with -1.
    answer = [](const Message&) { return QList<Message>(); };
    requests.clear();
    // Offset 4096 is the start of page 1, which has not been read yet, so this read has to ask the
    // peer.
    EXPECT_TRUE(reader->seek(4096));
    // 0 stands for a read still running: ten bytes are asked for inside the file, so the real
    // outcome is either positive or -1.
    std::atomic<int64_t> result{0};
    std::thread waiting([&] { result = reader->read(buffer, 10); });
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            // The requests are taken and counted but not answered. Two of them show that the
            // reader asks again on its own.
            while (remoteService->packetsAvailable())
                for (const Message& m : veyNfsMessages::decodePacket(remoteService->readPacket()))
                    requests.push_back(m.type);
            return count(veyNfsMessages::eFileDataRequest) >= 2;
        },
        std::chrono::seconds(5)));
    // Removing the peer has to wake the reader that is blocked on the other thread; without that
    // the join below would not return.
    network->removeHost(peer);
    EXPECT_TRUE(qm25test::waitUntil([&] { return result.load() != 0; }));
    waiting.join();
    EXPECT_EQ(result.load(), -1);
}

#include "network/nfs/veyNfsQtAdapter.h"

#include <QDirIterator>

TEST_F(TwoNfsPlayers, QtFileClassesReachThePeersFiles)
{
    const QString peerText = kB.toString().mid(1, 36);
    QByteArray bytes(300000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13);
    {
        QFile f(folder.path() + "/a b.mp3");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // While this handler exists, Qt asks it for an engine for each path that its file classes
    // open. nullptr means that the path is not its own and Qt goes on with its usual engine, as
    // for a single slash or a scheme in capitals.
    veyNfsQtAdapter handler(a.nfs, a.factory);
    EXPECT_EQ(handler.create("net:/x"), nullptr);
    EXPECT_EQ(handler.create("NET://x"), nullptr);

    const QByteArray read = offMain([&] {
        QFile file("/net:/" + peerText + "/Music/a b.mp3");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    });
    EXPECT_EQ(QCryptographicHash::hash(read, QCryptographicHash::Sha256),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    EXPECT_EQ(offMain([&] { return QFileInfo("net://" + peerText + "/Music/a b.mp3").size(); }),
              bytes.size());
    EXPECT_TRUE(offMain([&] { return QFileInfo("net://" + peerText + "/Music/a b.mp3").exists(); }));
    EXPECT_FALSE(offMain([&] { return QFileInfo("net://" + peerText + "/Music/none.mp3").exists(); }));

    const auto list = [&](const QString& path) {
        // The whole walk runs on the worker, since each step of the iterator may have to wait for
        // the peer.
        return offMain([&] {
            QStringList names;
            QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                names << it.fileName();
            }
            return names;
        });
    };
    EXPECT_EQ(list("net://"), QStringList{peerText});
    EXPECT_EQ(list("net://" + peerText), QStringList{"Music"});
    EXPECT_EQ(list("/net:/" + peerText + "/Music"), QStringList{"a b.mp3"});

    std::unique_ptr<QAbstractFileEngine> peerEngine(handler.create("net://" + peerText));
    // This is asked on the test's own thread, where no message is delivered meanwhile, so the
    // flags of a peer's root must not depend on an answer from it.
    EXPECT_EQ(peerEngine->fileFlags(QAbstractFileEngine::FileInfoAll),
              QAbstractFileEngine::ExistsFlag | QAbstractFileEngine::DirectoryType);
    // No such peer exists: the parts of the name come from the path alone. The path name keeps the
    // written form and its last slash, while QUrl puts the host in lower case and encodes the
    // blank as %20.
    std::unique_ptr<QAbstractFileEngine> set(handler.create("/net:/P/Music/Set 1"));
    EXPECT_EQ(set->fileName(QAbstractFileEngine::BaseName), "Set 1");
    EXPECT_EQ(set->fileName(QAbstractFileEngine::PathName), "/net:/P/Music/");
    EXPECT_EQ(static_cast<veyNfsQtFileEngine*>(set.get())->url().toString(QUrl::FullyEncoded),
              "net://p/Music/Set%201");

    // Nothing is removed, renamed or made on the peer's drive.
    EXPECT_FALSE(offMain([&] { return QFile::remove("/net:/" + peerText + "/Music/a b.mp3"); }));
    EXPECT_FALSE(offMain([&] {
        return QFile::rename("/net:/" + peerText + "/Music/a b.mp3", "/net:/" + peerText + "/Music/b.mp3");
    }));
    EXPECT_FALSE(offMain([&] { return QDir("/net:/" + peerText + "/Music").mkdir("new"); }));
    EXPECT_FALSE(offMain([&] { return QDir("/net:/" + peerText + "/Music").rmdir("Sets"); }));
    EXPECT_TRUE(QFileInfo::exists(folder.path() + "/a b.mp3"));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/b.mp3")) << "a failed rename creates nothing";
}

namespace {
// Counts the queued calls an object receives.
struct QueuedCallCounter : QObject
{
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A queued call reaches its object as a MetaCall event. Returning false lets the event go
        // on to the service, so counting doesn't change what happens.
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
    int calls = 0;
};
} // namespace

TEST_F(NfsShares, OnlyAnAcceptedRequestQueuesOneProcessingStep)
{
    QueuedCallCounter counter;
    nfs->installEventFilter(&counter);
    peerAsks(veyNfsMessages::eInfoRequest, 40, "");
    ASSERT_EQ(answer().type, veyNfsMessages::eInfo);
    // The condition is never true, so this just runs the events for 50 milliseconds, which gives a
    // step that was wrongly queued the time to show up.
    qm25test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(counter.calls, 0) << "an info request leaves no work";

    peerAsks(veyNfsMessages::eDirectoryRequest, 41, "/");
    ASSERT_EQ(answer().type, veyNfsMessages::eDirectoryContents);
    ASSERT_EQ(answer().type, veyNfsMessages::eDirectoryInfo);
    EXPECT_TRUE(qm25test::waitUntil([&] { return counter.calls >= 1; }));
    // At least one step has come by now; the extra time is there to catch a second one.
    qm25test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(counter.calls, 1);
    EXPECT_FALSE(nfs->morePending());
    nfs->removeEventFilter(&counter);
}

// ---------------------------------------------------------------------------------------------
// A peer that asks for more than it could use: its first files and folders stay served, the
// rest is refused, and this player's descriptors and memory stay bounded.

#include "network/tests/HostilePeerSupport.h"
#include "network/nfs/veyNfsLocalFile.h"
#include "network/nfs/veyNfsSubDirectory.h"

namespace {

// The answers that came until the player fell quiet, by type.
struct Answers
{
    QList<Message> all;
    int count(qint32 type, const std::function<bool(const Message&)>& also = {}) const
    {
        int n = 0;
        // An empty function cannot be called, so it is tested first; without a condition the type
        // alone decides.
        for (const Message& m : all)
            n += m.type == type && (!also || also(m));
        return n;
    }
};

} // namespace

class NfsFlood : public NfsShares
{
protected:
    // Many requests, packed into few packets as a peer can.
    void peerSendsMany(const QList<Message>& messages)
    {
        // 4000 requests make 20 packets this way. mid() gives a shorter last piece when the number
        // is no multiple of 200.
        for (int i = 0; i < messages.size(); i += 200)
            peerSends(messages.mid(i, 200));
    }
    // Collects answers until the host falls quiet; until `expected` have come, a slow host (a
    // loaded or instrumented build) gets a long wait instead of counting as quiet.
    Answers drain(int expected = 0)
    {
        Answers answers;
        for (;;) {
            const auto wait = answers.all.size() < expected ? std::chrono::milliseconds(30000)
                                                            : std::chrono::milliseconds(500);
            // This reads through nextSent and not answer(), so a host name that has not been read
            // yet is collected too. An invalid message means that the wait ran out, which is how
            // the end is recognised.
            const Message m = nextSent(wait);
            if (!m.isValid())
                return answers;
            answers.all << m;
        }
    }
};

TEST_F(NfsFlood, FileAndFolderIdsBeyondTheLimitsAreRefused)
{
    writeFile("track.mp3", QByteArray(5000, 't'));
    for (int i = 0; i < 100; ++i)
        QDir(folder.path()).mkpath(QStringLiteral("Sets/d%1").arg(i));
    // What the peer opened first.
    peerAsks(veyNfsMessages::eFileRequest, 1, "/Music/track.mp3");
    Message first = answer();
    ASSERT_EQ(first.fileFlags, 1);
    // The baseline is taken with the first file already open, so the difference below covers only
    // what the flood adds.
    const int descriptors = hostile::openDescriptors();

    QList<Message> requests;
    // The two runs of ids lie apart and don't meet id 1. The 2000 file ids all name one file,
    // while the 2000 folder ids are spread over 100 folders, so the limits must hold for ids and
    // not for distinct paths.
    for (quint32 id = 1000; id < 3000; ++id) {
        Message m = request(veyNfsMessages::eFileRequest, id);
        m.filePath = "/Music/track.mp3";
        requests << m;
    }
    for (quint32 id = 5000; id < 7000; ++id) {
        Message m = request(veyNfsMessages::eDirectoryRequest, id);
        m.directoryPath = QStringLiteral("/Music/Sets/d%1").arg(id % 100);
        requests << m;
    }
    peerSendsMany(requests);
    const Answers answers = drain(4000);
    const int opened =
        answers.count(veyNfsMessages::eFileInfo, [](const Message& m) { return m.fileFlags == 1; });
    const int listed =
        answers.count(veyNfsMessages::eDirectoryInfo, [](const Message& m) { return m.directoryExists; });
    EXPECT_EQ(opened, veyNfsRootDirectory::MaxOpenFilesPerPeer - 1) << "one was open already";
    EXPECT_EQ(answers.count(veyNfsMessages::eFileInfo), 2000) << "every request is answered";
    EXPECT_EQ(listed, veyNfsRootDirectory::MaxFolderIdsPerPeer);
    EXPECT_EQ(answers.count(veyNfsMessages::eDirectoryInfo), 2000);
    // A descriptor per open file, a watch per served folder, and their listings' handles.
    EXPECT_LE(hostile::openDescriptors() - descriptors, opened + 2 * listed + 8);

    // The first file is still served to it.
    Message pages = request(veyNfsMessages::eFileDataRequest, 1);
    pages.requestedPages.assignRanges({{0, 0}});
    peerSends({pages});
    Message data;
    do
        data = answer();
    while (data.isValid() && data.type != veyNfsMessages::eFileData);
    EXPECT_EQ(data.objectId, 1u);
    EXPECT_EQ(data.data.size(), 4096);

    // Releasing makes room again.
    peerSends({request(veyNfsMessages::eFileRelease, 1000), request(veyNfsMessages::eFileRelease, 1001)});
    peerAsks(veyNfsMessages::eFileRequest, 9000, "/Music/track.mp3");
    EXPECT_EQ(answer().fileFlags, 1);
}

// A peer writes 32 MB and syncs only at the end: its writes are not all held in memory, and
// the sync leaves every byte of them in the file.
TEST_F(NfsFlood, UnsyncedWritesAreBoundedAndNothingIsLost)
{
    writeFile("set.db", QByteArray());
    peerAsks(veyNfsMessages::eFileRequest, 7, "/Music/set.db");
    ASSERT_EQ(answer().fileFlags, 1);
    // 2000 writes of 16384 bytes are 32768000 bytes in all. Each offset is a multiple of 16384 and
    // so lies on a page boundary, as writes must.
    constexpr int Writes = 2000, Size = 16384;
    const qint64 resident = hostile::residentBytes();
    qint64 most = 0;
    for (int i = 0; i < Writes; ++i) {
        Message write = request(veyNfsMessages::eFileWriteRequest, 7);
        write.offset = qint64(i) * Size;
        // The letter follows from the number of the write, so a lost or misplaced block can be
        // told from its content later.
        write.data = QByteArray(Size, char('a' + i % 26));
        peerSends({write});
        // The peer's end lives in this process too: what it sent is taken at once.
        QCoreApplication::processEvents();
        if (i % 100 == 0)
            most = std::max(most, hostile::residentBytes() - resident);
    }
    // One beyond the largest file size is refused, and makes the sync fail; nothing else is lost.
    Message far = request(veyNfsMessages::eFileWriteRequest, 7);
    far.offset = veyNfsLocalFile::MaxFileSize;
    far.data = "x";
    peerSends({far, request(veyNfsMessages::eFileSyncRequest, 7)});
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return QFileInfo(local("set.db")).size() == qint64(Writes) * Size; },
                            std::chrono::seconds(20)));
    most = std::max(most, hostile::residentBytes() - resident);
    // The limit is 25165824 bytes, well under the 32768000 written, so keeping all the writes in
    // memory would break it.
    EXPECT_LT(most, 24 * 1024 * 1024) << "32 MB of writes";
    QFile file(local("set.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A step of 97 gives 21 samples. 97 leaves 19 when divided by 26, which shares no factor with
    // 26, so each of them expects a different letter.
    for (int i = 0; i < Writes; i += 97) {
        file.seek(qint64(i) * Size);
        EXPECT_EQ(file.read(Size), QByteArray(Size, char('a' + i % 26))) << i;
    }
}

// Paths asked for and let go again, thousands of them: the tables they passed through are
// empty afterwards.
TEST_F(NfsFlood, ReleasedFilesAndFoldersLeaveNoTrace)
{
    QDir(folder.path()).mkpath("Sets");
    QList<Message> requests;
    // Each open is followed at once by its release, and every tenth round adds a folder in the
    // same way. Adding 100000 keeps the folder ids clear of the file ids 1 to 3000.
    for (quint32 id = 1; id <= 3000; ++id) {
        Message open = request(veyNfsMessages::eFileRequest, id);
        open.filePath = QStringLiteral("/Music/missing-%1.mp3").arg(id);
        requests << open << request(veyNfsMessages::eFileRelease, id);
        if (id % 10 == 0) {
            Message list = request(veyNfsMessages::eDirectoryRequest, 100000 + id);
            list.directoryPath = "/Music/Sets";
            requests << list << request(veyNfsMessages::eDirectoryRelease, 100000 + id);
        }
    }
    peerSendsMany(requests);
    drain();
    // The answers have been drained, so whatever is still listed here would be left over from ids
    // already released.
    const veyNfsRootDirectory::Work work = nfs->rootDirectory()->takeWork();
    EXPECT_TRUE(work.files.isEmpty()) << work.files.size();
    EXPECT_TRUE(work.subDirectories.isEmpty()) << work.subDirectories.size();
    // The table of paths is only held to a bound; it need not be empty straight after the
    // releases.
    EXPECT_LE(nfs->fileFactory()->pathCount(), 512u) << "3 000 paths were named";
}

TEST_F(NfsService, OneFolderObjectPerUrlWhileItsPeerIsReachable)
{
    EXPECT_EQ(nfs->getDirectory(QUrl("net://")), nfs->hostDirectory()) << "the peer list, before any peer";
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return bool(nfsHost()); }));
    EXPECT_EQ(nfs->getDirectory(QUrl("net://")), nfs->hostDirectory());
    for (const char* url : {"net://not-a-uuid/Music", "net://0b7e2c1a-5f3d-4e61-8d2b-93c4a1f0e722/Music",
                            "file:///1b4e28ba-2fa1-11d2-883f-0016d3cca427"})
        EXPECT_FALSE(nfs->getDirectory(QUrl(url))) << url;

    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 "detailed.vey.network.filetransfer.debug=true");
    const QUrl music("net://1b4e28ba-2fa1-11d2-883f-0016d3cca427/Music");
    const vey::refptr<veyNfsDirectory> first = nfs->getDirectory(music);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectId(), 1u) << "ids start at 1; the refused URLs took none";
    EXPECT_EQ(nfs->getDirectory(music), first);
    EXPECT_EQ(log.count("Directory already exists for path:"), 1);
    const vey::refptr<veyNfsDirectory> sets = nfs->getDirectory(QUrl(music.toString() + "/Sets"));
    ASSERT_TRUE(sets);
    EXPECT_EQ(sets->objectId(), 2u);

    // The connection drops: the peer stays known, but its old folder is replaced, not revived.
    peer->setConnected(false);
    ASSERT_TRUE(first->isUnavailable());
    const vey::refptr<veyNfsDirectory> again = nfs->getDirectory(music);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    // The new folder takes the next number; ids of objects that have ended are not used again.
    EXPECT_EQ(again->objectId(), 3u);
    EXPECT_TRUE(log.contains("Found unavailable directory in map:"));
    EXPECT_TRUE(first->isUnavailable());
}

namespace {
// Whether more work was pending each time a processing pass came in.
struct PassRecorder : QObject
{
    explicit PassRecorder(const veyNfs* service) : nfs(service) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the event before the service does, so the value recorded is what the
        // earlier passes left behind and not what this pass is about to do.
        if (event->type() == QEvent::MetaCall)
            pendingAtPass << nfs->morePending();
        return false;
    }
    const veyNfs* nfs;
    QList<bool> pendingAtPass;
};
} // namespace

// A listing of three pages goes out one page per pass; a pass that leaves work queues the
// next one itself, and passes with nothing to do queue none.
TEST_F(NfsShares, EachPassThatLeavesWorkQueuesTheNext)
{
    QDir(folder.path()).mkpath("Sets");
    for (int i = 0; i < 150; ++i)
        QDir(local("Sets")).mkdir(QStringLiteral("d%1").arg(i));
    for (int i = 0; i < 30; ++i)
        writeFile(QStringLiteral("Sets/f%1.mp3").arg(i), "x");
    PassRecorder passes(nfs.get());
    // Installed after the set-up, so that passes from registering the peer and mounting the folder
    // are not recorded.
    nfs->installEventFilter(&passes);
    peerAsks(veyNfsMessages::eDirectoryRequest, 9, "/Music/Sets");
    ASSERT_EQ(answer().type, veyNfsMessages::eDirectoryInfo);
    QList<bool> firsts;
    for (int page = 0; page < 3; ++page) {
        const Message m = answer();
        ASSERT_EQ(m.type, veyNfsMessages::eDirectoryContents);
        firsts << m.isFirst;
    }
    EXPECT_EQ(firsts, (QList<bool>{true, false, false})) << "each page once";
    EXPECT_TRUE(qm25test::waitUntil([&] { return !nfs->morePending(); }));
    // The listing is finished before these two calls. Each of them brings one pass, and neither
    // pass may queue another, which keeps the total at five.
    nfs->triggerProcessing();
    nfs->triggerProcessing();
    EXPECT_TRUE(qm25test::waitUntil([&] { return passes.pendingAtPass.size() >= 5; }));
    nfs->removeEventFilter(&passes);
    // The request's pass found two more pages: two passes followed, each queued while work
    // was pending; the two asked for afterwards found none.
    EXPECT_EQ(passes.pendingAtPass, (QList<bool>{false, true, true, false, false}));
    EXPECT_FALSE(nfs->morePending());
    EXPECT_FALSE(remoteService->packetsAvailable()) << "no page sent twice";
}

#include "network/filetransfer/FileTransferController.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

// The debugging aid of the file-transfer node walks a peer's folder through Qt's file classes.
TEST_F(TwoNfsPlayers, DebugPrintFolderListsAPeersFolderIntoTheLog)
{
    registerMappingTranslators();
    const vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    const auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    const auto controller = vey::makeRefcounted<FileTransferController>(a.nfs, a.factory, client.get());
    QDir(folder.path()).mkpath("Sets/Warm up");
    QFile track(folder.path() + "/Sets/Warm up/a.mp3");
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("abc");
    track.close();

    const QString peer = "net://" + kB.toString().mid(1, 36);
    const QString local = "/net:/" + kB.toString().mid(1, 36);
    // Set from another thread, which the walk then blocks while this one delivers the answers.
    const auto print = [&](const QString& url) {
        // A new capture for each call keeps the lines of one walk apart from those of the walk
        // before. Debug output is off by default for this category or may be, so it is switched on
        // here.
        qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                     "vey.tessel.controller.filetransfer.debug=true");
        offMain([&] {
            // Setting the property runs the walk inside the call, so once offMain returns the log
            // is complete and can be copied.
            map->findProperty(QByteArray("/Client/FileTransfer/DebugPrintFolder"))
                ->setState(StateValue::makeUrlState(QUrl(url), true, false));
            return 0;
        });
        return log.messages();
    };
    const auto contains = [](const std::vector<std::string>& lines, const QString& text) {
        // Returns the number of matching lines and not just yes or no, so expecting 1 also finds
        // an entry that is listed twice.
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return QString::fromStdString(l).contains(text); });
    };

    std::vector<std::string> lines = print(peer + "/Music");
    EXPECT_EQ(contains(lines, "PATH: \"" + local + "/Music\""), 1);
    for (const char* entry : {"/Music/Sets\"", "/Music/Sets/Warm up\"", "/Music/Sets/Warm up/a.mp3\""})
        EXPECT_EQ(contains(lines, "entry:  \"" + local + entry), 1) << entry << " (recursively)";

    lines = print(peer + "/Music/nothing");
    EXPECT_EQ(contains(lines, "PATH:"), 1);
    EXPECT_EQ(contains(lines, "entry: "), 0) << "a folder that does not exist lists nothing";
    // An empty URL starts no walk, so not even the line with the path appears.
    EXPECT_EQ(contains(print(QString()), "PATH:"), 0);
    controller->detach(true);
}
