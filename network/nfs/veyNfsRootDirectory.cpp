/*
 * Shares mounted local folders with peers: it turns a peer's path into a local URL inside a mount,
 * and opens, counts and drops the files and folders served to each peer. processRequest() is the
 * entry: the three opening requests find or create an object and register its id for that peer,
 * and later messages reach the object through that id. m_rootLock guards the mounts, the served
 * objects and the id tables, and methods ending in Locked expect it to be held. Served objects are
 * strongly held in the file and folder maps but weakly by id, and those taken out are released
 * after the lock.
 */
#include "network/nfs/veyNfsRootDirectory.h"

#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsLocalFile.h"
#include "network/nfs/veyNfsSubDirectory.h"
#include "core/util/LoggingCategories.h"
#include "core/util/NormalizePath.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>

using veyNfsMessages::Message;

namespace {
// Sent as the size limit where no mount sets one, and along with refusals.
constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();
}

// A plain startsWith() would let "/share" cover "/shared/x". The character after the prefix must
// be a slash, as in "/share/x", unless the two are equal or the prefix already ends in one. Equal
// texts are settled first, because at(prefix.size()) would then be out of range. An empty prefix
// covers nothing.
bool isUnderUrlPrefix(const QString& text, const QString& prefix)
{
    if (prefix.isEmpty() || !text.startsWith(prefix))
        return false;
    return text.size() == prefix.size() || prefix.endsWith(QLatin1Char('/')) ||
           text.at(prefix.size()) == QLatin1Char('/');
}

// Returns the real place of the path, spelled below the folder's name, or an empty string when it
// leads outside or cannot be resolved. The path itself need not exist, but the folder must.
// Example: the folder "/srv/s" is a link to "/data/s" and "new" is missing, so "/srv/s/a/new"
// resolves to "/data/s/a" plus "/new" and returns "/srv/s/a/new".
QString resolveInsideFolder(const QString& folder, const QString& path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // The deepest part of the path that is there (a link counts, even a dangling one); the
    // names after it do not exist, so no link hides among them.
    QString existing = path;
    QString missing;
    struct stat64 status;
    // lstat does not follow a link at the end of the path, so a dangling link counts as present
    // and is judged below instead of being passed over as a missing name. An error other than a
    // missing part, such as denied access, says nothing about what is there, so the path is
    // refused.
    while (::lstat64(QFile::encodeName(existing).constData(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return QString();
        // Moves one name from the end of existing to the front of missing. The climb stops at the
        // folder: going above it would test parts that are not shared.
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0 || !isUnderUrlPrefix(existing.left(slash), folder))
            return QString();
        missing.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    // Every link followed; a dangling or looping one gives nothing.
    const QString real = QFileInfo(existing).canonicalFilePath();
    // Compared with the canonical root, not with the folder as given, since the folder may itself
    // be reached through a link.
    if (real.isEmpty() || !isUnderUrlPrefix(real, root))
        return QString();
    // Below the folder's own name, so that the path reads as the player's own writers name it.
    return QDir::cleanPath(folder + QLatin1Char('/') + real.mid(root.size()) + missing);
}

// Both are kept as weak references and locked at each use, so either may be gone by the time a
// request arrives.
veyNfsRootDirectory::veyNfsRootDirectory(const vey::refptr<veyNfs>& service,
                                         const std::shared_ptr<veyFileFactory>& factory)
    : m_service(service), m_factory(factory)
{
}

veyNfsRootDirectory::~veyNfsRootDirectory() = default;

// Each mount is a folder, so names are given only when AllDirs is asked for.
QStringList veyNfsRootDirectory::entryList(QDir::Filters filters) const
{
    QStringList names;
    if (!(filters & QDir::AllDirs))
        return names;
    std::lock_guard<std::mutex> lock(m_rootLock);
    for (const Mount& mount : m_mounts)
        names << mount.name;
    return names;
}

// The contents go out at once, so a new listener does not have to wait for the next mount or
// unmount to see the names.
void veyNfsRootDirectory::registerListeningHost(const vey::refptr<veyNfsHost>& host, quint32 objectId)
{
    veyNfsLocalDirectory::registerListeningHost(host, objectId);
    sendDirectoryContents(host);
}

// mountDirectory() and unmountDirectory() let go of m_rootLock before they call this; entryList(),
// which reads the mount names, takes the same lock.
void veyNfsRootDirectory::sendContentsToListeners()
{
    for (const auto& entry : listeners())
        sendDirectoryContents(entry.first);
}

// The first name in the path picks the mount and the rest is looked up below its folder. With
// "music" mounted from "/srv/m", "/music/a/../b.mp3" gives "/srv/m/b.mp3", while
// "/music/../../etc" comes out as "/etc" and is refused. The path "/" succeeds but leaves url
// untouched, so callers take an empty url as the root. Links are resolved, so a folder reached
// under two names gives the same URL and one served object.
bool veyNfsRootDirectory::convertToLocalUrl(const QString& path, QUrl* url) const
{
    if (path.isEmpty())
        return false;
    const QString rest = path.mid(1);
    if (rest.isEmpty())
        return true;
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? rest : rest.left(slash);
    QUrl mountUrl;
    {
        // The lock covers the search alone; the file system is asked afterwards, on a copy of the
        // URL.
        std::lock_guard<std::mutex> lock(m_rootLock);
        for (auto it = m_mounts.constBegin(); it != m_mounts.constEnd(); ++it) {
            if (it.value().name == name) {
                mountUrl = it.key();
                break;
            }
        }
    }
    if (mountUrl.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(mountUrl.path(QUrl::FullyDecoded));
    const QString text = QString::fromStdString(
        veyUtils::normalizePath((mountUrl.path(QUrl::FullyDecoded) + rest.mid(name.size())).toStdString()));
    // A peer's path stays inside its mount: ".." is resolved as text, and the result must be
    // the mounted folder or lie below it; then links are followed, and where they lead must
    // still be inside.
    const QString cleaned = QDir::cleanPath(text);
    if (!isUnderUrlPrefix(cleaned, folder))
        return false;
    const QString resolved = resolveInsideFolder(folder, cleaned);
    if (resolved.isEmpty()) {
        qCWarning(lcDirectoryRoot) << "Refused a path that leads out of its share:" << path;
        return false;
    }
    QUrl local = mountUrl;
    // DecodedMode takes the text literally, matching the FullyDecoded reads above, so a "%" in a
    // file name is not read as an escape.
    local.setPath(resolved, QUrl::DecodedMode);
    if (url)
        *url = local;
    return true;
}

// The first mount that holds the path decides, and a path outside all mounts has no limit. Takes
// m_rootLock, so it must not be called with the lock held.
qint64 veyNfsRootDirectory::fileSizeLimitFor(const QUrl& url) const
{
    const QString path = url.toLocalFile();
    std::lock_guard<std::mutex> lock(m_rootLock);
    for (auto it = m_mounts.constBegin(); it != m_mounts.constEnd(); ++it) {
        if (isUnderUrlPrefix(path, QDir::cleanPath(it.key().toLocalFile())))
            return it.value().fileSizeLimit;
    }
    return NoLimit;
}

void veyNfsRootDirectory::sendDirectoryInfo(veyNfsHost* host, bool exists, qint32 flags, qint64 fileSizeLimit,
                                            quint32 objectId)
{
    if (!host) {
        qCWarning(lcDirectoryRoot)
            << "Failed to send directory info message to host, because there is no host";
        return;
    }
    Message info = Message::make(veyNfsMessages::eDirectoryInfo, objectId);
    info.directoryExists = exists;
    info.flags = flags;
    info.fileSizeLimit = fileSizeLimit;
    if (!host->sendMessage(info))
        qCWarning(lcDirectoryRoot) << "Failed to send directory info message to host:" << host->rootUrl()
                                   << "object id:" << objectId;
}

// The object is looked up by id and host together, because ids are counted per peer and two peers
// may use the same number for different objects.
bool veyNfsRootDirectory::processRequest(const Message& message, veyNfsHost* host)
{
    switch (message.type) {
    case veyNfsMessages::eInfoRequest:
        return processInfoRequest(message, host);
    case veyNfsMessages::eDirectoryRequest:
        return processDirectoryRequest(message, host);
    case veyNfsMessages::eFileRequest:
        return processFileRequest(message, host);
    default:
        break;
    }
    vey::refptr<veyNfsLocalObject> object;
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        // The entry is weak, so an id whose object has been dropped gives null here and is
        // answered as unavailable, just like an id that was never registered.
        object = m_objects.value(message.objectId).value(host).lock();
    }
    // The base class is named outright: a virtual call on this object would come straight back
    // here and never end.
    if (object.get() == this)
        return veyNfsLocalDirectory::processRequest(message, host);
    if (object) {
        // Runs without the root lock, and the local reference keeps the object alive even if
        // another thread drops it from the maps meanwhile.
        const bool result = object->processRequest(message, host);
        // Served files and folders live while some peer uses them, not for ever.
        if (message.type == veyNfsMessages::eFileRelease ||
            message.type == veyNfsMessages::eFileDeleteRequest ||
            message.type == veyNfsMessages::eDirectoryRelease)
            dropIfUnused(object);
        return result;
    }
    if (host) {
        host->sendMessage(Message::make(veyNfsMessages::eObjectUnavailable, message.objectId));
        qCCritical(lcDirectoryRoot)
            << "virtual bool veyNfsRootDirectory::processRequest(const veyNfsMessages::Message&, veyNfsHost*)"
            << "Received request for unavailable object from host:" << host->uuid() << "(" << host->name()
            << ")"
            << "with id" << message.objectId << "type" << message.type;
    }
    return false;
}

// Nothing is registered for this request: one answer carries all the facts. A path that cannot be
// converted is answered too, with the facts left as make() set them, and the result is false even
// when an answer went out.
bool veyNfsRootDirectory::processInfoRequest(const Message& message, veyNfsHost* host)
{
    qCDebug(lcDirectoryRoot)
        << "bool veyNfsRootDirectory::processInfoRequest(const veyNfsMessages::Message&, veyNfsHost*)"
        << "object id:" << message.objectId << "path:" << message.infoPath;
    Message info = Message::make(veyNfsMessages::eInfo, message.objectId);
    QUrl url;
    if (convertToLocalUrl(message.infoPath, &url)) {
        const QFileInfo file(url.toLocalFile());
        info.exists = file.exists();
        info.isDir = file.isDir();
        info.flags = qint32(file.permissions());
        info.ctime = file.birthTime();
        info.mtime = file.lastModified();
        info.atime = file.lastRead();
        info.size = file.size();
    } else if (message.infoPath.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        info.exists = true;
        info.isDir = true;
        info.flags = 0xFFFFF;
        info.ctime = info.mtime = info.atime = now;
        info.size = -1;
    }
    if (host)
        host->sendMessage(info);
    return false;
}

// An empty path or "/" means the root itself, other paths a folder inside a mount. In both cases
// the limits are checked and the id registered under the root lock, and the peer is added as a
// listener after it. A refusal is answered with a folder that does not exist, so the peer gets a
// reply either way.
bool veyNfsRootDirectory::processDirectoryRequest(const Message& message, veyNfsHost* host)
{
    qCDebug(lcDirectoryRoot)
        << "bool veyNfsRootDirectory::processDirectoryRequest(const veyNfsMessages::Message&, veyNfsHost*)"
        << "object id:" << message.objectId << "path:" << message.directoryPath;
    const vey::refptr<veyNfsHost> peer(host);
    QUrl url;
    if (!message.directoryPath.isEmpty() && !convertToLocalUrl(message.directoryPath, &url)) {
        qCWarning(lcDirectoryRoot) << "bool veyNfsRootDirectory::processDirectoryRequest(const "
                                      "veyNfsMessages::Message&, veyNfsHost*)"
                                   << "failed to convert path to local url. path:" << message.directoryPath;
        sendDirectoryInfo(host, false, 0, NoLimit, message.objectId);
        return false;
    }
    qint32 flags = 0;
    qint64 limit = NoLimit;
    QString refusal;
    QList<vey::refptr<veyNfsLocalObject>> dropped;
    if (url.isEmpty()) {
        {
            std::lock_guard<std::mutex> lock(m_rootLock);
            // The root is not a new folder, so just the number of folders this peer already lists
            // can refuse it.
            refusal = folderRefusalLocked(host, false);
            if (refusal.isEmpty() &&
                !registerObjectLocked(message.objectId, host, vey::refptr<veyNfsLocalObject>(this))) {
                pruneLocked(dropped);
                if (!registerObjectLocked(message.objectId, host, vey::refptr<veyNfsLocalObject>(this)))
                    refusal = QStringLiteral("too many object ids");
            }
        }
        // Called with the lock released, because it also sends the mount names to the peer.
        if (refusal.isEmpty())
            registerListeningHost(peer, message.objectId);
    } else {
        vey::refptr<veyNfsSubDirectory> directory;
        bool created = false;
        {
            std::lock_guard<std::mutex> lock(m_rootLock);
            directory = m_subDirectories.value(url);
            refusal = folderRefusalLocked(host, !directory);
            // Pruning frees places among the served folders, and those matter only for a new one.
            // For a folder already served the refusal is about the peer's own count, which pruning
            // would not lower.
            if (!refusal.isEmpty() && !directory) {
                pruneLocked(dropped);
                refusal = folderRefusalLocked(host, true);
            }
            if (refusal.isEmpty() && !directory) {
                directory = vey::makeRefcounted<veyNfsSubDirectory>(url);
                m_subDirectories.insert(url, directory);
                created = true;
            }
            if (refusal.isEmpty() && !registerObjectLocked(message.objectId, host, directory)) {
                pruneLocked(dropped);
                if (!registerObjectLocked(message.objectId, host, directory))
                    refusal = QStringLiteral("too many object ids");
            }
            // Tells the next takeWork() that the set of folders or their listeners has changed.
            if (refusal.isEmpty())
                m_directoriesChanged = true;
        }
        if (!refusal.isEmpty()) {
            dropped.clear();
            // The first refusal and every thousandth: a flood must not fill the log too.
            if (m_refusals++ % 1000 == 0)
                qCWarning(lcDirectoryRoot) << "Refused a folder to host" << (host ? host->uuid() : QUuid())
                                           << ":" << refusal << "path:" << message.directoryPath;
            sendDirectoryInfo(host, false, 0, NoLimit, message.objectId);
            return false;
        }
        directory->registerListeningHost(peer, message.objectId);
        // Connected once, when the folder is created; doing it for each request would trigger
        // processing several times for a single change.
        if (created) {
            if (const vey::refptr<veyNfs> service = m_service.lock())
                connect(directory.get(), &veyNfsLocalDirectory::changed, service.get(),
                        &veyNfs::triggerProcessing);
        } else {
            qCDebug(lcFileTransferDetailed) << "bool veyNfsRootDirectory::processDirectoryRequest(const "
                                               "veyNfsMessages::Message&, veyNfsHost*)"
                                            << "object id:" << message.objectId
                                            << "path:" << message.directoryPath << "list didn't change";
        }
        flags = qint32(QFileInfo(url.toLocalFile()).permissions());
        // Has to come after the locked block, since fileSizeLimitFor() takes the same lock.
        limit = fileSizeLimitFor(url);
    }
    // Released outside the root lock: they tell their peers.
    dropped.clear();
    if (!refusal.isEmpty()) {
        // The first refusal and every thousandth: a flood must not fill the log too.
        if (m_refusals++ % 1000 == 0)
            qCWarning(lcDirectoryRoot)
                << "Refused the root to host" << (host ? host->uuid() : QUuid()) << ":" << refusal;
        sendDirectoryInfo(host, false, 0, NoLimit, message.objectId);
        return false;
    }
    // A folder not there (yet) is still followed, so that the peer hears when it comes; until
    // then the peer is told it does not exist rather than shown an empty folder.
    const bool exists = url.isEmpty() || QFileInfo(url.toLocalFile()).isDir();
    sendDirectoryInfo(host, exists, flags, limit, message.objectId);
    return true;
}

// Files are shared: the first request for a URL creates the object, and later ones, from this peer
// or others, are added to it as remotes. A refused or unusable path is answered with file
// information that carries nothing but the object id.
bool veyNfsRootDirectory::processFileRequest(const Message& message, veyNfsHost* host)
{
    qCDebug(lcDirectoryRoot)
        << "bool veyNfsRootDirectory::processFileRequest(const veyNfsMessages::Message&, veyNfsHost*)"
        << "object id:" << message.objectId << "path:" << message.filePath;
    QUrl url;
    // The root converts successfully to an empty URL, but it cannot be opened as a file.
    if (!convertToLocalUrl(message.filePath, &url) || url.isEmpty()) {
        if (host)
            host->sendMessage(Message::make(veyNfsMessages::eFileInfo, message.objectId));
        return false;
    }
    const vey::refptr<veyNfs> service = m_service.lock();
    vey::refptr<veyNfsLocalFile> file;
    QString refusal;
    QList<vey::refptr<veyNfsLocalObject>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        file = m_files.value(url);
        // An id the peer already has open on this file costs nothing more.
        const bool known = file && file->serves(host, message.objectId);
        // Without this test, a peer at its limit would be refused when it repeats a request for a
        // file it already has open.
        if (!known) {
            refusal = fileRefusalLocked(host, !file);
            if (!refusal.isEmpty()) {
                pruneLocked(dropped);
                // Pruning may have taken this very file out of the map, so it is looked up again;
                // otherwise the peer would be tied to an object that is no longer served.
                file = m_files.value(url);
                refusal = fileRefusalLocked(host, !file);
            }
        }
        if (refusal.isEmpty() && !file && service) {
            file = vey::makeRefcounted<veyNfsLocalFile>(url, m_factory.lock(), service);
            m_files.insert(url, file);
        }
        if (refusal.isEmpty() && file && !registerObjectLocked(message.objectId, host, file)) {
            pruneLocked(dropped);
            if (!registerObjectLocked(message.objectId, host, file))
                refusal = QStringLiteral("too many object ids");
        }
        if (refusal.isEmpty())
            m_filesChanged = true;
    }
    dropped.clear();
    if (!refusal.isEmpty()) {
        // The first refusal and every thousandth: a flood must not fill the log too.
        if (m_refusals++ % 1000 == 0)
            qCWarning(lcDirectoryRoot) << "Refused a file to host" << (host ? host->uuid() : QUuid()) << ":"
                                       << refusal << "path:" << message.filePath;
        if (host)
            host->sendMessage(Message::make(veyNfsMessages::eFileInfo, message.objectId));
        // Covers a file created above whose id could not be registered: with no remote it would
        // hold a place in m_files for nothing. A null file is ignored.
        dropIfUnused(file);
        return false;
    }
    if (file)
        file->addRemote(vey::refptr<veyNfsHost>(host), message.objectId);
    return true;
}

bool veyNfsRootDirectory::serves(const veyNfsHost* host, quint32 objectId) const
{
    return veyNfsLocalDirectory::serves(host, objectId);
}

// Ties an id of this peer to an object and returns false when the peer has used up its ids. Only a
// new pair of id and host counts; pointing a known id at another object costs nothing, so it works
// at the limit too. Needs m_rootLock.
bool veyNfsRootDirectory::registerObjectLocked(quint32 objectId, veyNfsHost* host,
                                               const vey::refptr<veyNfsLocalObject>& object)
{
    QMap<veyNfsHost*, vey::WeakRef<veyNfsLocalObject>>& entries = m_objects[objectId];
    if (!entries.contains(host)) {
        int& count = m_objectCounts[host];
        if (count >= MaxObjectIdsPerPeer) {
            // The lookup above has already inserted an empty map for a new id. It is taken out
            // again, so that refused ids do not pile up in m_objects.
            if (entries.isEmpty())
                m_objects.remove(objectId);
            return false;
        }
        ++count;
    }
    entries[host] = vey::WeakRef<veyNfsLocalObject>(object);
    return true;
}

// Takes out files without remotes, folders without listeners and ids that no longer lead to
// anything in use. The objects are handed to the caller in dropped, which must be cleared after
// m_rootLock is released, because their destructors may not run under it.
void veyNfsRootDirectory::pruneLocked(QList<vey::refptr<veyNfsLocalObject>>& dropped)
{
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (it.value()->remoteCount() == 0) {
            dropped << it.value();
            it = m_files.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_subDirectories.begin(); it != m_subDirectories.end();) {
        if (it.value()->listeningHostCount() == 0) {
            dropped << it.value();
            it = m_subDirectories.erase(it);
        } else {
            ++it;
        }
    }
    // Comes after the two loops above, since an id also goes when its object has just been
    // dropped. The object is still alive in dropped at this point, so the weak reference alone
    // would not show that.
    for (auto outer = m_objects.begin(); outer != m_objects.end();) {
        for (auto inner = outer.value().begin(); inner != outer.value().end();) {
            const vey::refptr<veyNfsLocalObject> object = inner.value().lock();
            const bool used = object && object->serves(inner.key(), outer.key()) && !dropped.contains(object);
            inner = used ? std::next(inner) : outer.value().erase(inner);
        }
        outer = outer.value().isEmpty() ? m_objects.erase(outer) : std::next(outer);
    }
    // The loops erase ids without touching the counts, so these are rebuilt here.
    recountLocked();
}

// Each pair of id and host counts as one: if ids 3 and 7 belong to one peer and 7 also to another,
// the counts are 2 and 1. Needed after ids of several peers may have been erased at once.
void veyNfsRootDirectory::recountLocked()
{
    m_objectCounts.clear();
    for (const auto& entries : qAsConst(m_objects)) {
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            ++m_objectCounts[it.key()];
    }
}

// Returns the reason for refusing, or an empty string when the file may be opened. The counts are
// summed anew from the files on each call, so there is no separate total to keep in step.
QString veyNfsRootDirectory::fileRefusalLocked(const veyNfsHost* host, bool newFile) const
{
    int own = 0, all = 0;
    for (const vey::refptr<veyNfsLocalFile>& file : m_files) {
        own += file->remoteCountOf(host);
        all += file->remoteCount();
    }
    // Asked before the new remote is added, hence ">=": a peer with one fewer than the limit may
    // open one more, and then is full.
    if (own >= MaxOpenFilesPerPeer)
        return QStringLiteral("the peer has %1 files open").arg(own);
    if (all >= MaxOpenFiles)
        return QStringLiteral("peers have %1 files open").arg(all);
    // Files that nobody uses any more still take a place here until they are pruned, which is why
    // the caller prunes and asks again.
    if (newFile && m_files.size() >= MaxOpenFiles)
        return QStringLiteral("%1 files are served").arg(m_files.size());
    return QString();
}

// Same contract as fileRefusalLocked(): an empty string means yes.
QString veyNfsRootDirectory::folderRefusalLocked(const veyNfsHost* host, bool newFolder) const
{
    // Listings of the root count towards the peer's limit as well, together with those of each
    // folder.
    int own = listenerIdCount(host);
    for (const vey::refptr<veyNfsSubDirectory>& directory : m_subDirectories)
        own += directory->listenerIdCount(host);
    if (own >= MaxFolderIdsPerPeer)
        return QStringLiteral("the peer lists %1 folders").arg(own);
    if (newFolder && m_subDirectories.size() >= MaxFolders)
        return QStringLiteral("%1 folders are served").arg(m_subDirectories.size());
    return QString();
}

// Takes a served file or folder out of its map once its last user is gone. Its ids stay in
// m_objects as weak entries, and count towards the peer's limit, until pruneLocked() or
// removePeer() clears them. The root itself is never dropped.
void veyNfsRootDirectory::dropIfUnused(const vey::refptr<veyNfsLocalObject>& object)
{
    if (!object || object.get() == this)
        return;
    // Declared outside the locked block, so that this reference is let go after the lock.
    vey::refptr<veyNfsLocalObject> dropped;
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        const QUrl url = object->url();
        if (auto* file = qobject_cast<veyNfsLocalFile*>(object.get())) {
            // The count is read under the lock, and the map must still hold this same object:
            // another one may have been created for the URL in the meantime and must stay.
            if (file->remoteCount() == 0 && m_files.value(url) == object) {
                dropped = object;
                m_files.remove(url);
            }
        } else if (auto* directory = qobject_cast<veyNfsSubDirectory*>(object.get())) {
            if (directory->listeningHostCount() == 0 && m_subDirectories.value(url) == object) {
                dropped = object;
                m_subDirectories.remove(url);
            }
        }
    }
}

// Does nothing but log when the URL or the name is already in use; listeners are then not told and
// changed() is not emitted.
void veyNfsRootDirectory::mountDirectory(const QUrl& url, const QString& name, int64_t fileSizeLimit)
{
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        qCInfo(lcFileTransferDetailed) << "Mounting" << url << "as" << name;
        // The name has to be unique as well as the URL, because convertToLocalUrl() finds a mount
        // by name and stops at the first match.
        bool taken = m_mounts.contains(url);
        for (const Mount& mount : qAsConst(m_mounts))
            taken = taken || mount.name == name;
        if (taken) {
            qCWarning(lcDirectoryRoot) << "Tried adding already existing directory!";
            return;
        }
        m_mounts.insert(url, Mount{name, fileSizeLimit});
    }
    qCDebug(lcFileTransfer) << "Directory added";
    sendContentsToListeners();
    emit changed();
}

// Works in two locked steps with the sending between them, as listeners are told without the lock.
// When unmountDirectoryFinished() is emitted, the root no longer holds the objects collected here.
void veyNfsRootDirectory::unmountDirectory(const QUrl& url)
{
    QList<vey::refptr<veyNfsLocalObject>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        qCDebug(lcFileTransferDetailed) << "Unmounting" << url;
        // Goes first, so that paths below this mount stop converting before the objects already
        // served from it are collected.
        m_mounts.remove(url);
    }
    sendContentsToListeners();
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        qCDebug(lcFileTransfer) << "Removing Directory" << url;
        // Covers the folder and what lies below it, up to a full name: a mount ending in "/srv/m"
        // takes "/srv/m/a" along but leaves "/srv/mix".
        const QString prefix = url.toString();
        for (auto it = m_subDirectories.begin(); it != m_subDirectories.end();) {
            if (isUnderUrlPrefix(it.key().toString(), prefix)) {
                dropped << it.value();
                it = m_subDirectories.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_files.begin(); it != m_files.end();) {
            if (isUnderUrlPrefix(it.key().toString(), prefix)) {
                dropped << it.value();
                it = m_files.erase(it);
            } else {
                ++it;
            }
        }
        // The root is left out, since peers go on listing it after a mount has gone. Ids whose
        // object has already died are kept here and left to pruneLocked().
        for (auto outer = m_objects.begin(); outer != m_objects.end();) {
            for (auto inner = outer.value().begin(); inner != outer.value().end();) {
                const vey::refptr<veyNfsLocalObject> object = inner.value().lock();
                if (object && object.get() != this && isUnderUrlPrefix(object->url().toString(), prefix))
                    inner = outer.value().erase(inner);
                else
                    ++inner;
            }
            outer = outer.value().isEmpty() ? m_objects.erase(outer) : std::next(outer);
        }
        recountLocked();
    }
    // Dropped objects tell their peers, outside the root lock.
    dropped.clear();
    emit changed();
    emit unmountDirectoryFinished(url);
}

bool veyNfsRootDirectory::isDirectoryMounted(const QUrl& url) const
{
    std::lock_guard<std::mutex> lock(m_rootLock);
    return m_mounts.contains(url);
}

// Hands over what is served now, together with the change marks. The lists hold strong references,
// so the objects stay alive while they are worked on even if a peer releases them meanwhile.
veyNfsRootDirectory::Work veyNfsRootDirectory::takeWork()
{
    std::lock_guard<std::mutex> lock(m_rootLock);
    Work work;
    work.subDirectories = m_subDirectories.values();
    work.files = m_files.values();
    // Read and cleared under the same lock as the lists: a change made later sets the mark again
    // and is seen in the next round.
    work.directoriesChanged = std::exchange(m_directoriesChanged, false);
    work.filesChanged = std::exchange(m_filesChanged, false);
    return work;
}

// Looks at the marks without clearing them, so takeWork() still finds them set.
bool veyNfsRootDirectory::hasChanges() const
{
    std::lock_guard<std::mutex> lock(m_rootLock);
    return m_directoriesChanged || m_filesChanged;
}

// Removes each trace of a peer: its listings, open files, ids and count. The tables are keyed by
// the bare host pointer, so an entry left behind could later be taken for that of a new host at
// the same address.
void veyNfsRootDirectory::removePeer(const vey::refptr<veyNfsHost>& host)
{
    QList<vey::refptr<veyNfsLocalObject>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        for (auto it = m_subDirectories.begin(); it != m_subDirectories.end();) {
            it.value()->unregisterListeningHost(host);
            if (it.value()->listeningHostCount() == 0) {
                dropped << it.value();
                it = m_subDirectories.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_files.begin(); it != m_files.end();) {
            // A true result means the file goes too; a file for which it is false stays in the
            // map.
            if (it.value()->removeRemotesOf(host.get())) {
                dropped << it.value();
                it = m_files.erase(it);
            } else {
                ++it;
            }
        }
        for (auto outer = m_objects.begin(); outer != m_objects.end();) {
            outer.value().remove(host.get());
            outer = outer.value().isEmpty() ? m_objects.erase(outer) : std::next(outer);
        }
        // Just this host's ids were removed, so its count can go without a recount of the others.
        m_objectCounts.remove(host.get());
    }
    // The root's own listing is ended after the locked block, unlike those of the folders above.
    unregisterListeningHost(host);
    dropped.clear();
    emit changed();
}

// Passes pages of a served file to that file in its own thread, and returns once they have been
// dealt with. A path that is not being served is ignored.
void veyNfsRootDirectory::invalidateFileTransmissionState(const QString& localPath,
                                                          const veySparseBitArray& pages)
{
    vey::refptr<veyNfsLocalFile> file;
    {
        std::lock_guard<std::mutex> lock(m_rootLock);
        // The path has to be spelled below the mounted folder's own name, as resolveInsideFolder()
        // returns it; the same file named through a link's target would not be found.
        file = m_files.value(QUrl::fromLocalFile(localPath));
    }
    if (!file)
        return;
    // A blocking queued call to the current thread would wait for itself for ever, so that case is
    // called directly. The root lock is already released, since the file's thread might need it
    // before it can answer.
    if (file->thread() == QThread::currentThread())
        file->internalInvalidateFileTransmissionState(pages);
    else
        QMetaObject::invokeMethod(file.get(), "internalInvalidateFileTransmissionState",
                                  Qt::BlockingQueuedConnection, Q_ARG(veySparseBitArray, pages));
}
