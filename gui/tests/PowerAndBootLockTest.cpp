// The power sensors read from the device folder, and the boot lock's countdowns driven by a
// clock of the test's own.
#include "gui/tests/GuiTestSupport.h"

#include "gui/power/PowerStatusControl.h"
#include "gui/scriptroot/ShutdownInterface.h"
#include "gui/views/SplashScreenController.h"
#include "gui/views/ViewsController.h"

#include "translators/TwoStateTranslator.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Writes sensor files into a temporary device tree. It has to exist before the PowerStatusControl
// under test, which looks for its files below QM25_SYSROOT.
class PowerFiles
{
public:
    void write(const QString& directory, const char* name, const QByteArray& text)
    {
        // Drops the leading slash, so /sys/class becomes sys/class. QDir::filePath() returns an
        // absolute path unchanged, and the file would then land in the machine's real /sys.
        const QString folder = root.filePath(directory.mid(1));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        // A failed ASSERT leaves only this helper and marks the test as failed; the calling test
        // goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is flushed and closed when the local QFile goes out of scope, so the text is on
        // disk before a reader is made.
        file.write(text);
    }
    void battery(const char* name, const QByteArray& text)
    {
        write(QStringLiteral("/sys/class/power_supply/sbs-3-000b"), name, text);
    }
    void mains(const QByteArray& online)
    {
        write(QStringLiteral("/sys/class/power_supply/kb90-ac-power"), "online", online);
    }

    guitest::SysRoot root;
};

TEST(PowerStatus, ReadsTheSensorFilesAndClampsTheLevel)
{
    struct Case
    {
        QByteArray present, status, online, capacity;
        bool hasBattery, charging, onAc;
        float level;
    };
    // Covers a trailing newline, a level above 100 and one below 0, and a text that is no number
    // and reads as 0. Full does not count as charging, and an empty online file means off mains.
    const Case cases[] = {
        {"1\n", "Charging\n", "1\n", "57\n", true, true, true, 0.57f},
        {"1", "Full", "0", "150", true, false, false, 1.0f},
        {"1", "Discharging", "0", "-5", true, false, false, 0.0f},
        {"0", "Unknown", "", "not a number", false, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        // The capacity text differs in each row, so it is enough to name the failing one.
        SCOPED_TRACE(c.capacity.toStdString());
        PowerFiles files;
        files.battery("present", c.present);
        files.battery("status", c.status);
        files.battery("capacity", c.capacity);
        files.mains(c.online);
        // The getters are right without a call to update(), so the constructor reads the sensors
        // itself.
        PowerStatusControl power;
        EXPECT_EQ(power.hasBattery(), c.hasBattery);
        EXPECT_EQ(power.isCharging(), c.charging);
        EXPECT_EQ(power.isOnAcPowerSource(), c.onAc);
        EXPECT_FLOAT_EQ(power.batteryPower(), c.level);
    }
}

TEST(PowerStatus, ABoardWithoutSensorsReadsAllOffAndPollsEveryFortiethCall)
{
    PowerFiles files;
    PowerStatusControl power;
    EXPECT_FALSE(power.hasBattery());
    EXPECT_FALSE(power.isOnAcPowerSource());
    EXPECT_FLOAT_EQ(power.batteryPower(), 0.0f);

    QSignalSpy mains(&power, &PowerStatusControlInterface::isOnAcPowerSourceChanged);
    power.update(); // the first poll reads
    // Plugged in just after a read, so the change stays unseen until the next one is due.
    files.mains("1");
    // ReadEvery is 40, so these 39 calls use up the pause and the single update() after the loop
    // is the one that reads.
    for (int call = 0; call < PowerStatusControl::ReadEvery - 1; ++call)
        power.update();
    EXPECT_FALSE(power.isOnAcPowerSource()) << "39 calls after a read read nothing";
    power.update();
    EXPECT_TRUE(power.isOnAcPowerSource());
    ASSERT_EQ(mains.count(), 1);
    EXPECT_EQ(mains.at(0).at(0).toBool(), true);
}

// Records the requests to quit instead of ending the program, so a test can count them and check
// the reason and the force flag.
class FakeShutdown : public ShutdownInterface
{
public:
    QuitReasons::Reason quitReason() const override { return QuitReasons::Poweroff; }
    void quit(QuitReasons::Reason reason, bool force) override { calls.push_back({reason, force}); }
    std::vector<std::pair<QuitReasons::Reason, bool>> calls;
};

// A splash screen controller with fake power, fake shutdown and a clock that moves only when the
// test moves it. The controller is the last member and is destroyed first, because it holds
// pointers to the others.
struct BootLock
{
    explicit BootLock(bool unlockToBoot = true, bool onAc = false)
    {
        // Set before the controller is made, which decides at construction whether it needs a
        // confirmation.
        power.onAc = onAc;
        controller = std::make_unique<SplashScreenController>(model, unlockToBoot, &power, &shutdown,
                                                              [this] { return nowNs; });
    }
    // One poll after the given time.
    void after(int milliseconds)
    {
        // Widened before the multiplication: 60000 ms are 60000000000 ns, too many for a 32-bit
        // int.
        nowNs += std::int64_t(milliseconds) * 1000000;
        controller->tick();
    }
    SplashScreenViewModelInterface* view() const { return controller->viewModel(); }

    // Starts at five seconds and not at zero, so a controller that took the clock's reading for
    // the time passed would show wrong counts.
    std::int64_t nowNs = 5000000000;
    guitest::FakePowerStatus power;
    FakeShutdown shutdown;
    SplashScreenViewModel* model = new SplashScreenViewModel;
    std::unique_ptr<SplashScreenController> controller;
};

TEST(BootLock, UntouchedOnBatteryItCountsDownAndAsksForPowerOffOnEveryLaterTick)
{
    BootLock lock;
    EXPECT_TRUE(lock.view()->hasConfirmation());
    EXPECT_FALSE(lock.view()->isUnlocked());
    lock.controller->activateTimers();
    // Nine polls a second apart take the count from 9000 down to 1000, and no power-off may be
    // asked for on the way.
    for (int second = 1; second < 10; ++second) {
        lock.after(1000);
        EXPECT_EQ(lock.view()->millisecondsLeftUntilShutdown(), 10000 - second * 1000);
    }
    EXPECT_TRUE(lock.shutdown.calls.empty());
    // The tenth second brings the count to 0, and the request comes on that same poll, forced and
    // with the power-off reason.
    lock.after(1000);
    ASSERT_EQ(lock.shutdown.calls.size(), 1u);
    EXPECT_EQ(lock.shutdown.calls[0], std::make_pair(QuitReasons::Poweroff, true));
    // The controller does not remember that it has asked: a poll 40 ms later asks again.
    lock.after(40);
    EXPECT_EQ(lock.shutdown.calls.size(), 2u) << "repeated until the program ends";
    EXPECT_FALSE(lock.view()->isUnlocked());
}

TEST(BootLock, HoldingTwoSecondsUnlocksAndReleasingEarlyStartsTheHoldOver)
{
    BootLock lock;
    QSignalSpy unlocked(lock.view(), &SplashScreenViewModelInterface::isUnlockedChanged);
    lock.controller->activateTimers();
    lock.after(3000);
    EXPECT_EQ(lock.view()->millisecondsLeftUntilShutdown(), 7000);
    // Pressing sets the shutdown count back from 7000 to the full 10000 at once, without waiting
    // for a poll.
    lock.controller->unlockPressed();
    EXPECT_EQ(lock.view()->millisecondsLeftUntilShutdown(), 10000);
    // 1500 of the 2000 ms are held, which leaves 500.
    lock.after(1500);
    EXPECT_EQ(lock.view()->millisecondsLeftUntilUnlock(), 500);
    EXPECT_EQ(lock.view()->millisecondsLeftUntilShutdown(), 10000) << "no countdown while held";
    lock.controller->unlockReleased();
    EXPECT_EQ(lock.view()->millisecondsLeftUntilUnlock(), 2000);
    // The shutdown count runs from the release and not from the start: one second later it stands
    // at 9000. The time held before does not count towards the next hold either.
    lock.after(1000);
    EXPECT_EQ(lock.view()->millisecondsLeftUntilShutdown(), 9000);

    lock.controller->unlockPressed();
    // Two polls of one second add up to the 2000 ms, so a hold may be spread over several polls.
    lock.after(1000);
    lock.after(1000);
    EXPECT_TRUE(lock.view()->isUnlocked());
    ASSERT_EQ(unlocked.count(), 1);
    EXPECT_TRUE(unlocked.at(0).at(0).toBool());
    EXPECT_FALSE(lock.controller->isActive());
    // The button is let go only after the unlock, which must not start the countdown again, even
    // over 20 seconds, twice its length.
    lock.controller->unlockReleased();
    lock.after(20000);
    EXPECT_TRUE(lock.shutdown.calls.empty()) << "an unlocked player stays on";
}

TEST(BootLock, MainsPowerAndConfigurationDecideWhetherItAsks)
{
    {
        SCOPED_TRACE("AC plugged in while counting");
        BootLock lock;
        lock.controller->activateTimers();
        lock.after(2000);
        // Only the value changes and no signal is sent, so the controller has to look at the power
        // source on its next poll.
        lock.power.onAc = true;
        lock.after(10);
        EXPECT_TRUE(lock.view()->isUnlocked());
        EXPECT_FALSE(lock.controller->isActive());
    }
    {
        SCOPED_TRACE("started on mains");
        // On mains from the start there is nothing to confirm, so the view is unlocked before any
        // timer or poll.
        BootLock lock(true, true);
        EXPECT_FALSE(lock.view()->hasConfirmation());
        EXPECT_TRUE(lock.view()->isUnlocked());
    }
    {
        SCOPED_TRACE("no unlock to boot");
        BootLock lock(false);
        EXPECT_TRUE(lock.view()->isUnlocked());
        // Without the lock this call has no effect: the controller stays inactive, and a minute on
        // battery asks for nothing.
        lock.controller->activateTimers();
        EXPECT_FALSE(lock.controller->isActive());
        lock.after(60000);
        EXPECT_TRUE(lock.shutdown.calls.empty());
    }
    {
        SCOPED_TRACE("a 15 s gap between polls");
        BootLock lock;
        lock.controller->activateTimers();
        // The count is not held at zero: 10000 less 15000 leaves -5000. The one late poll asks for
        // the power-off once, not once for each second missed.
        lock.after(15000);
        EXPECT_LT(lock.view()->millisecondsLeftUntilShutdown(), 0);
        EXPECT_EQ(lock.shutdown.calls.size(), 1u);
    }
    {
        SCOPED_TRACE("a clock jump of a month");
        BootLock lock;
        lock.controller->activateTimers();
        lock.after(0);
        // 31 days are 2678400000 ms, more than a signed 32-bit int holds. Cut to 32 bits, 10000
        // less that would turn into 1616577296, a positive count that never asks for the
        // power-off.
        lock.nowNs += std::int64_t(31) * 24 * 3600 * 1000000000LL;
        lock.controller->tick();
        EXPECT_LT(lock.view()->millisecondsLeftUntilShutdown(), 0) << "no wrap to a positive count";
        EXPECT_EQ(lock.shutdown.calls.size(), 1u);
    }
}

// A map with the settings that decide which views are built. They are stored as the texts true and
// false, not as two-state values.
vey::refptr<TesselStateMap> deviceMap(bool player, bool djFx)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/Player",
                     player ? QStringLiteral("true") : QStringLiteral("false"));
    guitest::setText(map.get(), "/Configuration/DJFx",
                     djFx ? QStringLiteral("true") : QStringLiteral("false"));
    guitest::setText(map.get(), "/Configuration/UnlockToBoot", QStringLiteral("true"));
    return map;
}

TEST(ViewsController, BuildsThePlayersViewsAndLeavesOutOneWhosePropertyIsMissing)
{
    guitest::FakePowerStatus power;
    FakeShutdown shutdown;
    {
        // The effect view is configured, but the map does not describe a player, so none of these
        // views is made. The update() at the end checks that polling copes without them.
        vey::refptr<TesselStateMap> map = deviceMap(false, true);
        ViewsController views(map.get(), &power, &shutdown, nullptr);
        EXPECT_EQ(views.embeddedDJFx(), nullptr);
        EXPECT_EQ(views.splashScreenController(), nullptr);
        EXPECT_EQ(views.quickBrowserSourceMenu(), nullptr);
        views.update();
    }
    {
        // The map has no /Engine/Mixer/DJFxEnabled, which the effect view needs. Only that view is
        // dropped, with a message in the log, and the splash screen is still built.
        vey::refptr<TesselStateMap> map = deviceMap(true, true);
        qm25test::MessageCapture log;
        ViewsController views(map.get(), &power, &shutdown, nullptr);
        EXPECT_EQ(views.embeddedDJFx(), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("DJ effect view left out")));
        ASSERT_NE(views.splashScreenController(), nullptr);
        EXPECT_TRUE(views.splashScreenController()->viewModel()->hasConfirmation());
    }
}

TEST(ViewsController, TheEffectSwitchAndTheMixerSettingStayInStep)
{
    guitest::FakePowerStatus power;
    FakeShutdown shutdown;
    vey::refptr<TesselStateMap> map = deviceMap(true, true);
    // Created before the controller, because the effect view looks for it at construction and
    // takes its starting state from it.
    const vey::refptr<Property> enabled = map->createProperty(
        QByteArray("/Engine/Mixer/DJFxEnabled"), StateValue::makeTwoState(true, true, "", "", false), true);
    ViewsController views(map.get(), &power, &shutdown, nullptr);
    EmbeddedDJFxViewControllerInterface* fx = views.embeddedDJFx();
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->hasFx()) << "starts as the mixer's setting";

    QSignalSpy changed(fx, &EmbeddedDJFxViewControllerInterface::hasFxChanged);
    // Goes through Qt's property system by name, as a QML binding would, and must arrive in the
    // mixer's setting.
    fx->setProperty("hasFx", false);
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(enabled)->state());
    translatorCast<TwoStateTranslator>(enabled)->toggle(true);
    EXPECT_TRUE(fx->hasFx());
    // One change in each direction. An echo between the view and the setting would have raised the
    // count.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(translatorCast<TwoStateTranslator>(enabled)->state());
}

} // namespace

#include "library/tests/LibraryNodeFixture.h"

#include "gui/application/TesselGUI.h"
#include "library/models/DeviceModel.h"

namespace {

// A player with one drive that the library may choose by itself: the boot lock decides when.
class BootUnlock : public testsupport::LibraryNodeTest
{
protected:
    // Builds the player in the order it depends on: settings first, then the library node, the
    // drive and the GUI, which is given the controller and the jobs. Ending the map's restore
    // comes last, when all of them are in place.
    void build(bool unlockToBoot)
    {
        for (const char* flag : {"/Configuration/Player", "/Configuration/AutoSelectSingleSource"})
            guitest::setText(map.get(), flag, QStringLiteral("true"));
        guitest::setText(map.get(), "/Configuration/UnlockToBoot",
                         unlockToBoot ? QStringLiteral("true") : QStringLiteral("false"));
        buildLibraryNode(map);
        drive = QString::fromStdString(media("usb1"));
        QDir().mkpath(drive);
        using namespace DeviceModelRoles;
        // The drive is already in the model and the devices controller is told that QML is ready,
        // so the boot lock is what still holds back the automatic choice.
        devices().deviceModel().addDevice(
            {{ShortName, QStringLiteral("USB1")}, {Path, drive}, {IsMountable, true}, {IsMigrated, true}});
        devices().setProperty("isQmlReadyForDeviceAutoSelection", true);

        TesselGUIServices services;
        services.librarianController = controller;
        services.jobController = jobs.get();
        services.powerStatus = &power;
        // The GUI's views read the test's clock through this, so the holding time passes without
        // real waiting.
        services.viewsClock = [this] { return nowNs; };
        gui =
            vey::makeRefcounted<TesselGUI>(map, vey::refptr<veyNetworkExchange::AbstractNetwork>(), services);
        map->endRestore();
    }
    void TearDown() override
    {
        // The GUI was given a plain pointer to the job controller and has to go before the base
        // class takes the library node down.
        gui.reset();
        LibraryNodeTest::TearDown();
    }

    DevicesController& devices() const { return *controller->devicesController(); }
    // A property that does not exist yet counts as no selection running.
    bool selecting() const
    {
        const auto flag = translatorCast<TwoStateTranslator>(
            map->findProperty("/Client/Librarian/DevicesController/IsSelectingDevice"));
        return flag && flag->state();
    }
    bool switchedToTheDrive() const
    {
        // Waits for both signs, the new path and the end of the selection, because the switch is
        // not complete while the flag is still on.
        return qm25test::waitUntil([&] { return devices().currentDevicePath() == drive && !selecting(); });
    }
    bool profileAsked() const
    {
        const auto trigger = translatorCast<TwoStateTranslator>(map->findProperty("/GUI/AskToLoadProfile"));
        // The trigger stays on after it was set, so it can be read later; a missing one counts as
        // not asked.
        return trigger && trigger->state();
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::FakePowerStatus power;
    std::int64_t nowNs = 1000000000;
    vey::refptr<TesselGUI> gui;
    QString drive;
};

TEST_F(BootUnlock, TheOnlyDriveIsChosenWhenThePlayerIsUnlockedAndThenAsksForAProfile)
{
    build(true);
    SplashScreenController* lock = gui->viewsController()->bootLock();
    ASSERT_NE(lock, nullptr);
    ASSERT_FALSE(lock->viewModel()->isUnlocked());
    EXPECT_FALSE(selecting()) << "nothing is chosen behind the boot lock";
    EXPECT_TRUE(devices().currentDevicePath().isEmpty());

    // Plugged into mains while the lock counts down: unlocked on the next poll.
    lock->activateTimers();
    power.onAc = true;
    // One idle() is one poll of the lock, which notices the mains power and unlocks without any
    // time passing.
    gui->idle();
    ASSERT_TRUE(lock->viewModel()->isUnlocked());
    ASSERT_TRUE(switchedToTheDrive());
    EXPECT_TRUE(profileAsked()) << "a switch completed after the unlock asks for a profile";
}

TEST_F(BootUnlock, HoldingTwoSecondsOnBatteryUnlocksThePlayerAndTheDrives)
{
    build(true);
    SplashScreenController* lock = gui->viewsController()->bootLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(devices().isSplashUnlocked());
    lock->activateTimers();
    lock->unlockPressed();
    // 50 polls of 40 ms make exactly the 2000 ms of the hold. Unlike the case on mains, time has
    // to pass here, so the clock is moved before each poll.
    for (int poll = 0; poll < 50; ++poll) {
        nowNs += 40 * 1000000LL;
        gui->idle();
    }
    EXPECT_TRUE(lock->viewModel()->isUnlocked());
    // The unlock has to reach the devices controller too, since its own flag was still off before
    // the hold.
    EXPECT_TRUE(devices().isSplashUnlocked());
    ASSERT_TRUE(switchedToTheDrive());
}

TEST_F(BootUnlock, APlayerWithoutTheLockStartsUnlockedAndLeavesTheChoiceToTheLibrary)
{
    build(false);
    EXPECT_FALSE(selecting()) << "the start-up itself triggers no choice";
    // The test switches by hand because no automatic choice was started. The profile question
    // still follows, so it depends on the player being unlocked and not on how the drive was
    // chosen.
    devices().switchDevice(drive);
    ASSERT_TRUE(switchedToTheDrive());
    EXPECT_TRUE(profileAsked()) << "unlocked from the start";
}

} // namespace
