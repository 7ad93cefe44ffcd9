/*
 * Puts readable names into Qt's file-system model: display text goes through a drive-name lookup
 * and character decoding, while other roles pass straight to the base class. The icon provider
 * returns empty icons and answers the type of network paths from their prefix alone.
 */
#include "library/models/FileSystemModel.h"

#include "library/controllers/LibrarianController.h"
#include "core/util/FileNameCharacters.h"

#include <QIcon>

namespace {

bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

} // namespace

FileSystemModel::FileSystemModel(LibrarianController* libraryController, QObject* parent)
    : QFileSystemModel(parent), m_libraryController(libraryController)
{
}

QVariant FileSystemModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return QFileSystemModel::data(index, role);
    QString text = QFileSystemModel::data(index, role).toString();
    // Empty parts are dropped before counting, so "/media/USB1" has two and takes the controller's
    // name, while "/media/USB1/Music" has three and keeps its own.
    const QString path = QFileSystemModel::data(index, FilePathRole).toString();
    // "/media/<name>": the drive itself.
    if (path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 2 && m_libraryController)
        text = m_libraryController->deviceNameForPath(path);
    return decodePrivateUseCharactersQString(text);
}

void FileSystemModel::externalDirectoryChanged(const QString& path)
{
    // A stock model reads a folder once; one still to be read is read now.
    const QModelIndex folder = index(path);
    // An unknown path gives an invalid index and is ignored.
    if (folder.isValid() && canFetchMore(folder))
        fetchMore(folder);
}

QIcon TesselFakeIconProvider::icon(IconType) const
{
    return QIcon();
}

QIcon TesselFakeIconProvider::icon(const QFileInfo&) const
{
    return QIcon();
}

QString TesselFakeIconProvider::type(const QFileInfo& info) const
{
    if (isNetworkPath(info.absoluteFilePath()))
        return QStringLiteral("Unknown");
    return QFileIconProvider::type(info);
}
