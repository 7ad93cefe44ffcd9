#pragma once

#include "network/nfs/NfsPath.h"
#include "network/nfs/veyNfsMessages.h"
#include "core/refcount/Refcounted.h"
#include "core/util/PageCache.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class veyFileFactory;
class veyNfsDirectory;
class veyNfsFile;
class veyNfsHost;
class veyNfsHostDirectory;
class veyNfsInfo;
class veyNfsObject;
class veyNfsRootDirectory;
class veySparseBitArray;

namespace veyNetworkExchange {
class AbstractNetwork;
class Host;
class HostEnumerator;
} // namespace veyNetworkExchange

// The file-sharing service between players: one veyNfsHost per peer that offers
// "FileTransfer", answers routed by object id to the objects that asked, the drives of
// other players as "net://" paths read through a shared page cache, and this player's host
// name announced to every peer. Lives on the network exchange thread.
class veyNfs : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    // The remote objects are cached by URL, each kind in a table of its own.
    enum class Table
    {
        Directories,
        Files,
        Infos,
    };

    // With a network the service lives on its thread and follows the peers that offer
    // "FileTransfer"; without one it stays on the creating thread and has no peers.
    static vey::refptr<veyNfs> create(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                                      std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize);
    ~veyNfs() override;

    uint64_t pageCacheSize() const { return m_pageCacheSize; }
    // Pages of the cache: the byte size divided by 4096.
    uint32_t pageCapacity() const { return m_pageCache->capacity(); }
    const std::shared_ptr<veyUtils::PageCache>& pageCache() const { return m_pageCache; }
    const std::shared_ptr<veyFileFactory>& fileFactory() const { return m_fileFactory; }
    veyNetworkExchange::HostEnumerator* hostEnumerator() const { return m_enumerator; }
    QList<vey::refptr<veyNfsHost>> hosts() const;
    // The peer that serves a "net://<uuid>/..." URL.
    bool findHost(const QUrl& url, vey::refptr<veyNfsHost>& host) const;

    QString hostName() const;
    // A new, non-empty name is announced to every peer.
    void setHostName(const QString& name);
    void sendHostInfo(const vey::refptr<veyNfsHost>& host);

    // Object ids are never reused while the program runs.
    quint32 takeObjectId() { return m_nextObjectId.fetch_add(1); }
    // Lists a remote object by URL and id; answers with its id reach it from then on.
    void cacheObject(Table table, const QUrl& url, const vey::refptr<veyNfsObject>& object);
    // Every cached object whose URL text starts with the prefix (on a path boundary) becomes
    // unavailable and is forgotten.
    void makeObjectsUnavailable(const QString& prefix);

    // The remote file of a URL, reused while it lives and is served; null without its peer.
    vey::refptr<veyNfsFile> getFile(const QUrl& url, bool keepAlive);
    // "net://" lists the peers; a peer's folder is asked for at once and cached while it lives.
    vey::refptr<veyNfsDirectory> getDirectory(const QUrl& url);
    // The path record for a URL; the last 126 made are kept alive.
    vey::refptr<veyNfsInfo> getInfo(const QUrl& url);
    const vey::refptr<veyNfsHostDirectory>& hostDirectory() const { return m_hostDirectory; }

    // This player's shares.
    const vey::refptr<veyNfsRootDirectory>& rootDirectory() const { return m_rootDirectory; }
    // Shares a local folder under a name (on the GUI thread), unless its device is blocked.
    void mountDirectory(const QUrl& url, const QString& name, int64_t fileSizeLimit);
    void unmountDirectory(const QUrl& url);
    // Devices the user keeps from sharing, by file URL; true when they are to be shared again
    // once allowed. Only the GUI thread touches it.
    QMap<QUrl, bool>& blockedShares() { return m_blockedShares; }
    // Whether the last processing step left work for another one.
    bool morePending() const { return m_morePending.load(); }
    // Whether this player sends file data to peers: work left for the processing step, or an
    // object that sends. Never waits: with the tables busy the answer is false.
    bool isTransmitting() const;
    // Whether an object waits for data from its peer; may wait for the tables.
    bool isReceiving() const;
    // A local file changed: the peers that have it open learn which pages.
    void invalidateFileTransmissionState(const QString& localPath, const veySparseBitArray& pages);

signals:
    void hostsChanged();
    void fileChanged(QString filePath);

public slots:
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void onMessageReceived(veyNfsHost* host, veyNfsMessages::Message message);
    // Queues one processing step on the service's thread.
    void triggerProcessing();

private slots:
    void writeHostInfoMessageToKnownHosts();
    void onUnmountDirectoryFinished(QUrl url);
    void doProcessing();

private:
    veyNfs(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
           std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize);

    QHash<QUrl, vey::WeakRef<veyNfsObject>>& table(Table which);
    void makeObjectsUnavailableLocked(const QString& prefix);
    void routeAnswer(veyNfsHost* host, const veyNfsMessages::Message& message);
    void forgetObjectLocked(quint32 objectId);
    QList<vey::refptr<veyNfsObject>> liveObjectsLocked() const;

    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    const uint64_t m_pageCacheSize;
    std::shared_ptr<veyUtils::PageCache> m_pageCache;
    veyNetworkExchange::HostEnumerator* m_enumerator = nullptr;

    mutable std::mutex m_mutex;
    QList<vey::refptr<veyNfsHost>> m_hosts;
    QMap<quint32, vey::WeakRef<veyNfsObject>> m_objectsById;
    QHash<QUrl, vey::WeakRef<veyNfsObject>> m_directories;
    QHash<QUrl, vey::WeakRef<veyNfsObject>> m_files;
    QHash<QUrl, vey::WeakRef<veyNfsObject>> m_infos;
    std::atomic<quint32> m_nextObjectId{1};

    mutable std::mutex m_nameMutex;
    QString m_hostName;

    std::deque<vey::refptr<veyNfsInfo>> m_recentInfos;
    vey::refptr<veyNfsRootDirectory> m_rootDirectory;
    vey::refptr<veyNfsHostDirectory> m_hostDirectory;
    QMap<QUrl, bool> m_blockedShares;
    std::atomic<bool> m_morePending{false};
    bool m_processing = false;
};
