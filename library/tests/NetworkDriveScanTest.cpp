// The device list's search for the drives other players share.
#include "core/tests/TestSupport.h"

#include "network/exchange/Host.h"
#include "library/models/DeviceModel.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DeviceModelRoles;

namespace {

// A shared folder with fixed answers: arrives is what waiting for its data returns, and entryList
// gives the folders either way. The timeouts asked for are kept in waits, so a test can check how
// often and how long the search waited.
struct ScriptedDirectory : veyNfsDirectory
{
    ScriptedDirectory(bool arrives, QStringList folders, bool writable = true)
        : veyNfsDirectory(vey::refptr<veyNfsHost>(), 0), arrives(arrives), folders(std::move(folders)),
          writable(writable)
    {
    }
    QStringList entryList(QDir::Filters, bool* complete) override
    {
        if (complete)
            *complete = true;
        return folders;
    }
    bool waitForData(int64_t timeout) override
    {
        waits.push_back(timeout);
        return arrives;
    }
    bool isWritable() override { return writable; }

    bool arrives;
    QStringList folders;
    bool writable;
    std::vector<int64_t> waits;
};

// A device list whose remote hosts and directories come from the two containers below instead of
// the network. The search itself is the one of DeviceModel.
class ScanModel : public DeviceModel
{
public:
    ScanModel() : DeviceModel(nullptr, nullptr, nullptr, nullptr) { setNetworkDrivesEnabled(true); }
    // A search still running would call the overrides below and read hosts and directories, which
    // are destroyed right after this body. It has to end first.
    ~ScanModel() override { waitForSearches(); }
    using DeviceModel::internalUpdateNetworkDrives;
    using DeviceModel::setNetworkDrivesEnabled;

    vey::refptr<veyNfsHost> addHost(const QString& name)
    {
        auto host = vey::makeRefcounted<veyNfsHost>(
            vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid::createUuid()));
        host->setName(name);
        hosts.append(host);
        return host;
    }
    vey::refptr<ScriptedDirectory> share(const QString& url, bool arrives, QStringList folders = {},
                                         bool writable = true)
    {
        auto directory = vey::makeRefcounted<ScriptedDirectory>(arrives, std::move(folders), writable);
        directories.insert(url, directory);
        return directory;
    }

    QList<vey::refptr<veyNfsHost>> hosts;
    QMap<QString, vey::refptr<veyNfsDirectory>> directories;

protected:
    QList<vey::refptr<veyNfsHost>> remoteHosts() const override { return hosts; }
    vey::refptr<veyNfsDirectory> remoteDirectory(const QUrl& url) const override
    {
        // A URL that was never shared gives a null reference, which is how the tests make a host
        // or drive unreachable.
        return directories.value(url.toString());
    }
};

QString root(const vey::refptr<veyNfsHost>& host)
{
    // The same text serves as key in directories; a drive is this plus its name, such as "/USB1".
    return host->rootUrl().toString();
}

// Of four hosts two are found: Silent never delivers its data and Unreachable has no directory.
// Empty stays in the result although it shares nothing.
TEST(NetworkDriveScan, SilentHostsAreLeftOutLateDrivesListedAndASecondSearchRequested)
{
    ScanModel model;
    QSignalSpy retry(&model, &DeviceModel::delayStartNetworkDriveUpdate);
    const auto silent = model.addHost("Silent");
    const auto empty = model.addHost("Empty");
    const auto full = model.addHost("Full");
    const auto unreachable = model.addHost("Unreachable");
    model.share(root(silent), false, {"USB1"});
    model.share(root(empty), true);
    // GONE is in the listing but gets no directory of its own, so it must be missing from the
    // drives found.
    const auto fullDirectory = model.share(root(full), true, {"USB1", "SD", "GONE"});
    model.share(root(full) + "/USB1", true, {}, false);
    // SD does not deliver in time. Unlike a silent host it is still listed, with the default flags
    // of a writable, migrated drive.
    const auto late = model.share(root(full) + "/SD", false);

    qm25test::MessageCapture log;
    const QList<HostInfo> found = model.internalUpdateNetworkDrives();

    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].host, empty);
    EXPECT_TRUE(found[0].drives.isEmpty());
    EXPECT_EQ(found[1].host, full);
    ASSERT_EQ(found[1].drives.size(), 2);
    EXPECT_EQ(found[1].drives[0].name, "USB1");
    EXPECT_TRUE(found[1].drives[0].readOnly);
    EXPECT_EQ(found[1].drives[1].name, "SD");
    EXPECT_FALSE(found[1].drives[1].readOnly);
    EXPECT_TRUE(found[1].drives[1].mountable && found[1].drives[1].migrated && !found[1].drives[1].migrating);
    // One wait of 5000 each, so a late folder is not waited for again within the same search.
    EXPECT_EQ(late->waits, std::vector<int64_t>{5000});
    EXPECT_EQ(fullDirectory->waits, std::vector<int64_t>{5000});

    const QString scan = "QList<HostInfo> DeviceModel::internalUpdateNetworkDrives()";
    EXPECT_TRUE(log.contains(scan + " HostDirectory waitForData"));
    EXPECT_TRUE(log.contains(scan + " unable to get hostDirectory for"));
    // One request for a further search, however many folders were late or missing.
    EXPECT_EQ(retry.count(), 1);
    EXPECT_TRUE(model.isNetworkDriveUpdatePending());

    // Everybody answers: no further search.
    model.hosts = {empty};
    retry.clear();
    model.internalUpdateNetworkDrives();
    EXPECT_EQ(retry.count(), 0);

    model.setNetworkDrivesEnabled(false);
    EXPECT_TRUE(model.internalUpdateNetworkDrives().isEmpty());
}

TEST(NetworkDriveScan, NetworkRowsFollowTheSearchAfterTheLocalRows)
{
    ScanModel model;
    // The name sorts behind those of the network drives, so its place in row 0 shows that local
    // rows come first regardless of name.
    model.addDevice({{ShortName, "zzz"}, {Type, 1}, {Path, "/media/zzz"}});
    const auto host = model.addHost("Booth");
    const auto hostDirectory = model.share(root(host), true, {"USB1", "ARCHIVE"});
    model.share(root(host) + "/USB1", true, {}, false);
    model.share(root(host) + "/ARCHIVE", true);

    model.updateNetworkDrives();
    ASSERT_TRUE(qm25test::waitUntil([&] { return model.rowCount() == 3; }));
    const auto value = [&](int row, int role) { return model.data(model.index(row, 0), role); };
    EXPECT_EQ(value(0, Path).toString(), "/media/zzz");
    // Shared as USB1, ARCHIVE but listed the other way round: the network rows are sorted, not
    // kept in the host's order.
    EXPECT_EQ(value(1, Path).toString(), root(host) + "/ARCHIVE");
    EXPECT_EQ(value(2, Path).toString(), root(host) + "/USB1");
    EXPECT_EQ(value(2, Type).toInt(), NetworkDriveType);
    EXPECT_EQ(value(2, Identifier).toString(), "Booth");
    EXPECT_TRUE(value(2, ReadOnly).toBool());
    EXPECT_FALSE(value(2, IsLocal).toBool());

    // The host's folder reports a change: the next search drops the drive that went.
    hostDirectory->folders = QStringList{"USB1"};
    // The folders are changed before the signal, since the search it sets off reads them. The test
    // starts no search itself here.
    emit hostDirectory->changed();
    ASSERT_TRUE(qm25test::waitUntil([&] { return model.rowCount() == 2; }));
    EXPECT_EQ(value(1, Path).toString(), root(host) + "/USB1");
}

} // namespace
