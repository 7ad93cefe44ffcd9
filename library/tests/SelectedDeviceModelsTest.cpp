// The devices controller's share of the browser's list views: the current drive's row in each
// tree after a switch, the reset on a switch to no device, and where selections go.
#include "library/tests/DriveEjectionFixture.h"

#include "library/controllers/ListsController.h"
#include "library/controllers/PreparelistController.h"
#include "library/models/ListsModel.h"
#include "Librarian/tables/List.h"

#include <QSignalSpy>

using namespace drivetest;
using namespace DeviceModelRoles;

namespace {

// Starts each test with two mounted drives, both marked as migrated, and no job still running. The
// first drive comes from the base fixture.
class SelectedDeviceModelsTest : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        DriveEjectionTest::SetUp();
        // Set before the controller takes in the drives, so the value is already there when it
        // does.
        map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeString("true"), true);
        usb2 = mount("usb2", "USB2");
        controller->handleDeviceChange();
        // The flag is set directly on the model; the fixture runs no migration of its own for it.
        for (const QString& drive : {usb1, usb2})
            devices().deviceModel().setIsMigrated(drive, true);
        ASSERT_TRUE(settleJobs());
    }
    // Switches and waits until the switch has fully ended. An empty path means no device, and
    // false means that a wait ran out.
    bool switchedTo(const QString& path)
    {
        devices().switchDevice(path);
        // The path alone is not enough: it may already match while the selection is still in
        // progress, so the busy flag must be off as well. Jobs started by the switch are then
        // waited for.
        return waitUntil(
                   [&] { return devices().currentDevicePath() == path && !on(own("IsSelectingDevice")); }) &&
               settleJobs();
    }
    // The three trees are asked for through the controller on each call, so the tests compare
    // against the models it holds at that moment.
    ListsModel* crates() const { return controller->cratesController()->listModel(); }
    ListsModel* playlists() const { return controller->playlistsController()->listModel(); }
    ListsModel* history() const { return controller->historylistsController()->listModel(); }

    QString usb2;
};

} // namespace

// Goes from the first drive to the second and then to none, watching the crates signals. The spies
// exist before the first switch so that its signals are counted.
TEST_F(SelectedDeviceModelsTest, TheViewsFollowTheCurrentDrive)
{
    QSignalSpy cratesRoot(&devices(), &DevicesController::selectedDeviceCratesRootModelIndexChanged);
    QSignalSpy cratesModel(&devices(), &DevicesController::selectedDeviceCratesModelChanged);
    ASSERT_TRUE(switchedTo(usb1));
    // The same model objects are handed out that the list controllers own, not copies made for a
    // drive. What selects the drive is the root index checked next.
    EXPECT_EQ(devices().selectedDeviceCratesModel(), crates());
    EXPECT_EQ(devices().selectedDevicePlaylistsModel(), playlists());
    EXPECT_EQ(devices().selectedDeviceHistorylistsModel(), history());
    EXPECT_EQ(devices().selectedDeviceCratesRootModelIndex(), crates()->indexForDevicePath(usb1));
    EXPECT_EQ(devices().selectedDevicePlaylistsRootModelIndex(), playlists()->indexForDevicePath(usb1));
    EXPECT_TRUE(devices().selectedDeviceHistorylistsRootModelIndex().isValid());
    EXPECT_EQ(controller->preparelistController()->devicePath(), usb1);
    EXPECT_EQ(cratesModel.count(), 1);
    // The player's history list of the drive shows in its tree.
    ASSERT_TRUE(waitUntil([&] { return history()->indexForPath({usb1, "History 1"}).isValid(); }));

    // Another drive: the same trees, another row.
    const int modelChanges = cratesModel.count();
    // The counts so far are kept as a baseline, so that only signals of the second switch are
    // judged.
    const int rootChanges = cratesRoot.count();
    ASSERT_TRUE(switchedTo(usb2));
    // Both drives live in one tree, so the model does not change and only the root index is
    // announced again. A view that waited for the model signal alone would keep showing the first
    // drive.
    EXPECT_EQ(cratesModel.count(), modelChanges);
    EXPECT_GT(cratesRoot.count(), rootChanges);
    EXPECT_EQ(devices().selectedDeviceCratesRootModelIndex(), crates()->indexForDevicePath(usb2));
    EXPECT_EQ(controller->preparelistController()->devicePath(), usb2);

    // No drive: the views hold nothing.
    ASSERT_TRUE(switchedTo(QString()));
    // With no drive the models are null and the root indexes invalid, so callers have to check
    // before using them.
    EXPECT_EQ(devices().selectedDeviceCratesModel(), nullptr);
    EXPECT_EQ(devices().selectedDevicePlaylistsModel(), nullptr);
    EXPECT_EQ(devices().selectedDeviceHistorylistsModel(), nullptr);
    EXPECT_EQ(devices().selectedDeviceRavudedoModel(), nullptr);
    EXPECT_FALSE(devices().selectedDeviceCratesRootModelIndex().isValid());
    EXPECT_FALSE(devices().selectedDevicePlaylistsRootModelIndex().isValid());
    EXPECT_TRUE(controller->preparelistController()->devicePath().isEmpty());

    // Without a current drive a rebuilt tree only says so.
    QSignalSpy updated(&devices(), &DevicesController::playlistsModelUpdated);
    // The spies are made after the switch to no drive, which keeps that switch's own signals out
    // of the counts.
    QSignalSpy playlistsRoot(&devices(), &DevicesController::selectedDevicePlaylistsRootModelIndexChanged);
    devices().onPlaylistsModelUpdated();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(playlistsRoot.count(), 0);
}

// Checks how a selection given as a variant finds its controller, how the source view number is
// passed on, and what the questions about an index answer.
TEST_F(SelectedDeviceModelsTest, SelectionsGoToTheControllerOfTheirTree)
{
    // The list is written straight into the drive's database, so the tree learns of it only
    // afterwards. That is why the test waits for its row.
    auto database = m_librarian->deviceForPath(usb1.toStdString())->database(1);
    auto list = librarian::List::createForDatabase(librarian::EListType::Playlist, database);
    ASSERT_EQ(
        librarian::ListPath::resolve(*database, librarian::EListType::Playlist, {"Set"}, false, -1, *list),
        0);
    ASSERT_TRUE(waitUntil([&] { return playlists()->indexForPath({usb1, "Set"}).isValid(); }));
    // Taken only once the row exists. A plain model index is not kept up to date by Qt when the
    // tree changes, so it should not be fetched earlier.
    const QModelIndex set = playlists()->indexForPath({usb1, "Set"});
    const QVariant selection = QVariant::fromValue(set);

    QSignalSpy selected(controller->playlistsController(), &AbstractListsController::selectedPathChanged);
    // The selections below overwrite this value, so it is saved and put back afterwards.
    const int sourceView = controller->sourceViewIndex();
    devices().select(255, selection);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(controller->sourceViewIndex(), 0) << "view 255 comes to the lists controller as 0";
    devices().select(1, selection);
    // View 1 arrives as 2 and view 255 arrived as 0, which fits adding one in a byte that wraps
    // around.
    EXPECT_EQ(controller->sourceViewIndex(), 2);
    controller->setSourceViewIndex(sourceView);
    // The variant holds a number instead of a model index. The count stays at the two selections
    // made before.
    devices().select(0, QVariant(3));
    EXPECT_EQ(selected.count(), 2) << "no index: nothing is selected";

    EXPECT_TRUE(devices().isModelType(selection, ListsModel::Playlist));
    EXPECT_FALSE(devices().isModelType(selection, ListsModel::Crate));
    // The drive's own row is a device root, while the list below it is not.
    EXPECT_TRUE(devices().isDeviceRoot(QVariant::fromValue(crates()->indexForDevicePath(usb1))));
    EXPECT_FALSE(devices().isDeviceRoot(selection));
    // The same list index gives yes or no depending on the drive's ejectable role alone, so the
    // role is switched on and then off with nothing else changed.
    devices().deviceModel().setData(devices().indexOfDevicePath(usb1), true, IsEjectable);
    EXPECT_TRUE(devices().isPlaylistDeviceRoot(selection));
    devices().deviceModel().setData(devices().indexOfDevicePath(usb1), false, IsEjectable);
    EXPECT_FALSE(devices().isPlaylistDeviceRoot(selection));

    // A crate tree of another program than Serato has no controller to go to.
    ListsModel traktorCrates(4, true, "Traktor", m_librarian, controller.get(), jobs.get(), 4);
    QSignalSpy updated(&traktorCrates, &AbstractDatabaseModel::modelStructureUpdated);
    // The tree is filled asynchronously. Its row for the drive is asked for only after the update
    // signal, as an earlier index could be invalid.
    traktorCrates.updateModelStructure();
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 1; }));
    // Capturing starts just before the selection, so the message found must come from it.
    qm25test::MessageCapture messages;
    devices().select(0, QVariant::fromValue(traktorCrates.indexForDevicePath(usb1)));
    EXPECT_TRUE(messages.contains("Crate selection for 16 as database type isn't implemented yet!"));

    // Trees that were never asked for have no row of the drive.
    EXPECT_FALSE(devices().traktorNmlModelRootModelIndex(usb1).isValid());
    // Asking for a row does not create the missing tree: the model is still null afterwards.
    EXPECT_EQ(devices().traktorNmlModel(), nullptr);
    EXPECT_EQ(devices().crateModelRootModelIndex(usb1), crates()->indexForDevicePath(usb1));
}
