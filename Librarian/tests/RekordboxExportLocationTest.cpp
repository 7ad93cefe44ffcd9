/*
 * Builds a temporary tree with one drive holding a regular export.pdb and one where a directory
 * bears that name, then asks which paths count as holding an export.
 */
#include "Librarian/library/RekordboxExportLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RekordboxExportLocation, OnlyARegularExportFileInsideTheFolderCounts)
{
    QTemporaryDir root;
    const QString drive = root.path() + "/drive";
    const QString other = root.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(drive + "/PIONEER/rekordbox"));
    // mkpath makes export.pdb itself a directory, so a bare existence check would accept this
    // tree.
    ASSERT_TRUE(QDir().mkpath(other + "/PIONEER/rekordbox/export.pdb"));
    // Opening for writing creates the file; it stays empty, so its presence alone has to count.
    QFile(drive + "/PIONEER/rekordbox/export.pdb").open(QIODevice::WriteOnly);
    EXPECT_TRUE(librarian::hasRekordboxExport(drive));
    EXPECT_TRUE(librarian::hasRekordboxExport(drive + "/"));
    EXPECT_FALSE(librarian::hasRekordboxExport(other)) << "a folder of that name";
    EXPECT_FALSE(librarian::hasRekordboxExport(drive + "/PIONEER/rekordbox/export.pdb"))
        << "a file, not a folder";
    EXPECT_FALSE(librarian::hasRekordboxExport(root.path())) << "the export lies below a drive, not in it";
    EXPECT_FALSE(librarian::hasRekordboxExport(root.path() + "/missing"));
    // Qt's absoluteFilePath joins without removing the "./", and the result must match that
    // unnormalised form.
    EXPECT_EQ(librarian::absoluteFilePathIn(drive, "./PIONEER/rekordbox/export.pdb"),
              QDir(drive).absoluteFilePath("./PIONEER/rekordbox/export.pdb"));
}
