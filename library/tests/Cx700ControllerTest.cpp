// The legacy controller's compatibility controller: deck unloading by drive and by track, the
// per-drive search for unanalysed tracks, and the counts it passes on.
#include "library/tests/DriveEjectionFixture.h"

#include "library/controllers/Cx700Controller.h"
#include "translators/StringListTranslator.h"

#include <QSignalSpy>

using namespace drivetest;
using namespace DeviceModelRoles;

namespace {

// Tests the compatibility controller through the state map: a test writes the track names of the
// decks, calls the controller and reads back the unload triggers, the names of queued jobs or the
// emitted signals. The map, the client, the devices and the job queue are inherited from the drive
// ejection fixture. Since the controller is given pointers to these, it is detached and released
// before the base fixture is torn down.
class Cx700ControllerTest : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        DriveEjectionTest::SetUp();
        // Only decks 1 and 2 get an unload property; the test with a third deck depends on that.
        for (int deck = 1; deck <= 2; ++deck)
            map->createProperty(QStringLiteral("/Engine/Deck%1/Track/Unload").arg(deck),
                                StateValue::makeActionTriggerValue("-", "+"), true);
        cx = vey::makeRefcounted<Cx700Controller>(client.get(), map, m_librarian, controller.get(),
                                                  &devices(), jobs.get());
    }
    void TearDown() override
    {
        cx->detach(true);
        cx.reset();
        DriveEjectionTest::TearDown();
    }

    // Nothing is really loaded: the track name property alone tells the controller which file a
    // deck holds.
    void load(int deck, const QString& path)
    {
        setText(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck).toUtf8(), path);
    }
    bool unloading(int deck) const
    {
        return on(QStringLiteral("/Engine/Deck%1/Track/Unload").arg(deck).toUtf8());
    }
    // An unload trigger stays on until it is set back, so a test clears it before looking at the
    // next call.
    void resetUnload()
    {
        for (int deck = 1; deck <= 2; ++deck)
            setOn(QStringLiteral("/Engine/Deck%1/Track/Unload").arg(deck).toUtf8(), false);
    }
    // Walks the nodes listed in the job list property and counts those whose Name matches; without
    // that property the count is 0.
    int jobsNamed(const QString& name) const
    {
        int count = 0;
        auto all = translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Jobs/AllJobs")));
        for (const QString& node : all ? all->entries() : QStringList())
            count += text(QByteArray("/Jobs/") + node.toUtf8() + "/Name") == name;
        return count;
    }

    vey::refptr<Cx700Controller> cx;
};

} // namespace

TEST_F(Cx700ControllerTest, DecksAreUnloadedByTheirDriveOnlyNotByALongerName)
{
    load(1, usb1 + "/Music/a.mp3");
    // This path lies on a drive called usb10, so comparing only the beginning of the text would
    // wrongly unload deck 2.
    load(2, usb1 + "0/Music/b.mp3");
    cx->unloadDecksByDrive(usb1);
    EXPECT_TRUE(unloading(1));
    EXPECT_FALSE(unloading(2)) << "a drive whose name only begins like it";

    resetUnload();
    cx->unloadDecksByDrive(usb1 + "/");
    EXPECT_TRUE(unloading(1));
    EXPECT_FALSE(unloading(2));

    resetUnload();
    // An empty drive path selects every deck, including the one on the other drive.
    cx->unloadDecksByDrive(QString());
    EXPECT_TRUE(unloading(1));
    EXPECT_TRUE(unloading(2));
}

TEST_F(Cx700ControllerTest, ADeckTheEngineHasNotMadeIsLeftOut)
{
    // A third deck configured, but its properties never made.
    translatorCast<IntegerTranslator>(map->findProperty(QByteArray("/Configuration/NumberOfDecks")))
        ->setUnnormalized(3);
    // The deck count is raised before this second controller is built, so it is the one that
    // expects three decks.
    auto three = vey::makeRefcounted<Cx700Controller>(client.get(), map, m_librarian, controller.get(),
                                                      &devices(), jobs.get());
    EXPECT_FALSE(map->hasProperty(QByteArray("/Engine/Deck3/Track/TrackName")));
    EXPECT_FALSE(map->hasProperty(QByteArray("/Engine/Deck3/Track/Unload")));
    load(1, usb1 + "/Music/a.mp3");
    // Both ways of unloading are tried with a deck that has no properties; deck 1 must still be
    // unloaded.
    three->unloadDecksByDrive(QString());
    three->unloadDecks({{QString(), QString()}});
    EXPECT_TRUE(unloading(1));
    // TearDown detaches only the fixture's own controller, so this one is detached here.
    three->detach(true);
}

TEST_F(Cx700ControllerTest, ADeckUnloadedForAReplacementKeepsTheReplacementPath)
{
    const QString old = usb1 + "/Music/a.mp3";
    const QString replacement = QString::fromStdString(media("usb2/Music/a.mp3"));
    load(1, old);
    load(2, usb1 + "/Music/b.mp3");
    // Decks are matched by the full old path: deck 2 holds another track of the same drive and
    // stays loaded.
    cx->unloadDecks({{old, replacement}});
    EXPECT_TRUE(unloading(1));
    EXPECT_FALSE(unloading(2));

    // The deck reports its unload; the controller still knows what is to come.
    load(1, QString());
    resetUnload();
    // Deck 1 now shows no track name, so only the remembered replacement path on usb2 can make it
    // match.
    cx->unloadDecksByDrive(QString::fromStdString(media("usb2")));
    EXPECT_TRUE(unloading(1));
    EXPECT_FALSE(unloading(2));
}

TEST_F(Cx700ControllerTest, OneSearchForUnanalysedTracksPerDrive)
{
    // The drive needs a row in the device model, because the checking flag is read from that row
    // below.
    addEjectableRow(usb1);
    QSignalSpy unanalysed(cx.get(), &Cx700Controller::unanalyzedCxTracks);
    QSignalSpy exporting(cx.get(), &Cx700Controller::devicePathOfRunningExportChanged);
    // A job that holds the queue, so that the search waits where it can be seen.
    auto* holder = new TestJob([](TestJob& job, const ThreadWeaver::JobPointer&) { job.waitForLatch(); });
    jobs->enqueueJob(holder, QStringLiteral("Holder"), QStringLiteral("Default"), true, true);
    const QString name = QStringLiteral("Get Unanalyzed Tracks of Drive");

    cx->checkIfDriveHaveUnalyzedTracks(QString());
    cx->checkIfDriveHaveUnalyzedTracks(QString::fromStdString(media("usb9")));
    EXPECT_FALSE(cx->isJobGettingListOfTracksToAnalyzeFromDevice(usb1));
    // Three requests for one drive, by two different methods, must lead to a single queued job and
    // a single change of the export path.
    cx->checkIfDriveHaveUnalyzedTracks(usb1);
    cx->checkIfDriveHaveUnalyzedTracks(usb1);
    cx->enqueueUnanalyzedFilesJob(usb1);
    EXPECT_TRUE(cx->isJobGettingListOfTracksToAnalyzeFromDevice(usb1));
    // The count of 1 also shows that the empty path and usb9 queued no search.
    ASSERT_TRUE(waitUntil([&] { return jobsNamed(name) == 1; }));
    EXPECT_TRUE(devices().deviceModel().indexOfDevicePath(usb1).data(IsCheckingUnanalyzedTracks).toBool());
    EXPECT_EQ(cx->devicePathOfRunningExport(), usb1);
    EXPECT_EQ(exporting.count(), 1);

    // Once the holder ends, the waiting search can run and clear the drive's checking flag.
    holder->latch.open();
    ASSERT_TRUE(waitUntil([&] { return !cx->isJobGettingListOfTracksToAnalyzeFromDevice(usb1); }));
    EXPECT_FALSE(devices().deviceModel().indexOfDevicePath(usb1).data(IsCheckingUnanalyzedTracks).toBool());
    EXPECT_EQ(unanalysed.count(), 0) << "a drive without unanalysed tracks is not reported";
    // The drive can be searched again.
    cx->enqueueUnanalyzedFilesJob(usb1);
    EXPECT_TRUE(cx->isJobGettingListOfTracksToAnalyzeFromDevice(usb1));
    EXPECT_TRUE(waitUntil([&] { return !cx->isJobGettingListOfTracksToAnalyzeFromDevice(usb1); }));
}

TEST_F(Cx700ControllerTest, CountsArePassedOnOnlyWhenSomethingWasFound)
{
    QSignalSpy incompatible(cx.get(), &Cx700Controller::incompatibleCxTracks);
    cx->onIncompatibleTracks(0, 0, 0);
    EXPECT_EQ(incompatible.count(), 0);
    // One count above zero is enough for the signal, and the 3 keeps its place as the second
    // argument.
    cx->onIncompatibleTracks(0, 3, 0);
    ASSERT_EQ(incompatible.count(), 1);
    EXPECT_EQ(incompatible.at(0).at(1).toInt(), 3);

    EXPECT_FALSE(cx->isDriveExporting(usb1));
    EXPECT_FALSE(cx->isUpdatingCxDatabase());
    QSignalSpy exporting(cx.get(), &Cx700Controller::devicePathOfRunningExportChanged);
    cx->setProperty("devicePathOfRunningExport", usb1);
    // Writing the same path again must not signal a second change.
    cx->setProperty("devicePathOfRunningExport", usb1);
    EXPECT_EQ(exporting.count(), 1);
}
