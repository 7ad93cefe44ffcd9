/*
 * Carries file-sharing messages between this player and one peer. Incoming packets are split into
 * messages: a device info becomes the peer's name, other valid ones go out through
 * messageReceived. Outgoing messages are serialized to bytes and written to the current service.
 * The mutex guards the host, service, name and flags, and is released before signals are emitted
 * or data is written, since slots may call back into the getters. Reading starts once
 * setRegistered(true) was called and a service change is reported.
 */
#include "network/nfs/veyNfsHost.h"

#include "network/exchange/Host.h"
#include "network/exchange/Service.h"
#include "core/util/LoggingCategories.h"

#include <QBuffer>

namespace {

vey::refptr<veyNetworkExchange::Service> fileTransferOf(const vey::refptr<veyNetworkExchange::Host>& host)
{
    return host ? host->service(QStringLiteral("FileTransfer")).lock()
                : vey::refptr<veyNetworkExchange::Service>();
}

QUrl rootUrlOf(const QUuid& uuid)
{
    // QUuid::toString() gives 38 characters with braces; mid(1, 36) takes what lies between them.
    return QUrl(QStringLiteral("net://") + uuid.toString().mid(1, 36), QUrl::TolerantMode);
}

} // namespace

// The root URL is built from m_uuid, so m_uuid must stay declared before m_rootUrl: members are
// initialized in declaration order. The first service is taken here but not yet read from; its
// readyRead is connected in onServicesChanged.
veyNfsHost::veyNfsHost(const vey::refptr<veyNetworkExchange::Host>& host)
    : m_networkHost(host), m_service(fileTransferOf(host)), m_uuid(host ? host->peerIdentifier() : QUuid()),
      m_rootUrl(rootUrlOf(m_uuid))
{
    // The static makes the registration run once; Qt needs the type by name to pass it through
    // queued signals.
    static const int hostType = qRegisterMetaType<veyNfsHost*>("veyNfsHost*");
    Q_UNUSED(hostType);
    veyNfsMessages::registerMessageMetaType();
    if (!host)
        return;
    connect(host.get(), &veyNetworkExchange::Host::servicesChanged, this, &veyNfsHost::onServicesChanged);
    connect(host.get(), &veyNetworkExchange::Host::serviceBroadcast, this, &veyNfsHost::onServicesChanged);
    connect(host.get(), &veyNetworkExchange::Host::addressChanged, this, &veyNfsHost::addressesChanged);
}

veyNfsHost::~veyNfsHost() = default;

QString veyNfsHost::name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

QUuid veyNfsHost::uuid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null once the peer was removed, whereas hasUuid() goes on matching the stored id.
    return m_networkHost ? m_uuid : QUuid();
}

vey::refptr<veyNetworkExchange::Host> veyNfsHost::networkHost() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_networkHost;
}

vey::refptr<veyNetworkExchange::Service> veyNfsHost::service() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_service;
}

bool veyNfsHost::isRemoved() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_removed;
}

bool veyNfsHost::hasHost(const veyNetworkExchange::Host* host) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return host && m_networkHost.get() == host;
}

void veyNfsHost::setRegistered(bool registered)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registered = registered;
}

void veyNfsHost::setRemoved()
{
    vey::refptr<veyNetworkExchange::Service> service;
    vey::refptr<veyNetworkExchange::Host> host;
    {
        // The references are moved out under the mutex and dropped after it is released, so
        // neither disconnecting nor a last release runs with it held.
        std::lock_guard<std::mutex> lock(m_mutex);
        service.swap(m_service);
        host.swap(m_networkHost);
        m_removed = true;
    }
    if (service)
        disconnect(service.get(), nullptr, this, nullptr);
    if (host)
        disconnect(host.get(), nullptr, this, nullptr);
}

bool veyNfsHost::sendMessage(const veyNfsMessages::Message& message)
{
    return send(message, false);
}

bool veyNfsHost::sendMessageBlocking(const veyNfsMessages::Message& message)
{
    return send(message, true);
}

bool veyNfsHost::send(const veyNfsMessages::Message& message, bool blocking)
{
    vey::refptr<veyNetworkExchange::Service> service;
    {
        // The copied reference keeps the service alive through the write. Holding the mutex
        // instead would stall every getter for as long as a blocking write takes.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_removed || !m_service)
            return false;
        service = m_service;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    veyNfsMessages::writeMessage(&buffer, message);
    buffer.close();
    const bool written = service->write(bytes, blocking);
    // A queued write has no outcome to report yet, so its result is ignored.
    return blocking ? written : true;
}

void veyNfsHost::onReadyRead()
{
    vey::refptr<veyNetworkExchange::Service> service = this->service();
    if (!service || isRemoved())
        return;
    const QUuid peer = m_uuid;
    while (service->packetsAvailable()) {
        const QByteArray packet = service->readPacket();
        QBuffer buffer;
        buffer.setData(packet);
        buffer.open(QIODevice::ReadOnly);
        // One packet may hold several messages back to back; they are read until its bytes are
        // used up.
        while (!buffer.atEnd()) {
            veyNfsMessages::Message message;
            veyNfsMessages::readMessage(&buffer, message);
            qCDebug(lcFileTransferDetailed) << "Data received from" << peer << message;
            if (message.type == veyNfsMessages::eDeviceInfo)
                setName(message.deviceName);
            else if (message.isValid())
                emit messageReceived(this, message);
        }
        // A receiver may have removed the peer, or the peer lost its service meanwhile.
        service = this->service();
        // If the service was replaced instead, the loop goes on with the packets of the new one.
        if (!service)
            return;
    }
}

void veyNfsHost::setName(const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unchanged name stops here, so a peer that repeats its device info causes no further
        // signals.
        if (m_name == name)
            return;
        m_name = name;
    }
    emit nameChanged(m_rootUrl, name);
}

void veyNfsHost::onServicesChanged(vey::refptr<veyNetworkExchange::Host> host)
{
    vey::refptr<veyNetworkExchange::Service> old;
    vey::refptr<veyNetworkExchange::Service> now;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changes are ignored before registration, and after setRemoved() has cleared
        // m_networkHost.
        if (!host || host != m_networkHost || !m_registered)
            return;
        old = m_service;
        now = fileTransferOf(host);
        m_service = now;
    }
    // Without this, a replaced service would go on triggering reads; it also keeps a service that
    // is reported twice from being connected twice.
    if (old)
        disconnect(old.get(), nullptr, this, nullptr);
    qCDebug(lcFileTransfer) << "Host service changed from:" << old.get();
    qCDebug(lcFileTransfer) << "Host service changed to:" << now.get();
    if (!now)
        return;
    connect(now.get(), &veyNetworkExchange::Service::readyRead, this, &veyNfsHost::onReadyRead);
    connect(now.get(), &veyNetworkExchange::Service::bytesWritten, this, &veyNfsHost::bytesWritten);
    // Packets that came in before the connect raised no signal here, so they are fetched now.
    onReadyRead();
}
