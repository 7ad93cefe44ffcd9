// The devices controller's current device: switch refusals, the completion of a switch,
// auto-selection, eject-all and the upgrade of new drives, over the library controller with a
// fake hot-plugger and real temporary drives.
#include "library/tests/DriveEjectionFixture.h"

#include "core/tests/TestSupport.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/List.h"
#include "translators/StringListTranslator.h"

#include <QFile>
#include <QSignalSpy>

#include <stdexcept>

using namespace drivetest;
using namespace DeviceModelRoles;

namespace {

// Adds to the ejection fixture what a switch needs: a migrated first drive, extra drive rows and
// ways to wait for the job that completes the switch.
class DeviceSwitchTest : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        // Has to come first, since the property map, the controller and the drive usb1 used below
        // are the base fixture's.
        DriveEjectionTest::SetUp();
        map->createProperty(QByteArray("/GUI/AskToLoadProfile"), StateValue::makeActionTriggerValue("-", "+"),
                            true);
        // Gives usb1 its row, which must exist before it can be marked. Without the mark a switch
        // to it would be refused.
        controller->handleDeviceChange();
        devices().deviceModel().setIsMigrated(usb1, true);
    }

    // A drive row of its own, beside the mounted drives.
    QString addRow(const char* folder, const char* name, int type, QMap<int, QVariant> roles = {})
    {
        // Folder and display name are separate, so a test can tell which of the two a property
        // shows.
        const QString root = QString::fromStdString(media(folder));
        QDir().mkpath(root);
        // Mounted, so that the next pass over the mounts keeps the row.
        plugger->setMountedDevice(root, QString::fromLatin1(name));
        // Name, path, type and locality always come from the arguments. IsMountable and IsMigrated
        // are filled in only when the caller left them out, so by default the row is one that can
        // be switched to.
        roles.insert(ShortName, name);
        roles.insert(Path, root);
        roles.insert(Type, type);
        roles.insert(IsLocal, true);
        if (!roles.contains(IsMountable))
            roles.insert(IsMountable, true);
        if (!roles.contains(IsMigrated))
            roles.insert(IsMigrated, true);
        devices().deviceModel().addDevice(roles);
        // Brings the published device list in step with the row just added.
        devices().updateDeviceListProperty();
        return root;
    }
    // True from the moment a switch is accepted until it completes, so right after switchDevice()
    // it tells whether a job was enqueued.
    bool selecting() const { return on(own("IsSelectingDevice")); }
    // Waits for the path and the cleared flag together, since the switch completes in the
    // background. An empty path waits for there being no current device.
    bool switchedTo(const QString& path)
    {
        return waitUntil([&] { return devices().currentDevicePath() == path && !selecting(); });
    }
    // The names the job controller shows for the jobs it holds.
    QStringList jobNames() const
    {
        QStringList names;
        // Each entry names a node below "/Jobs/" whose Name is the text shown. If the property has
        // no string-list translator, the result is empty.
        auto all = translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Jobs/AllJobs")));
        for (const QString& node : all ? all->entries() : QStringList())
            names << text(QByteArray("/Jobs/") + node.toUtf8() + "/Name");
        return names;
    }
};

} // namespace

TEST_F(DeviceSwitchTest, SwitchesThatEnqueueNothing)
{
    const QString unmountable = addRow("cdrom", "CD", 1, {{IsMountable, false}});
    const QString unmigrated = addRow("usb2", "USB2", 1, {{IsMigrated, false}});
    // Three refusals: a path without a row, a drive that cannot be mounted and one not yet
    // migrated.
    for (const QString& path : {QString::fromStdString(media("usb9")), unmountable, unmigrated}) {
        devices().switchDevice(path);
        EXPECT_FALSE(selecting()) << path.toStdString();
    }
    // The current path again asks for a profile, but only once a device is current.
    devices().switchDevice(QString());
    EXPECT_FALSE(selecting());
    EXPECT_FALSE(on("/GUI/AskToLoadProfile"));
    // The same request that was ignored with no device current must now raise the profile
    // question, still without a job.
    ASSERT_TRUE(makeCurrent(usb1));
    devices().switchDevice(usb1);
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(on("/GUI/AskToLoadProfile"));
}

TEST_F(DeviceSwitchTest, ACompletedSwitchDescribesTheNewDevice)
{
    map->createProperty(QByteArray("/Network/NetworkId"), StateValue::makeStringValue("{1234}"), true);
    const QString usb = addRow("usbstick", "USB1", 1);
    QDir().mkpath(usb + "/Halcyon Library");
    QFile logo(usb + "/Halcyon Library/logo.png");
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    // Four bytes that are no real image: the artwork property is expected to carry the file's
    // content unchanged.
    logo.write("PNG!");
    logo.close();
    // The library has to hold the drive with its databases, because the history list is looked up
    // in one of them after the switch.
    const auto device = m_librarian->findOrAddDeviceWithDatabases(usb.toStdString(), true);
    ASSERT_NE(device, nullptr);
    map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeTwoStateValueOn("false", "true"),
                        true);
    QSignalSpy changed(&devices(), &DevicesController::currentDeviceChanged);
    // Set by hand, so that the test can see the completed switch clear it.
    setOn(own("EjectionRollbackInProgress"), true);

    // Only enqueues the job; the properties below are filled once it has finished.
    devices().switchDevice(usb);
    EXPECT_TRUE(selecting());
    ASSERT_TRUE(switchedTo(usb));
    EXPECT_EQ(text(own("CurrentDevice")), usb);
    EXPECT_EQ(text(own("CurrentDeviceName")), QStringLiteral("USB1"));
    EXPECT_EQ(text(own("CurrentDeviceType")), QStringLiteral("USB"));
    EXPECT_EQ(text(own("CurrentDeviceNetworkPath")), QStringLiteral("net://1234/USB1"));
    EXPECT_FALSE(on(own("EjectionRollbackInProgress")));
    const State artwork = map->findProperty(own("CurrentDeviceArtwork"))->currentValue();
    // Built with the explicit size, because the state's data is raw bytes rather than a terminated
    // text.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(artwork.data), artwork.size), QByteArray("PNG!"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), usb);
    EXPECT_EQ(m_librarian->currentDevice(), m_librarian->deviceForPath(usb.toStdString()));
    // The player plays into the drive's own history list.
    ASSERT_TRUE(waitUntil([&] { return device->database(1)->currentHistoryList() != nullptr; }));
    EXPECT_EQ(device->database(1)->currentHistoryList()->m_title.value(), "History 1");

    // Only the controller writes the guarded properties.
    setText(own("CurrentDeviceType"), QStringLiteral("SD"));
    setOn(own("IsSelectingDevice"), true);
    // Both writes must bounce off: the type keeps "USB" and the selecting flag stays off.
    EXPECT_EQ(text(own("CurrentDeviceType")), QStringLiteral("USB"));
    EXPECT_FALSE(selecting());

    // A completion that carried the same path changes nothing but the flags.
    setOn(own("EjectionRollbackInProgress"), true);
    // The handler is called directly with a job that was never enqueued; it takes the old and the
    // new path from it, here the same one.
    devices().onCurrentDeviceJobFinished(
        ThreadWeaver::JobPointer(new ChangeCurrentDeviceJob(usb, usb, controller)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(on(own("EjectionRollbackInProgress")));

    // Without a network identity there is no network path; a network drive is its own.
    setText("/Network/NetworkId", QString());
    const QString remote = QStringLiteral("net://5678/USB2");
    devices().onCurrentDeviceJobFinished(
        ThreadWeaver::JobPointer(new ChangeCurrentDeviceJob(usb, usb1, controller)));
    // The move to usb1 is a real change, so the path is worked out anew and, without an id, comes
    // out empty.
    EXPECT_TRUE(text(own("CurrentDeviceNetworkPath")).isEmpty());
    devices().deviceModel().addDevice({{ShortName, "USB2"}, {Path, remote}, {Type, NetworkDriveType}});
    devices().onCurrentDeviceJobFinished(
        ThreadWeaver::JobPointer(new ChangeCurrentDeviceJob(usb1, remote, controller)));
    // The address is taken over as it is, although the id is still empty.
    EXPECT_EQ(text(own("CurrentDeviceNetworkPath")), remote);
}

TEST_F(DeviceSwitchTest, AReadOnlyOrVanishedCurrentDevice)
{
    // A read-only drive may become current; the controller just reports it, by its display name.
    const QString locked = addRow("locked", "LOCKED", 1, {{ReadOnly, true}});
    QSignalSpy readOnly(&devices(), &DevicesController::currentDeviceIsReadOnly);
    devices().switchDevice(locked);
    ASSERT_TRUE(switchedTo(locked));
    ASSERT_EQ(readOnly.count(), 1);
    EXPECT_EQ(readOnly.at(0).at(0).toString(), QStringLiteral("LOCKED"));
    // "RecordingDevices" leaves it out: nothing can be recorded to it.
    EXPECT_FALSE(translatorCast<StringListTranslator>(map->findProperty(own("RecordingDevices")))
                     ->entries()
                     .contains(locked));

    // A switch that completes after the drive went away gives it up again.
    const QString gone = addRow("gone", "GONE", 2);
    // Only the directory goes. The row and the mount entry stay, so switchDevice() still accepts
    // the path and the loss shows up only on completion.
    QDir(gone).removeRecursively();
    devices().switchDevice(gone);
    // The vanished drive becomes current for a moment, and then the controller goes back to no
    // device. Both stages are waited for in turn.
    ASSERT_TRUE(waitUntil([&] { return text(own("CurrentDevice")) == gone; }));
    EXPECT_TRUE(switchedTo(QString()));
    EXPECT_TRUE(text(own("CurrentDevice")).isEmpty());
}

TEST_F(DeviceSwitchTest, AnOversizeLogoLeavesTheArtworkEmpty)
{
    const QString usb = addRow("usbstick", "USB1", 1);
    QDir().mkpath(usb + "/Halcyon Library");
    QFile logo(usb + "/Halcyon Library/logo.png");
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    // 16 777 217 bytes, one more than 16 MiB.
    ASSERT_TRUE(logo.resize(16 * 1024 * 1024 + 1)); // sparse: no disk is filled
    logo.close();
    m_librarian->findOrAddDeviceWithDatabases(usb.toStdString(), true);
    devices().switchDevice(usb);
    ASSERT_TRUE(switchedTo(usb));
    // The switch itself succeeds; only the artwork is left out.
    EXPECT_EQ(map->findProperty(own("CurrentDeviceArtwork"))->currentValue().size, 0);
}

TEST_F(DeviceSwitchTest, OtherComponentsChangeTheSourceAndAskForTheCurrentDrivesUpdate)
{
    // Starts from an empty text, so that any path written later is visible.
    map->findProperty(QByteArray("/GUI/AutoUpdate/CheckFileForUpdates"))
        ->set(StateValue::makeEmptyString(), true);
    devices().checkCurrentDeviceForFirmwareUpdate();
    EXPECT_TRUE(text("/GUI/AutoUpdate/CheckFileForUpdates").isEmpty()); // no current device

    // Goes through the base interface, the view other components have of the controller.
    SourceChangeInterface& source = devices();
    source.changeSource(usb1);
    ASSERT_TRUE(switchedTo(usb1));
    EXPECT_EQ(source.currentSource(), usb1);
    devices().checkCurrentDeviceForFirmwareUpdate();
    // The request is made by writing the path of the drive's version file into the property.
    EXPECT_EQ(text("/GUI/AutoUpdate/CheckFileForUpdates"), usb1 + "/Halcyon Library/version");

    // Forgetting a drive that is not migrating says nothing.
    QSignalSpy drives(&devices(), &DevicesController::migratingDrivesChanged);
    QSignalSpy migrating(&devices(), &DevicesController::isMigratingChanged);
    devices().removeDeviceFromMigratingDevices(usb1);
    // The sum is 0 only if neither signal was sent.
    EXPECT_EQ(drives.count() + migrating.count(), 0);
}

TEST_F(DeviceSwitchTest, TheSelectTriggerTakesTheSelectedRow)
{
    const QString usb2 = addRow("usb2", "USB2", 1);
    // Makes sure that the index 1 used below really means usb2, with usb1 at row 0.
    ASSERT_EQ(devices().deviceModel().indexOfDevicePath(usb2).row(), 1);
    // Gives the property an integer state first, so that the translator can write the plain row
    // number into it.
    map->findProperty(own("DeviceSourceSelectionIndex"))
        ->set(StateValue::makeIntegerWithDefault(0, 0, 1), true);
    translatorCast<IntegerTranslator>(map->findProperty(own("DeviceSourceSelectionIndex")))
        ->setUnnormalized(1);
    setOn(own("SelectDevice"), true);
    // The trigger falls back at once, ready for the next press, while the switch goes on in the
    // background.
    EXPECT_FALSE(on(own("SelectDevice")));
    EXPECT_TRUE(switchedTo(usb2));
}

namespace {

// One row of the table below. `configured` and `option` are the two ways to ask for a selection,
// the next two fields add drives beside usb1, and the last two give the outcome: at most one is
// true, and neither means no switch.
struct AutoSelectionCase
{
    const char* what;
    bool configured;
    // The one option name for which the replaced lookup answers true.
    const char* option;
    bool secondDrive;
    bool testDrive;
    bool selectsUsb1;
    bool selectsTestDrive;
};

class AutoSelectionTest : public DeviceSwitchTest, public ::testing::WithParamInterface<AutoSelectionCase>
{
};

} // namespace

TEST_P(AutoSelectionTest, TheTimerSelectsTheOnlyDriveOrTheTestDrive)
{
    const AutoSelectionCase& c = GetParam();
    map->createProperty(QByteArray("/Configuration/AutoSelectSingleSource"),
                        StateValue::makeTwoStateValue("false", "true", false), true);
    // The property is created switched off and then takes the value of the case.
    setOn("/Configuration/AutoSelectSingleSource", c.configured);
    const QString option = QString::fromLatin1(c.option);
    devices().setOptionLookup([option](const QString& name) { return name == option; });
    if (c.secondDrive)
        addRow("usb2", "USB2", 1);
    const QString testDrive = c.testDrive ? addRow("qmltest", "TSSLQMLTEST", 1) : QString();

    devices().autoSelectDevice();
    ASSERT_TRUE(devices().autoSelectionTimer().isActive());
    EXPECT_EQ(devices().autoSelectionTimer().interval(), 3000);
    // Stops the real timer and fires its signal by name, which spares the test the three seconds.
    // QTimer::timeout is a private signal, so it cannot simply be emitted from here.
    devices().autoSelectionTimer().stop();
    QMetaObject::invokeMethod(&devices().autoSelectionTimer(), "timeout");
    // The timer also marks QML as ready, in every case, including those that select nothing.
    EXPECT_TRUE(devices().isQmlReadyForDeviceAutoSelection());
    if (c.selectsUsb1)
        EXPECT_TRUE(switchedTo(usb1));
    else if (c.selectsTestDrive)
        EXPECT_TRUE(switchedTo(testDrive));
    else
        EXPECT_FALSE(selecting());
}

// usb1 is present in every case. A second drive rules out the single-drive selection even when it
// is configured, while "runTests" goes for the drive named TSSLQMLTEST and selects nothing when
// that is absent. The lambda turns `what` into the test's name, so it must be unique and free of
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoSelectionTest,
    ::testing::Values(AutoSelectionCase{"OneDriveConfigured", true, "", false, false, true, false},
                      AutoSelectionCase{"OneDriveByOption", false, "enableAutoSelectSingleSource", false,
                                        false, true, false},
                      AutoSelectionCase{"OneDriveNotAsked", false, "", false, false, false, false},
                      AutoSelectionCase{"TwoDrives", true, "", true, false, false, false},
                      AutoSelectionCase{"TestRunWithTheTestDrive", false, "runTests", true, true, false,
                                        true},
                      AutoSelectionCase{"TestRunWithoutIt", false, "runTests", true, false, false, false}),
    [](const ::testing::TestParamInfo<AutoSelectionCase>& info) { return std::string(info.param.what); });

TEST_F(DeviceSwitchTest, TheSplashScreenTriggersTheSingleDriveSelection)
{
    map->createProperty(QByteArray("/Configuration/AutoSelectSingleSource"),
                        StateValue::makeTwoStateValueOn("false", "true"), true);
    devices().triggerDeviceAutoSelection();
    EXPECT_FALSE(selecting()); // QML is not ready yet
    // The timer normally sets this; with it set, the same trigger that did nothing before selects
    // the only drive.
    devices().setProperty("isQmlReadyForDeviceAutoSelection", true);
    devices().triggerDeviceAutoSelection();
    EXPECT_TRUE(switchedTo(usb1));
}

TEST_F(DeviceSwitchTest, EjectAllTakesTheCurrentDriveLast)
{
    const QString usb2 = mount("usb2", "USB2");
    ASSERT_TRUE(makeCurrent(usb1));
    QSignalSpy allEjected(&devices(), &DevicesController::allEjected);
    QStringList order;
    // Takes the order from the progress messages: "Ejecting " has 9 characters, so mid(9) leaves
    // the drive's name.
    QObject::connect(jobs.get(), &JobController::jobProgressMessage, receivers(),
                     [&order](ThreadWeaver::JobPointer, const QString& message) {
                         if (message.startsWith(QLatin1String("Ejecting ")))
                             order << message.mid(9);
                     });
    devices().ejectAllDevices();
    // usb1 is the first row, but being current it has to wait, so the other drive starts.
    EXPECT_EQ(devices().ejectingDevicePath(), usb2);
    ASSERT_TRUE(waitUntil([&] { return allEjected.count() == 1; }));
    EXPECT_EQ(order, (QStringList{"USB2", "USB1"}));
    EXPECT_EQ(plugger->unmounts.load(), 2);

    // With no drive left only the signal comes.
    devices().ejectAllDevices();
    // No wait is needed here: the signal comes within the call.
    EXPECT_EQ(allEjected.count(), 2);
    EXPECT_TRUE(ejectionEnded());
}

TEST_F(DeviceSwitchTest, NewDrivesAreUpgradedUnlessTheirDatabaseIsBroken)
{
    const QString broken = mount("broken", "BROKEN");
    controller->handleDeviceChange();
    // Replaces the opening of databases: it throws for the path containing "broken" and does
    // nothing for the others.
    devices().setDatabaseOpener([](const std::shared_ptr<librarian::Device>& device, const std::string&) {
        if (device->path().find("broken") != std::string::npos)
            throw std::runtime_error("file is not a database");
    });
    QDir().mkpath(QString::fromStdString(media("unlisted")));
    // Known to the library but without a row in the device model, so there is no display name for
    // its job.
    const auto unlisted = m_librarian->findOrAddDeviceWithDatabases(media("unlisted"), true);
    qm25test::MessageCapture messages;
    // The broken drive comes first, which shows that its failure does not keep the following ones
    // from being upgraded.
    devices().upgradeDatabasesOfNewDevices({m_librarian->deviceForPath(broken.toStdString()),
                                            m_librarian->deviceForPath(usb1.toStdString()), unlisted});
    EXPECT_TRUE(devices().deviceModel().indexOfDevicePath(broken).data(IsCorrupted).toBool());
    EXPECT_FALSE(devices().deviceModel().indexOfDevicePath(usb1).data(IsCorrupted).toBool());
    EXPECT_TRUE(messages.contains(QStringLiteral("Failure while opening device: ") + broken +
                                  ". Error: file is not a database"));
    const QStringList names = jobNames();
    EXPECT_TRUE(names.contains(QStringLiteral("Upgrading database of USB1")))
        << names.join(", ").toStdString();
    // contains() on a list compares whole entries, so this is the unlisted drive's job and not the
    // one of USB1.
    EXPECT_TRUE(names.contains(QStringLiteral("Upgrading database"))) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Upgrading database of BROKEN")));
}

TEST_F(DeviceSwitchTest, TheSearchThreadRegistersNewDrivesAndTheirDatabasesAreUpgraded)
{
    // Holds the queue, so that the upgrade waits where it can be seen.
    auto* holder = new TestJob([](TestJob& job, const ThreadWeaver::JobPointer&) { job.waitForLatch(); });
    jobs->enqueueJob(holder, QStringLiteral("Holder"), QStringLiteral("Default"), true, true);
    const QString fresh = QString::fromStdString(media("usb5"));
    QDir().mkpath(fresh);
    plugger->setMountedDevice(fresh, QStringLiteral("USB5"));
    controller->handleDeviceChange();
    // The device change alone gives the drive a row but does not register it with the library;
    // that is left to the search.
    ASSERT_EQ(m_librarian->deviceForPath(fresh.toStdString()), nullptr);

    // The GUI asks for the first search when it has loaded the skin; it runs once the
    // thread is started.
    emit controller->searchForNewDevices();
    controller->startThread(QThread::LowPriority);
    EXPECT_EQ(controller->libraryThread()->objectName(), QStringLiteral("Librarian device search worker"));
    // The job's name appears once the search thread has registered the drive and reported it back.
    // The holder keeps the job in the queue long enough to be seen.
    ASSERT_TRUE(waitUntil([&] { return jobNames().contains(QStringLiteral("Upgrading database of USB5")); }))
        << jobNames().join(", ").toStdString();
    EXPECT_NE(m_librarian->deviceForPath(fresh.toStdString()), nullptr);
    // filter() keeps the names containing the text, so 1 means that USB5's job is the only
    // upgrade.
    EXPECT_EQ(jobNames().filter(QStringLiteral("Upgrading database")).size(), 1)
        << "the drive the library held already is not upgraded again";
    // Releases the queue; until then the upgrade cannot run and the drive stays unmigrated.
    holder->latch.open();
    // Upgraded, the drive can become the current device.
    EXPECT_TRUE(waitUntil([&] { return devices().isDeviceMigrated(fresh); }));
}

TEST_F(DeviceSwitchTest, CompatibilityChecksFollowThePreference)
{
    // The configuration allows the feature from here on, but the preference is still off, so the
    // first check below is refused.
    map->createProperty(QByteArray("/Configuration/CX700Support"),
                        StateValue::makeTwoStateValueOn("false", "true"), true);
    // A job that holds the queue, so that the checks wait where they can be seen.
    auto* holder = new TestJob([](TestJob& job, const ThreadWeaver::JobPointer&) { job.waitForLatch(); });
    jobs->enqueueJob(holder, QStringLiteral("Holder"), QStringLiteral("Default"), true, true);
    const QString check = QStringLiteral("Checking CX700 compatibility of USB1");
    const auto compatibility = map->findProperty(QByteArray("/Client/Preferences/CX700Compatibility"));

    devices().checkCx700Compatibility(usb1);
    EXPECT_FALSE(jobNames().contains(check)) << "the feature is off";
    // Switching the preference on is enough to enqueue the check of usb1; no further call is made.
    compatibility->set(StateValue::makeTwoStateValueOn("Off", "On"), true);
    ASSERT_TRUE(waitUntil([&] { return jobNames().contains(check); })) << jobNames().join(", ").toStdString();
    // A drive the library does not hold is not checked.
    devices().checkCx700Compatibility(QString::fromStdString(media("usb9")));
    // Still just the check of USB1, so the unknown drive added none.
    EXPECT_EQ(jobNames().filter(QStringLiteral("CX700")).size(), 1);

    compatibility->set(StateValue::makeTwoStateValue("Off", "On", false), true);
    // The queue is still held, so the check vanishes because it was withdrawn and not because it
    // ran.
    EXPECT_TRUE(waitUntil([&] { return !jobNames().contains(check); }));
    holder->latch.open();

    EXPECT_TRUE(devices().isFileSystemTypeEmbbededCompatible(0));
    // The mask is 2 | 4 = 6: the type 4 shares a bit with it and is compatible, while 1 & 6 = 0,
    // so the type 1 is not.
    plugger->setSupportedFileSystems(2 | 4);
    EXPECT_TRUE(devices().isFileSystemTypeEmbbededCompatible(4));
    EXPECT_FALSE(devices().isFileSystemTypeEmbbededCompatible(1));
}
