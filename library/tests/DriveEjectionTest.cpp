// The library controller with its devices controller: device notifications, hot-plug, drive
// ejection and the current-device switch, over a fake hot-plugger and real temporary drives.
#include "library/tests/DriveEjectionFixture.h"

#include "library/tests/CollectionTestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisQueue.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/jobs/DriveRelease.h"
#include "library/controllers/ZonePlayerController.h"
#include "Librarian/library/Database.h"
#include "core/tests/TestSupport.h"
#include "network/controllers/BroadcastController.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfsRootDirectory.h"

#include <QJsonObject>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include <QSignalSpy>

using namespace drivetest;

// Checks what the fixture hands over before anything happens: the InitiallySelectCollectionDrives
// property exists and is on, the devices controller is the same object through the Qt property and
// the accessor, and usb1 is the one registered drive. The job controller goes last, because
// nothing after that point could still queue a job.
TEST_F(DriveEjectionTest, TheControllerIsBuiltWhole)
{
    EXPECT_TRUE(map->hasProperty(own("InitiallySelectCollectionDrives")));
    EXPECT_TRUE(on(own("InitiallySelectCollectionDrives")));
    EXPECT_EQ(controller->property("devicesController").value<QObject*>(), controller->devicesController());

    // A second subscription of the same member leaves one handler.
    auto notifier = m_librarian->notifier();
    notifier->subscribe<librarian::DeviceNotification::Added>(controller.get(),
                                                              &LibrarianController::onDeviceAdded);
    EXPECT_EQ(notifier->handlersFor(typeid(librarian::DeviceNotification::Added)).size(), 1u);

    EXPECT_EQ(controller->storageDevices(), QStringList{usb1});
    EXPECT_EQ(controller->property("jobController").value<QObject*>(), jobs.get());
    jobs->cancelAllJobs();
    // Once the test lets go of its job controller, the accessor and the Qt property must both
    // answer null. The library controller may therefore neither keep it alive nor hand out a stale
    // pointer.
    jobs.reset();
    EXPECT_EQ(controller->jobController(), nullptr);
    EXPECT_EQ(controller->property("jobController").value<QObject*>(), nullptr);
}

// Adds two rows with the same path and one with an empty path, then looks them up. The row count
// must grow by exactly 3, so the model does not merge duplicates, and the lookup has to settle on
// the lowest matching row.
TEST_F(DriveEjectionTest, DeviceLookUpsAnswerTheFirstRowOfARootPath)
{
    const int before = devices().deviceModel().rowCount();
    addEjectableRow(usb1);
    addEjectableRow(usb1);
    addEjectableRow(QString());
    const QModelIndex first = devices().indexOfDevicePath(usb1);
    ASSERT_TRUE(first.isValid());
    int firstRow = -1;
    // Scans the model by hand, so the expected row does not come from the lookup under test. The
    // second loop condition stops the scan at the first match; without it, a later duplicate would
    // overwrite firstRow.
    for (int row = 0; row < devices().deviceModel().rowCount() && firstRow < 0; ++row)
        if (devices().deviceModel().index(row, 0).data(DeviceModelRoles::Path).toString() == usb1)
            firstRow = row;
    EXPECT_EQ(first.row(), firstRow) << "two rows with one path: the first answers";
    EXPECT_EQ(devices().deviceModel().rowCount(), before + 3);
    EXPECT_EQ(devices().databaseForDevicePath(usb1), m_librarian->databaseForFilePath(usb1.toStdString()));
    // The comparison above would also hold if both sides were null, so the database has to be
    // shown to exist as well.
    EXPECT_TRUE(devices().databaseForDevicePath(usb1));

    EXPECT_TRUE(devices().indexOfDevicePath(QString()).isValid()) << "a row with an empty path";
    EXPECT_FALSE(devices().databaseForDevicePath(QString())) << "the empty path never has a database";
    EXPECT_FALSE(devices().indexOfDevicePath("/media/none").isValid());
    EXPECT_FALSE(devices().databaseForDevicePath("/media/none"));
}

// Takes one device through AboutToMigrate, Progress and Migrated, each sent from a thread of its
// own. The thread is joined before the test waits, so notify has to return without help from this
// thread; a notifier that waited for the controller's thread would hang at the join.
TEST_F(DriveEjectionTest, MigrationNotificationsFromAJobThreadMarkTheDeviceRow)
{
    using namespace DeviceModelRoles;
    QString root;
    const auto device = shownDevice(root);
    ASSERT_NE(device, nullptr);
    std::vector<std::pair<QString, bool>> finished;
    QObject::connect(
        controller.get(), &LibrarianController::migrationFinished, receivers(),
        [&finished](const QString& path, bool migrated) { finished.emplace_back(path, migrated); });
    // Looks the row up again on each call, because a QModelIndex is not meant to be kept across
    // changes of the model.
    const auto row = [&] { return devices().deviceModel().indexOfDevicePath(root); };

    std::thread([&] {
        m_librarian->notifier()->notify(librarian::DeviceNotification::AboutToMigrate{{device}});
    }).join();
    ASSERT_TRUE(waitUntil([&] { return devices().isMigrating(); }));
    EXPECT_EQ(devices().migratingDrives(), QStringList{root});
    EXPECT_TRUE(row().data(IsMigrating).toBool());
    EXPECT_FALSE(row().data(IsMigrated).toBool());

    // The device's combined progress shows in whole percent.
    std::thread([&] {
        m_librarian->notifier()->notify(
            librarian::DeviceMigrationNotification::Progress{device->path(), 0.335f});
    }).join();
    // The fraction is rounded, not cut off: 0.335 is 33.5 percent and shows as 34, where
    // truncation would give 33.
    EXPECT_TRUE(waitUntil([&] { return row().data(MigrationProgress).toInt() == 34; }));

    std::thread([&] {
        m_librarian->notifier()->notify(librarian::DeviceNotification::Migrated{{device}, true});
    }).join();
    ASSERT_TRUE(waitUntil([&] { return !devices().isMigrating(); }));
    EXPECT_FALSE(row().data(IsMigrating).toBool());
    EXPECT_TRUE(row().data(IsMigrated).toBool());
    // The whole list is compared, so a second migrationFinished for the same device would fail
    // here just as a wrong path or flag would.
    EXPECT_EQ(finished, (std::vector<std::pair<QString, bool>>{{root, true}}));
}

// Plugs in a second drive, lets a job hold it, then pulls it out. The notices come from other
// threads, so their effects are awaited, while storageDevices is compared directly once the
// awaited effect has been seen.
TEST_F(DriveEjectionTest, HotPlugFollowsTheDrivesAndStopsJobsOfARemovedOne)
{
    int searches = 0;
    QObject::connect(controller.get(), &LibrarianController::searchForNewDevices, receivers(),
                     [&searches] { ++searches; });
    const QString usb2 = mount("usb2", "USB2");
    std::thread([&] { plugger->notifyObserversStorageDeviceAdded(usb2); }).join();
    ASSERT_TRUE(waitUntil([&] { return searches == 1; }));
    EXPECT_EQ(controller->storageDevices(), (QStringList{usb1, usb2}));
    EXPECT_TRUE(waitUntil([&] { return devices().deviceModel().containsPath(usb2); }));

    // The job registers usb2 as in use from inside its own run and then blocks on its latch. That
    // keeps the drive held until the removal makes the controller ask the job to stop.
    auto* holder = new TestJob([&usb2](TestJob& job, const ThreadWeaver::JobPointer& self) {
        job.drives()->addDriveInUse(self, usb2);
        job.waitForLatch();
    });
    // Copied out before the job is queued, so the flag can still be read when the job has ended
    // and its object may be gone.
    const auto stopAsked = holder->stopAsked;
    jobs->enqueueJob(holder, QStringLiteral("Holder"));
    ASSERT_TRUE(holder->started->wait());
    ASSERT_TRUE(waitUntil([&] { return jobs->isDriveInUse(usb2); }));
    // The fake's list of mounted drives is changed before the notice goes out, so that whoever
    // reads the list while handling the notice already finds the drive missing.
    plugger->removeMountedDevice(usb2);
    std::thread([&] { plugger->notifyObserversStorageDeviceRemoved(usb2); }).join();
    EXPECT_TRUE(waitUntil([&] { return stopAsked->load(); }));
    EXPECT_EQ(controller->storageDevices(), QStringList{usb1});
    EXPECT_TRUE(waitUntil([&] { return !devices().deviceModel().containsPath(usb2); }));
}

// Removes usb1 and checks which file browser rows go with it. The look-alikes guard the path
// match: a bare prefix match without the slash would also take the rows of usb10, and a match that
// ignores case would take the upper-case path.
TEST_F(DriveEjectionTest, ADrivePulledOutLeavesTheLibraryAndTheFileBrowsersMemoryOfItOnce)
{
    const QString usb10 = mount("usb10", "USB10");
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const auto files = m_librarian->fixedDatabase(librarian::EDatabaseType::FileSystem);
    ASSERT_TRUE(files);
    // Rows the file browser left behind: the pulled drive's, and look-alikes of other drives.
    for (const QString& path : {usb1 + "/Music/a.mp3", usb1 + "/b.mp3", usb10 + "/Music/a.mp3",
                                usb1.toUpper() + "/c.mp3", usb1.chopped(1) + "_/d.mp3"}) {
        librarian::Track row;
        row.m_path.setValue(path.toStdString());
        ASSERT_EQ(row.store(false, *files->connection()), 0);
    }
    const auto remaining = [&] {
        return QString::fromStdString(
                   testsupport::scalar<std::string>(
                       *files->connection(),
                       "SELECT group_concat(path, '|') FROM (SELECT path FROM Track ORDER BY path)"))
            .split('|');
    };
    int removals = 0;
    QObject::connect(controller.get(), &LibrarianController::deviceRemoved, receivers(),
                     [&removals] { ++removals; });
    ASSERT_TRUE(settleJobs());
    // The queue is emptied and then suspended, so the removal job stays waiting and its node can
    // be found in the property tree. On a running queue it could be finished before the test
    // looks.
    jobs->jobQueue()->suspend();

    plugger->removeMountedDevice(usb1);
    std::thread([&] { plugger->notifyObserversStorageDeviceRemoved(usb1); }).join();
    const QString job = QStringLiteral("Removing tracks of %1 from filesystem database").arg(usb1);
    ASSERT_TRUE(waitUntil([&] { return !jobtest::jobNodeNamed(*map, job).isEmpty(); }));
    // The queue is still suspended here, so taking the drive out of the library cannot depend on a
    // queued job; what is queued is the clean-up of the file browser's rows.
    EXPECT_FALSE(controller->isDeviceRegistered(usb1));
    EXPECT_TRUE(controller->isDeviceRegistered(usb10));
    EXPECT_EQ(removals, 1) << "the library's own removal notice is not handled a second time";
    jobs->jobQueue()->resume();
    ASSERT_TRUE(settleJobs());
    // Both rows of usb1 are gone and the three others are left. The order is that of the query's
    // byte-wise sort: capitals come before small letters, and the 1 in usb10 comes before the
    // underscore.
    EXPECT_EQ(remaining(),
              (QStringList{usb1.toUpper() + "/c.mp3", usb10 + "/Music/a.mp3", usb1.chopped(1) + "_/d.mp3"}));
}

// Goes through the things that can hold a drive and the value each one gives: 1 for a deck or
// sampler track, 8 for the recorder, 2 for a running job. Each blocker is removed before the next
// is set, so every expected value stands for one cause alone.
TEST_F(DriveEjectionTest, BlockersOfADrive)
{
    struct Case
    {
        const char* what;
        QByteArray property;
        QString value;
        int blockers;
    };
    const QString longer = QString::fromStdString(media("usb12/b.mp3"));
    // The list trees read the drive once at the start, which holds it meanwhile.
    ASSERT_TRUE(settleJobs());
    for (const Case& c : {
             Case{"deck track on the drive", "/Engine/Deck2/Track/TrackName", usb1 + "/Music/a.mp3", 1},
             Case{"sampler pad on the drive", "/Engine/Deck1/Sampler/Pad3/SamplePath", usb1 + "/s.wav", 1},
             Case{"a drive with a longer name", "/Engine/Deck1/Track/TrackName", longer, 0},
             Case{"another letter case", "/Engine/Deck1/Track/TrackName", usb1.toUpper() + "/a.mp3", 0},
         }) {
        setText(c.property, c.value);
        EXPECT_EQ(devices().ejectionBlockersOf(usb1), c.blockers) << c.what;
        // Clears the property again; a path left on a deck would add its blocker to the cases that
        // follow.
        setText(c.property, QString());
    }

    // The recorder counts when it records to the drive.
    setOn("/Engine/Mixer/Recorder/Active", true);
    EXPECT_EQ(devices().ejectionBlockersOf(usb1), 0);
    // The recorder was already active above and gave 0. It counts from the moment usb1 is listed
    // among the recording devices, so both conditions are needed for the 8.
    map->findProperty(own("RecordingDevices"))->set(StateValue::fromQStringList({usb1}), true);
    EXPECT_EQ(devices().ejectionBlockersOf(usb1), 8);
    setOn("/Engine/Mixer/Recorder/Active", false);

    auto* holder = new TestJob([this](TestJob& job, const ThreadWeaver::JobPointer& self) {
        job.drives()->addDriveInUse(self, usb1);
        job.waitForLatch();
    });
    jobs->enqueueJob(holder, QStringLiteral("Holder"));
    // The job marks the drive as in use only when a worker runs it, so queueing it is not enough
    // to make it a blocker.
    ASSERT_TRUE(waitUntil([&] { return jobs->isDriveInUse(usb1); }));
    EXPECT_EQ(devices().ejectionBlockersOf(usb1), 2);
}

TEST_F(DriveEjectionTest, AFreeDriveIsReleasedAndUnmounted)
{
    QStringList messages;
    QObject::connect(jobs.get(), &JobController::jobProgressMessage, receivers(),
                     [&messages](ThreadWeaver::JobPointer, const QString& message) { messages << message; });
    // An empty path starts no ejection: the state is checked at once, with no wait in between.
    devices().ejectDevice(QString());
    EXPECT_TRUE(ejectionEnded());
    devices().ejectDevice(usb1);
    // A second request while one runs is ignored.
    devices().ejectDevice(QString::fromStdString(media("usb2")));
    EXPECT_EQ(devices().ejectingDevicePath(), usb1);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_EQ(plugger->unmounts.load(), 1);
    EXPECT_FALSE(controller->isDeviceRegistered(usb1));
    EXPECT_TRUE(plugger->deviceNameForPath(usb1).isEmpty());
    EXPECT_TRUE(ejectionPropertiesReset());
    // Job messages can reach the receiver after the ejection itself has ended, so the later of the
    // two is awaited; the one about the preparation must be there by then.
    EXPECT_TRUE(waitUntil([&] { return messages.contains(QStringLiteral("Ejecting USB1")); }));
    EXPECT_TRUE(messages.contains(QStringLiteral("Preparing ejection of USB1")));
}

// Calls releaseDevice from a foreign thread while the controller's own thread runs no event loop.
// If the release handed work to that thread and waited for the result, two threads waiting for
// each other would be a deadlock; the test finds this by time instead of hanging.
TEST_F(DriveEjectionTest, AJobReleasesADriveWithoutWaitingForTheControllersThread)
{
    ASSERT_TRUE(controller->isDeviceRegistered(usb1));
    std::atomic<bool> done{false};
    bool released = false;
    std::thread job([&] {
        released = controller->releaseDevice(usb1);
        done = true;
    });
    // This thread, the controller's, takes no events meanwhile, as when it waits for a job
    // that holds the others back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken before waitUntil lets events through again, so it is true only if the release finished
    // within the five seconds without this thread's help.
    const bool alone = done.load();
    // A release that still waits for this thread gets it now, so that the test ends.
    waitUntil([&] { return done.load(); }, std::chrono::seconds(30));
    job.join();
    EXPECT_TRUE(alone) << "the release waited for the controller's thread";
    EXPECT_TRUE(released);
    EXPECT_FALSE(controller->isDeviceRegistered(usb1));
}

// Deck 1 plays from usb1 and deck 2 from usb12, whose path begins with the same characters. The
// ejection has to stop at blocker 1 without an unmount, and forcing it may touch deck 1 alone.
TEST_F(DriveEjectionTest, ADeckPlayingFromTheDriveHoldsTheEjectionUntilItIsForced)
{
    const QString longer = QString::fromStdString(media("usb12/b.mp3"));
    setText("/Engine/Deck1/Track/TrackName", usb1 + "/Music/a.mp3");
    setText("/Engine/Deck2/Track/TrackName", longer);
    devices().ejectDevice(usb1);
    ASSERT_TRUE(waitUntil([this] { return blockerShown() == 1; }));
    EXPECT_TRUE(on(own("EjectionInProgress")));
    EXPECT_EQ(text(own("NameOfDeviceBeingEjected")), QStringLiteral("USB1"));
    EXPECT_EQ(plugger->unmounts.load(), 0);

    // Forcing does not pass over the blocker. It raises the Unload trigger of the deck concerned,
    // and the test then clears the track name in the engine's place, after which the ejection ends
    // with one unmount.
    setOn(own("ForceEjection"), true);
    ASSERT_TRUE(waitUntil([this] { return on("/Engine/Deck1/Unload"); }));
    EXPECT_FALSE(on("/Engine/Deck2/Unload"));
    // The engine lets go of the track.
    setText("/Engine/Deck1/Track/TrackName", QString());
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_EQ(plugger->unmounts.load(), 1);
    EXPECT_TRUE(ejectionPropertiesReset());
}

// The analyser reading a track of the drive holds the ejection until that track's analysis
// ends; a track of another drive does not.
TEST_F(DriveEjectionTest, ATrackOfTheDriveInAnalysisHoldsTheEjectionUntilItsAnalysisEnds)
{
    AnalysisQueue& queue = *controller->analysisController()->queue();
    const QString track = usb1 + "/Music/a.mp3";
    // Nothing is really analysed: the queue's start and finish signals, sent by hand, are enough
    // to set and lift the blocker. The track on usb12 gets no finish signal at all, so the
    // ejection could not end if it counted for usb1.
    emit queue.trackAnalysisStarted(track);
    emit queue.trackAnalysisStarted(QString::fromStdString(media("usb12/b.mp3")));
    devices().ejectDevice(usb1);
    ASSERT_TRUE(waitUntil([this] { return blockerShown() == EjectionBlocker::BLOCKED_BY_ANALYZATION; }));
    EXPECT_TRUE(on(own("EjectionInProgress")));
    EXPECT_EQ(plugger->unmounts.load(), 0);

    emit queue.trackAnalysisFinished(track);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_EQ(plugger->unmounts.load(), 1);
    EXPECT_TRUE(ejectionPropertiesReset());
}

// Runs one ejection for each way the fake can fail to unmount, and all three have to end alike:
// three attempts, EjectionFailed on, the drive registered again. The ejection then stays open
// until it is cancelled.
TEST_F(DriveEjectionTest, AFailedUnmountWaitsForACancelAndKeepsTheDrive)
{
    for (const auto behaviour : {FakeHotPlugger::Unmount::Fails, FakeHotPlugger::Unmount::Refuses,
                                 FakeHotPlugger::Unmount::Silent}) {
        SCOPED_TRACE(int(behaviour));
        // The counter lives in the shared plugger. Reset here, it makes the 3 below the attempts
        // of this ejection and not a running total of 3, 6 and 9.
        plugger->unmounts = 0;
        plugger->behaviour = behaviour;
        devices().ejectDevice(usb1);
        ASSERT_TRUE(waitUntil([this] { return on(own("EjectionFailed")); }));
        EXPECT_EQ(plugger->unmounts.load(), 3);
        // The drive stays usable.
        EXPECT_TRUE(waitUntil([this] { return controller->isDeviceRegistered(usb1); }));
        EXPECT_FALSE(ejectionEnded());

        setOn(own("CancelEjection"), true);
        ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
        EXPECT_TRUE(ejectionPropertiesReset());
        // The cancel switch has to fall back by itself, since the loop starts its next ejection
        // with the same properties.
        EXPECT_FALSE(on(own("CancelEjection")));
    }
}

TEST_F(DriveEjectionTest, ALibraryThatKeepsRefusingTheDriveIsAskedTenTimesARoundUntilCancelled)
{
    // The replaced devices controller stays alive, as when a job or a queued call still holds
    // it: it must not take the cancel meant for its successor.
    const vey::refptr<DevicesController> replaced(&devices());
    // A library controller without a library: it refuses every release.
    controller->detach(true);
    controller = LibrarianController::create(client.get(), map, {}, {}, nullptr, jobs.get(),
                                             QStringLiteral("Halcyon Library"), 1, {}, {});
    controller->attachHotPlugger(plugger);
    EjectDriveJob::Timing timing;
    // Short pauses let whole rounds of refusals pass in milliseconds. The unmount retry keeps its
    // default, because this ejection never gets as far as an unmount.
    timing.blockedPoll = timing.releasePause = timing.releaseRetry = timing.failedPoll = 1ms;
    devices().setEjectionTiming(timing);
    const QString stray = QString::fromStdString(media("usb3"));
    QDir().mkpath(stray);
    // The drive exists for the hot-plugger but belongs to no library, so the ejection can begin
    // and get its name while every release is turned down.
    plugger->setMountedDevice(stray, QStringLiteral("USB3"));
    QStringList messages;
    QObject::connect(jobs.get(), &JobController::jobProgressMessage, receivers(),
                     [&messages](ThreadWeaver::JobPointer, const QString& message) { messages << message; });

    devices().ejectDevice(stray);
    // Ten refusals make a round; the job then starts again from the blocker check.
    ASSERT_TRUE(waitUntil([&] { return messages.count(QStringLiteral("Ejecting USB3")) >= 2; }));
    EXPECT_TRUE(on(own("EjectionInProgress")));
    EXPECT_EQ(plugger->unmounts.load(), 0);

    setOn(own("CancelEjection"), true);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_EQ(plugger->unmounts.load(), 0);
    EXPECT_TRUE(ejectionPropertiesReset());
    EXPECT_TRUE(plugger->mountedRoots().contains(stray)) << "the drive stays mounted";
}

TEST_F(DriveEjectionTest, AnEjectionJustAfterAnotherPlayersWaitsItOutThenIsAnnouncedAndUnshared)
{
    // A player on the network: its announcements arrive, and it shares the drive.
    const auto broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
    const vey::refptr<veyNfs> nfs = veyNfs::create({}, std::make_shared<veyFileFactory>(false), 1 << 20);
    controller->detach(true);
    controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                             QStringLiteral("Halcyon Library"), 1, {}, nfs, broadcast);
    controller->attachHotPlugger(plugger);
    EjectDriveJob::Timing timing;
    timing.blockedPoll = timing.releasePause = timing.unmountRetry = timing.failedPoll = 5ms;
    // Ten attempts 300 ms apart take about 3 seconds, so the first round is still going when the
    // other player's ejection is two seconds old. At 1 ms, as in the test before, the ten would be
    // used up after about 10 ms.
    timing.releaseRetry = 300ms; // ten attempts outlast the two seconds
    devices().setEjectionTiming(timing);
    const QUrl shared = QUrl::fromLocalFile(usb1);
    nfs->mountDirectory(shared, QStringLiteral("USB1"), std::numeric_limits<int64_t>::max());
    ASSERT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));

    // The logging rule switches the category on, and the capture has to exist before the
    // announcement is delivered, because the log is the test's evidence for both the remote
    // ejection and the rejection.
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 QStringLiteral("vey.tessel.database=true"));
    const auto peer = vey::makeRefcounted<veyNetworkExchange::Host>(
        QUuid::fromString(QStringLiteral("{0b000000-0000-4000-8000-00000000000b}")), QUuid::createUuid());
    // Delivered before the test's own ejection starts, so that ejection meets one already in
    // progress. The log is read straight after the call, which means the announcement is handled
    // within it.
    broadcast->deliver(peer, QStringLiteral("engine.device.ejected"), QJsonObject{{"deviceName", "USB9"}});
    EXPECT_TRUE(log.contains(
        QStringLiteral("\"net://0b000000-0000-4000-8000-00000000000b/USB9\" was ejected on the remote")));

    devices().ejectDevice(usb1);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }, 10s));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Rejecting ejection request, because there is a remote device ejection in progress (started ")));
    EXPECT_EQ(plugger->unmounts.load(), 1) << "released once the other player's ejection is old enough";
    EXPECT_FALSE(controller->isDeviceRegistered(usb1));
    // The release was refused at least once before it succeeded, yet the network may hear of the
    // ejection a single time.
    EXPECT_EQ(log.count(QStringLiteral("Send broadcast for the ejection of \"USB1\"")), 1);
    EXPECT_TRUE(waitUntil([&] { return !nfs->rootDirectory()->isDirectoryMounted(shared); }));
    EXPECT_TRUE(nfs->blockedShares().isEmpty());
}

// Pulls the drive while the ejection waits for deck 1. The ejection must end by itself, with no
// unmount because nothing is left to unmount, and the deck is told to unload although nobody
// forced the ejection.
TEST_F(DriveEjectionTest, ADrivePulledOutWhileBlockedEndsTheEjectionAndFreesTheDecks)
{
    setText("/Engine/Deck1/Track/TrackName", usb1 + "/Music/a.mp3");
    devices().ejectDevice(usb1);
    ASSERT_TRUE(waitUntil([this] { return blockerShown() == 1; }));
    plugger->removeMountedDevice(usb1);
    plugger->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, usb1);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_TRUE(on("/Engine/Deck1/Unload")) << "the deck lets go of the missing drive";
    EXPECT_EQ(plugger->unmounts.load(), 0);
    EXPECT_TRUE(ejectionPropertiesReset());
}

TEST_F(DriveEjectionTest, TheEjectTriggerTakesTheSelectedEjectableRow)
{
    // No ejectable row: the selection (0) is past the rows and the trigger stays on.
    setOn(own("EjectDevice"), true);
    EXPECT_TRUE(on(own("EjectDevice")));
    EXPECT_TRUE(ejectionEnded());

    addEjectableRow(usb1);
    ASSERT_TRUE(waitUntil([this] { return devices().ejectableDevices().rowCount() == 1; }));
    // The trigger is still on from the first part, so this writes the value it already has, and
    // the row must be taken all the same. The switch is off again without any waiting, so the
    // request is accepted within the call.
    setOn(own("EjectDevice"), true);
    EXPECT_FALSE(on(own("EjectDevice")));
    EXPECT_EQ(devices().ejectingDevicePath(), usb1);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_EQ(plugger->unmounts.load(), 1);
}

namespace {

// The streaming side's source-drive flag and its warning.
class SourceDriveStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasSourceDrive MEMBER hasSourceDrive NOTIFY hasSourceDriveChanged)
public:
    // Starts as true, matching a state in which a drive is the source. The setter that Qt
    // generates for a MEMBER property emits the notify signal only when the value really changes,
    // which is why the signal count below stands for changes and not for writes.
    bool hasSourceDrive = true;
    int availabilityChecks = 0;
    // The controller cannot know this local type, so the method has to be reachable by name
    // through the meta-object.
    Q_INVOKABLE void checkSourceDriveAvailability() { ++availabilityChecks; }
signals:
    void hasSourceDriveChanged(bool hasSourceDrive);
};

} // namespace

// Switches from usb1 to usb2 while a job holds usb1, then from usb2 to the internal storage. The
// first switch has to ask the job to stop and wait for it. The streaming side hears nothing when
// one drive follows another, and is told once when no drive is left.
TEST_F(DriveEjectionTest, ADeviceSwitchWaitsForTheJobsOfTheOldDrive)
{
    const QString usb2 = mount("usb2", "USB2");
    SourceDriveStub streaming;
    controller->setStreamingProvidersController(&streaming);
    QSignalSpy sourceChanged(&streaming, &SourceDriveStub::hasSourceDriveChanged);
    LibrarianCollectionController& collection = *controller->collectionController();
    collection.setEmptyCollection(4);
    QStringList messages;
    QObject::connect(jobs.get(), &JobController::jobProgressMessage, receivers(),
                     [&messages](ThreadWeaver::JobPointer, const QString& message) { messages << message; });
    // An import on the old drive that only ends when asked to stop.
    auto* import = new TestJob([this](TestJob& job, const ThreadWeaver::JobPointer& self) {
        job.drives()->addDriveInUse(self, usb1);
        job.waitForLatch();
    });
    const auto stopAsked = import->stopAsked;
    jobs->enqueueJob(import, QStringLiteral("Import"));
    ASSERT_TRUE(waitUntil([&] { return jobs->isDriveInUse(usb1); }));

    auto* change = new ChangeCurrentDeviceJob(usb1, usb2, controller);
    // Shortens the pause between two looks at the old drive's jobs, so the wait is passed soon
    // after the import has stopped.
    change->setBusyWait(10ms);
    jobs->enqueueJob(change, QStringLiteral("Device Switch"));
    // The job sets the path, then the library's current device: wait for both.
    ASSERT_TRUE(waitUntil(
        [&] { return controller->currentDevicePath() == usb2 && m_librarian->currentDevice() != nullptr; }));
    EXPECT_TRUE(stopAsked->load());
    EXPECT_TRUE(messages.contains(QStringLiteral("Waiting ...")));
    ASSERT_NE(m_librarian->currentDevice(), nullptr);
    EXPECT_EQ(m_librarian->currentDevice(), m_librarian->deviceForPath(usb2.toStdString()));
    // The old drive's list is emptied; a drive is still the source.
    EXPECT_TRUE(waitUntil([&] {
        const LibrarianTrackCollectionPointer shown = collection.getDisplayedCollection();
        return shown && shown->flags() == 6;
    }));
    // The library's fixed streaming database must move with the current device, to the one stored
    // on usb2.
    EXPECT_EQ(m_librarian->fixedDatabase(librarian::EDatabaseType::Streaming),
              m_librarian->deviceForPath(usb2.toStdString())->database(librarian::EDatabaseType::Streaming));
    EXPECT_EQ(sourceChanged.count(), 0);

    // The empty path is the internal storage.
    const QString internal = mount("kb90-internal", "Internal");
    jobs->enqueueJob(new ChangeCurrentDeviceJob(usb2, QString(), controller),
                     QStringLiteral("Device Switch"));
    const auto internalDevice = m_librarian->deviceForPath(internal.toStdString());
    ASSERT_TRUE(waitUntil([&] {
        return controller->currentDevicePath().isEmpty() && m_librarian->currentDevice() == internalDevice;
    }));
    // Had the internal device not been found, the wait above could have ended with null equal to
    // null; this rules that out.
    EXPECT_NE(internalDevice, nullptr);
    // No drive is the source any more: the streaming side learns it once and may warn.
    ASSERT_TRUE(waitUntil([&] { return sourceChanged.count() == 1; }));
    EXPECT_FALSE(streaming.hasSourceDrive);
    EXPECT_EQ(streaming.availabilityChecks, 1);
    // The stub lives on this function's stack while the controller outlives the test body, so the
    // pointer has to be taken back before the return.
    controller->setStreamingProvidersController(nullptr);
}

TEST_F(DriveEjectionTest, AStoppedDeviceSwitchLeavesTheCurrentDevice)
{
    const QString usb2 = mount("usb2", "USB2");
    controller->setCurrentDevicePath(usb1);
    // A job on the old drive that does not stop when asked; its latch outlives the test body.
    const auto release = std::make_shared<jobtest::Latch>();
    auto* stubborn = new TestJob([this, release](TestJob& job, const ThreadWeaver::JobPointer& self) {
        job.drives()->addDriveInUse(self, usb1);
        release->wait();
    });
    const auto stopAsked = stubborn->stopAsked;
    jobs->enqueueJob(stubborn, QStringLiteral("Stubborn"));
    ASSERT_TRUE(waitUntil([&] { return jobs->isDriveInUse(usb1); }));

    // The job is run by hand on a thread of its own and not given to the queue, so the test keeps
    // the object and can ask hasSwitched after it has ended.
    ChangeCurrentDeviceJob change(usb1, usb2, controller);
    change.setBusyWait(10ms);
    std::thread switching([&change] { change.blockingExecute(); });
    // The result is kept and asserted further down. An ASSERT here would leave the function with a
    // joinable std::thread, whose destructor ends the whole program.
    const bool waited = waitUntil([&] { return stopAsked->load(); });
    change.requestAbort();
    // Joined before the latch opens: the switch has to give up because of the abort while the
    // stubborn job still holds usb1. The other order would let the switch find the drive free.
    switching.join();
    release->open();
    EXPECT_TRUE(waitUntil([&] { return !jobs->isDriveInUse(usb1); }));
    ASSERT_TRUE(waited);
    EXPECT_FALSE(change.hasSwitched());
    EXPECT_EQ(controller->currentDevicePath(), usb1);
}

// Ejects the drive that is also the current device. CurrentDevice first goes empty, meaning the
// internal storage; a cancel must then undo that switch and put usb1 back, still registered and
// never unmounted.
TEST_F(DriveEjectionTest, ACancelledEjectionOfTheCurrentDeviceBringsItBack)
{
    ASSERT_TRUE(makeCurrent(usb1));
    setText("/Engine/Deck1/Track/TrackName", usb1 + "/Music/a.mp3");
    devices().ejectDevice(usb1);
    // The switch away from the drive runs before the ejection waits for the deck.
    ASSERT_TRUE(waitUntil([this] { return blockerShown() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return text(own("CurrentDevice")).isEmpty(); }));
    EXPECT_TRUE(controller->currentDevicePath().isEmpty());

    setOn(own("CancelEjection"), true);
    ASSERT_TRUE(waitUntil([this] { return text(own("CurrentDevice")) == usb1; }));
    // The rollback flag may be cleared a moment after CurrentDevice is back, so it gets a wait of
    // its own.
    EXPECT_TRUE(waitUntil([this] { return !on(own("EjectionRollbackInProgress")); }));
    EXPECT_EQ(controller->currentDevicePath(), usb1);
    EXPECT_EQ(plugger->unmounts.load(), 0);
    EXPECT_TRUE(controller->isDeviceRegistered(usb1));
}

TEST_F(DriveEjectionTest, CorruptAndIncompatibleDatabasesMarkTheirRows)
{
    using namespace DeviceModelRoles;
    QString root;
    const auto device = shownDevice(root);
    ASSERT_NE(device, nullptr);
    std::vector<std::pair<QString, QString>> corrupted;
    QObject::connect(
        controller.get(), &LibrarianController::corruptedDevicePathChanged, receivers(),
        [&corrupted](const QString& path, const QString& name) { corrupted.emplace_back(path, name); });
    const auto row = [&] { return devices().deviceModel().indexOfDevicePath(root); };

    // Reported from a job thread before the notifications start: held back, then shown once.
    std::thread([&] { m_librarian->handleCorruptedDatabase(device->database(1)); }).join();
    ASSERT_TRUE(waitUntil([&] { return controller->corruptedDevicePaths() == QStringList{root}; }));
    EXPECT_TRUE(corrupted.empty());
    EXPECT_FALSE(row().data(IsCorrupted).toBool());
    // Sends out what was held back within the call itself: the signal and the row's mark are
    // checked next without a wait. One entry in the list shows that the report was neither lost
    // nor repeated.
    controller->startCorruptedDatabaseNotifications();
    EXPECT_EQ(corrupted, (std::vector<std::pair<QString, QString>>{{root, QStringLiteral("usb1")}}));
    EXPECT_TRUE(row().data(IsCorrupted).toBool());

    std::thread([&] { m_librarian->reportIncompatibleDatabase(device); }).join();
    EXPECT_TRUE(waitUntil([&] { return row().data(IsIncompatible).toBool(); }));
}

// Asks for the release the way an outside requester does, through the hot-plugger's observers. The
// call returns the answer, so it runs on its own thread while this one keeps handling events.
TEST_F(DriveEjectionTest, ARequestThroughTheHotPluggerOnlyReleasesTheDrive)
{
    std::atomic<bool> answered{false};
    bool answer = false;
    std::thread requester([&] {
        answer = plugger->notifyObserversDeviceEjectionRequested(usb1);
        answered = true;
    });
    // As with the stopped switch, the thread is joined before anything is asserted. The join also
    // makes the plain bool answer readable here without a race.
    const bool ended = waitUntil([&] { return answered.load(); });
    requester.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(answer);
    EXPECT_FALSE(controller->isDeviceRegistered(usb1));
    // The requester unmounts the drive itself.
    EXPECT_EQ(plugger->unmounts.load(), 0);
    EXPECT_TRUE(ejectionEnded());
}

namespace {

// A player with a zone output, whose zone plays a track of the first drive.
class ZoneEjectionTest : public DriveEjectionTest
{
protected:
    void configure() override
    {
        map->createProperty(QByteArray("/Configuration/ZoneOut"), StateValue::makeString("true"), true);
    }

    // Dereferences the pointer unchecked, so it can be used only where the controller really has a
    // zone player, which the ZoneOut property set in configure is there for.
    ZonePlayerController& zone() const { return *controller->zoneOutController(); }
    // Shows the drive's tracks in the zone's list and takes the first as the zone's track.
    QString playOnZone(const QString& drive)
    {
        const auto device = m_librarian->deviceForPath(drive.toStdString());
        const auto database = device ? device->database(1) : nullptr;
        // ASSERT macros return without a value and do not compile in a function that returns a
        // QString. Hence EXPECT with a separate early return, and callers have to check the path
        // they get.
        EXPECT_TRUE(database);
        if (!database)
            return QString();
        collectiontest::storeTitles(database, {"Zone"});
        LibrarianCollectionController& list = *zone().collectionController();
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        settings.device = device;
        list.startNewCollectionJob(settings);
        const auto shown = list.displayedCollection();
        EXPECT_TRUE(waitUntil([&] { return shown->isComplete() && !list.currentJobBeacon(); }));
        // Lets signals that are still queued reach the list's model, so the stored row is there
        // before index 0 is selected.
        QCoreApplication::processEvents();
        list.setCurrentIndex(0);
        zone().loadSelectedTrack();
        return zone().currentTrackPath();
    }
};

} // namespace

// The counterpart of the deck test for the zone's track, with one difference: after the force
// nothing is cleared by hand, since the zone player has to drop its track itself.
TEST_F(ZoneEjectionTest, TheZonePlayerHoldsItsDriveUntilTheEjectionIsForced)
{
    const QString track = playOnZone(usb1);
    ASSERT_TRUE(track.startsWith(usb1 + "/")) << track.toStdString();
    // The drive's list trees are read in the background after it appears, and that job holds
    // the drive while it runs: once it is done, the zone's track alone holds it.
    EXPECT_TRUE(waitUntil([&] { return devices().ejectionBlockersOf(usb1) == 1; }))
        << devices().ejectionBlockersOf(usb1);
    EXPECT_EQ(devices().ejectionBlockersOf(QString::fromStdString(media("usb12"))), 0);

    devices().ejectDevice(usb1);
    ASSERT_TRUE(waitUntil([this] { return blockerShown() == 1; }));
    EXPECT_EQ(plugger->unmounts.load(), 0);
    setOn(own("ForceEjection"), true);
    ASSERT_TRUE(waitUntil([this] { return ejectionEnded(); }));
    EXPECT_TRUE(zone().currentTrackPath().isEmpty());
    EXPECT_TRUE(waitUntil([this] { return zone().collectionController()->model()->rowCount() == 0; }))
        << "the zone's list is emptied as well";
    EXPECT_EQ(plugger->unmounts.load(), 1);
}

// Emits deviceRemoved directly, with no hot-plug and no ejection, to test the zone's reaction
// alone. usb12 begins with the same characters as usb1 and must leave the track playing; usb1 must
// clear both track and list before the emit returns, as nothing is awaited.
TEST_F(ZoneEjectionTest, ARemovedDriveStopsTheZoneOnlyWhenItPlaysFromIt)
{
    const QString track = playOnZone(usb1);
    ASSERT_FALSE(track.isEmpty());
    emit devices().deviceRemoved(QString::fromStdString(media("usb12")));
    EXPECT_EQ(zone().currentTrackPath(), track) << "a drive whose name only begins like it";
    emit devices().deviceRemoved(usb1);
    EXPECT_TRUE(zone().currentTrackPath().isEmpty());
    EXPECT_EQ(zone().collectionController()->model()->rowCount(), 0);
}

#include "DriveEjectionTest.moc"
