#include "network/discovery/HostController.h"

#include "core/util/LoggingCategories.h"

namespace veyDiscoverer {

namespace {
constexpr char RemoveSignature[] = "bool veyDiscoverer::HostController::removeHost(const QUuid&)";
}

HostController::HostController(const QUuid& ownUuid) : m_ownUuid(ownUuid)
{
    registerDiscoveryMetaTypes();
}

HostController::~HostController()
{
    // Every host still known is reported gone, in uuid order.
    QList<vey::refptr<Host>> known;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        known = m_hosts.values();
    }
    for (const vey::refptr<Host>& host : known)
        removeHost(host->uuid());
}

QList<vey::refptr<Host>> HostController::hosts() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_hosts.values();
}

bool HostController::addHost(QUuid uuid, QHostAddress address, QString name, ushort port, QString appId,
                             QString appVersion)
{
    if (uuid.isNull() || uuid == m_ownUuid)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto found = m_hosts.find(uuid);
    if (found != m_hosts.end()) {
        vey::refptr<Host> host = found.value();
        if (!host->addAddress(address))
            return false;
        if (host->name() != name) {
            host->setName(name);
            emit host->nameChanged();
        }
        host->setPort(port);
        emit host->portChanged();
        return false;
    }
    int atAddress = 0;
    for (const vey::refptr<Host>& known : qAsConst(m_hosts)) {
        if (known->addresses().contains(address))
            ++atAddress;
    }
    if (m_hosts.size() >= MaxHosts || atAddress >= MaxHostsPerAddress) {
        // Said once per burst: a flood must not fill the log as well.
        if (m_refused++ % 1000 == 0)
            qCWarning(lcDiscoverer) << "Not taking player" << uuid << "from" << address << ":"
                                    << m_hosts.size() << "players are known," << atAddress
                                    << "at that address. Refused so far:" << m_refused;
        return false;
    }
    auto host = vey::makeRefcounted<Host>(uuid, name, port, appVersion, appId);
    host->addAddress(address);
    host->moveToThread(thread());
    connect(host.get(), &Host::removed, this, &HostController::removeHost);
    m_hosts.insert(uuid, host);
    lock.unlock();
    emit hostAdded(host);
    return true;
}

bool HostController::removeHost(QUuid uuid)
{
    if (uuid.isNull())
        return false;
    vey::refptr<Host> host;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        host = m_hosts.value(uuid);
    }
    if (!host) {
        qCDebug(lcDiscoverer) << RemoveSignature << "tried to remove unknown host";
        return false;
    }
    host->setAlive(false);
    int removed = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        removed = m_hosts.remove(uuid);
    }
    if (removed == 0) {
        qCDebug(lcDiscoverer) << RemoveSignature << "failed to remove host" << uuid;
        return false;
    }
    emit hostRemoved(host);
    return true;
}

} // namespace veyDiscoverer
