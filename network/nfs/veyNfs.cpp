#include "nfs/veyNfs.h"

#include "exchange/AbstractNetwork.h"
#include "exchange/Host.h"
#include "exchange/HostEnumerator.h"
#include "file/veyFileFactory.h"
#include "util/LoggingCategories.h"

#include <QThread>

veyNfs::veyNfs(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
               std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize)
    : m_network(network), m_fileFactory(std::move(fileFactory)), m_pageCacheSize(pageCacheSize),
      m_pageCache(std::make_shared<veyUtils::PageCache>(pageCacheSize))
{
}

veyNfs::~veyNfs()
{
    if (m_enumerator) {
        disconnect(m_enumerator, nullptr, this, nullptr);
        if (m_enumerator->thread() == QThread::currentThread())
            delete m_enumerator;
        else
            m_enumerator->deleteLater();
    }
}

vey::refptr<veyNfs> veyNfs::create(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                                   std::shared_ptr<veyFileFactory> fileFactory, uint64_t pageCacheSize)
{
    vey::refptr<veyNfs> nfs(new veyNfs(network, std::move(fileFactory), pageCacheSize));
    qCInfo(lcFileTransferDetailed) << "veyNfs starting up...";
    // Without a network there is no thread to move to and no peer to follow.
    if (network) {
        nfs->m_enumerator =
            new veyNetworkExchange::HostEnumerator(network, {QStringLiteral("FileTransfer")}, true);
        if (QThread* thread = network->thread())
            nfs->moveToThread(thread);
        connect(nfs->m_enumerator, &veyNetworkExchange::HostEnumerator::hostAdded, nfs.get(),
                &veyNfs::onHostAdded, Qt::DirectConnection);
        connect(nfs->m_enumerator, &veyNetworkExchange::HostEnumerator::hostRemoved, nfs.get(),
                &veyNfs::onHostRemoved, Qt::DirectConnection);
        nfs->m_enumerator->start();
    }
    qCInfo(lcFileTransferDetailed) << "veyNfs up and running";
    return nfs;
}

QList<vey::refptr<veyNetworkExchange::Host>> veyNfs::hosts() const
{
    std::lock_guard<std::mutex> lock(m_hostsLock);
    return m_hosts;
}

void veyNfs::onHostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    std::lock_guard<std::mutex> lock(m_hostsLock);
    if (host && !m_hosts.contains(host))
        m_hosts.append(host);
}

void veyNfs::onHostRemoved(vey::refptr<veyNetworkExchange::Host> host)
{
    std::lock_guard<std::mutex> lock(m_hostsLock);
    m_hosts.removeAll(host);
}
