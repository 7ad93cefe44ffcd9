// A peer's file-sharing requests, as this player serves them from a shared folder: infos,
// listings, reads, writes, locks, truncations and deletions, with any ids and paths. Nothing
// outside the share is touched, and once the peer is gone it holds nothing here.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFileFactory.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsMessages.h"
#include "network/nfs/veyNfsLocalFile.h"
#include "network/nfs/veyNfsRootDirectory.h"
#include "network/nfs/veyNfsSubDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using veyNfsMessages::Message;

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const auto asking = [](qint32 type, quint32 id, const QString& path) {
        Message m = Message::make(type, id);
        m.infoPath = m.directoryPath = m.filePath = path;
        return veyNfsMessages::encode(m);
    };
    seeds.add(asking(veyNfsMessages::eInfoRequest, 1, QString()) +
              asking(veyNfsMessages::eDirectoryRequest, 2, QStringLiteral("/Music")) +
              asking(veyNfsMessages::eDirectoryRelease, 2, QString()));
    Message pages = Message::make(veyNfsMessages::eFileDataRequest, 3);
    pages.requestedPages.assignRanges({{0, 1}});
    seeds.add(asking(veyNfsMessages::eFileRequest, 3, QStringLiteral("/Music/track.mp3")) +
              veyNfsMessages::encode(pages) + asking(veyNfsMessages::eFileRelease, 3, QString()));
    Message write = Message::make(veyNfsMessages::eFileWriteRequest, 4);
    write.offset = 10;
    write.data = QByteArray(100, 'w');
    Message lock = Message::make(veyNfsMessages::eFileLockRequest, 4);
    lock.lockLevel = 2;
    Message truncate = Message::make(veyNfsMessages::eFileTruncateRequest, 4);
    truncate.size = 7;
    seeds.add(asking(veyNfsMessages::eFileRequest, 4, QStringLiteral("/Music/Sets/set.db")) +
              veyNfsMessages::encode(lock) + veyNfsMessages::encode(write) +
              veyNfsMessages::encode(Message::make(veyNfsMessages::eFileSyncRequest, 4)) +
              veyNfsMessages::encode(truncate));
    // Paths that lead out of the share: up, and through a link.
    seeds.add(asking(veyNfsMessages::eFileRequest, 5, QStringLiteral("/Music/../outside/secret")) +
              asking(veyNfsMessages::eFileDeleteRequest, 5, QStringLiteral("/Music/../outside/secret")));
    seeds.add(asking(veyNfsMessages::eDirectoryRequest, 6, QStringLiteral("/Music/out")) +
              asking(veyNfsMessages::eFileRequest, 7, QStringLiteral("/Music/out/secret")) +
              asking(veyNfsMessages::eFileDeleteRequest, 7, QStringLiteral("/Music/out/secret")));
}

// The exchange of this process alone: the file-sharing service lives on its thread.
class OwnNetwork : public veyNetworkExchange::AbstractNetwork
{
public:
    void start() override {}
    quint16 port() const override { return 0; }
    QList<vey::refptr<veyNetworkExchange::Host>> hosts() const override { return {}; }
    QThread* thread() const override { return QCoreApplication::instance()->thread(); }
};

const QByteArray Secret = "not for peers";

// This player sharing "<folder>/share" as "Music"; beside it a folder no peer may reach, which
// a link in the share points to.
struct Player
{
    Player()
    {
        qputenv("QM25_SYSROOT", folder.path().toLocal8Bit());
        QDir(folder.path()).mkpath(QStringLiteral("outside"));
        QFile secret(folder.path() + QStringLiteral("/outside/secret"));
        qm25fuzz::check(secret.open(QIODevice::WriteOnly) && secret.write(Secret) == Secret.size(),
                        "the folder beside the share is written");
        secret.close();
        fillShare();
        factory = std::make_shared<veyNfsFileFactory>(false);
        nfs = veyNfs::create(vey::makeRefcounted<OwnNetwork>(), factory, 4096 * 16);
        factory->setNfs(nfs);
        nfs->rootDirectory()->mountDirectory(QUrl::fromLocalFile(share()), QStringLiteral("Music"), 1000000);
    }

    QString share() const { return folder.path() + QStringLiteral("/share"); }
    // The share as each input finds it, whatever the one before wrote, truncated or deleted.
    void fillShare()
    {
        QDir(share()).removeRecursively();
        QDir(share()).mkpath(QStringLiteral("Sets"));
        for (const auto& [name, size] : {std::pair<const char*, int>{"track.mp3", 5000}, {"Sets/set.db", 300}}) {
            QFile file(share() + QLatin1Char('/') + QLatin1String(name));
            qm25fuzz::check(file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 't')) == size,
                            "the share is written");
        }
        QFile::link(folder.path() + QStringLiteral("/outside"), share() + QStringLiteral("/out"));
    }
    bool outsideAsItWas() const
    {
        QFile secret(folder.path() + QStringLiteral("/outside/secret"));
        return secret.open(QIODevice::ReadOnly) && secret.readAll() == Secret &&
               QDir(folder.path() + QStringLiteral("/outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                          QDir::Hidden) == QStringList{"secret"} &&
               QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
                   QStringList({"outside", "share"});
    }

    QTemporaryDir folder;
    std::shared_ptr<veyNfsFileFactory> factory;
    vey::refptr<veyNfs> nfs;
};

Player* player = nullptr;

// The service's processing steps queue themselves while they find work; a bounded number runs.
void runProcessing()
{
    for (int pass = 0; pass < 32; ++pass) {
        QCoreApplication::processEvents();
        if (!player->nfs->rootDirectory()->hasChanges() && !player->nfs->isTransmitting())
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qm25fuzz::initializeWithApplication(argc, argv, writeSeeds);
    static Player own;
    player = &own;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<Message> messages =
        veyNfsMessages::decodePacket(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    if (messages.isEmpty())
        return 0;
    // Each input is a peer of its own: what one left is not the next one's.
    const auto peer = vey::makeRefcounted<veyNfsHost>(
        vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid::createUuid()));
    for (const Message& message : messages) {
        player->nfs->onMessageReceived(peer.get(), message);
        runProcessing();
    }
    player->nfs->rootDirectory()->removePeer(peer);
    runProcessing();
    qm25fuzz::check(player->outsideAsItWas(), "a peer reached past the share");
    const veyNfsRootDirectory::Work left = player->nfs->rootDirectory()->takeWork();
    qm25fuzz::check(left.files.isEmpty() && left.subDirectories.isEmpty(), "a peer that went still holds files");
    player->fillShare();
    return 0;
}
