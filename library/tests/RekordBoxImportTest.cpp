// The import of another DJ program's device export on a drive: the export's change counter,
// which exports are offered for import, and one import at a time with its progress.
#include "library/tests/DriveEjectionFixture.h"

#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "library/controllers/RekordBoxImportJobController.h"
#include "library/import/RekordboxExportFile.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfsRootDirectory.h"

#include <QUrl>

#include <limits>

#include <QDataStream>
#include <QSignalSpy>
#include <QtEndian>

using namespace drivetest;

namespace {

// Writes "PIONEER/rekordbox/export.pdb" below the drive: zero, the page size, then the
// counter at byte 20; a size below 24 cuts the file short.
void writeExport(const QString& drive, quint32 pageSize, qint32 stamp, int size = 4096)
{
    QDir(drive).mkpath(QStringLiteral("PIONEER/rekordbox"));
    QByteArray bytes(4096, '\0');
    qToLittleEndian<quint32>(pageSize, bytes.data() + 4);
    qToLittleEndian<qint32>(stamp, bytes.data() + 20);
    QFile file(drive + QStringLiteral("/PIONEER/rekordbox/export.pdb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.left(size));
}

class RekordBoxImportTest : public DriveEjectionTest
{
protected:
    RekordBoxImportJobController& imports() const { return *controller->rekordBoxImportJobController(); }
    // The stored counter of the drive's last import, written as the import does.
    void storeCounter(const QString& drive, int counter)
    {
        auto device = m_librarian->deviceForPath(drive.toStdString());
        ASSERT_TRUE(device && device->database(1));
        ASSERT_EQ(
            device->database(1)->connection()->executeWithValues(
                "UPDATE Information SET lastRekordBoxLibraryImportReadCounter = ? WHERE id = 1", {counter}),
            0);
    }
    QString rootOf(const QString& drive) const
    {
        auto device = m_librarian->deviceForPath(drive.toStdString());
        return device ? QString::fromStdString(device->path()) : QString();
    }
    // A library controller with a file-sharing service that offers the drive, queueing its jobs
    // with the job controller given (none for null).
    vey::refptr<veyNfs> shareOverTheNetwork(const QUrl& drive, JobController* queue)
    {
        const vey::refptr<veyNfs> nfs = veyNfs::create({}, std::make_shared<veyFileFactory>(false), 1 << 20);
        controller->detach(true);
        controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, queue,
                                                 QStringLiteral("Halcyon Library"), 1, {}, nfs);
        controller->attachHotPlugger(plugger);
        nfs->mountDirectory(drive, QStringLiteral("USB1"), std::numeric_limits<int64_t>::max());
        return nfs;
    }
};

} // namespace

TEST(RekordboxExportFile, TheCounterIsReadWhereverTheHeaderFailsButNotPastTheFile)
{
    struct Case
    {
        const char* what;
        quint32 pageSize;
        int size;
        bool valid;
        int stamp;
    };
    for (const Case& c :
         {Case{"a valid header", 4096, 4096, true, 77}, Case{"another page size", 8192, 4096, false, 77},
          Case{"a file that ends before the counter", 4096, 22, true, -1}}) {
        QTemporaryDir drive;
        writeExport(drive.path(), c.pageSize, 77, c.size);
        EXPECT_EQ(RekordboxExportFile(drive.path()).isValid(), c.valid) << c.what;
        EXPECT_EQ(readRekordboxExportStamp(drive.path()), c.stamp) << c.what;
    }
    QTemporaryDir empty;
    EXPECT_EQ(readRekordboxExportStamp(empty.path()), -1) << "no export";
    EXPECT_TRUE(RekordboxExportFile(empty.path()).exportPath().isEmpty());
    EXPECT_EQ(readRekordboxExportStamp(empty.path() + "/missing"), -1) << "no drive";
}

TEST_F(RekordBoxImportTest, ProgressIsAnnouncedOnlyWhenItChanges)
{
    QSignalSpy progress(&imports(), &RekordBoxImportJobController::progressChanged);
    QSignalSpy message(&imports(), &RekordBoxImportJobController::progressMessageChanged);
    imports().setProgress(0.5);
    imports().setProgress(0.5);
    imports().setProgress(0.5 + 1e-15);
    EXPECT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(imports().property("progress").toDouble(), 0.5);
    imports().setProgressMessage("Importing Playlists");
    imports().setProgressMessage("Importing Playlists");
    EXPECT_EQ(message.count(), 1);
    imports().abortRunningJob(); // nothing runs: nothing happens
}

TEST_F(RekordBoxImportTest, DrivesArrivingWhileQueuedAreOfferedInOrderWhenTheirExportChanged)
{
    const QString changed = mount("usb2", "USB2");
    const QString same = mount("usb3", "USB3");
    writeExport(rootOf(changed), 4096, 5);
    writeExport(rootOf(same), 4096, 9);
    storeCounter(same, 9);
    EXPECT_TRUE(imports().wasRekordBoxDatabaseImportedBefore(rootOf(same)));
    EXPECT_FALSE(imports().wasRekordBoxDatabaseImportedBefore(rootOf(changed)));

    QSignalSpy requests(&imports(), &RekordBoxImportJobController::requestChanged);
    ASSERT_TRUE(imports().queueNotifications()) << "queued until the GUI is ready";
    for (const QString& drive : {rootOf(same), rootOf(usb1), rootOf(changed)})
        EXPECT_FALSE(imports().requestImportIfChanged(drive));
    EXPECT_EQ(requests.count(), 0);
    imports().setQueueNotifications(false);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(0).toString(), rootOf(usb1)) << "no export reads as changed";
    EXPECT_EQ(requests.at(1).at(0).toString(), rootOf(changed));
    EXPECT_FALSE(imports().requestImportIfChanged(rootOf(same)));
}

TEST_F(RekordBoxImportTest, AnImportRunsAloneShowsItsDriveAndEndsWithNoProgressLeft)
{
    QSignalSpy states(&imports(), &RekordBoxImportJobController::jobStateChanged);
    QSignalSpy finished(&imports(), &RekordBoxImportJobController::finished);
    imports().setProgress(0.25);
    const QString root = rootOf(usb1);
    imports().start(root);
    EXPECT_EQ(imports().currentlyProcessedDeviceName(), QStringLiteral("USB1"));
    EXPECT_FALSE(jobtest::jobNodeNamed(*map, QStringLiteral("RekordBox Import")).isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return states.count() == 2;
    }));
    EXPECT_EQ(states.at(0), (QVariantList{true, root}));
    EXPECT_EQ(states.at(1), (QVariantList{false, root}));
    EXPECT_EQ(finished.count(), 0) << "the import itself is not available: it ends failed";
    EXPECT_EQ(imports().progress(), 0.0);
    EXPECT_TRUE(imports().progressMessage().isEmpty());
    EXPECT_FALSE(imports().wasRekordBoxDatabaseImportedBefore(root)) << "nothing stored for a failed import";
}

TEST_F(RekordBoxImportTest, TheOtherPlayersDoNotReadADriveWhileItIsImported)
{
    const QString root = rootOf(usb1);
    const QUrl shared = QUrl::fromLocalFile(root);
    const vey::refptr<veyNfs> nfs = shareOverTheNetwork(shared, jobs.get());
    ASSERT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));

    QSignalSpy states(&imports(), &RekordBoxImportJobController::jobStateChanged);
    imports().start(root);
    EXPECT_TRUE(waitUntil([&] { return !nfs->rootDirectory()->isDirectoryMounted(shared); }));
    EXPECT_TRUE(nfs->blockedShares().value(shared)) << "held back while shared";
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return states.count() == 2;
    }));
    // Failed or not, the import ends by sharing the drive again.
    EXPECT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));
    EXPECT_TRUE(nfs->blockedShares().isEmpty());
}

TEST_F(RekordBoxImportTest, AnImportThatCannotBeQueuedLeavesTheDriveShared)
{
    const QString root = rootOf(usb1);
    const QUrl shared = QUrl::fromLocalFile(root);
    const vey::refptr<veyNfs> nfs = shareOverTheNetwork(shared, nullptr);
    ASSERT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));

    imports().start(root);
    QCoreApplication::processEvents();
    EXPECT_TRUE(nfs->rootDirectory()->isDirectoryMounted(shared)) << "no import ends to share it again";
    EXPECT_TRUE(nfs->blockedShares().isEmpty());
}

TEST_F(RekordBoxImportTest, AMigratedDriveAsksForTheImportOfItsChangedExportInsteadOfBeingChosen)
{
    const QString plain = mount("usb2", "USB2");
    writeExport(rootOf(usb1), 4096, 5);
    storeCounter(usb1, 4);
    imports().setQueueNotifications(false);
    QSignalSpy requests(&imports(), &RekordBoxImportJobController::requestChanged);
    for (const QString& drive : {usb1, plain}) {
        const auto device = m_librarian->deviceForPath(drive.toStdString());
        ASSERT_NE(device, nullptr);
        std::thread([&] {
            m_librarian->notifier()->notify(librarian::DeviceNotification::Migrated{{device}, true});
        }).join();
    }
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !devices().isMigrating() && requests.count() >= 1;
    }));
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.count(), 1) << "a drive without an export is not offered";
    EXPECT_EQ(requests.at(0).at(0).toString(), rootOf(usb1));
}
