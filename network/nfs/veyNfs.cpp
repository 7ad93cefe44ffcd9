#include "network/nfs/veyNfs.h"

#include "network/discovery/Host.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostEnumerator.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsFile.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsInfo.h"
#include "network/nfs/veyNfsLocalFile.h"
#include "network/nfs/veyNfsObject.h"
#include "network/nfs/veyNfsRootDirectory.h"
#include "network/nfs/veyNfsSubDirectory.h"
#include "core/util/LoggingCategories.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace {

QString appIdOf(const vey::refptr<veyNetworkExchange::Host>& host)
{
    // The discovery record is held weakly and may have gone; the id is then empty.
    const vey::refptr<veyDiscoverer::Host> record = host ? host->discoveryHost().lock() : nullptr;
    return record ? record->appId() : QString();
}

// The URL lies at or below the prefix, on a path boundary ("/media/sda1" is not under
// "/media/sda").
bool underPrefix(const QString& url, const QString& prefix)
{
    if (!url.startsWith(prefix))
        return false;
    // The size test comes first because at() must not be given an index equal to the size. A
    // prefix that ends in a slash already stops on a boundary, so "/media/" covers "/media/sda"
    // without a further look.
    return url.size() == prefix.size() || prefix.endsWith(QLatin1Char('/')) ||
           url.at(prefix.size()) == QLatin1Char('/');
}

} // namespace

veyNfs::veyNfs(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
               std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize)
    : m_network(network), m_fileFactory(std::move(fileFactory)), m_pageCacheSize(pageCacheSize),
      m_pageCache(std::make_shared<veyUtils::PageCache>(pageCacheSize))
{
    veyNfsMessages::registerMessageMetaType();
    // The queued mount call and the served files' invalidation carry these.
    static const int types[] = {
        qRegisterMetaType<int64_t>("int64_t"),
        qRegisterMetaType<vey::refptr<veyNfsDirectory>>("vey::refptr<veyNfsDirectory>"),
        qRegisterMetaType<veySparseBitArray>("veySparseBitArray")};
    Q_UNUSED(types);
}

veyNfs::~veyNfs()
{
    // Exists only if create was given a network.
    if (m_enumerator) {
        disconnect(m_enumerator, nullptr, this, nullptr);
        veyNetworkExchange::HostEnumerator::release(m_enumerator);
    }
    QList<vey::refptr<veyNfsHost>> hosts;
    {
        // The list is emptied under the lock and the signals are cut outside it. Hosts are
        // counted, so others may keep one beyond this service.
        std::lock_guard<std::mutex> lock(m_mutex);
        hosts.swap(m_hosts);
    }
    for (const vey::refptr<veyNfsHost>& host : hosts)
        disconnect(host.get(), nullptr, this, nullptr);
    // Users may still hold the peer list; it no longer follows this service.
    if (m_hostDirectory)
        m_hostDirectory->setIsUnavailable();
}

// A factory, because the root directory is given the service as a counted pointer, which is made
// here after the constructor is through. It must run on the thread that is to keep the peer list.
vey::refptr<veyNfs> veyNfs::create(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                                   std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize)
{
    vey::refptr<veyNfs> nfs(new veyNfs(network, fileFactory, pageCacheSize));
    qCInfo(lcFileTransferDetailed) << "veyNfs starting up...";
    nfs->m_rootDirectory = vey::makeRefcounted<veyNfsRootDirectory>(nfs, fileFactory);
    // The peer list stays on the creating thread and refreshes there; its list has a lock.
    nfs->m_hostDirectory = vey::makeRefcounted<veyNfsHostDirectory>(nfs.get());
    // Direct, so the objects below an unmounted URL are already unavailable when the emitting call
    // goes on.
    connect(nfs->m_rootDirectory.get(), &veyNfsRootDirectory::unmountDirectoryFinished, nfs.get(),
            &veyNfs::onUnmountDirectoryFinished, Qt::DirectConnection);
    // Without a network there is no thread to move to and no peer to follow.
    if (network) {
        nfs->m_enumerator =
            new veyNetworkExchange::HostEnumerator(network, {QStringLiteral("FileTransfer")}, true);
        // From here on the service and its root directory belong to the network's thread, and
        // queued calls to them run there. The move has to be made from the thread that owns the
        // objects, which is still the creating one.
        if (QThread* thread = network->thread()) {
            nfs->m_rootDirectory->moveToThread(thread);
            nfs->moveToThread(thread);
        }
        connect(nfs->m_enumerator, &veyNetworkExchange::HostEnumerator::hostAdded, nfs.get(),
                &veyNfs::onHostAdded, Qt::DirectConnection);
        connect(nfs->m_enumerator, &veyNetworkExchange::HostEnumerator::hostRemoved, nfs.get(),
                &veyNfs::onHostRemoved, Qt::DirectConnection);
        // Started only after the signals are connected, so that no host reported at the start is
        // missed.
        nfs->m_enumerator->start();
    }

    qCInfo(lcFileTransferDetailed) << "veyNfs up and running";
    return nfs;
}

// Hands out a copy, so callers can walk the peers and send to them without holding m_mutex.
QList<vey::refptr<veyNfsHost>> veyNfs::hosts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hosts;
}

// The host part of the URL must be the peer's UUID. Another scheme, a malformed UUID or an unknown
// peer gives false, and host is then null, as it is reset first.
bool veyNfs::findHost(const QUrl& url, vey::refptr<veyNfsHost>& host) const
{
    host.reset();
    if (url.scheme() != QLatin1String("net"))
        return false;
    const QUuid uuid(url.host(QUrl::FullyDecoded));
    if (uuid.isNull())
        return false;
    for (const vey::refptr<veyNfsHost>& candidate : hosts()) {
        if (candidate->hasUuid(uuid)) {
            host = candidate;
            return true;
        }
    }
    return false;
}

// A "net:" URL without a host means the list of peers. Any other URL gives the known directory
// while it is alive and available, else a new one whose first request is sent at once; null means
// the peer is unknown.
vey::refptr<veyNfsDirectory> veyNfs::getDirectory(const QUrl& url)
{
    if (lcFileTransfer().isDebugEnabled() && lcFileTransferDetailed().isInfoEnabled())
        qCInfo(lcFileTransferDetailed) << "Directory requested:" << url;
    if (url.scheme() == QLatin1String("net") && url.host(QUrl::FullyDecoded).isEmpty())
        return m_hostDirectory;
    vey::refptr<veyNfsHost> host;
    if (!findHost(url, host))
        return {};
    static const char* const where = "vey::refptr<veyNfsDirectory> veyNfs::getDirectory(const QUrl&)";
    vey::refptr<veyNfsRemoteDirectory> directory;
    {
        // Held from the lookup to the insertion, so two callers asking for one URL get the same
        // object. Code called in between must not lock m_mutex again, as a std::mutex cannot be
        // taken twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const vey::refptr<veyNfsObject> known = m_directories.value(url).lock()) {
            if (!known->isUnavailable()) {
                qCDebug(lcFileTransferDetailed) << where << "Directory already exists for path:" << url;
                // The cast relies on m_directories holding nothing but veyNfsDirectory objects;
                // whoever calls cacheObject has to keep to that.
                return vey::refptr<veyNfsDirectory>(static_cast<veyNfsDirectory*>(known.get()));
            }
            qCDebug(lcFileTransferDetailed) << where << "Found unavailable directory in map:" << url;
        }
        const quint32 id = takeObjectId();
        qCInfo(lcFileTransferDetailed) << where << "Creating new directory for path:" << url << id;
        directory = vey::makeRefcounted<veyNfsRemoteDirectory>(host, url, id);
        directory->moveToThread(thread());
        // The request leaves before the tables know the id. routeAnswer needs the same mutex, so
        // even a quick answer is looked up only after the entry is in.
        directory->sendRequest(false);
        m_directories.insert(url, vey::WeakRef<veyNfsObject>(directory));
        m_objectsById.insert(id, vey::WeakRef<veyNfsObject>(directory));
    }
    return directory;
}

// The caller holds m_mutex. The strong references returned keep the objects alive after it is
// released; entries whose object has gone are skipped and left in the table.
QList<vey::refptr<veyNfsObject>> veyNfs::liveObjectsLocked() const
{
    QList<vey::refptr<veyNfsObject>> objects;
    objects.reserve(m_objectsById.size());
    for (const vey::WeakRef<veyNfsObject>& entry : m_objectsById)
        if (vey::refptr<veyNfsObject> object = entry.lock())
            objects << object;
    return objects;
}

bool veyNfs::isTransmitting() const
{
    QList<vey::refptr<veyNfsObject>> objects;
    {
        // Does not wait for the tables: if another thread holds them, the answer is false for this
        // call, and a caller that polls gets a fresh answer the next time.
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        // Served directories with work left over from the last round count as transmitting too.
        if (m_morePending.load())
            return true;
        objects = liveObjectsLocked();
    }
    // The objects are asked outside the tables' lock: they take their own locks, and
    // their own calls into the service take the tables' lock after those.
    for (const vey::refptr<veyNfsObject>& object : qAsConst(objects))
        if (object->isTransmitting())
            return true;
    return false;
}

bool veyNfs::isReceiving() const
{
    QList<vey::refptr<veyNfsObject>> objects;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        objects = liveObjectsLocked();
    }
    for (const vey::refptr<veyNfsObject>& object : qAsConst(objects))
        if (object->isReceiving())
            return true;
    return false;
}

// Gives one shared file object per URL, replacing one that has become unavailable. Null means the
// peer is unknown.
vey::refptr<veyNfsFile> veyNfs::getFile(const QUrl& url, bool keepAlive)
{
    qCDebug(lcFileTransferDetailed) << "File requested:" << url;
    vey::refptr<veyNfsHost> host;
    if (!findHost(url, host))
        return {};
    // Held through lookup, creation and insertion, as in getDirectory, so the constructor of
    // veyNfsFile must not call a locking method of the service it is given.
    std::lock_guard<std::mutex> lock(m_mutex);
    vey::refptr<veyNfsFile> file;
    if (const vey::refptr<veyNfsObject> known = m_files.value(url).lock()) {
        if (!known->isUnavailable())
            file = vey::refptr<veyNfsFile>(static_cast<veyNfsFile*>(known.get()));
        else
            qCDebug(lcFileTransferDetailed) << "vey::refptr<veyNfsFile> veyNfs::getFile(const QUrl&, bool)"
                                            << "Found unavailable file in map:" << url;
    }
    if (!file) {
        const quint32 id = takeObjectId();
        qCDebug(lcFileTransferDetailed) << "Creating new file for:" << url << "object id:" << id;
        file = vey::makeRefcounted<veyNfsFile>(this, host, m_pageCache, url, id);
        // Queued calls and timers of the new object are to run on the service's thread, not on
        // that of whoever asked first.
        file->moveToThread(thread());
        m_files.insert(url, vey::WeakRef<veyNfsObject>(file));
        m_objectsById.insert(id, vey::WeakRef<veyNfsObject>(file));
    }
    // Only ever switches the setting on: a later call with false leaves a file that is already
    // kept alive as it is.
    if (keepAlive)
        file->setKeepAlive(true);
    return file;
}

vey::refptr<veyNfsInfo> veyNfs::getInfo(const QUrl& url)
{
    qCDebug(lcFileTransferDetailed) << "Info requested:" << url;
    vey::refptr<veyNfsHost> host;
    if (!findHost(url, host))
        return {};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const vey::refptr<veyNfsObject> known = m_infos.value(url).lock())
            return vey::refptr<veyNfsInfo>(static_cast<veyNfsInfo*>(known.get()));
    }
    // Called here without m_mutex and in getFile with it held, so takeObjectId must not lock that
    // mutex itself.
    const quint32 id = takeObjectId();
    qCDebug(lcFileTransferDetailed) << "Creating new Info for:" << url;
    auto info = vey::makeRefcounted<veyNfsInfo>(host, url, id);
    info->moveToThread(thread());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_infos.insert(url, vey::WeakRef<veyNfsObject>(info));
    m_objectsById.insert(id, vey::WeakRef<veyNfsObject>(info));
    // The tables hold infos only weakly, so this queue is what keeps one alive between two
    // requests. It holds the newest 126: the 127th pushes the oldest out, which then lives only as
    // long as someone else uses it.
    m_recentInfos.push_back(info);
    if (m_recentInfos.size() > 126)
        m_recentInfos.pop_front();
    return info;
}

// Registers a peer unless its UUID is already listed, in which case the known entry stays and a
// warning is logged.
void veyNfs::onHostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    vey::refptr<veyNfsHost> added;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const vey::refptr<veyNfsHost>& known : qAsConst(m_hosts)) {
            if (known->hasUuid(host->peerIdentifier())) {
                qCWarning(lcFileTransfer)
                    << "void veyNfs::onHostAdded(vey::refptr<veyNetworkExchange::Host>)"
                    << "host added which is already known:" << host->peerIdentifier() << host->nameOf();
                return;
            }
        }
        added = vey::makeRefcounted<veyNfsHost>(host);
        m_hosts.append(added);
    }
    // Connected before the host info goes out, so an answer to it finds a receiver. The lock has
    // been released by now, because sending and the slots of hostsChanged may come back to methods
    // that take it, such as hosts().
    connect(added.get(), &veyNfsHost::messageReceived, this, &veyNfs::onMessageReceived,
            Qt::DirectConnection);
    sendHostInfo(added);
    qCInfo(lcFileTransfer) << "New File transfer host registered:" << host->peerIdentifier() << "("
                           << appIdOf(host) << ")";
    emit hostsChanged();
    added->setRegistered(true);
    // Invoked by name, so the method must keep this name and argument type and stay known to the
    // meta-object system. Being direct, it has finished when this function returns.
    QMetaObject::invokeMethod(added.get(), "onServicesChanged", Qt::DirectConnection,
                              Q_ARG(vey::refptr<veyNetworkExchange::Host>, host));
}

void veyNfs::onHostRemoved(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        vey::refptr<veyNfsHost> removed;
        for (const vey::refptr<veyNfsHost>& known : qAsConst(m_hosts)) {
            // Matched by host object, whereas onHostAdded compares UUIDs.
            if (known->hasHost(host.get())) {
                removed = known;
                break;
            }
        }
        if (removed) {
            // The local reference keeps the peer alive until the list and the root directory have
            // let go of it. This all runs under m_mutex, so neither call may lock it again.
            removed->setRemoved();
            qCInfo(lcFileTransfer) << "File transfer host un-registered:" << host->peerIdentifier()
                                   << appIdOf(host);
            if (m_rootDirectory)
                m_rootDirectory->removePeer(removed);
            m_hosts.removeAll(removed);
        } else {
            qCWarning(lcFileTransfer)
                << "Host removed that wasn't registered! (" << host->peerIdentifier() << ")";
        }
        makeObjectsUnavailableLocked(QStringLiteral("net://") + host->peerIdentifier().toString().mid(1, 36));
    }
    emit hostsChanged();
}

QString veyNfs::hostName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_hostName;
}

void veyNfs::setHostName(const QString& name)
{
    {
        // The lock ends before the sending, because sendHostInfo reads the name through
        // hostName(), which takes the same mutex. An empty or unchanged name is dropped and sends
        // nothing.
        std::lock_guard<std::mutex> lock(m_nameMutex);
        if (name.isEmpty() || name == m_hostName)
            return;
        m_hostName = name;
    }
    writeHostInfoMessageToKnownHosts();
}

void veyNfs::sendHostInfo(const vey::refptr<veyNfsHost>& host)
{
    if (!host)
        return;
    veyNfsMessages::Message info = veyNfsMessages::Message::make(veyNfsMessages::eDeviceInfo, 0);
    info.deviceName = hostName();
    host->sendMessage(info);
}

void veyNfs::writeHostInfoMessageToKnownHosts()
{
    // hosts() gives a copy, so m_mutex is not held while the messages go out.
    for (const vey::refptr<veyNfsHost>& host : hosts())
        sendHostInfo(host);
}

// The caller must hold m_mutex for as long as it uses the returned reference. Infos leaves the
// switch and reaches the last return, so each path gives a table.
QHash<QUrl, vey::WeakRef<veyNfsObject>>& veyNfs::table(Table which)
{
    switch (which) {
    case Table::Directories:
        return m_directories;
    case Table::Files:
        return m_files;
    case Table::Infos:
        break;
    }
    return m_infos;
}

// The object must be of the type the chosen table stands for, as the getters cast without a check.
// An entry already stored for the URL is replaced.
void veyNfs::cacheObject(Table which, const QUrl& url, const vey::refptr<veyNfsObject>& object)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    table(which).insert(url, vey::WeakRef<veyNfsObject>(object));
    m_objectsById.insert(object->objectId(), vey::WeakRef<veyNfsObject>(object));
}

void veyNfs::makeObjectsUnavailable(const QString& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    makeObjectsUnavailableLocked(prefix);
}

// Drops the entries at or below the prefix from the three URL tables and tells the living objects.
// The caller holds m_mutex, so setIsUnavailable must not call back into a locking method.
void veyNfs::makeObjectsUnavailableLocked(const QString& prefix)
{
    for (Table which : {Table::Directories, Table::Files, Table::Infos}) {
        QHash<QUrl, vey::WeakRef<veyNfsObject>>& entries = table(which);
        for (auto it = entries.begin(); it != entries.end();) {
            if (!underPrefix(it.key().toString(), prefix)) {
                ++it;
                continue;
            }
            // An object that has gone can no longer name its id, so just its URL entry is erased.
            // Should an answer for that id still arrive, routeAnswer drops the id.
            if (const vey::refptr<veyNfsObject> object = it.value().lock()) {
                object->setIsUnavailable();
                m_objectsById.remove(object->objectId());
            }
            it = entries.erase(it);
        }
    }
}

// Takes one object out of the id table and out of the directory or file table, so that the next
// request for its URL creates a new object with a new id. Entries whose object has died are swept
// out on the way. The caller holds m_mutex.
void veyNfs::forgetObjectLocked(quint32 objectId)
{
    m_objectsById.remove(objectId);
    for (Table which : {Table::Directories, Table::Files}) {
        QHash<QUrl, vey::WeakRef<veyNfsObject>>& entries = table(which);
        for (auto it = entries.begin(); it != entries.end();) {
            const vey::refptr<veyNfsObject> object = it.value().lock();
            if (!object) {
                it = entries.erase(it);
                continue;
            }
            if (object->objectId() != objectId) {
                ++it;
                continue;
            }
            object->setIsUnavailable();
            // The info for the same URL goes with its directory. This must precede the erase,
            // which destroys the key that it.key() refers to.
            if (which == Table::Directories)
                m_infos.remove(it.key());
            it = entries.erase(it);
        }
    }
}

// Answers go to the object that asked, requests to the root directory. A processing round is
// queued only if processRequest returns true; messages of neither kind are ignored.
void veyNfs::onMessageReceived(veyNfsHost* host, veyNfsMessages::Message message)
{
    if (veyNfsMessages::isAnswer(message.type))
        routeAnswer(host, message);
    else if (veyNfsMessages::isRequest(message.type) && m_rootDirectory &&
             m_rootDirectory->processRequest(message, host))
        triggerProcessing();
}

// Queued, so the round runs from the event loop of the service's thread whichever thread asks for
// it, and the caller does not wait.
void veyNfs::triggerProcessing()
{
    QMetaObject::invokeMethod(this, "doProcessing", Qt::QueuedConnection);
}

// One round of serving: let pending events in, take the collected work, and give each subdirectory
// one turn. If anything is left, another round is queued instead of looping here, which lets the
// event loop handle messages in between.
void veyNfs::doProcessing()
{
    // The event processing below can deliver another doProcessing while this one runs. It returns
    // here, and the work it was queued for is picked up by takeWork afterwards.
    if (m_processing || !m_rootDirectory)
        return;
    m_processing = true;
    // An event handled below may drop the last outside reference; this one keeps the object alive
    // to the end of the round.
    const vey::refptr<veyNfs> guard(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        dispatcher->processEvents(QEventLoop::AllEvents);
    const veyNfsRootDirectory::Work work = m_rootDirectory->takeWork();
    bool more = false;
    for (const vey::refptr<veyNfsSubDirectory>& directory : work.subDirectories) {
        bool left = false;
        directory->process(&left);
        more = more || left;
    }
    // hasChanges catches what came in after takeWork. m_morePending stays set between the rounds,
    // which is how isTransmitting sees work that is still waiting.
    if (more || m_rootDirectory->hasChanges()) {
        m_morePending = true;
        triggerProcessing();
    } else {
        m_morePending = false;
    }
    m_processing = false;
}

void veyNfs::mountDirectory(const QUrl& url, const QString& name, int64_t fileSizeLimit)
{
    // For a blocked share only the wish is noted: true after a mount, false after an unmount, and
    // the root directory hears nothing. The map is used without a lock, so the two calls must not
    // overlap on different threads.
    const auto blocked = m_blockedShares.find(url);
    if (blocked != m_blockedShares.end()) {
        blocked.value() = true;
        return;
    }
    // Runs later on the root directory's thread, so the share is not yet there when this returns.
    // Calls queued from one thread arrive in their order, so a mount followed by an unmount ends
    // unmounted. The argument types must match the slot by name; int64_t is registered in the
    // constructor for this.
    QMetaObject::invokeMethod(m_rootDirectory.get(), "mountDirectory", Qt::QueuedConnection, Q_ARG(QUrl, url),
                              Q_ARG(QString, name), Q_ARG(int64_t, fileSizeLimit));
}

void veyNfs::unmountDirectory(const QUrl& url)
{
    const auto blocked = m_blockedShares.find(url);
    if (blocked != m_blockedShares.end()) {
        blocked.value() = false;
        return;
    }
    QMetaObject::invokeMethod(m_rootDirectory.get(), "unmountDirectory", Qt::QueuedConnection,
                              Q_ARG(QUrl, url));
}

void veyNfs::onUnmountDirectoryFinished(QUrl url)
{
    makeObjectsUnavailable(url.toString());
}

void veyNfs::invalidateFileTransmissionState(const QString& localPath, const veySparseBitArray& pages)
{
    if (m_rootDirectory)
        m_rootDirectory->invalidateFileTransmissionState(localPath, pages);
}

// Delivers an answer to the object with its id. An unknown id or the wrong peer drops it, an
// object that has died or become unavailable has its id removed, and a live one gets the message.
// If the message says the remote object is gone, the local one is taken out of the tables as well.
void veyNfs::routeAnswer(veyNfsHost* host, const veyNfsMessages::Message& message)
{
    using namespace veyNfsMessages;
    const quint32 id = message.objectId;
    bool forget = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up by iterator to tell two cases apart: an id that is not in the table, and one
        // that is but whose object has died. Both give a null object.
        const auto found = m_objectsById.constFind(id);
        const vey::refptr<veyNfsObject> object =
            found == m_objectsById.constEnd() ? vey::refptr<veyNfsObject>() : found.value().lock();
        // An answer counts only from the peer that serves the object: ids are sequential,
        // and any other peer could otherwise answer for it or end it.
        const bool fromItsPeer = !object || !host || object->host().get() == host || object->isUnavailable();
        if (found == m_objectsById.constEnd() || (object && !fromItsPeer)) {
            if (message.type == eDirectoryContents)
                qCWarning(lcFileTransfer)
                    << "Received directory content" << message.entries << "for unknown object" << id;
            else if (message.type == eFileInfo)
                qCWarning(lcFileTransfer) << "Received file info for unknown object" << id;
            else if (message.type == eDirectoryInfo)
                qCWarning(lcFileTransfer) << "Received directory info for unknown object" << id;
            return;
        }
        if (object) {
            if (object->isUnavailable()) {
                qCDebug(lcFileTransfer) << "Received message for unavailable object?!";
                m_objectsById.remove(id);
                return;
            }
            if (message.type == eDirectoryContents)
                qCDebug(lcFileTransferDetailed)
                    << "void veyNfs::onMessageReceived(veyNfsHost*, const veyNfsMessages::Message&)"
                    << "received directory content message for AVAILABLE object id:" << id;
            // Runs with m_mutex held, so the object must not call a locking method of this service
            // from here.
            object->messageReceived(message);
        } else {
            if (message.type == eDirectoryContents)
                qCDebug(lcFileTransferDetailed)
                    << "void veyNfs::onMessageReceived(veyNfsHost*, const veyNfsMessages::Message&)"
                    << "received directory content message for NO LONGER AVAILABLE object id:" << id;
            else if (message.type == eDirectoryInfo)
                qCWarning(lcFileTransferDetailed)
                    << "Received directory info for NO LONGER AVAILABLE object id" << id;
            m_objectsById.remove(id);
        }
        // Reached only by answers that passed the checks above, so a message from another peer
        // cannot end the object.
        forget = message.type == eObjectUnavailable;
    }
    if (!forget)
        return;
    // The lock was released in between, so the object is looked up again. forgetObjectLocked works
    // on the URL tables but not on infos by id, so an info object is marked unavailable here.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const vey::refptr<veyNfsObject> object = m_objectsById.value(id).lock())
        object->setIsUnavailable();
    forgetObjectLocked(id);
}
