#pragma once

#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QPointer>

class LibrarianController;

// A desktop's file-system model of the file browser: a drive's own folder ("/media/<name>")
// shows the drive's name, every folder name its plain characters. It also stands in for the
// watch requests that the player's own file-system model makes of folders that are not on the
// local file system (other players' folders): addWatchPath, removeWatchPath and
// externalDirectoryChanged.
class FileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit FileSystemModel(LibrarianController* libraryController, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void addWatchPath(const QString& path);
    void removeWatchPath(const QString& path);

public slots:
    // A folder that no watcher of the local file system follows has changed: it is read again.
    void externalDirectoryChanged(const QString& path);

private:
    QPointer<LibrarianController> m_libraryController;
};

// Icons and types of the file browser's entries: no icon at all, and no look-up that could
// reach another player's folder through the network.
class TesselFakeIconProvider : public QFileIconProvider
{
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};
