// Opening a device's databases on the job queue, and the migration message of the start-up.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "network/file/veyFileFactory.h"
#include "library/jobs/MigrateDatabaseJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/progress/MigrationProgressMessage.h"
#include "library/progress/ProgressManager.h"
#include "Librarian/tables/Information.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace librarian;
using jobtest::ProgressRecorder;

namespace {

class MigrateDatabaseJobTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir(m_dir.path()).mkpath("media/usb1");
    }
    ThreadWeaver::JobInterface::Status run(const std::shared_ptr<Device>& device, bool writable)
    {
        MigrateDatabaseJob job(m_librarian, device, writable);
        job.setProgressInterface(&m_progress);
        job.blockingExecute();
        return job.status();
    }

    ProgressRecorder m_progress;
};

class CountingProgress : public ProgressManager
{
public:
    std::atomic<int> changes{0};
    std::atomic<bool> offItsThread{false};

protected:
    void onMessageChanged() override
    {
        offItsThread = offItsThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        ++changes;
    }
};

} // namespace

TEST_F(MigrateDatabaseJobTest, StatusFollowsTheDeviceAndItsFiles)
{
    using Status = ThreadWeaver::JobInterface::Status;
    // A device that vanished before the run.
    EXPECT_EQ(run(nullptr, true), Status::Status_Failed);

    auto device = m_librarian->addDevice(media("usb1"), 0);
    EXPECT_EQ(run(device, true), Status::Status_Success);
    EXPECT_EQ(device->databases().size(), 3u);

    // A main file that cannot be made, and is not there: a link into a missing folder.
    QDir(m_dir.path()).mkpath("media/usb2/Halcyon Library");
    ASSERT_TRUE(QFile::link(m_dir.path() + "/missing/m.db",
                            QString::fromStdString(media("usb2/Halcyon Library/m.db"))));
    auto blocked = m_librarian->addDevice(media("usb2"), 0);
    EXPECT_EQ(run(blocked, true), Status::Status_Success);
    EXPECT_EQ(run(blocked, false), Status::Status_Failed);
}

TEST_F(MigrateDatabaseJobTest, OnlyItsOwnDevicesProgressCounts)
{
    // An old database on the drive, migrated by one step.
    auto device = m_librarian->addDevice(media("usb1"), 0);
    {
        auto database = Database::create(nullptr, media("usb1/Halcyon Library"), m_librarian, true, 1);
        ASSERT_NE(database, nullptr);
        ASSERT_EQ(database->setSchemaVersion({Information::kCurrentMajor, 3, 0}), 0);
    }
    m_librarian->addMigration(Information::kCurrentMajor, 3, [this](Database& database, const auto&) {
        // Another drive's progress arrives meanwhile.
        m_librarian->notifier()->notify(DatabaseMigrationNotification::Progress{media("usb9/x"), 0.25f});
        return database.setSchemaVersion(
            {Information::kCurrentMajor, Information::kCurrentMinor, Information::kCurrentPatch});
    });
    CountingProgress splash;
    MigrationProgressMessage message(m_librarian->notifier(), &splash);

    EXPECT_EQ(run(device, true), ThreadWeaver::JobInterface::Status_Success);
    std::vector<float> values;
    for (const auto& report : m_progress.reports())
        values.push_back(report.progress);
    // The step's two phases of the chain's 28 steps from 1.3.0 (this one jumps to the
    // current version), then the chain's end; the other drive's post is not among them.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.front(), -1.0f);
    EXPECT_FLOAT_EQ(values[1], 1.0f / 56);
    EXPECT_FLOAT_EQ(values[2], 2.0f / 56);
    EXPECT_EQ(values.back(), 1.0f);
    // Four progress notifications, one message change.
    EXPECT_EQ(splash.message(), "Migrating Database to latest version");
    EXPECT_EQ(splash.changes, 1);
}

// A drive migrating on another thread hands the message to the splash screen's own thread; once
// the start-up's message is gone, a message still on its way shows nothing.
TEST(MigrationProgressMessage, AMigrationOnAnotherThreadReachesTheSplashScreenOnItsOwnThread)
{
    const auto notifier = std::make_shared<vey::Notifier>();
    const auto post = [&notifier] {
        std::thread migrating([&notifier] {
            notifier->notify(DatabaseMigrationNotification::Progress{"/media/usb1/Halcyon Library", 0.5f});
        });
        migrating.join();
    };
    CountingProgress splash;
    {
        MigrationProgressMessage message(notifier, &splash);
        post();
        EXPECT_TRUE(qm25test::waitUntil([&splash] { return splash.changes == 1; }));
        EXPECT_EQ(splash.message(), "Migrating Database to latest version");
        EXPECT_FALSE(splash.offItsThread);

        splash.setMessage("Loading");
        splash.changes = 0;
        post();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(splash.changes, 0);
    EXPECT_EQ(splash.message(), "Loading");
}
