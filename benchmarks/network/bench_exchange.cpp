#include "network/discovery/HostController.h"
#include "network/discovery/Interfaces.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/Host.h"
#include "network/exchange/PacketStream.h"
#include "network/exchange/Service.h"

#include <QByteArray>
#include <QEventLoop>
#include <QSharedPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

constexpr int FrameSize = 4096;
constexpr int FrameCount = 100 * 1024 * 1024 / FrameSize;

QByteArray frames()
{
    QByteArray out;
    out.reserve(FrameCount * (FrameSize + 4));
    const QByteArray payload(FrameSize, 'p');
    uchar header[4];
    qToBigEndian<qint32>(FrameSize, header);
    for (int i = 0; i < FrameCount; ++i) {
        out.append(reinterpret_cast<const char*>(header), 4);
        out.append(payload);
    }
    return out;
}

// 100 MB of 4 KiB frames over loopback TCP; the receiving side either frames them into
// packets or, as the baseline of the same run, only drains the bytes.
void transfer(benchmark::State& state, bool framed)
{
    const QByteArray data = frames();
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback listener");
        return;
    }
    const quint16 port = listener.serverPort();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread writer([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000))
                return;
            for (qint64 at = 0; at < data.size();) {
                const qint64 n = socket.write(data.constData() + at, qMin<qint64>(1 << 20, data.size() - at));
                if (n <= 0)
                    break;
                socket.waitForBytesWritten(-1);
                at += n;
            }
            while (!done.load())
                socket.waitForReadyRead(10);
        });
        if (!listener.waitForNewConnection(5000)) {
            done = true;
            writer.join();
            state.SkipWithError("no connection");
            return;
        }
        QTcpSocket* accepted = listener.nextPendingConnection();
        accepted->setParent(nullptr);
        const QSharedPointer<QTcpSocket> socket(accepted);
        if (framed) {
            // Packets are taken as they come, as a service does in the exchange thread's event
            // loop: a stream holds back what nobody takes.
            PacketStream stream(socket);
            int taken = 0;
            QEventLoop loop;
            const auto take = [&] {
                while (stream.packetsAvailable() > 0 && !stream.nextPacket().isNull())
                    ++taken;
                if (taken >= FrameCount)
                    loop.quit();
            };
            QObject::connect(&stream, &PacketStream::packetReady, &loop, take, Qt::QueuedConnection);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            take();
            if (taken < FrameCount)
                loop.exec();
            if (taken != FrameCount)
                state.SkipWithError("packets lost");
        } else {
            qint64 got = 0;
            while (got < data.size() && socket->waitForReadyRead(5000))
                got += socket->readAll().size();
        }
        done = true;
        writer.join();
    }
}

} // namespace

void BM_PacketStreamReceive100MB(benchmark::State& state)
{
    transfer(state, true);
}
BENCHMARK(BM_PacketStreamReceive100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReceive100MB(benchmark::State& state)
{
    transfer(state, false);
}
BENCHMARK(BM_PlainReceive100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A blocking write from another thread: carried to the service's thread, sent there, and
// answered back.
void BM_ServiceWriteAcrossThreads(benchmark::State& state)
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    auto* client = new QTcpSocket;
    client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!client->waitForConnected(5000) || !listener.waitForNewConnection(5000)) {
        delete client;
        state.SkipWithError("no loopback connection");
        return;
    }
    QTcpSocket* accepted = listener.nextPendingConnection();
    QThread exchange;
    exchange.start();
    const auto host = vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid::createUuid());
    const vey::refptr<veyNetworkExchange::Service> service = host->getOrCreateService("BeatInfo", 1, nullptr);
    const QSharedPointer<QTcpSocket> socket(client, &QObject::deleteLater);
    client->moveToThread(&exchange);
    service->moveToThread(&exchange);
    QMetaObject::invokeMethod(
        service.get(), [&] { service->addStream(socket); }, Qt::BlockingQueuedConnection);
    const QByteArray packet(64, 'b');
    qint64 drained = 0;
    for (auto _ : state) {
        if (!service->writePacket(packet))
            state.SkipWithError("write failed");
        state.PauseTiming();
        drained += accepted->readAll().size();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(drained);
    QMetaObject::invokeMethod(
        service.get(), [&] { service->dropStreams(); }, Qt::BlockingQueuedConnection);
    exchange.quit();
    exchange.wait();
}
BENCHMARK(BM_ServiceWriteAcrossThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

namespace {

// Ten peers known to discovery and to the directory server; the local player has the
// greater uuid, so a beacon re-checks the address pairs and stale sockets without opening
// connections (the steady state of every beacon once the links are up).
struct TenPeers
{
    TenPeers()
    {
        for (int i = 0; i < 10; ++i) {
            const QUuid uuid(
                QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(i + 1, 8, 10, QLatin1Char('0')));
            controller.addHost(uuid, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)),
                               QStringLiteral("peer"), 1, QStringLiteral("QM25"));
        }
        for (const vey::refptr<veyDiscoverer::Host>& host : controller.hosts())
            server.onHostAdded(host);
    }
    veyDiscoverer::HostController controller{QUuid(QStringLiteral("{ffffffff-0000-4000-8000-000000000000}"))};
    veyNetworkExchange::DirectoryServer server{controller.ownUuid()};
};

} // namespace

// One beacon per peer, as discovery's greetings deliver them: each runs the connection check.
void BM_CheckConnectionsPerBeaconTenPeers(benchmark::State& state)
{
    TenPeers peers;
    const QList<vey::refptr<veyNetworkExchange::Host>> hosts = peers.server.hosts();
    if (hosts.size() != 10) {
        state.SkipWithError("peers missing");
        return;
    }
    for (auto _ : state) {
        for (const vey::refptr<veyNetworkExchange::Host>& host : hosts)
            emit host->beacon();
    }
    state.SetItemsProcessed(state.iterations() * hosts.size());
}
BENCHMARK(BM_CheckConnectionsPerBeaconTenPeers)->Unit(benchmark::kMicrosecond);

// Baseline of the same run: reading the local interface list, which every check does once.
void BM_LocalAddressEntries(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(veyDiscoverer::localAddressEntries());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalAddressEntries)->Unit(benchmark::kMicrosecond);
