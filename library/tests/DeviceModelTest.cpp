// The device model: row order, navigation and data, host renames and the delayed search.
#include "core/tests/TestSupport.h"

#include "library/models/DeviceFilterModel.h"
#include "library/models/DeviceModel.h"
#include "library/models/ModelItem.h"

#include <QStringListModel>

#include <gtest/gtest.h>

#include <atomic>

using namespace DeviceModelRoles;

namespace {

// Builds the smallest role map a row needs. Without a path the drive counts as mounted at
// "/media/<name>", so network drives must pass their own.
QMap<int, QVariant> device(const QString& name, int type, const QString& path = QString())
{
    return {{ShortName, name}, {Type, type}, {Path, path.isEmpty() ? "/media/" + name : path}};
}

// Replaces the network search by one that finds no host, so only the rows a test adds are in the
// model, and counts how often it is called.
class CountingModel : public DeviceModel
{
public:
    CountingModel() : DeviceModel(nullptr, nullptr, nullptr, nullptr) {}
    // Waits while the override and the counter still exist, since a search may be running on
    // another thread.
    ~CountingModel() override { waitForSearches(); }
    std::atomic<int> searches{0};

protected:
    QList<HostInfo> internalUpdateNetworkDrives() override
    {
        ++searches;
        return {};
    }
};

} // namespace

TEST(DeviceModelTest, RowsAreOrderedLocalFirstByUpperCasedName)
{
    // `rows` are the children already present, in order, and `expected` is the index at which a
    // drive of `name` and `type` belongs.
    struct Case
    {
        std::vector<QMap<int, QVariant>> rows;
        QString name;
        int type;
        int expected;
    };
    // "usb" equals "USB" once upper-cased and goes behind it, at 1. "Gamma" is local, so it goes
    // after "Beta" but before the network drive "Alpha", also at 1, although "Alpha" sorts lower
    // by name. "Zed" follows both, at 2.
    const std::vector<Case> cases = {
        {{device("USB", 1)}, "usb", 1, 1},
        {{device("Beta", 1), device("Zed", 3)}, "Alpha", 1, 0},
        {{device("Beta", 1), device("Alpha", 3)}, "Zed", 3, 2},
        {{device("Beta", 1), device("Alpha", 3)}, "Gamma", 1, 1},
        {{}, "Any", 3, 0},
    };
    for (const Case& c : cases) {
        // The children are appended just as listed, without sorting, so each case must list its
        // rows in valid order.
        ModelItem parent;
        for (const auto& roles : c.rows)
            parent.insertChild(parent.childCount(), new ModelItem(roles));
        // The model's own list stays empty; insertionRow() looks at the parent it is given.
        CountingModel model;
        EXPECT_EQ(model.insertionRow(&parent, c.name, c.type), c.expected) << c.name.toStdString();
    }
}

// The rows end up as USB2, Other, Shared: "Other" is added last but sorts before "Shared" among
// the network drives. The row numbers below depend on this.
TEST(DeviceModelTest, NavigationDataAndRenames)
{
    CountingModel model;
    model.addDevice(device("USB2", 1));
    model.addDevice(device("Shared", 3, "net://host1/Shared"));
    model.addDevice(device("Other", 3, "net://host10/Other"));
    EXPECT_EQ(model.numberOfDevices(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.hasChildren(QModelIndex()));
    EXPECT_EQ(model.data(model.index(1, 0), ShortName).toString(), "Other");
    EXPECT_FALSE(model.parent(model.index(1, 0)).isValid());
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_TRUE(model.containsPath("net://host1/Shared"));
    // Only a whole path matches; the host part of a listed path is not enough.
    EXPECT_FALSE(model.containsPath("net://host1"));

    // Roles from Last on answer a QVariant holding an empty text.
    for (int role : {int(Last), int(Last) + 7}) {
        const QVariant value = model.data(model.index(0, 0), role);
        EXPECT_TRUE(value.isValid());
        EXPECT_EQ(value.type(), QVariant::String);
        EXPECT_TRUE(value.toString().isEmpty());
    }
    EXPECT_EQ(model.roleNames().value(FileSizeLimit), QByteArray("FileSizeLimit"));
    EXPECT_FALSE(model.roleNames().contains(Last));

    // "net://host1/" does not prefix "net://host10/".
    model.onHostNameChanged(QUrl("net://host1"), "Booth");
    // Row 2 is "Shared" on host1 and takes the new name; row 1 is "Other" on host10 and must stay
    // without one.
    EXPECT_EQ(model.data(model.index(2, 0), Identifier).toString(), "Booth");
    EXPECT_FALSE(model.data(model.index(1, 0), Identifier).isValid());
}

// Three requests in a row are merged: the first leaves a search pending, the others add none, and
// the pending state ends when the search starts.
TEST(DeviceModelTest, RequestsWithinASecondStartOneSearch)
{
    CountingModel model;
    for (int i = 0; i < 3; ++i)
        emit model.delayStartNetworkDriveUpdate();
    EXPECT_TRUE(model.isNetworkDriveUpdatePending());
    EXPECT_EQ(model.searches.load(), 0);
    ASSERT_TRUE(qm25test::waitUntil([&model] { return model.searches.load() > 0; }));
    EXPECT_FALSE(model.isNetworkDriveUpdatePending());
    EXPECT_EQ(model.searches.load(), 1);
}

// A row passes only if its value equals the required one. "Shared" has no IsLocal at all and
// "Card" an invalid one, so just "USB" passes at first.
TEST(DeviceFilterModelTest, RowsWithTheRequiredValues)
{
    CountingModel model;
    auto local = device("USB", 1);
    local.insert(IsLocal, true);
    model.addDevice(local);
    model.addDevice(device("Shared", 3, "net://host/Shared"));
    auto unknown = device("Card", 1);
    unknown.insert(IsLocal, QVariant());
    model.addDevice(unknown);

    DeviceFilterModel locals(&model, {{IsLocal, true}});
    ASSERT_EQ(locals.rowCount(), 1);
    EXPECT_EQ(locals.data(locals.index(0, 0), ShortName).toString(), "USB");
    // Without any requirement no row is held back.
    DeviceFilterModel all(&model, {});
    EXPECT_EQ(all.rowCount(), 3);

    // A row whose value changes moves in.
    model.setData(model.index(0, 0), true, IsLocal);
    // Row 0 is "Card", which sorts before "USB"; now both are local.
    EXPECT_EQ(locals.rowCount(), 2);
}

TEST(ModelItemTest, AnIndexWithoutAnItemIsReported)
{
    // Must exist before the calls below, whose messages it collects.
    qm25test::MessageCapture messages;
    QStringListModel other(QStringList{"x"});
    ModelItem root;
    // An index made by a QStringListModel carries no item pointer, so there is nothing to return
    // but null.
    EXPECT_EQ(ModelItem::fromIndex(other.index(0, 0), &root), nullptr);
    EXPECT_TRUE(messages.contains("Invalid model item !!"));
    EXPECT_EQ(ModelItem::fromIndex(QModelIndex(), &root), nullptr);
    EXPECT_EQ(ModelItem::fromIndex(other.index(0, 0), nullptr), nullptr);

    // One child holding only role 1: child(1) is just past the end, and role 2 was never set.
    root.insertChild(0, new ModelItem({{1, "a"}}));
    EXPECT_EQ(root.child(1), nullptr);
    EXPECT_TRUE(messages.contains("Unable to provide ModelItem::child for index"));
    EXPECT_EQ(root.child(0)->row(), 0);
    EXPECT_FALSE(root.child(0)->data(2).isValid());
}
