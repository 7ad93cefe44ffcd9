// The message boxes over the player's screen: each opens on what it reports (a deck that could
// not load, a drive being upgraded, another DJ program's export, a recording at power-off, ...)
// and goes at the touch of its buttons.
#include "gui/tests/SkinLibraryFixture.h"
#include "library/tests/DriveEjectionFixture.h"
#include "library/tests/DeviceExportWriter.h"

#include "Librarian/library/Database.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include "gui/scriptroot/QuitReasons.h"
#include "library/controllers/NetworkApplicationVersionObserver.h"
#include "library/controllers/RekordBoxImportJobController.h"
#include "library/controllers/TraktorController.h"
#include "library/import/RekordboxExportFile.h"
#include "network/discovery/HostController.h"
#include "network/exchange/Host.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSignalSpy>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <thread>

namespace {

using skintest::SkinHarness;
using skintest::waitFor;

// The item is looked up by its object name and the text read as a dynamic property, so no QML type
// is needed here. When no such item is found the result is an empty string: a check against a
// wanted text then fails in the report instead of the test running into a null pointer. The
// default reads a box's body; pass "title" for its heading.
QString textOf(const SkinHarness& skin, const char* box, const char* property = "message")
{
    QQuickItem* item = skin.item(QLatin1String(box));
    return item ? item->property(property).toString() : QString();
}

// The properties the engine makes for a deck's load error and its instant double's quality
// report.
void addDeckReports(SkinHarness& skin)
{
    // Both tests that use this call it before the skin is loaded, so the boxes find the properties
    // there from the start. A load error of 0 means nothing to report, and OK puts it back there.
    // The mismatch is an on/off trigger instead, which setOn() and isOn() can work with directly.
    for (int deck = 1; deck <= 2; ++deck) {
        skin.map->createProperty(QStringLiteral("/Engine/Deck%1/Track/ShowFileLoadError").arg(deck).toUtf8(),
                                 StateValue::makeIntegerWithDefault(0, 0, 8), true);
        skin.map->createProperty(
            QStringLiteral("/Engine/Deck%1/InstantDouble/StreamingQualityMismatch").arg(deck).toUtf8(),
            StateValue::makeActionTriggerValue("Off", "On"), true);
    }
}

// The plain error code, not a normalised value. The cast's result is used unchecked, so
// addDeckReports() must have made the property first and deck must be 1 or 2.
int loadError(const SkinHarness& skin, int deck)
{
    return translatorCast<IntegerTranslator>(
               skin.map->findProperty(QStringLiteral("/Engine/Deck%1/Track/ShowFileLoadError").arg(deck)))
        ->getUnnormalized();
}

// Plays the engine's part: the skin only learns of the failure through this property. It needs
// addDeckReports() first, as loadError() does, and takes a code of the range given there, 0 to 8.
void setLoadError(SkinHarness& skin, int deck, int code)
{
    translatorCast<IntegerTranslator>(
        skin.map->findProperty(QStringLiteral("/Engine/Deck%1/Track/ShowFileLoadError").arg(deck)))
        ->setUnnormalized(code);
}

// The failures are told in the order they came, not by deck number: deck 2 reports 4 first, deck 1
// reports 3 while that box is up, and the box stays with deck 2 until its OK. That OK writes 0 to
// deck 2 alone, and the same box then goes on to deck 1 without closing in between.
TEST(SkinMessageBoxes, DeckLoadErrorsAreToldOneDeckAfterTheOtherAndOkClearsEach)
{
    SkinHarness skin;
    addDeckReports(skin);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    EXPECT_FALSE(skin.visible(QStringLiteral("fileLoadErrorMessageBox")));

    // A damaged file on deck 2, and deck 1's file gone from its drive while the box is up.
    setLoadError(skin, 2, 4);
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("fileLoadErrorMessageBox")); }));
    setLoadError(skin, 1, 3);
    EXPECT_TRUE(textOf(skin, "fileLoadErrorMessageBox", "title").startsWith(QStringLiteral("Deck 2")));
    EXPECT_TRUE(textOf(skin, "fileLoadErrorMessageBox").contains(QStringLiteral("damaged")));
    // The box keeps its touches from the decks below.
    skin.press(QStringLiteral("playButton1"));
    skin.release(QStringLiteral("playButton1"));
    // A press that fell through to the button under the box would have turned this on. The same
    // button is tapped again once both errors are cleared, which shows that it was the box that
    // stopped it here.
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));

    skin.tap(QStringLiteral("fileLoadErrorMessageBoxOk"));
    EXPECT_EQ(loadError(skin, 2), 0) << "the next failure of deck 2 shows again";
    ASSERT_TRUE(skin.visible(QStringLiteral("fileLoadErrorMessageBox")));
    EXPECT_TRUE(textOf(skin, "fileLoadErrorMessageBox", "title").startsWith(QStringLiteral("Deck 1")));
    EXPECT_TRUE(textOf(skin, "fileLoadErrorMessageBox").contains(QStringLiteral("not there any more")));

    skin.tap(QStringLiteral("fileLoadErrorMessageBoxOk"));
    EXPECT_EQ(loadError(skin, 1), 0);
    EXPECT_FALSE(skin.visible(QStringLiteral("fileLoadErrorMessageBox")));
    skin.tap(QStringLiteral("playButton1"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck1/Play"))) << "the decks take touches again";

    // The same error again is a new failure.
    setLoadError(skin, 2, 4);
    // The OK earlier put deck 2 back to 0, so this is a change from 0 to 4 once more. Had the code
    // stayed at 4, writing it again would leave the property as it was, with nothing new to tell.
    EXPECT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("fileLoadErrorMessageBox")); }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinMessageBoxes, ADoubleOfAnotherStreamingQualityIsToldAndOkLowersTheDecksFlag)
{
    SkinHarness skin;
    addDeckReports(skin);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    const QString flag = QStringLiteral("/Engine/Deck2/InstantDouble/StreamingQualityMismatch");
    skin.setOn(flag, true);
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("streamingQualityMismatchMessageBox")); }));
    EXPECT_EQ(textOf(skin, "streamingQualityMismatchMessageBox", "title"), QStringLiteral("Deck 2 is not synced"));
    skin.tap(QStringLiteral("streamingQualityMismatchMessageBoxOk"));
    // The flag is raised by the engine but lowered by the OK button. Hiding the box alone would
    // not be enough, as a flag left on could not be raised for the next double.
    EXPECT_FALSE(skin.isOn(flag));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingQualityMismatchMessageBox")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinMessageBoxes, ControlsThatDidNotShowUpAreNamed)
{
    SkinHarness skin;
    // As the device control makes it; it lists the devices only after its wait.
    skin.map->createProperty(QByteArray("/MidiDeviceControl/MissingDeviceList"), StateValue::fromQStringList({}),
                             true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    EXPECT_FALSE(skin.visible(QStringLiteral("midiDevicesMissingDialog")));
    // The list is filled only after the load, so the box has to open on the change of the list and
    // not on what it held when the skin started; the empty list before it must show nothing. The
    // entries are told as they stand, joined by a comma and a space, so "JogBoard ()" keeps its
    // empty brackets.
    translatorCast<StringListTranslator>(skin.map->findProperty(QByteArray("/MidiDeviceControl/MissingDeviceList")))
        ->setEntries({QStringLiteral("MixerBoard (01.05)"), QStringLiteral("JogBoard ()")});
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("midiDevicesMissingDialog")); }));
    EXPECT_TRUE(textOf(skin, "midiDevicesMissingDialog").contains(QStringLiteral("MixerBoard (01.05), JogBoard ()")));
    skin.tap(QStringLiteral("midiDevicesMissingDialogOk"));
    EXPECT_FALSE(skin.visible(QStringLiteral("midiDevicesMissingDialog")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinMessageBoxes, APlayerOfAnotherVersionOnTheNetworkIsNamedAndOnlyOneOfAKnownModel)
{
    // Declared before the skin so that it is destroyed after it: the services carry a bare pointer
    // to the observer into the user interface. Its argument is the player's own version, which the
    // hosts below are measured against.
    NetworkApplicationVersionObserver observer(QStringLiteral("3.1.0"));
    SkinHarness skin;
    TesselGUIServices services;
    services.versionObserver = &observer;
    skin.load(services);
    skin.tap(QStringLiteral("closeSourceMenu"));

    veyDiscoverer::HostController discovery(QUuid::createUuid());
    // Stands in for a player turning up on the network. addHost() only says whether it worked, so
    // the host is found again by its fresh UUID, wrapped as the exchange's host and handed to the
    // observer directly. An ASSERT in here leaves only the lambda, not the test.
    const auto appear = [&](const char* name, const char* model, const char* version) {
        const QUuid uuid = QUuid::createUuid();
        ASSERT_TRUE(discovery.addHost(uuid, QHostAddress(QStringLiteral("127.0.0.1")), QLatin1String(name), 1,
                                      QLatin1String(model), QLatin1String(version)));
        for (const vey::refptr<veyDiscoverer::Host>& host : discovery.hosts())
            if (host->uuid() == uuid)
                observer.onNetworkHostAdded(vey::makeRefcounted<veyNetworkExchange::Host>(host, discovery.ownUuid()));
    };
    // Two hosts that must stay quiet, each for its own reason: Booth is a QM25 but runs the same
    // 3.1.0, and Laptop runs another version, 1.0.0, but its model is "Studio". Stage Left further
    // down meets both conditions, a QM21 with 3.2.0, and so is the one named.
    appear("Booth", "QM25", "3.1.0");
    appear("Laptop", "Studio", "1.0.0");
    QCoreApplication::processEvents();
    EXPECT_FALSE(skin.visible(QStringLiteral("newerVersionInformationDialog")));
    appear("Stage Left", "QM21", "3.2.0");
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("newerVersionInformationDialog")); }));
    EXPECT_TRUE(textOf(skin, "newerVersionInformationDialog").startsWith(QStringLiteral("Stage Left runs")));
    skin.tap(QStringLiteral("newerVersionInformationDialogOk"));
    EXPECT_FALSE(skin.visible(QStringLiteral("newerVersionInformationDialog")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinMessageBoxes, ALowBatteryOffMainsWarnsOncePerDischarge)
{
    // The skin gets a pointer to this object, so it comes first and outlives the skin. It starts
    // on mains at half charge, a state that has nothing to warn about.
    guitest::FakePowerStatus power;
    power.onAc = true;
    power.level = 0.5f;
    SkinHarness skin;
    TesselGUIServices services;
    services.powerStatus = &power;
    skin.load(services);
    skin.tap(QStringLiteral("closeSourceMenu"));
    // Both values are set before either signal goes out, so a listener that reads the other value
    // back sees the new pair and not a mixture. Both signals are sent even where only one value
    // changed.
    const auto report = [&](bool onAc, float level) {
        power.onAc = onAc;
        power.level = level;
        emit power.isOnAcPowerSourceChanged(onAc);
        emit power.batteryPowerChanged(level);
        QCoreApplication::processEvents();
    };
    const QString box = QStringLiteral("lowBatteryWarningMessageBox");
    report(true, 0.05f);
    EXPECT_FALSE(skin.visible(box)) << "on mains an empty battery does not matter";
    report(false, 0.3f);
    EXPECT_FALSE(skin.visible(box));
    // The limit lies somewhere between this 0.08 and the 0.3 that stayed quiet. The level is a
    // fraction and the box tells it as a percentage: 0.08 becomes "8 %".
    report(false, 0.08f);
    ASSERT_TRUE(skin.visible(box));
    EXPECT_TRUE(textOf(skin, "lowBatteryWarningMessageBox").startsWith(QStringLiteral("8 % left")));
    skin.tap(QStringLiteral("lowBatteryWarningMessageBoxOk"));
    report(false, 0.06f);
    EXPECT_FALSE(skin.visible(box)) << "told once while it discharges";
    // The level stays at 0.06 here, so it is the return to mains alone that readies the warning
    // again. Without this step the 0.05 that follows would belong to the discharge already told.
    report(true, 0.06f);
    report(false, 0.05f);
    EXPECT_TRUE(skin.visible(box)) << "unplugged again, it is told again";
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinMessageBoxes, PowerOffDuringARecordingAsksFirstAndKeepingOnRecordingWithdrawsIt)
{
    // The reason is shared by the whole process. It is set to Reboot first so that finding
    // Poweroff at the end proves that the DJ's answer set it, and it is left at Poweroff for the
    // tests that run after this one.
    QuitReasons::setReason(QuitReasons::Reboot);
    SkinHarness skin;
    // The mix recorder's switch, on: a recording runs.
    skin.map->createProperty(QByteArray("/Engine/Mixer/Recorder/Record"),
                             StateValue::makeTwoStateValue("Off", "On", false), true);
    skin.setOn(QStringLiteral("/Engine/Mixer/Recorder/Record"), true);
    skin.map->createProperty(QByteArray("/Engine/Mixer/Recorder/RecordTime"), StateValue::makeString("00:12:31"),
                             true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));

    skin.tap(QStringLiteral("powerButton"));
    skin.tap(QStringLiteral("confirmPowerOff"));
    // Confirming the power-off is not enough while the recorder is on: the quit is held back and
    // the question comes up instead. The box quotes the recorder's own time, "00:12:31", so the DJ
    // sees how much is at stake.
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Quit")));
    ASSERT_TRUE(skin.visible(QStringLiteral("recordingQuitMessageBox")));
    EXPECT_TRUE(textOf(skin, "recordingQuitMessageBox").contains(QStringLiteral("00:12:31")));
    skin.tap(QStringLiteral("recordingQuitMessageBoxKeep"));
    EXPECT_FALSE(skin.visible(QStringLiteral("recordingQuitMessageBox")));
    EXPECT_FALSE(skin.visible(QStringLiteral("quitMessageBox")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Quit")));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Mixer/Recorder/Record"))) << "the recording goes on";

    skin.tap(QStringLiteral("powerButton"));
    // Keep withdrew the whole request, not just the box. The second round therefore starts at the
    // power button again, and the question waits for the confirmation as it did the first time.
    EXPECT_FALSE(skin.visible(QStringLiteral("recordingQuitMessageBox"))) << "asked again only at POWER OFF";
    skin.tap(QStringLiteral("confirmPowerOff"));
    skin.tap(QStringLiteral("recordingQuitMessageBoxQuit"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Quit")));
    EXPECT_EQ(QuitReasons::reason(), QuitReasons::Poweroff);
    QuitReasons::setReason(QuitReasons::Poweroff);
}

// A recording started from the recording view leaves the switch off: the recorder's Active
// says it runs, and the DJ is asked all the same.
TEST(SkinMessageBoxes, PowerOffDuringARecordingOfTheRecordingViewAsksFirst)
{
    QuitReasons::setReason(QuitReasons::Reboot);
    SkinHarness skin;
    for (const char* name : {"Record", "Active"})
        skin.map->createProperty(QByteArray("/Engine/Mixer/Recorder/") + name,
                                 StateValue::makeTwoStateValue("Off", "On", false), true);
    // Record is made as well but stays off, so only Active can be the cause of the question.
    skin.setOn(QStringLiteral("/Engine/Mixer/Recorder/Active"), true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("powerButton"));
    skin.tap(QStringLiteral("confirmPowerOff"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Quit")));
    EXPECT_TRUE(skin.visible(QStringLiteral("recordingQuitMessageBox")));
    // Stopped meanwhile from the view: nothing is left to ask, the player quits.
    skin.setOn(QStringLiteral("/Engine/Mixer/Recorder/Active"), false);
    // The DJ has touched neither button of the box. The confirmed power-off is still pending
    // behind it, and the end of the recording lets it through. After Keep the request would be
    // gone, and stopping the recording would not quit.
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Quit")));
    QuitReasons::setReason(QuitReasons::Poweroff);
}

TEST(SkinMessageBoxes, LayerBSwitchedOffNamesTheDecksWhoseTracksWentWithIt)
{
    SkinHarness skin;
    const QString layerB = QStringLiteral("/Client/Preferences/LayerB");
    // Created only where the harness has not already made it, so the test works either way. It is
    // switched on before the skin loads, which leaves the switching off below as the first change
    // the skin sees.
    if (!skin.map->hasProperty(layerB.toUtf8()))
        skin.map->createProperty(layerB.toUtf8(), StateValue::makeTwoStateValue("Off", "On", false), true);
    skin.setOn(layerB, true);
    for (int deck : {3, 4})
        skin.map->createProperty(QStringLiteral("/Engine/Deck%1/Track/SongLoaded").arg(deck).toUtf8(),
                                 StateValue::makeTwoStateValue("Off", "On", false), true);
    skin.setOn(QStringLiteral("/Engine/Deck3/Track/SongLoaded"), true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    EXPECT_FALSE(skin.visible(QStringLiteral("layerBDisableDialog")));

    // The preferences' switch.
    skin.setOn(layerB, false);
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("layerBDisableDialog")); }));
    // Decks 3 and 4 both have the property but only deck 3's is on, so the text must begin with
    // deck 3 alone.
    EXPECT_TRUE(textOf(skin, "layerBDisableDialog").startsWith(QStringLiteral("Deck 3 held a track")));
    skin.tap(QStringLiteral("layerBDisableDialogOk"));
    EXPECT_FALSE(skin.visible(QStringLiteral("layerBDisableDialog")));

    // With nothing loaded in layer B there is nothing to tell.
    skin.setOn(QStringLiteral("/Engine/Deck3/Track/SongLoaded"), false);
    skin.setOn(layerB, true);
    skin.setOn(layerB, false);
    // Off to on to off again, this time with both decks empty. The events are handled before the
    // check so that a box opened with a delay would still be caught.
    QCoreApplication::processEvents();
    EXPECT_FALSE(skin.visible(QStringLiteral("layerBDisableDialog")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The screen over a library with real drives.
class SkinDriveBoxes : public drivetest::DriveEjectionTest
{
protected:
    void TearDown() override
    {
        // The window goes before the base class takes the library down: it was given the
        // controller and a bare pointer to the job controller, and must not outlive them. The
        // harness itself lives on as a member until the fixture is destroyed.
        skin.gui.reset();
        DriveEjectionTest::TearDown();
    }

    // Call this once the drives a test needs are known to the controller. It also closes the
    // source menu, which would otherwise lie over the items the tests tap.
    void loadSkin()
    {
        TesselGUIServices services;
        services.librarianController = controller;
        services.jobController = jobs.get();
        skin.load(services);
        skin.tap(QStringLiteral("closeSourceMenu"));
    }
    // Whether the item was shown at some time from now on, however briefly.
    std::shared_ptr<bool> watchShown(const char* name)
    {
        // The flag is shared with the connection because the connection may outlast the caller's
        // copy. Only changes count, so an item that is already visible leaves it false: call this
        // before the step that should show the item. A missing item is reported as a failure and
        // gives a flag that stays false.
        auto shown = std::make_shared<bool>(false);
        QQuickItem* item = skin.item(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        if (item)
            QObject::connect(item, &QQuickItem::visibleChanged, receivers(), [shown, item] {
                if (item->isVisible())
                    *shown = true;
            });
        return shown;
    }
    // The library reports from threads of its own, so the notification is sent from one here too.
    // The join makes sure it has been sent before the test goes on, but the screen may follow only
    // once events are handled, hence the waits after each call. The notification must not wait for
    // the calling thread, which is blocked meanwhile.
    void notifyFromLibrary(const std::function<void()>& notification) { std::thread(notification).join(); }

    SkinHarness skin{true};
};

// Writes another DJ program's device export below the drive, with its change counter and one
// track, "/Contents/a.wav".
void writeDeviceExport(const QString& drive, qint32 counter)
{
    exporttest::ExportTrack track;
    track.path = "/Contents/a.wav";
    track.title = "From the export";
    exporttest::ExportWriter writer;
    writer.table(0, {exporttest::trackRow(track)});
    writer.write(drive, quint32(counter));
}

TEST_F(SkinDriveBoxes, ADriveBeingUpgradedIsShownAndItsChangedExportIsOfferedForImportAfterwards)
{
    const auto device = m_librarian->deviceForPath(usb1.toStdString());
    ASSERT_NE(device, nullptr);
    const QString root = QString::fromStdString(device->path());
    writeDeviceExport(root, 5);
    // The drive is listed, as a plugged-in drive is before its library is opened.
    controller->handleDeviceChange();
    loadSkin();
    // One spy serves both rounds and its count is never cleared. Later comes first and must leave
    // it at 0; the Import round then brings it to 2, the first of which says that a job began for
    // this drive.
    QSignalSpy states(controller->rekordBoxImportJobController(), &RekordBoxImportJobController::jobStateChanged);

    for (const char* answer : {"deviceExportImportDialogLater", "deviceExportImportDialogImport"}) {
        SCOPED_TRACE(answer);
        notifyFromLibrary([&] { m_librarian->notifier()->notify(librarian::DeviceNotification::AboutToMigrate{{device}}); });
        ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("upgradingMediaSourceDialog")); }));
        EXPECT_TRUE(textOf(skin, "upgradingMediaSourceDialog").contains(QStringLiteral("on usb1 is being upgraded")));
        EXPECT_FALSE(skin.visible(QStringLiteral("deviceExportImportDialog")));

        notifyFromLibrary(
            [&] { m_librarian->notifier()->notify(librarian::DeviceNotification::Migrated{{device}, true}); });
        ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("deviceExportImportDialog")); }));
        EXPECT_FALSE(skin.visible(QStringLiteral("upgradingMediaSourceDialog")));
        EXPECT_TRUE(textOf(skin, "deviceExportImportDialog").startsWith(QStringLiteral("usb1 holds")));

        // Watched from before the tap, since importing a single track can be over between two
        // looks at the screen. Asking only whether the progress is visible could miss it
        // altogether.
        const std::shared_ptr<bool> progressShown = watchShown("deviceExportImportProgressDialog");
        skin.tap(QLatin1String(answer));
        EXPECT_FALSE(skin.visible(QStringLiteral("deviceExportImportDialog")));
        if (QLatin1String(answer) == QLatin1String("deviceExportImportDialogLater")) {
            QCoreApplication::processEvents();
            EXPECT_EQ(states.count(), 0) << "nothing is imported";
            continue;
        }
        // The import runs on the job queue with its progress shown; the export's track then
        // is in the drive's library.
        ASSERT_TRUE(waitFor([&] { return states.count() == 2; }));
        EXPECT_EQ(states.at(0), (QVariantList{true, root}));
        EXPECT_TRUE(waitFor([&] { return *progressShown; }));
        EXPECT_TRUE(
            waitFor([&] { return !skin.visible(QStringLiteral("deviceExportImportProgressDialog")); }));
        const auto imported =
            m_librarian->trackByPath((root + QStringLiteral("/Contents/a.wav")).toStdString());
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(imported->m_title.value(), "From the export");
        EXPECT_FALSE(skin.visible(QStringLiteral("jobErrorMessageBox")));
        // The 5 written into the export at the start is now kept for this drive, which is how an
        // export already imported can be told from a changed one.
        EXPECT_EQ(controller->rekordBoxImportJobController()->storedImportCounter(root), 5);
    }
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinDriveBoxes, EjectAllAsksFirstAndThenEjectsEveryDrive)
{
    const QString usb2 = mount("usb2", "USB2");
    controller->handleDeviceChange();
    // The fixture's usb1 and the new usb2 make two. Waiting for both before the skin loads keeps
    // the later "The 2 drives" from depending on how quickly they are found.
    ASSERT_TRUE(waitFor([&] { return devices().deviceModelEjectablePtr()->rowCount() == 2; }));
    loadSkin();
    skin.tap(QStringLiteral("browseButton"));
    skin.tap(QStringLiteral("ejectButton"));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("ejectAllDrives")); }));

    skin.tap(QStringLiteral("ejectAllDrives"));
    ASSERT_TRUE(skin.visible(QStringLiteral("ejectAllDrivesMessageBox")));
    EXPECT_TRUE(textOf(skin, "ejectAllDrivesMessageBox").startsWith(QStringLiteral("The 2 drives")));
    skin.tap(QStringLiteral("ejectAllDrivesMessageBoxCancel"));
    EXPECT_FALSE(skin.visible(QStringLiteral("ejectAllDrivesMessageBox")));
    // An ejection started in spite of Cancel may still sit in the event queue, so the queue is
    // worked off before the unmounts are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(plugger->unmounts.load(), 0);

    skin.tap(QStringLiteral("ejectAllDrives"));
    skin.tap(QStringLiteral("ejectAllDrivesMessageBoxEject"));
    EXPECT_FALSE(skin.visible(QStringLiteral("ejectAllDrivesMessageBox")));
    // The count alone is not enough: the ejection must also have ended, so that none is still
    // under way when the fixture is taken down.
    EXPECT_TRUE(waitFor([&] { return plugger->unmounts.load() == 2 && ejectionEnded(); }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The browser over the player's own library, with a playlist of two tracks.
class SkinPlaylistClear : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override
    {
        SkinLibraryTest::SetUp();
        const std::shared_ptr<librarian::Database> database = libraryDatabase();
        ASSERT_TRUE(database);
        playlist = librarian::List::createForDatabase(1, database);
        ASSERT_EQ(database->createList(*playlist, "Friday", -1, 1, {}, false, -1), 0);
        // The checks inside addTracks() and the lambda return only from their own function, so
        // without this wrapper a failed store would go on into the rest of the set-up. The
        // playlist is filled in the stored step and not in the fill step, because a track has its
        // id only once it is in the database.
        ASSERT_NO_FATAL_FAILURE(
            addTracks({"Opener", "Closer"}, ".mp3", {}, [&](librarian::Track& track, std::size_t) {
                ASSERT_EQ(playlist->appendTrack(database->universalTrackId(track.m_id.value()), 0), 0);
            }));
        // This has to come before buildLibrary(), which turns the list into a property. The
        // playlist is stored by then too, so the browser finds it when it first looks.
        supportedFileTypes = QStringList{".mp3"};
        buildLibrary();
        loadSkin();
    }

    std::shared_ptr<librarian::List> playlist;
};

TEST_F(SkinPlaylistClear, ThePlaylistShownIsEmptiedOnlyAfterTheQuestionIsAnsweredClear)
{
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("browseButton"));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("sidebarCollectionPlaylists")); }));
    skin.tap(QStringLiteral("sidebarCollectionPlaylists"));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("playlist0")); }));
    EXPECT_FALSE(skin.visible(QStringLiteral("clearPlaylist"))) << "no playlist is shown yet";
    skin.tap(QStringLiteral("playlist0"));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("clearPlaylist")); }));

    skin.tap(QStringLiteral("clearPlaylist"));
    ASSERT_TRUE(skin.visible(QStringLiteral("clearTrackListMessageBox")));
    EXPECT_EQ(textOf(skin, "clearTrackListMessageBox", "title"), QStringLiteral("Clear \"Friday\"?"));
    skin.tap(QStringLiteral("clearTrackListMessageBoxCancel"));
    EXPECT_FALSE(skin.visible(QStringLiteral("clearTrackListMessageBox")));
    // Nothing signals that a clear did not happen, so the test gives one time to run before
    // counting. The count is taken from the stored playlist and not from the screen, and both
    // tracks must still be there.
    QTest::qWait(200);
    EXPECT_EQ(playlist->countTracks(), 2);

    skin.tap(QStringLiteral("clearPlaylist"));
    skin.tap(QStringLiteral("clearTrackListMessageBoxClear"));
    EXPECT_FALSE(skin.visible(QStringLiteral("clearTrackListMessageBox")));
    // The box closes at once, while the tracks go some time later, hence the wait here and the
    // plain check above.
    EXPECT_TRUE(waitFor([&] { return playlist->countTracks() == 0; }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A player that shows the DJ's Traktor collection beside the library.
class SkinTraktorImport : public skintest::SkinLibraryTest
{
protected:
    void createDeckProperties() override
    {
        // buildLibrary() calls this just before it makes the node, so the setting is in place when
        // the node decides what to offer. Set after that, it would come too late for the
        // controller the test asks for.
        SkinLibraryTest::createDeckProperties();
        skin.setText("/Configuration/IntegrateTraktor", QStringLiteral("true"));
    }
};

TEST_F(SkinTraktorImport, ACollectionOfAnOlderTraktorIsNotImportedAndTheScreenSaysWhy)
{
    const QString nml = QString::fromStdString(media("traktor/collection.nml"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(nml).absolutePath()));
    {
        // The inner block closes the file at its end, which writes out what is buffered before
        // anything reads it. The collection has its header and its empty sections in place, so the
        // version 18 is what is left to object to.
        QFile file(nml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?><NML VERSION="18">)"
                   R"(<HEAD COMPANY="www.native-instruments.com" PROGRAM="Traktor"/>)"
                   R"(<COLLECTION ENTRIES="0"></COLLECTION><PLAYLISTS></PLAYLISTS></NML>)");
    }
    skin.setText("/Client/Preferences/TraktorNmlPath", nml);
    buildLibrary();
    loadSkin();
    ASSERT_TRUE(controller->traktorController());
    // The spy is connected before the import is asked for, so an error raised straight away is
    // counted too. It must come exactly once.
    QSignalSpy versionErrors(controller->traktorController(), &TraktorController::versionError);
    EXPECT_FALSE(skin.visible(QStringLiteral("jobErrorMessageBox")));

    // The view that offers the collection asks for its import through the controller's slot.
    ASSERT_TRUE(QMetaObject::invokeMethod(controller->traktorController(), "updateDatabase"));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("jobErrorMessageBox")); }));
    EXPECT_EQ(textOf(skin, "jobErrorMessageBox", "title"), QStringLiteral("Import failed"));
    const QString message = textOf(skin, "jobErrorMessageBox");
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(nml))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("older Traktor version"))) << message.toStdString();
    EXPECT_TRUE(waitFor([&] { return versionErrors.count() == 1; }));
    std::vector<long long> imported;
    const auto traktor = m_librarian->fixedDatabase(librarian::EDatabaseType::Traktor);
    // The return value is checked along with the list: a query that failed would leave the vector
    // empty as well and pass for a collection that was not imported.
    ASSERT_TRUE(traktor && traktor->allTrackIds(imported));
    EXPECT_TRUE(imported.empty());

    skin.tap(QStringLiteral("jobErrorMessageBoxOk"));
    EXPECT_FALSE(skin.visible(QStringLiteral("jobErrorMessageBox")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace
