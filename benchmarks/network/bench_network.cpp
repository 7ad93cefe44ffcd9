// File layer, content packages, discovery and freeze checks. Each pair of benchmarks
// measures our layer and its bare baseline on the same data in the same run.

#include "network/discovery/Receiver.h"
#include "network/discovery/Sender.h"
#include "network/file/veyFileFactory.h"
#include "network/freeze/veyFreezeDetector.h"
#include "network/vfs/veyVfs.h"
#include "network/vfs/veyVfsFileEngine.h"

#include "network/tests/VfsFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times plain and vfs file reads, locking, file object creation, package merging, datagram
// handling and freeze checks with Google Benchmark. The BENCHMARK lines register their functions
// during static initialization, and main then runs whichever the command line selects. The read
// benchmarks report bytes per second, so a layer and its baseline compare directly when they cover
// the same number of bytes. Two fixtures, the big file and the package set, are function-local
// statics: the first caller builds them, later callers share them, and they stay until the process
// exits.
constexpr int64_t BigFileSize = 100 * 1024 * 1024;

// One 100 MB file for both readers, written once.
const QString& bigFile()
{
    // Declared before the path because the path's initializer writes into this folder. As a static
    // it keeps the folder until exit, when its destructor removes it with the file.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + "/big.bin";
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'x');
        // BigFileSize must stay a multiple of the block: 100 writes of 1,048,576 bytes give
        // exactly 104,857,600, the size both readers report per iteration. Another size would
        // round the file up to a whole block.
        for (int64_t written = 0; written < BigFileSize; written += block.size())
            f.write(block);
        return p;
    }();
    return path;
}

void BM_QFileRead4K(benchmark::State& state)
{
    char buffer[4096];
    for (auto _ : state) {
        QFile file(bigFile());
        file.open(QIODevice::ReadOnly);
        // Zero at the end of the file and -1 on an error both end the loop.
        while (file.read(buffer, sizeof buffer) > 0) {
        }
    }
    state.SetBytesProcessed(state.iterations() * BigFileSize);
}
BENCHMARK(BM_QFileRead4K)->Unit(benchmark::kMillisecond);

void BM_StdFileRead4K(benchmark::State& state)
{
    auto factory = std::make_shared<veyFileFactory>(false);
    // Converted once here, so the loop doesn't time the change to UTF-8.
    const QByteArray path = bigFile().toUtf8();
    char buffer[4096];
    for (auto _ : state) {
        vey::refptr<veyFile> file = factory->createFile(path.constData(), 0);
        file->open(veyFile::Read | veyFile::Raw);
        while (file->read(buffer, sizeof buffer) > 0) {
        }
    }
    state.SetBytesProcessed(state.iterations() * BigFileSize);
}
BENCHMARK(BM_StdFileRead4K)->Unit(benchmark::kMillisecond);

void BM_LockUnlockPair(benchmark::State& state)
{
    QTemporaryDir dir;
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> file = factory->createFile((dir.path() + "/db").toUtf8().constData(), 0);
    vey::refptr<veyFile> other = factory->createFile((dir.path() + "/db").toUtf8().constData(), 0);
    // A second file object on the same path holds a shared lock for the whole run, so the timed
    // locks are taken beside another reader.
    other->lock(veyFileLock::SHARED);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->lock(veyFileLock::SHARED));
        // Gives the lock back so that the next iteration has to acquire it again.
        benchmark::DoNotOptimize(file->lock(veyFileLock::NONE));
    }
}
BENCHMARK(BM_LockUnlockPair);

void BM_CreateFile10000(benchmark::State& state)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 10000; ++i)
        paths.push_back("/tmp/qm25-bench/track-" + std::to_string(i) + ".mp3");
    for (auto _ : state) {
        // A new factory each round has seen none of the 10,000 paths, so no round finds objects
        // that an earlier round's factory made.
        auto factory = std::make_shared<veyFileFactory>(false);
        for (const std::string& path : paths)
            benchmark::DoNotOptimize(factory->createFile(path.c_str(), 0));
    }
}
BENCHMARK(BM_CreateFile10000)->Unit(benchmark::kMillisecond);

// A vfs with one scrambled 16 MB entry and one folder of 1000 files.
struct Packages
{
    Packages()
    {
        vfs = vey::makeRefcounted<veyVfs>(veyVfs::defaultKey());
        handler = std::make_unique<veyVfsFileEngineHandler>(vfs);
        vfsfixture::Dir big{"Big", {}, {{"data.bin", QByteArray(16 << 20, 'q')}}};
        vfsfixture::Dir many{"Many", {}, {}};
        for (int i = 0; i < 1000; ++i)
            many.files.push_back({"file" + QByteArray::number(i) + ".wav", "x"});
        // Built with the key of the vfs that will read it, and written in full before watchPath is
        // given the folder.
        vfsfixture::Writer::write(dir.path() + "/p.vfsb",
                                  vfsfixture::Writer().build({big, many}, true, vfs->key()));
        vfs->watchPath(dir.path().toUtf8().constData());
    }
    // Members are destroyed in reverse order: the handler goes first, then this reference to the
    // vfs, and the folder with the package last.
    QTemporaryDir dir;
    vey::refptr<veyVfs> vfs;
    std::unique_ptr<veyVfsFileEngineHandler> handler;
};

Packages& packages()
{
    static Packages p;
    return p;
}

void BM_VfsScrambledRead(benchmark::State& state)
{
    // Called for its side effect: the first call builds the package and the vfs, which must happen
    // before the timed loop.
    packages();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        QFile file("vfs:/Big/data.bin");
        // Unbuffered keeps QFile's own buffer out of the way, so the 64 KB requests go straight to
        // the file engine. The baseline opens its file the same way.
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        while (file.read(buffer.data(), qint64(buffer.size())) > 0) {
        }
    }
    state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_VfsScrambledRead)->Unit(benchmark::kMillisecond);

void BM_PlainRead64K(benchmark::State& state)
{
    packages();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        QFile file(packages().dir.path() + "/p.vfsb");
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Limits the baseline to the entry's 16 MB, though the package file also holds other data:
        // 16,777,216 bytes are 256 full reads of 65,536. Subtracting what was really read keeps
        // the count right after a short read.
        int64_t left = 16 << 20;
        qint64 n;
        while (left > 0 && (n = file.read(buffer.data(), qint64(buffer.size()))) > 0)
            left -= n;
    }
    state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_PlainRead64K)->Unit(benchmark::kMillisecond);

void BM_VfsFileFlagsIn1000(benchmark::State& state)
{
    packages();
    // The path differs in case from the stored "Many" and "file999.wav", and names the last of the
    // 1000 files added. The engine is made once, so the loop times only the flag query.
    std::unique_ptr<QAbstractFileEngine> engine(packages().handler->create("vfs:/many/FILE999.wav"));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            engine->fileFlags(QAbstractFileEngine::ExistsFlag | QAbstractFileEngine::FileType));
}
BENCHMARK(BM_VfsFileFlagsIn1000)->Unit(benchmark::kMicrosecond);

void BM_VfsMerge10000(benchmark::State& state)
{
    veyVfsDirectoryRecord root;
    root.children.resize(1);
    root.children[0].name = "Sounds";
    for (int i = 0; i < 10000; ++i)
        root.children[0].files.push_back({QString("f%1.wav").arg(i), i, 1});
    for (auto _ : state) {
        // A new index each round makes every merge start from nothing; its destruction is timed as
        // well.
        veyVfsIndex index;
        index.addPackage(root, nullptr);
        benchmark::DoNotOptimize(index.root().children.size());
    }
}
BENCHMARK(BM_VfsMerge10000)->Unit(benchmark::kMillisecond);

void BM_Datagrams1000(benchmark::State& state)
{
    // Datagrams below claim interface 2, which may be anything on this machine, so a fixed answer
    // replaces the real lookup. The setting is static and outlives the receiver, hence the reset
    // at the end.
    veyDiscoverer::Receiver::setInterfaceTypeLookup([](int) { return QNetworkInterface::Ethernet; });
    veyDiscoverer::Receiver receiver(0);
    QNetworkDatagram datagram(veyDiscoverer::Sender::datagram(QUuid::createUuid(), "player",
                                                              "DISCOVERER_HOWDY_", "QM25", "1.0", 4000));
    datagram.setInterfaceIndex(2);
    datagram.setSender(QHostAddress("192.168.1.2"), 51337);
    int hosts = 0;
    QObject::connect(&receiver, &veyDiscoverer::Receiver::newHost, [&] { ++hosts; });
    for (auto _ : state) {
        // The same datagram, with one UUID and one sender address, is handed straight to the
        // handler, so this measures repeated greetings from one player without socket traffic.
        for (int i = 0; i < 1000; ++i)
            receiver.handleDatagram(datagram);
    }
    benchmark::DoNotOptimize(hosts);
    veyDiscoverer::Receiver::setInterfaceTypeLookup(nullptr);
}
BENCHMARK(BM_Datagrams1000)->Unit(benchmark::kMillisecond);

void BM_FreezeCheck100(benchmark::State& state)
{
    using namespace veyFreezeDetector;
    FreezeChecker checker(Controller::instance());
    std::vector<ProbePtr> probes;
    for (int i = 0; i < 100; ++i) {
        probes.push_back(std::make_shared<Probe>(ProbeTimeoutMs));
        checker.addProbe(probes.back());
    }
    for (auto _ : state) {
        // Each probe is pinged just before the check, so the check sees 100 probes that have
        // recently answered. The time covers the pings too; BM_ProbePing gives the cost of one
        // alone.
        for (const ProbePtr& p : probes)
            p->ping();
        checker.onCheckInterval();
    }
}
BENCHMARK(BM_FreezeCheck100)->Unit(benchmark::kMicrosecond);

void BM_ProbePing(benchmark::State& state)
{
    veyFreezeDetector::Probe probe(veyFreezeDetector::ProbeTimeoutMs);
    for (auto _ : state)
        probe.ping();
}
BENCHMARK(BM_ProbePing);

} // namespace

int main(int argc, char** argv)
{
    // Created before any benchmark runs and alive until main returns, as Qt code used by the
    // benchmarks may need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
