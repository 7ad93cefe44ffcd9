/*
 * Keeps the folder chosen in the file browser and brings the track list, watches and favorites in
 * line with it. setSelectedFolder() is the centre: it empties the shown collection, updates the
 * watches on a player and, while files are browsed, starts jobs that read the folder into a new
 * collection. addToLibrary() is a separate path that checks what it is given, starts an import and
 * reports through the message and the adding state. Favorites are symbolic links in one folder, so
 * the file system is their storage. A desktop program gets file system models, and its network
 * model steers the watching of network directories through signals.
 */
#include "library/controllers/FileBrowserController.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"
#include "library/jobs/AddTracksJob.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/CollectionJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "library/models/BrowserConstants.h"
#include "library/models/FileSystemModel.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "network/nfs/NfsPath.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/StringListTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace {

constexpr int kFileSystemCollection = 0x8;
constexpr int kFileSystemDatabase = 2;
constexpr int kFileNameColumn = 17;

QString mediaRootFolder()
{
    // The trailing slash counts: updateWatchList() uses the length of this text to cut the root
    // off a path.
    return QString::fromStdString(librarian::Librarian::mediaRoot()) + QLatin1Char('/');
}

QString parentOf(const QString& folder)
{
    // "/media/A" gives "/media", and "/media" gives an empty text, which ends the climb in
    // updateWatchList().
    const int cut = folder.lastIndexOf(QDir::separator());
    return cut < 0 ? QString() : folder.left(cut);
}

// "/net:/A/B" (or "net://A/B") as the network file service's URL "net://A/B".
QUrl networkUrlOf(const QString& path)
{
    // Both spellings split into "net:", "A" and "B" once empty parts are skipped, so dropping the
    // first part leaves the same "A/B".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QUrl(QStringLiteral("net://") + parts.mid(1).join(QLatin1Char('/')));
}

QString canonicalFolder(const QString& folder)
{
    // canonicalFilePath() is empty for something that does not exist. Falling back to the cleaned
    // path lets the target of a broken link still be compared.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// "/Client/Locations/<name>" as an absolute folder; empty when it is not set.
QString clientLocation(StateMap* map, const char* name)
{
    const QByteArray path = QByteArray("/Client/Locations/") + name;
    if (!map || !map->hasProperty(path))
        return QString();
    const QString folder = StateValue::stringText(map->findProperty(path)->currentValue());
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

// Paths and file URLs, as QML hands them over (a text, a URL or a list of either).
QStringList pathsOf(const QVariant& value)
{
    QVariantList items;
    if (value.canConvert<QVariantList>() && value.userType() != QMetaType::QString)
        items = value.toList();
    else
        items << value;
    QStringList paths;
    for (const QVariant& item : qAsConst(items)) {
        const QUrl url = item.userType() == QMetaType::QUrl ? item.toUrl() : QUrl(item.toString());
        const QString path = url.isLocalFile() ? url.toLocalFile() : item.toString();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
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
      m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap)), m_announcedFolder(mediaRootFolder())
{
    if (stateMap) {
        m_supportedFileTypes = stateMap->findProperty(QByteArrayLiteral("/Client/SupportedFileTypes"));
        m_collections = stateMap->findProperty(QByteArrayLiteral("/Client/Librarian/Collections"));
    }
    createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("OpenOrCloseCurrentIndex", StateValue::makeActionTriggerValue("", ""));
    createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("CurrentContentOffset", StateValue::makeDouble());
    if (m_collectionController)
        connect(m_collectionController.data(), &LibrarianCollectionController::reScanSelectedFolder, this,
                &FileBrowserController::reScanSelectedFolder);
    // Only a program with its identity has an application data folder of its own.
    if (!userFileFolder().isEmpty()) {
        m_favoritesFolder =
            favoritesFolder(veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName()));
        prepareFavorites();
    }
    // Players and consoles leave the constructor in this branch without any model, so there the
    // model getters return null and the index getters an invalid index.
    if (m_playerOrConsole) {
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
                &FileBrowserController::onDirectoryChanged);
        return;
    }
    // A desktop's drives model needs the GUI's icons.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_iconProvider = std::make_unique<TesselFakeIconProvider>();
    const auto makeModel = [this] {
        auto model = std::make_unique<FileSystemModel>(m_libraryController.data());
        // The unique_ptr owns the model. Without this call, QML's garbage collector could also
        // delete an object that was handed to it.
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
        model->setIconProvider(m_iconProvider.get());
        model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        return model;
    };
    m_favoritesModel = makeModel();
    if (!m_favoritesFolder.isEmpty() && QFileInfo(m_favoritesFolder).isDir())
        m_favoritesModel->setRootPath(m_favoritesFolder);
    else
        qWarning() << "Failed to set root path for Favorites Model";
    m_driveModel = makeModel();
    m_currentPath = defaultRootPath();
    m_driveModel->setRootPath(m_currentPath);
    if (m_remoteFiles) {
        m_networkModel = makeModel();
        m_networkModel->setRootPath(QStringLiteral("/net:/"));
        // The model says which network folders it wants watched, the two slots follow, and the
        // changes they lead to return to the model through the third connection.
        connect(m_networkModel.get(), &FileSystemModel::addWatchPath, this, &FileBrowserController::watchNetworkPath);
        connect(m_networkModel.get(), &FileSystemModel::removeWatchPath, this,
                &FileBrowserController::unwatchNetworkPath);
        connect(this, &FileBrowserController::networkDirectoryChanged, m_networkModel.get(),
                &FileSystemModel::externalDirectoryChanged);
    }
}

FileBrowserController::~FileBrowserController()
{
    if (m_importBeacon)
        m_importBeacon->abortRegisteredJob();
    // The watched directories are refcounted and may live on elsewhere, so their signals are cut
    // before the members that the slot uses go.
    for (const auto& [directory, watched] : m_networkDirectories)
        disconnect(directory, nullptr, this, nullptr);
}

void FileBrowserController::prepareFavorites()
{
    // The user's music folder is offered through a link in the favourites. A player whose user
    // has no music folder has nothing to link, which is no fault there.
    const QString music = m_favoritesFolder + QStringLiteral("/Music");
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
    // isSymLink() is asked as well because exists() follows a link and says false when the target
    // is gone; QFile::link() would then fail on the taken name. An entry that is there is left as
    // it is.
    if (QFileInfo(music).isSymLink() || QFileInfo::exists(music)) {
        if (locations.isEmpty())
            qWarning() << "No suitable Music Location found";
        else if (QFileInfo(music).canonicalFilePath() != QFileInfo(locations.first()).canonicalFilePath())
            qWarning() << "Unable to remove Favorite Music Location";
        return;
    }
    if (!QDir().mkpath(m_favoritesFolder)) {
        qWarning() << "Failed to create Favorites Folder";
        return;
    }
    if (locations.isEmpty()) {
        if (!m_playerOrConsole)
            qWarning() << "No suitable Music Location found";
        return;
    }
    const QString location = locations.first();
    if (!QFileInfo(location).isDir()) {
        if (!m_playerOrConsole)
            qWarning() << "Failed to create Music Folder";
        return;
    }
    if (!QFile::link(location, music))
        qWarning() << "Failed to create Music Folder";
}

QString FileBrowserController::defaultRootPath() const
{
    return mediaRootFolder();
}

QFileSystemModel* FileBrowserController::fileSystemModel() const
{
    return m_driveModel.get();
}

QAbstractItemModel* FileBrowserController::model() const
{
    return m_driveModel.get();
}

QAbstractItemModel* FileBrowserController::favoritesModel() const
{
    return m_favoritesModel.get();
}

QModelIndex FileBrowserController::favoritesModelRootModelIndex() const
{
    return m_favoritesModel ? m_favoritesModel->index(m_favoritesFolder + QStringLiteral("/Music")) : QModelIndex();
}

QAbstractItemModel* FileBrowserController::networkModel() const
{
    return m_networkModel.get();
}

QModelIndex FileBrowserController::networkRootModelIndex() const
{
    return m_networkModel ? m_networkModel->index(QStringLiteral("/net:/")) : QModelIndex();
}

QModelIndex FileBrowserController::rootModelIndex() const
{
    // m_currentPath follows each selection, so this root moves with the selected folder, whereas
    // the network root stays at "/net:/".
    return m_driveModel ? m_driveModel->index(m_currentPath) : QModelIndex();
}

void FileBrowserController::selectFolder(const QString& folder)
{
    // Sent while the old folder is still selected and the source view is unchanged, so directly
    // connected slots can still read the state being left.
    emit aboutToSelect();
    if (m_libraryController && m_libraryController->sourceViewIndex() != 0)
        m_libraryController->setSourceViewIndex(0);
    setSelectedFolder(folder);
}

void FileBrowserController::setSelectedFolder(const QString& folder)
{
    // Emptied first, so that the old folder's tracks also vanish when nothing is read below, for
    // example because the new folder is not there.
    if (m_collectionController)
        m_collectionController->setEmptyCollection(kFileSystemCollection);
    m_selectedFolder = folder;
    m_currentPath = folder;
    setSelectedPath(folder, QFileInfo(folder).fileName());
    if (m_playerOrConsole) {
        // The order matters: updateWatchList() compares the new folder with the one before it, so
        // the latter is overwritten only afterwards.
        m_folderToWatch = folder;
        updateWatchList();
        m_previouslyWatchedFolder = folder;
    }

    if (librarianControllerSupport::selectedEntry(m_collections) == browserconstants::collection::Files &&
        QFileInfo(folder).isDir()) {
        // Each selection that is read gets a collection of its own. An aborted import was given
        // the previous one, so its late tracks do not end up in the new list.
        auto collection = librarian::TrackCollection::create(m_librarian, kFileSystemCollection, true);
        collection->setSortOrder({{kFileNameColumn, 0}});
        m_folderCollection = collection;
        if (JobController* jobs = m_jobController.data()) {
            if (m_importBeacon)
                m_importBeacon->abortRegisteredJob();
            if (m_collectionController) {
                CollectionJob::Settings settings;
                settings.collectionType = kFileSystemCollection;
                // A request names the databases it reads: the files live in the file-system one.
                settings.databaseType = kFileSystemDatabase;
                settings.librarian = m_librarian;
                settings.sourceCollection = collection;
                settings.sorting = collection->sortOrder();
                m_collectionController->startNewCollectionJob(settings);
            }
            StateMap* map = stateMap().get();
            // The collection job above takes the same collection as its source, so what this job
            // finds can reach the list. It is set up completely before enqueueJob(), since it may
            // start to run at once.
            auto* job = new AddTracksJob({QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath())}, false,
                                         m_librarian, clientLocation(map, "ImportedAudioPath"),
                                         clientLocation(map, "SamplerSetsPath"),
                                         clientLocation(map, "DrumDecksPath"));
            job->readNewFileDetails = !m_playerOrConsole;
            job->setTrackCollection(collection);
            // Without a readable list of types the job keeps its own default extensions.
            if (const vey::refptr<StringListTranslator> types =
                    translatorCast<StringListTranslator>(m_supportedFileTypes))
                job->fileExtensions = types->entries();
            m_importBeacon = jobs->enqueueJob(job, QStringLiteral("Import tracks"),
                                              QString::fromLatin1(JobIconNames::AddTracks), true, false);
        }
    }
    // A rescan passes the same folder again: the tracks are read anew, but no change is announced.
    // m_announcedFolder starts as the media root, so selecting exactly that text first is silent
    // too.
    if (folder != m_announcedFolder) {
        m_announcedFolder = folder;
        emit selectedFolderChanged();
    }
}

void FileBrowserController::reScanSelectedFolder()
{
    setSelectedFolder(m_selectedFolder);
}

void FileBrowserController::onDirectoryChanged(const QString& path)
{
    // A burst of changes settles first; the timer keeps the screen's thread free meanwhile.
    QTimer::singleShot(250, this, [this, path] {
        emit refreshFolderModel(path);
        // The changed folder is still there but the selected one is not, as when a watched folder
        // higher up has lost it. The signal carries the surviving folder, so that a listener has
        // somewhere to go back to.
        if (QFileInfo::exists(path) && !QFileInfo::exists(m_selectedFolder))
            emit currentPathInvalidated(path);
    });
}

void FileBrowserController::updateWatchList()
{
    if (!m_playerOrConsole)
        return;
    const QString& next = m_folderToWatch;
    QString old = m_previouslyWatchedFolder;
    // Going from a local folder to a network one drops all watches, as does having no folder both
    // before and now. Between two network folders, or when the same local folder comes again, the
    // watches stay as they are.
    if (isNfsPath(next) || next == old) {
        if ((next.isEmpty() || (isNfsPath(next) && !isNfsPath(old))) && !m_watcher.directories().isEmpty())
            m_watcher.removePaths(m_watcher.directories());
        return;
    }
    if (!next.isEmpty())
        m_watcher.addPath(next);
    const QChar separator = QDir::separator();
    // Going deeper keeps the chain above watched.
    if (isNfsPath(old) || next.startsWith(old + separator))
        return;
    // Siblings share a parent: from "/media/A/B" to "/media/A/C" one level, just the old folder,
    // is dropped.
    int levels = 1;
    if (parentOf(next) != parentOf(old)) {
        // Take "/media/" as the root and "/media/A/B/C" as the old folder. Going up to "/media/A"
        // leaves "/B/C" with two separators, so C and B are dropped and A stays. A jump to
        // "/media/D/E" cuts off the root instead: "A/B/C" also has two, so C and B go and the
        // drive folder A stays watched.
        const int kept = old.startsWith(next + separator) ? next.size() : mediaRootFolder().size();
        levels = old.mid(kept).count(separator);
    }
    for (int level = 0; level < levels && !old.isEmpty(); ++level) {
        m_watcher.removePath(old);
        old = parentOf(old);
    }
}

QString FileBrowserController::driveOf(const QString& path) const
{
    if (isNfsPath(path)) {
        // "net://<player>/<drive>" or "/net:/<player>/<drive>".
        const QStringList parts = QString(path)
                                      .replace(QLatin1String("/net:/"), QLatin1String("net://"))
                                      .mid(int(qstrlen("net://")))
                                      .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return parts.size() >= 2 ? QStringLiteral("net://%1/%2").arg(parts.at(0), parts.at(1)) : QString();
    }
    if (!m_libraryController)
        return QString();
    const QString clean = QDir::cleanPath(path);
    for (const QString& root : m_libraryController->storageDevices()) {
        // The added slash keeps "/media/AB" from matching the drive "/media/A".
        if (!root.isEmpty() && (clean == root || clean.startsWith(root + QLatin1Char('/'))))
            return root;
    }
    return QString();
}

bool FileBrowserController::addToLibrary(const QVariant& pathsOrUrls)
{
    const QStringList paths = pathsOf(pathsOrUrls);
    if (paths.isEmpty()) {
        setMessage(tr("Choose a folder or an audio file to add it to the library."));
        return false;
    }
    if (!m_libraryController || !m_jobController) {
        setMessage(tr("The library is not available."));
        return false;
    }
    const QStringList types = m_libraryController->supportedFileTypes();
    QList<QUrl> urls;
    QStringList drives;
    // The whole list is checked before the job is started, so one bad path refuses the request and
    // nothing is half added.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName().isEmpty() ? path : info.fileName();
        if (!isNfsPath(path) && !info.exists()) {
            setMessage(tr("\"%1\" is not there any more.").arg(name));
            return false;
        }
        const QString drive = driveOf(path);
        if (drive.isEmpty()) {
            setMessage(
                tr("\"%1\" is not on a drive of the player: copy it onto a drive to add it.").arg(name));
            return false;
        }
        // Types are compared as endings without regard to case, so "Kick.WAV" passes for "wav".
        // Folders skip this test, and an empty list of types lets any file through.
        if (!info.isDir() && !types.isEmpty() &&
            std::none_of(types.cbegin(), types.cend(),
                         [&path](const QString& type) { return path.endsWith(type, Qt::CaseInsensitive); })) {
            setMessage(tr("\"%1\" is not an audio file the player plays.").arg(name));
            return false;
        }
        if (!drives.contains(drive))
            drives << drive;
        urls << (isNfsPath(path) ? QUrl(path) : QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    const QString driveName =
        drives.size() == 1 ? m_libraryController->deviceNameForPath(drives.first()) : tr("their drives");
    // Tracks of a drive other than the browser's source are not in the list it shows.
    const DevicesController* devices = m_libraryController->devicesController();
    const QString source = devices ? devices->currentDevicePath() : QString();
    // With "/media/A" as the source, files on "/media/B", or on both drives, count as elsewhere.
    // Without a source the answer is false, as there is no drive to compare with.
    const bool elsewhere = !source.isEmpty() && (drives.size() > 1 || drives.first() != source);
    const QSharedPointer<JobEndBeacon> beacon =
        m_libraryController->startAddTracksJob(urls, nullptr, -1, m_collectionController.data());
    if (!beacon) {
        setMessage(tr("The tracks could not be added."));
        return false;
    }
    // Raised only once the job has its beacon, because the count is lowered in onAdded(), which
    // the callback below posts; the returns above would leave it too high.
    ++m_additionsRunning;
    setAdding(true);
    setMessage(tr("Adding to the library of %1 ...").arg(driveName));
    const QPointer<FileBrowserController> self(this);
    // The results are read from the job inside the callback and passed on as plain numbers by a
    // queued call, so onAdded() runs on this object's thread and does not need the job. An id
    // below zero counts as a failure: 5, -1 and 8 give two added and one failed.
    holdUntilDone(beacon, this, [self, driveName, elsewhere](JobEndBeacon& done) {
        int added = 0;
        int failed = 0;
        if (const auto* job = dynamic_cast<const AddTracksJob*>(done.registeredJob())) {
            for (const long long id : job->addedTrackIds)
                ++(id >= 0 ? added : failed);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, driveName, elsewhere, added, failed] {
                if (self)
                    self->onAdded(driveName, elsewhere, added, failed);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void FileBrowserController::onAdded(const QString& driveName, bool elsewhere, int added, int failed)
{
    // Additions may overlap: with two running, the first to end lowers the count to one, and the
    // adding state stays on until the second ends.
    if (--m_additionsRunning <= 0) {
        m_additionsRunning = 0;
        setAdding(false);
    }
    if (added == 0 && failed == 0) {
        setMessage(tr("No audio files found to add."));
        return;
    }
    QString text = tr("%n track(s) added to the library of %1.", nullptr, added).arg(driveName);
    if (failed > 0)
        text += QLatin1Char(' ') + tr("%n file(s) could not be added.", nullptr, failed);
    if (elsewhere && added > 0)
        text += QLatin1Char(' ') + tr("Choose %1 under Source to browse them.").arg(driveName);
    setMessage(text);
}

void FileBrowserController::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void FileBrowserController::setAdding(bool adding)
{
    if (adding == m_isAdding)
        return;
    m_isAdding = adding;
    emit isAddingChanged();
}

QString FileBrowserController::getDisplayTextForNetworkpath(const QString& networkPath) const
{
    const QStringList parts = networkPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("Unknown");
    if (parts.size() == 1)
        return QStringLiteral("Network");
    // A deeper path shows its last folder, and so does a second part that does not begin with a
    // brace. What remains is "/net:/{...}", whose identifier is looked up among the known hosts.
    if (parts.size() > 2 || !parts.at(1).startsWith(QLatin1Char('{')) || !m_remoteFiles)
        return parts.last();
    // The player whose identifier the folder carries.
    const QUuid id(parts.at(1));
    for (const vey::refptr<veyNfsHost>& host : m_remoteFiles->hosts())
        if (host && host->hasUuid(id))
            return host->name();
    // No host has this identifier, so a short form stands in: "{1a2b3c4d-0001-...}" loses its
    // braces and everything from the first hyphen on, and is shown as "{1a2b3c4d}".
    QString bare = parts.at(1).mid(1);
    bare.chop(bare.endsWith(QLatin1Char('}')) ? 1 : 0);
    return QLatin1Char('{') + bare.section(QLatin1Char('-'), 0, 0) + QLatin1Char('}');
}

void FileBrowserController::watchNetworkPath(const QString& path)
{
    if (!isNfsPath(path) || m_watchedNetworkPaths.contains(path) || !m_remoteFiles)
        return;
    const vey::refptr<veyNfsDirectory> directory = m_remoteFiles->getDirectory(networkUrlOf(path));
    if (!directory)
        return;
    // A directory watched for another path before now stands for this one.
    m_networkDirectories[directory.get()] = {directory, path};
    m_watchedNetworkPaths << path;
    // A directory reached through two spellings of its path is connected once, so one change does
    // not call the slot twice.
    connect(directory.get(), &veyNfsDirectory::changed, this, &FileBrowserController::nfsDirectoryChanged,
            Qt::UniqueConnection);
    // Announced at once, because changes from before the connection were not heard and the model
    // may hold an old listing.
    emit networkDirectoryChanged(path);
}

void FileBrowserController::unwatchNetworkPath(const QString& path)
{
    if (!isNfsPath(path) || !m_remoteFiles)
        return;
    const vey::refptr<veyNfsDirectory> directory = m_remoteFiles->getDirectory(networkUrlOf(path));
    if (!directory)
        return;
    disconnect(directory.get(), &veyNfsDirectory::changed, this, &FileBrowserController::nfsDirectoryChanged);
    m_networkDirectories.erase(directory.get());
    m_watchedNetworkPaths.removeAll(path);
}

void FileBrowserController::nfsDirectoryChanged()
{
    // sender() is set only while a signal is being delivered to this slot; a direct call gets null
    // and ends here.
    auto* directory = qobject_cast<veyNfsDirectory*>(sender());
    if (!directory)
        return;
    auto& watched = m_networkDirectories[directory];
    if (!watched.first)
        watched.first = vey::refptr<veyNfsDirectory>(directory);
    emit networkDirectoryChanged(watched.second);
}

QString FileBrowserController::favoriteEntryOf(const QString& folder) const
{
    if (m_favoritesFolder.isEmpty() || folder.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(folder);
    const QDir favorites(m_favoritesFolder);
    // The caller may pass the favorite's own link or the folder it leads to. The link is
    // recognized by its place before anything is resolved, since resolving would lose it.
    if (QFileInfo(clean).absolutePath() == favorites.absolutePath() && QFileInfo(clean).isSymLink())
        return clean;
    const QString target = canonicalFolder(clean);
    // QDir::System makes the listing include links whose target is gone. Such a favorite can then
    // still be found by its old target and removed.
    for (const QFileInfo& entry :
         favorites.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.isSymLink() && canonicalFolder(entry.symLinkTarget()) == target)
            return entry.absoluteFilePath();
    }
    return QString();
}

bool FileBrowserController::isFavorite(const QString& folder) const
{
    return !favoriteEntryOf(folder).isEmpty();
}

QString FileBrowserController::folderOfFavorite(const QString& entry) const
{
    const QFileInfo info(entry);
    if (!info.isSymLink())
        return entry;
    const QString target = canonicalFolder(info.symLinkTarget());
    // A target that is gone or lies on no known drive is not handed out; the path of the link
    // itself is returned instead.
    return QFileInfo(target).isDir() && !driveOf(target).isEmpty() ? target : entry;
}

bool FileBrowserController::addFavorite(const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    if (m_favoritesFolder.isEmpty() || !QDir().mkpath(m_favoritesFolder)) {
        setMessage(tr("Favorites cannot be kept on this player."));
        return false;
    }
    if (isNfsPath(folder) || !info.isDir()) {
        setMessage(tr("Only folders of this player can be favorites."));
        return false;
    }
    if (isFavorite(folder)) {
        setMessage(tr("\"%1\" is a favorite already.").arg(info.fileName()));
        return false;
    }
    // A drive's own folder has the drive's name.
    QString name = info.fileName();
    // driveOf() returns the root of the drive, so the two are equal just for the drive's own
    // folder; "/media/A/Beats" keeps the name "Beats".
    if (m_libraryController && driveOf(info.absoluteFilePath()) == QDir::cleanPath(info.absoluteFilePath()))
        name = m_libraryController->deviceNameForPath(info.absoluteFilePath());
    // A device name may contain a slash: "DJ/1" becomes "DJ_1", as the link would otherwise be
    // placed in a subfolder "DJ".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Folder");
    QString entry = QDir(m_favoritesFolder).filePath(name);
    // If "Beats" is taken, "Beats (2)" is tried, then "Beats (3)". Broken links count as taken
    // too, although exists() says false for them.
    for (int number = 2; QFileInfo(entry).isSymLink() || QFileInfo::exists(entry); ++number)
        entry = QDir(m_favoritesFolder).filePath(QStringLiteral("%1 (%2)").arg(name).arg(number));
    if (!QFile::link(info.absoluteFilePath(), entry)) {
        setMessage(tr("\"%1\" could not be made a favorite.").arg(info.fileName()));
        return false;
    }
    // The revision goes up before the signal, so that a slot reading it already sees the new
    // number.
    ++m_favoritesRevision;
    emit favoritesChanged();
    setMessage(tr("\"%1\" is now a favorite.").arg(QFileInfo(entry).fileName()));
    return true;
}

bool FileBrowserController::removeFavorite(const QString& folder)
{
    const QString entry = favoriteEntryOf(folder);
    if (entry.isEmpty()) {
        setMessage(tr("This folder is no favorite."));
        return false;
    }
    const QString name = QFileInfo(entry).fileName();
    // Decided by the entry's name, so the link made by prepareFavorites() stays wherever it leads.
    if (name == QLatin1String("Music")) {
        setMessage(tr("Your music folder stays among the favorites."));
        return false;
    }
    // The link goes, never what it leads to.
    if (!QFileInfo(entry).isSymLink() || !QFile::remove(entry)) {
        setMessage(tr("\"%1\" could not be removed from the favorites.").arg(name));
        return false;
    }
    ++m_favoritesRevision;
    emit favoritesChanged();
    setMessage(tr("\"%1\" is no longer a favorite.").arg(name));
    return true;
}
