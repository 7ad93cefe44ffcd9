#include "network/nfs/veyNfsDirectory.h"

#include "network/exchange/Host.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsHost.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <chrono>

using veyNfsMessages::Message;

void veyNfsDirectory::setIsUnavailable()
{
    veyNfsObject::setIsUnavailable();
    emit unavailable(vey::refptr<veyNfsDirectory>(this));
    emit changed();
}

veyNfsRemoteDirectory::veyNfsRemoteDirectory(const vey::refptr<veyNfsHost>& host, const QUrl& url,
                                             quint32 objectId)
    : veyNfsDirectory(host, objectId), m_url(url)
{
}

veyNfsRemoteDirectory::~veyNfsRemoteDirectory()
{
    const vey::refptr<veyNfsHost> host = this->host();
    if (!host || host->isRemoved())
        return;
    const vey::refptr<veyNetworkExchange::Host> peer = host->networkHost();
    if (peer && peer->isReachable())
        host->sendMessage(Message::make(veyNfsMessages::eDirectoryRelease, objectId()));
}

void veyNfsRemoteDirectory::sendRequest(bool force)
{
    std::lock_guard<std::mutex> lock(m_lock);
    sendRequestLocked(force);
}

void veyNfsRemoteDirectory::sendRequestLocked(bool force)
{
    if (!force && m_requestSent)
        return;
    Message request = Message::make(veyNfsMessages::eDirectoryRequest, objectId());
    request.directoryPath = m_url.path(QUrl::FullyDecoded);
    if (const vey::refptr<veyNfsHost> host = this->host()) {
        if (!host->sendMessage(request))
            qCWarning(lcDirectoryRemote)
                << "void veyNfsRemoteDirectory::sendRequest(bool)"
                << "failed to send request for directory because its host has no service"
                << request.directoryPath;
    } else {
        qCWarning(lcDirectoryRemote) << "void veyNfsRemoteDirectory::sendRequest(bool)"
                                     << "failed to send request for directory because it has no host"
                                     << request.directoryPath;
    }
    m_requestSent = true;
}

void veyNfsRemoteDirectory::messageReceived(const Message& message)
{
    const char* signature =
        "virtual void veyNfsRemoteDirectory::messageReceived(const veyNfsMessages::Message&)";
    switch (message.type) {
    case veyNfsMessages::eDirectoryContents: {
        QStringList directories, files;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (message.isFirst) {
                m_directories.clear();
                m_files.clear();
            }
            const int room = MaxNames - m_directories.size() - m_files.size();
            if (message.entries.size() <= room) {
                (message.containsDirectories ? m_directories : m_files) += message.entries;
            } else {
                qCWarning(lcDirectoryRemote) << "The listing of" << m_url << "holds more than" << MaxNames
                                             << "names; the rest is left out";
                (message.containsDirectories ? m_directories : m_files) +=
                    message.entries.mid(0, qMax(0, room));
            }
            m_complete = message.isLast;
            directories = m_directories;
            files = m_files;
        }
        if (message.isLast)
            m_dataArrived.notify_all();
        qCDebug(lcDirectoryRemote) << signature << "received directory content for" << m_url.path() << "("
                                   << directories << " -> " << files << ") last:" << message.isLast
                                   << "id:" << message.objectId;
        emit changed();
        if (message.isLast)
            emit finished();
        break;
    }
    case veyNfsMessages::eDirectoryInfo: {
        bool missing = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_existState = message.directoryExists ? 1 : 2;
            m_accessFlags = message.flags;
            m_fileSizeLimit = message.fileSizeLimit;
            missing = m_existState == 2;
            if (missing) {
                m_directories.clear();
                m_files.clear();
                m_complete = true;
            }
        }
        qCDebug(lcDirectoryRemote) << signature << "directory info. exists:" << message.directoryExists
                                   << ", accessFlags" << message.flags;
        if (missing)
            m_dataArrived.notify_all();
        break;
    }
    case veyNfsMessages::eObjectUnavailable:
        qCDebug(lcDirectoryRemote) << signature << "directory:" << m_url.path() << "unavailable";
        setIsUnavailable();
        break;
    default:
        break;
    }
}

void veyNfsRemoteDirectory::setIsUnavailable()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_directories.clear();
        m_files.clear();
        m_complete = true;
        m_existState = 2;
        m_accessFlags = 0;
    }
    veyNfsDirectory::setIsUnavailable();
    m_dataArrived.notify_all();
}

QStringList veyNfsRemoteDirectory::entryList(QDir::Filters filters, bool* complete)
{
    std::lock_guard<std::mutex> lock(m_lock);
    QStringList names;
    if (filters & (QDir::Dirs | QDir::AllDirs))
        names += m_directories;
    if (filters & QDir::Files)
        names += m_files;
    if (complete)
        *complete = m_complete;
    return names;
}

bool veyNfsRemoteDirectory::waitForData(int64_t timeout)
{
    if (isUnavailable()) {
        qCWarning(lcDirectoryRemote) << "virtual bool veyNfsRemoteDirectory::waitForData(int64_t)"
                                     << "Trying to wait for data of unavailable object" << m_url.path()
                                     << "object id:" << objectId();
        return false;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_complete)
        return true;
    const int64_t attempts = std::max<int64_t>(3, timeout / 1000);
    for (int64_t attempt = 1; attempt <= attempts; ++attempt) {
        const bool retry = attempt % 3 == 0;
        sendRequestLocked(retry);
        if (retry)
            qCritical() << "Retrying often:" << m_url << "| exist state" << m_existState;
        m_dataArrived.wait_until(lock, std::chrono::system_clock::now() + std::chrono::seconds(1));
        if (isUnavailable())
            return false;
        if (m_complete || m_existState == 2)
            return m_complete;
    }
    return false;
}

bool veyNfsRemoteDirectory::isWritable()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_accessFlags & 0x0200;
}

qint64 veyNfsRemoteDirectory::fileSizeLimit()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fileSizeLimit;
}

veyNfsHostDirectory::veyNfsHostDirectory(veyNfs* source)
    : veyNfsDirectory(vey::refptr<veyNfsHost>(), 0), m_source(source)
{
    if (m_source)
        connect(m_source, &veyNfs::hostsChanged, this, &veyNfsHostDirectory::refreshHosts);
}

QStringList veyNfsHostDirectory::entryList(QDir::Filters, bool* complete)
{
    if (complete)
        *complete = true;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hosts;
}

void veyNfsHostDirectory::refreshHosts()
{
    QStringList hosts;
    if (m_source) {
        for (const vey::refptr<veyNfsHost>& host : m_source->hosts()) {
            const QUuid uuid = host->uuid();
            if (!uuid.isNull())
                hosts << uuid.toString().remove(QLatin1Char('{')).remove(QLatin1Char('}'));
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hosts = hosts;
    }
    emit changed();
    emit finished();
}

void veyNfsHostDirectory::setIsUnavailable()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hosts.clear();
    }
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = nullptr;
    veyNfsObject::setIsUnavailable();
    emit unavailable(vey::refptr<veyNfsDirectory>(this));
    emit changed();
    emit finished();
}

bool veyNfsRemoteDirectory::isReceiving() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requestSent && !m_complete && !isUnavailable();
}

bool veyNfsRemoteDirectory::isMissing() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_existState == 2;
}
