#include "controllers/FileBrowserController.h"

#include "collection/TrackCollection.h"
#include "controllers/LibrarianCollectionController.h"
#include "controllers/LibrarianController.h"
#include "jobs/JobController.h"
#include "library/Librarian.h"
#include "nfs/NfsPath.h"
#include "nfs/veyNfs.h"
#include "nfs/veyNfsHost.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "util/ConfigAccessors.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QUuid>

namespace {

QString mediaRootFolder()
{
    return QString::fromStdString(librarian::Librarian::mediaRoot()) + QLatin1Char('/');
}

QString parentOf(const QString& folder)
{
    const int cut = folder.lastIndexOf(QDir::separator());
    return cut < 0 ? QString() : folder.left(cut);
}

} // namespace

QString FileBrowserController::favoritesFolder(const QString& dataFolder)
{
    return QStringLiteral("%1/%2").arg(dataFolder, QStringLiteral("Favorites"));
}

FileBrowserController::FileBrowserController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                             std::shared_ptr<librarian::Librarian> librarian,
                                             LibrarianCollectionController* collectionController,
                                             LibrarianController* libraryController,
                                             JobController* jobController,
                                             const vey::refptr<veyNfs>& remoteFiles)
    : AbstractListsController(nullptr), RefcountedStateNode(parent, "FileBrowserController", stateMap),
      m_librarian(std::move(librarian)), m_collectionController(collectionController),
      m_libraryController(libraryController), m_jobController(jobController), m_remoteFiles(remoteFiles),
      m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap))
{
    createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("OpenOrCloseCurrentIndex", StateValue::makeActionTriggerValue("", ""));
    createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("CurrentContentOffset", StateValue::makeDouble());
    // A player lists folders in QML; a desktop's drives model needs the GUI's icons.
    if (m_playerOrConsole || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_driveModel = std::make_unique<QFileSystemModel>();
    QQmlEngine::setObjectOwnership(m_driveModel.get(), QQmlEngine::CppOwnership);
    m_driveModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_currentPath = defaultRootPath();
    m_driveModel->setRootPath(m_currentPath);
}

FileBrowserController::~FileBrowserController() = default;

QString FileBrowserController::defaultRootPath() const
{
    return mediaRootFolder();
}

QAbstractItemModel* FileBrowserController::model() const
{
    return m_driveModel.get();
}

QModelIndex FileBrowserController::rootModelIndex() const
{
    return m_driveModel ? m_driveModel->index(m_currentPath) : QModelIndex();
}

void FileBrowserController::updateWatchList()
{
    if (!m_playerOrConsole)
        return;
    const QString& next = m_folderToWatch;
    QString old = m_previouslyWatchedFolder;
    if (isNfsPath(next) || next == old) {
        if ((next.isEmpty() || (isNfsPath(next) && !isNfsPath(old))) && !m_watcher.directories().isEmpty())
            m_watcher.removePaths(m_watcher.directories());
        return;
    }
    m_watcher.addPath(next);
    const QChar separator = QDir::separator();
    // Going deeper keeps the chain above watched.
    if (isNfsPath(old) || next.startsWith(old + separator))
        return;
    int levels = 1;
    if (parentOf(next) != parentOf(old)) {
        const int kept = old.startsWith(next + separator) ? next.size() : mediaRootFolder().size();
        levels = old.mid(kept).count(separator);
    }
    for (int level = 0; level < levels && !old.isEmpty(); ++level) {
        m_watcher.removePath(old);
        old = parentOf(old);
    }
}

QString FileBrowserController::getDisplayTextForNetworkpath(const QString& networkPath) const
{
    const QStringList parts = networkPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("Unknown");
    if (parts.size() == 1)
        return QStringLiteral("Network");
    if (parts.size() > 2 || !parts.at(1).startsWith(QLatin1Char('{')) || !m_remoteFiles)
        return parts.last();
    // The player whose identifier the folder carries.
    const QUuid id(parts.at(1));
    for (const vey::refptr<veyNfsHost>& host : m_remoteFiles->hosts())
        if (host && host->hasUuid(id))
            return host->name();
    QString bare = parts.at(1).mid(1);
    bare.chop(bare.endsWith(QLatin1Char('}')) ? 1 : 0);
    return QLatin1Char('{') + bare.section(QLatin1Char('-'), 0, 0) + QLatin1Char('}');
}
