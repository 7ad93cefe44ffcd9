/*
 * Sends the names in one local folder to the peers that list it, a page at a time. Registering a
 * host adds a Remote, which keeps that host's place in the listing; process() then lets the
 * Remotes send a page each and reports whether another call is needed. A change of names marks the
 * Remotes for restart, so the new listing goes out in later process() calls. m_remotesLock guards
 * the list and m_pending, and is released while a page is sent.
 */
#include "network/nfs/veyNfsSubDirectory.h"

#include "network/nfs/veyNfsHost.h"
#include "core/util/LoggingCategories.h"

using veyNfsMessages::Message;

veyNfsSubDirectory::Remote::Remote(const vey::refptr<veyNfsHost>& host, quint32 objectId, const QDir& dir)
    : m_host(host), m_objectId(objectId), m_dir(dir)
{
}

veyNfsSubDirectory::Remote::~Remote() = default;

bool veyNfsSubDirectory::Remote::process()
{
    // Both handles are dropped after the last page, so a finished listener sends nothing until
    // restart() is called.
    if (!m_restart && !m_directoryListing && !m_fileListing)
        return false;
    Message message = Message::make(veyNfsMessages::eDirectoryContents, m_objectId);
    message.isFirst = m_restart;
    if (m_restart) {
        m_directoryListing = veyUtils::file::openDirectory(m_dir, QDir::Dirs | QDir::NoDotAndDotDot);
        m_fileListing = veyUtils::file::openDirectory(m_dir, QDir::Files);
        m_restart = false;
    }
    // A page holds either folders or files, never both: 150 folders and 30 files go out as 100
    // folders, 50 folders, then 30 files.
    message.containsDirectories = m_directoryListing && m_directoryListing->hasNext();
    if (message.containsDirectories)
        message.entries = m_directoryListing->next(PageNames);
    else if (m_fileListing && m_fileListing->hasNext())
        message.entries = m_fileListing->next(PageNames);
    message.isLast = !(m_directoryListing && m_directoryListing->hasNext()) &&
                     !(m_fileListing && m_fileListing->hasNext());
    if (const vey::refptr<veyNfsHost> host = m_host.lock()) {
        qCDebug(lcFileTransferDetailed) << "bool veyNfsSubDirectory::Remote::process()"
                                        << "send content of sub-directory to remote" << host->rootUrl()
                                        << "object id:" << m_objectId << "directory:" << m_dir.absolutePath()
                                        << "restart:" << m_restart << "entries:" << message.entries;
        host->sendMessage(message);
    } else {
        qCWarning(lcFileTransfer) << "bool veyNfsSubDirectory::Remote::process()"
                                  << "Host has disappeared";
    }
    if (!message.isLast)
        return true;
    m_directoryListing.reset();
    m_fileListing.reset();
    return false;
}

veyNfsSubDirectory::veyNfsSubDirectory(const QUrl& url) : m_dir(url.toLocalFile()), m_url(url)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &veyNfsSubDirectory::onDirectoryContentChanged);
    m_watcher.addPath(m_dir.path());
}

veyNfsSubDirectory::~veyNfsSubDirectory() = default;

QStringList veyNfsSubDirectory::entryList(QDir::Filters filters) const
{
    return m_dir.entryList(filters, QDir::NoSort);
}

void veyNfsSubDirectory::registerListeningHost(const vey::refptr<veyNfsHost>& host, quint32 objectId)
{
    veyNfsLocalDirectory::registerListeningHost(host, objectId);
    if (!host)
        return;
    std::lock_guard<std::mutex> lock(m_remotesLock);
    bool known = false;
    // One host may list the folder under several ids, each with its own Remote; a repeated pair
    // keeps its place in the listing.
    for (const std::shared_ptr<Remote>& remote : m_remotes) {
        if (remote->objectId() == objectId && remote->host() == host) {
            known = true;
            break;
        }
    }
    if (!known)
        m_remotes.push_back(std::make_shared<Remote>(host, objectId, QDir(m_dir.absolutePath())));
    qCDebug(lcFileTransferDetailed) << "virtual void veyNfsSubDirectory::registerListeningHost(const "
                                       "vey::refptr<veyNfsHost>&, unsigned int)"
                                    << "path:" << m_dir.absolutePath() << "host:" << host->rootUrl()
                                    << (known ? "known host" : "unknown host");
    // Makes a running process() stop after its current page and report more work, since its copy
    // of the list may lack this Remote.
    m_pending = true;
}

void veyNfsSubDirectory::unregisterListeningHost(const vey::refptr<veyNfsHost>& host)
{
    if (host)
        qCDebug(lcFileTransferDetailed)
            << "virtual void veyNfsSubDirectory::unregisterListeningHost(const vey::refptr<veyNfsHost>&)"
            << "path:" << m_dir.absolutePath() << "host:" << host->rootUrl();
    veyNfsLocalDirectory::unregisterListeningHost(host);
    std::lock_guard<std::mutex> lock(m_remotesLock);
    for (auto it = m_remotes.begin(); it != m_remotes.end();) {
        // host() is null for a Remote whose peer is gone, so without the first test a null
        // argument would match it.
        if (host && (*it)->host() == host) {
            qCDebug(lcFileTransfer) << "removed host from remotes of directory with object id:"
                                    << (*it)->objectId();
            it = m_remotes.erase(it);
        } else {
            ++it;
        }
    }
}

void veyNfsSubDirectory::process(bool* moreWork)
{
    bool more = false;
    std::unique_lock<std::mutex> lock(m_remotesLock);
    m_pending = false;
    // A copy: a listener may come or go while a page is sent.
    const std::list<std::shared_ptr<Remote>> remotes = m_remotes;
    for (const std::shared_ptr<Remote>& remote : remotes) {
        // The shared pointer in the copy keeps the Remote alive if it is unregistered during the
        // send.
        lock.unlock();
        // The call stands first so that a true already in more can't short-circuit it and cost
        // this listener its page.
        more = remote->process() || more;
        lock.lock();
        if (m_pending) {
            more = true;
            break;
        }
    }
    if (moreWork)
        *moreWork = more;
}

void veyNfsSubDirectory::onDirectoryContentChanged(const QString&)
{
    const QStringList listing = entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    // Names alone count, not file contents. m_lastListing starts empty, so the first notification
    // for a folder with entries passes as a change.
    if (listing == m_lastListing)
        return;
    m_lastListing = listing;
    {
        std::lock_guard<std::mutex> lock(m_remotesLock);
        for (const std::shared_ptr<Remote>& remote : m_remotes)
            remote->restart();
    }
    // Emitted after the lock is released: a directly connected slot that registers or unregisters
    // a host takes the same non-recursive mutex.
    emit changed();
}
