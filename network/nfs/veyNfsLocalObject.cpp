/*
 * Tracks which peers list a served folder and under which object ids, and sends them the folder's
 * names. Registering adds an id to the host's entry in m_listeners; releasing the last id or
 * removing the host drops the entry. Sending looks the host up in that map, so contents reach a
 * host only after it has registered. m_listenerLock guards the map, and the sending code works on
 * copies taken under it, so no message goes out with the lock held.
 */
#include "network/nfs/veyNfsLocalObject.h"

#include "network/nfs/veyNfsHost.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>

using veyNfsMessages::Message;

veyNfsLocalDirectory::~veyNfsLocalDirectory()
{
    const Listeners listeners = this->listeners();
    for (const auto& entry : listeners) {
        for (quint32 id : entry.second)
            entry.first->sendMessage(Message::make(veyNfsMessages::eObjectUnavailable, id));
    }
}

veyNfsLocalDirectory::Listeners veyNfsLocalDirectory::listeners() const
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    return m_listeners;
}

bool veyNfsLocalDirectory::processRequest(const Message& message, veyNfsHost* host)
{
    // False leaves the message unhandled here. A release returns true even when no such listener
    // was found, so the result does not tell whether an id was removed.
    if (message.type != veyNfsMessages::eDirectoryRelease)
        return false;
    releaseListener(vey::refptr<veyNfsHost>(host), message.objectId);
    return true;
}

void veyNfsLocalDirectory::registerListeningHost(const vey::refptr<veyNfsHost>& host, quint32 objectId)
{
    if (!host)
        return;
    std::lock_guard<std::mutex> lock(m_listenerLock);
    // The first id of a host creates its entry. An id is kept once, so a repeated registration is
    // refused and a single release is enough to end it.
    std::vector<quint32>& ids = m_listeners[host];
    if (std::find(ids.begin(), ids.end(), objectId) != ids.end()) {
        qCCritical(lcFileTransfer) << "Someones trying to double register !!";
        return;
    }
    ids.push_back(objectId);
}

void veyNfsLocalDirectory::releaseListener(const vey::refptr<veyNfsHost>& host, quint32 objectId)
{
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        const auto entry = m_listeners.find(host);
        if (entry == m_listeners.end()) {
            qCWarning(lcFileTransfer) << "Got eDirectoryRelease for non registered host!";
            return;
        }
        std::vector<quint32>& ids = entry->second;
        const auto id = std::find(ids.begin(), ids.end(), objectId);
        if (id == ids.end())
            qCWarning(lcFileTransfer) << "Got eDirectoryRelease for non registered objected id!";
        else
            ids.erase(id);
        // Ids left over keep the host listening: with 5 and 9, releasing 5 stops here, and
        // releasing 9 goes on to drop the whole entry.
        if (!ids.empty())
            return;
    }
    // Called after the block has given up m_listenerLock, because unregisterListeningHost takes it
    // again and a std::mutex must not be locked twice by one thread.
    unregisterListeningHost(host);
}

void veyNfsLocalDirectory::unregisterListeningHost(const vey::refptr<veyNfsHost>& host)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners.erase(host);
}

void veyNfsLocalDirectory::removeHost(const vey::refptr<veyNetworkExchange::Host>& host)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->first->hasHost(host.get())) {
            // The erase invalidates the iterator, so the loop must end here and not reach its
            // increment.
            m_listeners.erase(it);
            return;
        }
    }
}

int veyNfsLocalDirectory::listeningHostCount() const
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    return int(m_listeners.size());
}

int veyNfsLocalDirectory::listenerIdCount(const veyNfsHost* host) const
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    for (const auto& entry : m_listeners) {
        if (entry.first.get() == host)
            return int(entry.second.size());
    }
    return 0;
}

bool veyNfsLocalDirectory::serves(const veyNfsHost* host, quint32 objectId) const
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    for (const auto& entry : m_listeners) {
        if (entry.first.get() == host)
            return std::find(entry.second.begin(), entry.second.end(), objectId) != entry.second.end();
    }
    return false;
}

void veyNfsLocalDirectory::process(bool* moreWork)
{
    if (moreWork)
        *moreWork = false;
}

void veyNfsLocalDirectory::sendDirectoryContents(const vey::refptr<veyNfsHost>& host)
{
    if (!host)
        return;
    std::vector<quint32> ids;
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        const auto entry = m_listeners.find(host);
        if (entry == m_listeners.end())
            return;
        ids = entry->second;
    }
    const QStringList directories = entryList(QDir::AllDirs | QDir::NoDotAndDotDot);
    const QStringList files = entryList(QDir::Files);
    const auto sendToEachId = [&](Message message, const char* what) {
        qCDebug(lcFileTransferDetailed)
            << "void veyNfsLocalDirectory::sendDirectoryContents(const vey::refptr<veyNfsHost>&)" << what
            << message.entries << "isLast" << message.isLast << "host" << host->rootUrl();
        for (quint32 id : ids) {
            message.objectId = id;
            host->sendMessage(message);
        }
    };
    // An empty folder takes this branch too, so the host still gets one message, with no names and
    // both isFirst and isLast set. With both kinds of entry, this message is the first and the
    // files' message the last; with files alone the branch is skipped and the files' message
    // carries both flags.
    if (!directories.isEmpty() || files.isEmpty()) {
        Message message = Message::make(veyNfsMessages::eDirectoryContents, 0);
        message.entries = directories;
        message.isFirst = true;
        message.containsDirectories = true;
        message.isLast = files.isEmpty();
        sendToEachId(message, "directories");
        if (files.isEmpty())
            return;
    }
    Message message = Message::make(veyNfsMessages::eDirectoryContents, 0);
    message.entries = files;
    message.isLast = true;
    message.isFirst = directories.isEmpty();
    sendToEachId(message, "files");
}
