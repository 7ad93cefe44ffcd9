// The file browser's folder list: sub-folders only, the drives' own folders hidden, read in the
// background and brought up to date by a refresh.
#include "core/tests/TestSupport.h"

#include "library/models/FolderModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sorted so that the comparisons below do not depend on the order of the model's rows. The sort is
// case-sensitive, which puts "system volume information" after "Sets".
QStringList names(const FolderModel& model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    shown.sort();
    return shown;
}

bool idle(const FolderModel& model)
{
    // Neither a running fetch nor one still to be asked for may remain, or the rows could yet
    // change. False means the wait gave up, so the callers assert it.
    return qm25test::waitUntil([&] { return !model.isFetching() && !model.canFetchMore(QModelIndex()); });
}

TEST(FolderModelTest, ListsSubFoldersWithoutTheDrivesOwnAndFollowsARefresh)
{
    QTemporaryDir dir;
    // Two of these names differ only in case, so mkdir succeeds for both only on a case-sensitive
    // file system. The lower-case one stays listed below: names are hidden by exact spelling.
    for (const char* folder : {"Music", "Sets", "System Volume Information", "system volume information",
                               "$RECYCLE.BIN", "FOUND.000", "Halcyon Library"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
    QFile file(dir.filePath(QStringLiteral("tune.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    FolderModel model;
    EXPECT_FALSE(model.canFetchMore(QModelIndex())) << "no folder, nothing to read";
    // Attached before the first root path is set, so the single signal expected below is the
    // change from empty to filled.
    QSignalSpy emptiness(&model, &FolderModel::isEmptyChanged);
    model.setRootPath(dir.path());
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(names(model), (QStringList{"Music", "Sets", "system volume information"}));
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(emptiness.count(), 1);
    // True of whichever folder comes first, so row order does not matter here either.
    EXPECT_TRUE(model.data(model.index(0, 0), FolderModel::FullPath).toString().startsWith(dir.path() + "/"));
    EXPECT_EQ(model.roleNames().value(FolderModel::FullPath), QByteArray("fullPath"));

    // Two more are appended by a refresh; gone again, they are taken out.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("New 1")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("New 2")));
    model.refresh();
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(names(model), (QStringList{"Music", "New 1", "New 2", "Sets", "system volume information"}));
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("New 1")));
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("New 2")));
    model.refresh();
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(names(model), (QStringList{"Music", "Sets", "system volume information"}));

    // Another folder starts over; one that is not there ends empty.
    model.setRootPath(dir.filePath(QStringLiteral("Music")));
    ASSERT_TRUE(idle(model));
    EXPECT_TRUE(model.isEmpty());
    // A path that does not exist must still let the model come to rest, or the wait below fails.
    model.setRootPath(dir.filePath(QStringLiteral("gone")));
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
