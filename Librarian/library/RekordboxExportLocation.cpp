/*
 * Tests whether a folder holds the export file by trying two spellings of its path, plain
 * concatenation first and QDir's joining second.
 */
#include "Librarian/library/RekordboxExportLocation.h"

#include <QDir>
#include <QFileInfo>

namespace librarian {

namespace {

const QString& exportFile()
{
    static const QString name = QStringLiteral("/PIONEER/rekordbox/export.pdb");
    return name;
}

const QString& relativeExportFile()
{
    static const QString name = QStringLiteral("./PIONEER/rekordbox/export.pdb");
    return name;
}

} // namespace

QString absoluteFilePathIn(const QString& folder, const QString& name)
{
    return QDir(folder).absoluteFilePath(name);
}

bool hasRekordboxExport(const QString& folder)
{
    // Without this test an empty folder name would make the concatenated path below start at the
    // root.
    if (!QFileInfo(folder).isDir())
        return false;
    // The leading "/" is a separator here, never the file system's root.
    if (QFileInfo(folder + exportFile()).isFile())
        return true;
    // QDir keeps the "./", so for "/media/x" this looks at
    // "/media/x/./PIONEER/rekordbox/export.pdb".
    return QFileInfo(absoluteFilePathIn(folder, relativeExportFile())).isFile();
}

} // namespace librarian
