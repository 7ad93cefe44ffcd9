#include "network/discovery/HostController.h"

#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"

#include <QThread>
#include <QTimer>

namespace veyDiscoverer {

namespace {
constexpr char RemoveSignature[] = "bool veyDiscoverer::HostController::removeHost(const QUuid&)";
}

HostController::HostController(const QUuid& ownUuid) : m_ownUuid(ownUuid)
{
    registerDiscoveryMetaTypes();
    m_clock.start();
}

HostController::~HostController()
{
    // Every host still known is reported gone, in uuid order.
    QList<vey::refptr<Host>> known;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        known = m_hosts.values();
    }
    for (const vey::refptr<Host>& host : known) {
        // The hosts outlive this thread in the reports still queued for the main thread; a
        // lifespan timer left running there could not be stopped by whoever drops the last
        // reference.
        for (const vey::refptr<HostAddressHelper>& helper : host->addressHelpers()) {
            QTimer* timer = helper->lifespanTimer();
            if (timer && timer->thread() == QThread::currentThread())
                timer->stop();
        }
        removeHost(host->uuid());
    }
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
    vey::refptr<Host> givesWay;
    if (m_hosts.size() >= MaxHosts || atAddress >= MaxHostsPerAddress) {
        // A full address frees a place only from its own players, so that one address cannot
        // push out the players of others.
        givesWay = playerToGiveWay(atAddress >= MaxHostsPerAddress ? &address : nullptr);
        if (!givesWay) {
            // Said once per burst: a flood must not fill the log as well.
            if (m_refused++ % 1000 == 0)
                qCWarning(lcDiscoverer)
                    << "Not taking player" << uuid << "from" << address << ":" << m_hosts.size()
                    << "players are known," << atAddress << "at that address. Refused so far:" << m_refused;
            return false;
        }
        m_hosts.remove(givesWay->uuid());
        m_takenAt.remove(givesWay->uuid());
    }
    auto host = vey::makeRefcounted<Host>(uuid, name, port, appVersion, appId);
    host->addAddress(address);
    host->moveToThread(thread());
    connect(host.get(), &Host::removed, this, &HostController::removeHost);
    m_hosts.insert(uuid, host);
    m_takenAt.insert(uuid, m_clock.elapsed());
    lock.unlock();
    if (givesWay) {
        qCDebug(lcDiscoverer) << "Player" << givesWay->uuid() << "never answered; making room for" << uuid;
        // Its expiry must not remove a later entry of the same uuid.
        disconnect(givesWay.get(), &Host::removed, this, &HostController::removeHost);
        givesWay->setAlive(false);
        vey::handOverGiven(givesWay.get());
        emit hostRemoved(givesWay);
    }
    // Its receivers on other threads take it over from here (see DiscovererThread::init).
    vey::handOverGiven(host.get());
    emit hostAdded(host);
    return true;
}

vey::refptr<Host> HostController::playerToGiveWay(const QHostAddress* atAddress) const
{
    const qint64 latest = m_clock.elapsed() - m_answerTimeMs.load();
    vey::refptr<Host> first;
    qint64 firstTaken = 0;
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it) {
        const vey::refptr<Host>& host = it.value();
        const qint64 taken = m_takenAt.value(it.key());
        if (host->isAnswered() || taken > latest || (atAddress && !host->addresses().contains(*atAddress)))
            continue;
        if (!first || taken < firstTaken) {
            first = host;
            firstTaken = taken;
        }
    }
    return first;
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
        m_takenAt.remove(uuid);
    }
    if (removed == 0) {
        qCDebug(lcDiscoverer) << RemoveSignature << "failed to remove host" << uuid;
        return false;
    }
    vey::handOverGiven(host.get());
    emit hostRemoved(host);
    return true;
}

} // namespace veyDiscoverer
