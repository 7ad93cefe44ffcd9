/*
 * Checks which thread the file service lives on, how its byte budget becomes a page count, and who
 * keeps it alive. Each test builds the service through its static create function and inspects it
 * directly. Where a network is given, the factory comes first, is passed to the service, and only
 * then learns of it through setNfs.
 */
#include "network/tests/ExchangeTestSupport.h"

#include "network/exchange/HostEnumerator.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFileFactory.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(Nfs, WithoutANetworkItStaysOnTheCreatingThread)
{
    // Made on a worker thread, as the client set-up may be.
    vey::refptr<veyNfs> nfs;
    QThread* worker = QThread::create(
        [&] { nfs = veyNfs::create({}, std::make_shared<veyFileFactory>(false), 524288000); });
    worker->start();
    // The worker writes nfs, so nothing may read it until wait has returned true.
    ASSERT_TRUE(worker->wait(10000));
    ASSERT_TRUE(nfs);
    EXPECT_EQ(nfs->thread(), worker);
    EXPECT_EQ(nfs->hostEnumerator(), nullptr) << "no peers to follow";
    // The budget is split into 4096-byte pages: 524288000 / 4096 = 128000.
    EXPECT_EQ(nfs->pageCapacity(), 128000u);
    EXPECT_TRUE(nfs->pageCache());
    // The worker must outlive the thread() comparison above.
    delete worker;
}

TEST(Nfs, WithANetworkItLivesOnItsThreadAndFollowsThePeers)
{
    auto network = vey::makeRefcounted<exchangetest::FakeNetwork>();
    auto factory = std::make_shared<veyNfsFileFactory>(false);
    vey::refptr<veyNfs> nfs = veyNfs::create(network, factory, 4096 * 10);
    factory->setNfs(nfs);
    EXPECT_EQ(factory->nfs(), nfs);
    EXPECT_EQ(nfs->thread(), network->thread());
    ASSERT_NE(nfs->hostEnumerator(), nullptr);
    EXPECT_EQ(nfs->hostEnumerator()->requiredServices(), QStringList{QStringLiteral("FileTransfer")});
    EXPECT_EQ(nfs->pageCapacity(), 10u);
    factory->setNfs({});
}

// The service holds the factory; the factory only knows the service, so the owner's last
// reference ends it without anyone breaking a cycle first.
TEST(Nfs, TheFactoryDoesNotKeepTheServiceAlive)
{
    auto network = vey::makeRefcounted<exchangetest::FakeNetwork>();
    auto factory = std::make_shared<veyNfsFileFactory>(false);
    vey::refptr<veyNfs> nfs = veyNfs::create(network, factory, uint64_t(1) << 20);
    factory->setNfs(nfs);
    // 1 << 20 bytes are 1048576, and 1048576 / 4096 = 256.
    EXPECT_EQ(nfs->pageCapacity(), 256u);
    const vey::WeakRef<veyNfs> weak(nfs);
    nfs.reset();
    EXPECT_TRUE(qm25test::waitUntil([&] { return !weak.lock(); }));
    EXPECT_FALSE(factory->nfs());
}

} // namespace
