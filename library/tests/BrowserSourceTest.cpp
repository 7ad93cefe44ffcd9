// The browser sources: one sorted list of drives and streaming services with one current row,
// kept in step with the models of their owners, and a pick that becomes current only when the
// owner reports it. Over stand-in owners, then over the library controller with real drives.
#include "library/tests/DriveEjectionFixture.h"

#include "core/tests/TestSupport.h"
#include "library/controllers/BrowserSourceController.h"
#include "library/controllers/SourceChangeInterface.h"
#include "library/models/BrowserSourceModel.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace BrowserSource;
using namespace BrowserSource::Roles;
using drivetest::DriveEjectionTest;
using qm25test::waitUntil;

namespace {

class FakeOwner : public SourceChangeInterface
{
public:
    void changeSource(const QString& identifier) override { requested << identifier; }
    QString currentSource() const override { return current; }

    QStringList requested;
    QString current;
};

class Provider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    explicit Provider(const QString& providerName) : name(providerName) {}
    QString name;
};

// Two owners with their models, and the controller over both.
struct Sources
{
    Sources()
    {
        auto* list = new Model();
        list->addHandler(new Handler(list, new DeviceAdapter(&drives, &driveOwner)));
        list->addHandler(new Handler(list, new StreamingAdapter(&services, &serviceOwner)));
        controller = std::make_unique<Controller>(list);
    }
    ~Sources()
    {
        controller.reset();
        qDeleteAll(providers);
    }

    void addDrive(const QString& name, const QString& path, int type = 1)
    {
        auto* item = new QStandardItem();
        item->setData(name, DeviceModelRoles::ShortName);
        item->setData(path, DeviceModelRoles::Path);
        item->setData(type, DeviceModelRoles::Type);
        drives.appendRow(item);
    }
    void addService(const QString& name)
    {
        providers.push_back(new Provider(name));
        auto* item = new QStandardItem();
        item->setData(QVariant::fromValue<QObject*>(providers.back()), Qt::UserRole + 1);
        services.appendRow(item);
    }
    QAbstractItemModel* list() const { return controller->model(); }
    QString at(int row, int role = NameRole) const { return list()->index(row, 0).data(role).toString(); }
    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < list()->rowCount(); ++row)
            shown << at(row);
        return shown;
    }
    int rowOf(const QString& identifier) const
    {
        for (int row = 0; row < list()->rowCount(); ++row)
            if (at(row, IdRole) == identifier)
                return row;
        return -1;
    }
    int currentMarks() const
    {
        int marks = 0;
        for (int row = 0; row < list()->rowCount(); ++row)
            marks += list()->index(row, 0).data(IsCurrentRole).toBool() ? 1 : 0;
        return marks;
    }
    // The owner switched: it reports the change back, as the library controller wires it.
    void ownerSwitches(FakeOwner& owner, const QString& identifier)
    {
        owner.current = identifier;
        controller->selectByIdentifier(identifier);
    }

    QStandardItemModel drives;
    QStandardItemModel services;
    FakeOwner driveOwner;
    FakeOwner serviceOwner;
    std::vector<Provider*> providers;
    std::unique_ptr<Controller> controller;
};

} // namespace

TEST(BrowserSources, ServicesComeFirstThenDrivesByNameAsPeopleCountWithTheirIcons)
{
    Sources sources;
    sources.addDrive(QStringLiteral("Music"), QStringLiteral("/media/Music"));
    sources.addDrive(QStringLiteral("Drive 10"), QStringLiteral("/media/d10"), 6);
    sources.addService(QStringLiteral("Tidal"));
    sources.addDrive(QStringLiteral("Drive 2"), QStringLiteral("/media/d2"), 4);
    EXPECT_EQ(sources.names(), QStringList({"Tidal", "Drive 2", "Drive 10", "Music"}));
    EXPECT_EQ(sources.list()->roleNames().value(IconUrlRole), QByteArray("iconUrl"));
    EXPECT_EQ(sources.list()->index(0, 0).data(TypeRole).value<BrowserSource::Roles::Type>(), Streaming);

    // A Thunderbolt drive (4) looks like a USB drive.
    const std::vector<std::pair<QString, QString>> icons{
        {"Tidal", "qrc:/streaming/Tidal/Icon.png"},
        {"/media/d2", "qrc:/icon_usb"},
        {"/media/d10", "qrc:/icon_hdd"},
        {"/media/Music", "qrc:/icon_usb"},
    };
    for (const auto& [identifier, icon] : icons)
        EXPECT_EQ(sources.at(sources.rowOf(identifier), IconUrlRole), icon) << identifier.toStdString();
    const std::vector<std::pair<int, const char*>> types{
        {0, "qrc:/icon_usb"}, {1, "qrc:/icon_usb"}, {2, "qrc:/icon_sdcard"}, {3, "qrc:/icon_network"},
        {5, "qrc:/icon_usb"}, {6, "qrc:/icon_hdd"}, {7, "qrc:/icon_usb"},    {-1, "qrc:/icon_usb"},
    };
    for (const auto& [type, icon] : types)
        EXPECT_EQ(DeviceAdapter::iconForDeviceType(type), QLatin1String(icon)) << type;
}

TEST(BrowserSources, APickGoesToTheOwnerAndBecomesCurrentOnlyWhenTheOwnerReportsIt)
{
    Sources sources;
    sources.addDrive(QStringLiteral("A"), QStringLiteral("/media/a"));
    sources.addDrive(QStringLiteral("B"), QStringLiteral("/media/b"));
    sources.addService(QStringLiteral("Tidal"));
    QSignalSpy changed(sources.controller.get(), &ControllerInterface::currentChanged);
    QSignalSpy selected(sources.controller.get(), &ControllerInterface::currentSelected);

    sources.controller->select(sources.list()->index(sources.rowOf("/media/b"), 0));
    EXPECT_EQ(sources.driveOwner.requested, QStringList({"/media/b"}));
    EXPECT_FALSE(sources.controller->current().isValid());
    EXPECT_EQ(changed.count(), 0);

    sources.ownerSwitches(sources.driveOwner, QStringLiteral("/media/b"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(sources.controller->current().row(), sources.rowOf("/media/b"));
    EXPECT_TRUE(sources.controller->current().data(IsCurrentRole).toBool());
    EXPECT_EQ(sources.currentMarks(), 1);

    // The current row again is only announced.
    sources.controller->select(sources.controller->current());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(sources.driveOwner.requested.size(), 1);

    // A row its owner holds already becomes current at once; the streaming owner is asked for
    // its own rows only.
    sources.serviceOwner.current = QStringLiteral("Tidal");
    sources.controller->select(sources.list()->index(sources.rowOf("Tidal"), 0));
    EXPECT_TRUE(sources.serviceOwner.requested.isEmpty());
    EXPECT_EQ(sources.at(sources.controller->current().row(), IdRole), QStringLiteral("Tidal"));
    EXPECT_EQ(sources.currentMarks(), 1);
    EXPECT_EQ(changed.count(), 2);

    // An identifier no row has changes nothing; the empty one keeps a row its owner still
    // holds, and otherwise falls back to the drive its owner holds.
    sources.controller->selectByIdentifier(QStringLiteral("/media/none"));
    sources.controller->selectByIdentifier(QString());
    EXPECT_EQ(changed.count(), 2);
    sources.serviceOwner.current.clear();
    sources.controller->selectByIdentifier(QString());
    EXPECT_EQ(sources.at(sources.controller->current().row(), IdRole), QStringLiteral("/media/b"));
    sources.driveOwner.current.clear();
    sources.controller->selectByIdentifier(QString());
    EXPECT_FALSE(sources.controller->current().isValid());
    EXPECT_EQ(sources.currentMarks(), 0);
    EXPECT_EQ(changed.count(), 4);
}

TEST(BrowserSources, RowsFollowTheirModelsAndARemovedCurrentRowLeavesNoStaleSelection)
{
    Sources sources;
    sources.addService(QStringLiteral("Tidal"));
    sources.addService(QStringLiteral("Beatport"));
    sources.addDrive(QStringLiteral("A"), QStringLiteral("/media/a"));
    sources.addDrive(QStringLiteral("B"), QStringLiteral("/media/b"));
    sources.ownerSwitches(sources.driveOwner, QStringLiteral("/media/b"));
    QSignalSpy changed(sources.controller.get(), &ControllerInterface::currentChanged);

    // The owner takes the other drive when the current one goes.
    sources.driveOwner.current = QStringLiteral("/media/a");
    sources.drives.removeRow(1);
    EXPECT_EQ(sources.names(), QStringList({"Beatport", "Tidal", "A"}));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return changed.count() == 1;
    }));
    EXPECT_EQ(sources.at(sources.controller->current().row(), IdRole), QStringLiteral("/media/a"));
    EXPECT_EQ(sources.currentMarks(), 1);

    // With no drive left there is no current row, and that is announced.
    sources.driveOwner.current.clear();
    sources.drives.removeRow(0);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return changed.count() == 2;
    }));
    EXPECT_FALSE(sources.controller->current().isValid());

    // A reset of the services takes their rows and no drive's.
    sources.addDrive(QStringLiteral("C"), QStringLiteral("/media/c"));
    sources.services.clear();
    EXPECT_EQ(sources.names(), QStringList({"C"}));
    // A drive plugged later is placed by name.
    sources.addDrive(QStringLiteral("B2"), QStringLiteral("/media/b2"));
    EXPECT_EQ(sources.names(), QStringList({"B2", "C"}));
}

namespace {

// The library controller of a player over a fake hot-plugger and real drives.
class PlayerBrowserSources : public drivetest::DriveEjectionTest
{
protected:
    void configure() override
    {
        map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeStringValue("true"), true);
    }
    ControllerInterface* sources() const { return controller->browserSourceControllerPtr(); }
    QStringList identifiers() const
    {
        QStringList shown;
        QAbstractItemModel* list = sources()->model();
        for (int row = 0; row < list->rowCount(); ++row)
            shown << list->index(row, 0).data(IdRole).toString();
        return shown;
    }
    QString current() const { return sources()->current().data(IdRole).toString(); }
};

} // namespace

TEST_F(PlayerBrowserSources, TheDrivesComeAndGoAndTheSwitchedDriveIsCurrent)
{
    ASSERT_NE(sources(), nullptr);
    const QString usb2 = mount("usb2", "USB2");
    controller->handleDeviceChange();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return identifiers().contains(usb1) && identifiers().contains(usb2);
    }));
    devices().deviceModel().setIsMigrated(usb2, true);

    // A pick of a drive switches the library to it; the row follows once the switch is done.
    QAbstractItemModel* list = sources()->model();
    sources()->select(list->index(identifiers().indexOf(usb2), 0));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return current() == usb2;
    }));
    EXPECT_EQ(devices().currentDevicePath(), usb2);
    EXPECT_TRUE(sources()->current().data(IsCurrentRole).toBool());

    // The current drive is pulled: its row goes, and no stale row stays current.
    plugger->removeMountedDevice(usb2);
    controller->handleDeviceChange();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !identifiers().contains(usb2) && current() != usb2;
    }));
    // The library gives the pulled drive up; once that switch is over, the current row is
    // the library's device, if any.
    ASSERT_TRUE(waitUntil([&] { return devices().currentDevicePath() != usb2 && !on(own("IsSelectingDevice")); }));
    ASSERT_TRUE(settleJobs());
    EXPECT_TRUE(identifiers().contains(usb1));
    if (sources()->current().isValid())
        EXPECT_EQ(current(), devices().currentDevicePath());
}

TEST_F(DriveEjectionTest, ADesktopHasNoBrowserSources)
{
    EXPECT_EQ(controller->browserSourceControllerPtr(), nullptr);
}

#include "BrowserSourceTest.moc"
