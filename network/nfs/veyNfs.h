#pragma once

#include "refcount/Refcounted.h"
#include "util/PageCache.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>
#include <mutex>

class veyFileFactory;

namespace veyNetworkExchange {
class AbstractNetwork;
class Host;
class HostEnumerator;
} // namespace veyNetworkExchange

// The file-sharing service between players: the drives of other players as "net://"
// paths, read through a shared page cache.
class veyNfs : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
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
    QList<vey::refptr<veyNetworkExchange::Host>> hosts() const;

public slots:
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);

private:
    veyNfs(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
           std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize);

    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    const uint64_t m_pageCacheSize;
    std::shared_ptr<veyUtils::PageCache> m_pageCache;
    veyNetworkExchange::HostEnumerator* m_enumerator = nullptr;
    mutable std::mutex m_hostsLock;
    QList<vey::refptr<veyNetworkExchange::Host>> m_hosts;
};
