// The devices controller's construction: its properties and the selection ranges.
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "library/controllers/CollectionsPropertyFilter.h"
#include "library/controllers/DevicesController.h"
#include "library/models/DeviceFilterModel.h"
#include "library/models/DeviceModel.h"
#include "core/statetree/StateValue.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DeviceModelRoles;

namespace {

// Every test gets a fresh state map and a controller below the nodes Client and Librarian, which
// gives its properties the prefix that path() adds. Tests add rows to the device model or set
// properties in the map, then look at other properties, counts or files.
class DevicesControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        map = statetreetest::makeMap();
        map->createProperty(QByteArray("/GUI/AutoUpdate/CheckFileForUpdates"), StateValue::makeEmptyString(),
                            true);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        librarianNode = vey::makeRefcounted<RefcountedStateNode>(client.get(), "Librarian", map);
        controller =
            vey::makeRefcounted<DevicesController>(librarianNode.get(), map, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The controller is detached while its parent nodes and the map still exist; the
        // references then go from child to parent.
        controller->detach(true);
        controller.reset();
        librarianNode.reset();
        client.reset();
    }
    QByteArray path(const char* name) const
    {
        return QByteArray("/Client/Librarian/DevicesController/") + name;
    }
    // False also covers a property that is missing or not two-state, so only a true answer shows
    // that it exists.
    bool on(const char* name) const
    {
        auto translator = translatorCast<TwoStateTranslator>(map->findProperty(path(name)));
        return translator && translator->state();
    }
    // -1 marks a missing or non-integer property and so differs from 0, the maximum of an empty
    // selection.
    int maximum(const char* name) const
    {
        auto translator = translatorCast<IntegerTranslator>(map->findProperty(path(name)));
        return translator ? translator->maximum() : -1;
    }

    vey::refptr<StringListTranslator> list(const char* name) const
    {
        return translatorCast<StringListTranslator>(map->findProperty(path(name)));
    }
    QString drive(const char* name, bool withLibrary)
    {
        const QString root = folder.path() + "/media/" + name;
        QDir().mkpath(withLibrary ? root + "/Halcyon Library" : root);
        return root;
    }
    // Stores the bytes without a terminator, so "<updates/>" takes 10 bytes, and skips the copy if
    // no buffer comes back. UpdatesXML must already be in the map, as the found property is used
    // unchecked.
    void setUpdateDescription(const QByteArray& bytes)
    {
        uint8_t* data = nullptr;
        State value = StateValue::allocate(StateTag::ByteArray, bytes.size(), &data);
        if (data)
            std::copy(bytes.cbegin(), bytes.cend(), reinterpret_cast<char*>(data));
        map->findProperty(QByteArray("/GUI/AutoUpdate/UpdatesXML"))->set(value, true);
    }
    // The marker keeps a file that cannot be opened apart from an empty one, which the wait for
    // emptied version files depends on.
    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir folder;
    vey::refptr<TesselStateMap> map;
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<RefcountedStateNode> librarianNode;
    vey::refptr<DevicesController> controller;
};

} // namespace

TEST_F(DevicesControllerTest, PropertiesStartAsDescribed)
{
    EXPECT_TRUE(on("InitiallySelectCollectionDrives"));
    for (const char* name :
         {"EjectionInProgress", "ForceEjection", "EjectionFailed", "EjectionRollbackInProgress"})
        EXPECT_FALSE(on(name)) << name;
    EXPECT_EQ(maximum("EjectionBlocker"), 65535);
    EXPECT_TRUE(
        map->hasProperty(QByteArray("/Client/Librarian/DevicesController/RemoteDeckPickerInformation")));
}

TEST_F(DevicesControllerTest, TheEjectSelectionFollowsTheEjectableDevices)
{
    EXPECT_EQ(maximum("DeviceEjectSelectionIndex"), 0);
    for (const char* name : {"A", "B", "C"})
        controller->deviceModel().addDevice({{ShortName, name}, {Type, 1}, {IsEjectable, true}});
    // This row tells the two ranges apart: the eject selection covers the three ejectable rows and
    // ends at 3 - 1 = 2, the source selection covers all four and ends at 4 - 1 = 3.
    controller->deviceModel().addDevice({{ShortName, "Internal"}, {Type, 1}, {IsEjectable, false}});
    ASSERT_TRUE(qm25test::waitUntil([this] { return maximum("DeviceEjectSelectionIndex") == 2; }))
        << maximum("DeviceEjectSelectionIndex");
    ASSERT_TRUE(qm25test::waitUntil([this] { return maximum("DeviceSourceSelectionIndex") == 3; }));

    // What QML reads: the same models through properties and invokables, with their counts.
    const DevicesController& c = *controller;
    // QVariant::value yields null when the stored type does not convert, so the comparison covers
    // the property's name and type as well as the pointer.
    EXPECT_EQ(c.QObject::property("deviceModel").value<DeviceModel*>(), &controller->deviceModel());
    EXPECT_EQ(c.QObject::property("deviceModelEjectable").value<QAbstractItemModel*>(), c.deviceModelEjectablePtr());
    EXPECT_EQ(c.QObject::property("localDeviceModel").value<QAbstractItemModel*>(), c.localDeviceModelPtr());
    EXPECT_EQ(c.deviceModelCountObserverPtr()->count(), 4);
    EXPECT_EQ(c.deviceModelEjectableCountObserverPtr()->count(), 3);
    EXPECT_EQ(c.QObject::property("deviceModelEjectableCountObserver").value<CountObserver*>(),
              c.deviceModelEjectableCountObserverPtr());
    // None of the four rows sets IsLocal or IsMigrated, and an unset role keeps a row out of the
    // local and ready models.
    EXPECT_EQ(c.localDeviceCountObserverPtr()->count(), 0) << "no row is local";
    EXPECT_EQ(c.readyDevicesModelPtr()->rowCount(), 0) << "no row is migrated";
}

TEST_F(DevicesControllerTest, TheDeviceListsFollowTheRows)
{
    // The lists are rebuilt on this call. Without rows, RecordingDevices still has its fixed first
    // entry selected, while the other two are empty and use -1 for no selection.
    controller->updateDeviceListProperty();
    EXPECT_EQ(list("RecordingDevices")->entries(), QStringList{"NO DEVICE"});
    EXPECT_EQ(list("RecordingDevices")->currentIndex(), 0);
    for (const char* name : {"Devices", "DeviceSlots"}) {
        EXPECT_TRUE(list(name)->entries().isEmpty()) << name;
        EXPECT_EQ(list(name)->currentIndex(), -1) << name;
    }
    EXPECT_FALSE(on("HasUsbDeviceConnected"));
    EXPECT_FALSE(on("HasSDCardConnected"));

    auto& model = controller->deviceModel();
    // The rows differ in what decides about recording: A is local and writable, B is local but
    // read-only, C is not local. So A alone becomes a recording target, although all three are
    // listed as devices.
    model.addDevice({{ShortName, "A"}, {Path, "/media/a"}, {Type, 2}, {IsLocal, true}, {DeviceSlot, "SD"}});
    model.addDevice({{ShortName, "B"}, {Path, "/media/b"}, {Type, 6}, {IsLocal, true}, {ReadOnly, true}});
    model.addDevice({{ShortName, "C"}, {Path, "net://9/C"}, {Type, 3}, {IsLocal, false}});
    // The recording target chosen before stays chosen.
    list("RecordingDevices")->setQStringListWithIndex({"NO DEVICE", "/media/a"}, 1, 0);
    controller->updateDeviceListProperty();
    // Devices and DeviceSlots run parallel to the rows: index 0 is "/media/a" in slot "SD", and
    // rows that name no slot hold an empty string so that the indexes keep matching.
    EXPECT_EQ(list("Devices")->entries(), (QStringList{"/media/a", "/media/b", "net://9/C"}));
    EXPECT_EQ(list("DeviceSlots")->entries(), (QStringList{"SD", "", ""}));
    EXPECT_EQ(list("RecordingDevices")->entries(), (QStringList{"NO DEVICE", "/media/a"}));
    EXPECT_EQ(list("RecordingDevices")->currentIndex(), 1);
    EXPECT_FALSE(on("HasUsbDeviceConnected"));
    EXPECT_TRUE(on("HasSDCardConnected"));
}

TEST_F(DevicesControllerTest, VersionFilesGoToTheLibraryFolderOfLocalDrives)
{
    ASSERT_TRUE(folder.isValid());
    auto& model = controller->deviceModel();
    const QString first = drive("first", true);
    const QString bare = drive("bare", false);
    const QString last = drive("last", true);
    // Rows that come before there is a description get no file.
    model.addDevice({{ShortName, "FIRST"}, {Path, first}, {Type, 1}});
    EXPECT_FALSE(QFile::exists(first + "/Halcyon Library/version"));

    qm25test::MessageCapture messages;
    setUpdateDescription("<updates/>");
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return contents(first + "/Halcyon Library/version") == "<updates/>"; }));
    // With a description present, the file is written before addDevice returns, so it is read
    // without waiting. The row added earlier needed a wait after the description was set.
    model.addDevice({{ShortName, "LAST"}, {Path, last}, {Type, 1}});
    EXPECT_EQ(contents(last + "/Halcyon Library/version"), QByteArray("<updates/>"));
    // A network row is never written to; a drive without a library folder gets none.
    model.addDevice(
        {{ShortName, "NET"}, {Path, drive("net", true)}, {Type, DeviceModelRoles::NetworkDriveType}});
    EXPECT_FALSE(QFile::exists(drive("net", true) + "/Halcyon Library/version"));
    // The file cannot be opened because its parent folder is missing. The controller reports this
    // and does not create the folder.
    model.addDevice({{ShortName, "BARE"}, {Path, bare}, {Type, 1}});
    EXPECT_TRUE(messages.contains("Unable open version file: \"" + bare + "/Halcyon Library/version\""));
    EXPECT_FALSE(QDir(bare + "/Halcyon Library").exists());
    // An empty description empties the files.
    setUpdateDescription(QByteArray(""));
    EXPECT_TRUE(qm25test::waitUntil([&] { return contents(first + "/Halcyon Library/version").isEmpty(); }));

    // The update checker reads the file of the drive asked for; for all, the last row's.
    controller->checkDeviceForFirmwareUpdate(first + "/./Music/..");
    // The path asked for is simplified before the file name is appended: ".../first/./Music/.."
    // becomes ".../first", although no Music folder was ever made.
    EXPECT_EQ(StateMap::propertyVariant(map.get(), "/GUI/AutoUpdate/CheckFileForUpdates").toString(),
              first + "/Halcyon Library/version");
    controller->checkAllDevicesForFirmwareUpdate();
    // The expected row is found by position, so the check holds whatever order the model keeps.
    // Just the stored path is compared, not the file behind it.
    const QString lastRow = model.index(model.rowCount() - 1, 0).data(Path).toString();
    EXPECT_EQ(StateMap::propertyVariant(map.get(), "/GUI/AutoUpdate/CheckFileForUpdates").toString(),
              lastRow + "/Halcyon Library/version");
}

TEST_F(DevicesControllerTest, ANewPlayerNameReachesTheLocalRows)
{
    auto& model = controller->deviceModel();
    // Neither row sets IsLocal; they differ in type and kind of path, and the new name has to
    // reach the first one without it.
    model.addDevice({{ShortName, "USB"}, {Path, "/media/usb"}, {Type, 1}, {Identifier, "unknown"}});
    model.addDevice({{ShortName, "NET"}, {Path, "net://9/NET"}, {Type, 3}, {Identifier, "Other"}});
    map->findProperty(QByteArray("/Client/Preferences/Player"))->set(StateValue::makeString("Booth"), true);
    EXPECT_TRUE(qm25test::waitUntil(
        [&] { return model.indexOfDevicePath("/media/usb").data(Identifier).toString() == "Booth"; }));
    EXPECT_EQ(model.indexOfDevicePath("net://9/NET").data(Identifier).toString(), QStringLiteral("Other"));
}

// The filter judges an index before it is stored, and a refused one leaves the previous selection
// standing. The test goes through three phases: no edit mode property, edit mode on, and edit mode
// off again.
TEST(CollectionsPropertyFilterTest, WhileSongsAreEditedOnlyListsCanBeSelected)
{
    registerMappingTranslators();
    auto map = statetreetest::makeMap();
    auto collections =
        map->createProperty(QByteArray("/Client/Sidebar/Collections"),
                            StateValue::fromQStringList({"Crates", "Playlists", "Files", "Ravudedo"}), true);
    auto filter = vey::makeRefcounted<CollectionsPropertyFilter>(map);
    // addFilter gets a raw pointer, so the local reference is held until the filter has been
    // detached at the end.
    collections->addFilter(filter.get());
    auto selector = translatorCast<StringListTranslator>(collections);
    ASSERT_TRUE(selector);

    // Without the edit mode property everything passes.
    selector->setCurrentIndex(2);
    EXPECT_EQ(selector->currentIndex(), 2);

    auto editing = map->createProperty(QByteArray("/GUI/SongEditMode"),
                                       StateValue::makeTwoStateValue("Off", "On", false), true);
    translatorCast<TwoStateTranslator>(editing)->toggleOn();
    struct Case
    {
        int index;
        int expected;
    };
    // The order matters, as a refusal shows only in what was selected before. The selection moves
    // from 2 to 3; asking for 2, "Files", is refused and leaves 3; then 0 and 1 are accepted.
    for (const Case& c : {Case{3, 3}, Case{2, 3}, Case{0, 0}, Case{1, 1}}) {
        selector->setCurrentIndex(c.index);
        EXPECT_EQ(selector->currentIndex(), c.expected) << c.index;
    }
    // A whole list whose selection lies past its entries passes.
    EXPECT_TRUE(filter->accept(Property::Filter::Store,
                               StateValue::fromQStringListWithIndex(4, 0, {"Crates"}, true)));
    // Index 2 is refused even without entries, so the decision rests on the index and not on an
    // entry's text.
    EXPECT_FALSE(
        filter->accept(Property::Filter::Store, StateValue::fromQStringListWithIndex(2, 0, {}, true)));

    translatorCast<TwoStateTranslator>(editing)->toggleOff();
    selector->setCurrentIndex(2);
    EXPECT_EQ(selector->currentIndex(), 2);
    filter->detach();
}
