/*
 * Checks two proxy models over small in-memory item models: one sorts names by human collation,
 * the other shows the children of one source parent as a flat list. Both groups read the rows
 * through shown(), so an expectation compares the visible text and order and not the internal
 * mapping. The hierarchy tests share a fixture with a tree of two drives and move the model
 * through it with goTo(), goUp() or a source index. Their signal spies are created after the moves
 * that merely set the scene, so the counts cover just the steps that follow.
 */
#include "library/models/HierarchyFilterModel.h"
#include "library/models/HumanizedSortModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>

#include <gtest/gtest.h>

namespace {

// Reads the display text of column 0 for the top-level rows. A row without text gives an empty
// string, not a missing entry.
QStringList shown(const QAbstractItemModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data().toString();
    return names;
}

TEST(HumanizedSortModel, OrdersNamesAsPeopleDo)
{
    // The collator follows the default locale; a test run's environment may have none.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        QStringList source;
        QStringList sorted;
    };
    // Plain character comparison would fail every case: "Track 10" comes before "Track 2" because
    // '1' is below '2', and "B" comes before "a" because capitals have lower codes.
    const Case cases[] = {
        {{"Track 2", "Track 10", "Track 1"}, {"Track 1", "Track 2", "Track 10"}},
        {{"file10", "file9"}, {"file9", "file10"}},
        {{"B", "a"}, {"a", "B"}},
    };
    for (const Case& c : cases) {
        QStringListModel source(c.source);
        HumanizedSortModel model;
        model.setSourceModel(&source);
        EXPECT_EQ(shown(model), c.sorted) << c.source.join(',').toStdString();
    }
    // The default locale is shared by the whole process. The loop uses EXPECT and not ASSERT, so a
    // failed case still gets here and later tests keep their own locale.
    QLocale::setDefault(before);
}

TEST(HumanizedSortModel, KeepsSortingAndTheSourceOrderOfEqualNames)
{
    QStandardItemModel source;
    for (const char* name : {"x", "b", "x", "a"})
        source.appendRow(new QStandardItem(QString::fromLatin1(name)));
    // Source rows 0 and 2 are the two "x" rows. The numbers tell them apart once sorted, when
    // their texts no longer can.
    source.item(0)->setData(1, Qt::UserRole);
    source.item(2)->setData(2, Qt::UserRole);
    HumanizedSortModel model;
    model.setSourceModel(&source);
    EXPECT_EQ(shown(model), (QStringList{"a", "b", "x", "x"}));
    EXPECT_EQ(model.index(2, 0).data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(model.index(3, 0).data(Qt::UserRole).toInt(), 2);

    // A row without text sorts first, and a later change is sorted in.
    source.appendRow(new QStandardItem());
    // Source row 1 is "b". As "z" it moves from before both "x" rows to the end, without a call to
    // sort.
    source.item(1)->setText(QStringLiteral("z"));
    EXPECT_EQ(shown(model), (QStringList{"", "a", "x", "x", "z"}));
}

// Drives > folders > files, with a child count on each folder.
class HierarchyFixture : public ::testing::Test
{
protected:
    // Both roles belong to the test. The model learns of them through setChildRowCountRole() and
    // setForceHasRowsRole(), so a test that needs them has to make those calls.
    static constexpr int CountRole = Qt::UserRole + 1;
    static constexpr int ForceRole = Qt::UserRole + 2;

    void SetUp() override
    {
        for (const char* driveName : {"USB", "SD"}) {
            auto* drive = new QStandardItem(QString::fromLatin1(driveName));
            for (const char* folderName : {"Music", "Sets", "Empty"}) {
                auto* folder = new QStandardItem(QString::fromLatin1(folderName));
                if (QByteArray(folderName) != "Empty")
                    for (int file = 1; file <= 3; ++file)
                        folder->appendRow(
                            new QStandardItem(QStringLiteral("%1 %2").arg(folderName).arg(file)));
                // The count is a snapshot. Adding or removing files later does not change it, so a
                // test that wants the new number stores it itself.
                folder->setData(folder->rowCount(), CountRole);
                drive->appendRow(folder);
            }
            source.appendRow(drive);
        }
        model.setSourceModel(&source);
    }

    // Declared before the proxy, so the proxy is destroyed first and does not outlive its source.
    QStandardItemModel source;
    HierarchyFilterModel model;
};

TEST_F(HierarchyFixture, WalksTheTreeOneLevelAtATime)
{
    EXPECT_EQ(shown(model), (QStringList{"USB", "SD"}));
    EXPECT_TRUE(model.hasRows());
    model.goUp(); // at the root: nothing to do
    EXPECT_EQ(shown(model), (QStringList{"USB", "SD"}));

    model.setChildRowCountRole(CountRole);
    model.goTo(model.index(1, 0));
    EXPECT_EQ(shown(model), (QStringList{"Music", "Sets", "Empty"}));
    // goTo() takes an index of the level now shown: row 0 was USB at the top, but inside SD it is
    // Music.
    model.goTo(model.index(0, 0));
    EXPECT_EQ(shown(model), (QStringList{"Music 1", "Music 2", "Music 3"}));
    EXPECT_EQ(model.childRowCount(), 3);
    EXPECT_EQ(model.sourceIndex(2, 0).data().toString(), QStringLiteral("Music 3"));
    // Both files read "Music 2" and have the same row; the first lies under SD and the second
    // under USB, so the parent decides.
    EXPECT_TRUE(model.hasDirectChild(source.item(1)->child(0)->child(1)->index()));
    EXPECT_FALSE(model.hasDirectChild(source.item(0)->child(0)->child(1)->index()));

    QSignalSpy hasRows(&model, &HierarchyFilterModel::hasRowsChanged);
    model.goUp();
    // SD/Music and SD both have rows, so going up changes nothing. Entering SD/Empty is the one
    // change that is signalled.
    model.goTo(model.index(2, 0));
    EXPECT_FALSE(model.hasRows());
    ASSERT_EQ(hasRows.count(), 1);
    EXPECT_FALSE(hasRows.at(0).at(0).toBool());
    // A parent that says it has rows (not yet read) counts as having them.
    source.item(1)->child(2)->setData(true, ForceRole);
    model.setForceHasRowsRole(ForceRole);
    EXPECT_TRUE(model.hasRows());
    EXPECT_EQ(hasRows.count(), 2);
    model.goUp();
    model.goUp();
    EXPECT_EQ(shown(model), (QStringList{"USB", "SD"}));
}

TEST_F(HierarchyFixture, ForwardsOnlyItsOwnLevel)
{
    model.setChildRowCountRole(CountRole);
    model.setSourceParentIndex(source.item(0)->child(1)->index()); // USB/Sets
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy count(&model, &HierarchyFilterModel::childRowCountChanged);

    // SD/Sets has the same name and row as the shown folder and USB/Music is its sibling, so
    // neither may be taken for it.
    source.item(1)->child(1)->appendRow(new QStandardItem(QStringLiteral("other")));
    source.item(0)->child(0)->removeRow(0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);

    source.item(0)->child(1)->appendRow(new QStandardItem(QStringLiteral("Sets 4")));
    source.item(0)->child(1)->setData(4, CountRole);
    // The stored count stays at 4 after this removal although three rows are left, so the count
    // signal comes once.
    source.item(0)->child(1)->removeRow(0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 4);
    EXPECT_EQ(shown(model), (QStringList{"Sets 2", "Sets 3", "Sets 4"}));
    EXPECT_FALSE(model.isOrphan());
}

TEST_F(HierarchyFixture, SaysOnceWhenItsLevelIsRemoved)
{
    model.setSourceParentIndex(source.item(0)->child(1)->index()); // USB/Sets
    QSignalSpy orphaned(&model, &HierarchyFilterModel::orphaned);
    source.removeRow(1); // SD: not an ancestor
    EXPECT_EQ(orphaned.count(), 0);
    source.removeRow(0); // USB, and Sets with it
    EXPECT_EQ(orphaned.count(), 1);
    EXPECT_TRUE(model.isOrphan());
    // The rows of the level went with it; the top level is not shown in their place.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasRows());
    // An invalid parent index also means the top level, so the orphaned state has to be kept apart
    // from it. Otherwise "CD" would appear here; it does so once the top level is asked for.
    source.appendRow(new QStandardItem(QStringLiteral("CD")));
    EXPECT_EQ(model.rowCount(), 0);
    model.setSourceParentIndex(QModelIndex());
    EXPECT_EQ(shown(model), (QStringList{"CD"}));
}

TEST(HierarchyFilterModel, WithoutASourceShowsNothing)
{
    HierarchyFilterModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_FALSE(model.hasRows());
    EXPECT_EQ(model.childRowCount(), 0);
    model.goUp();
    // A variant that holds no model index leaves the parent invalid.
    model.setSourceParentIndexVariant(QVariant(42));
    EXPECT_FALSE(model.sourceParentIndex().isValid());
}

} // namespace
