/*
 * Tracks one discovered player and the addresses it is heard at, each kept alive by its own timer.
 * Host::addAddress creates a helper or renews a known one; when a helper's timer runs out, it
 * signals the host, which drops it. Losing the last address makes the host emit removed, to which
 * HostController reacts. m_mutex guards the name and the address list and is released before
 * signals go out, so that slots may call back into the host.
 */
#include "network/discovery/Host.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QVariant>

namespace veyDiscoverer {

void registerDiscoveryMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QHostAddress>("QHostAddress");
        qRegisterMetaType<QList<QHostAddress>>("QList<QHostAddress>");
        qRegisterMetaType<vey::refptr<veyDiscoverer::Host>>("vey::refptr<veyDiscoverer::Host>");
        qRegisterMetaType<vey::refptr<veyDiscoverer::HostAddressHelper>>(
            "vey::refptr<veyDiscoverer::HostAddressHelper>");
        // Queued connections look a type up by its name as written in the signature, so the short
        // spelling is registered as well.
        qRegisterMetaType<vey::refptr<veyDiscoverer::HostAddressHelper>>("vey::refptr<HostAddressHelper>");
        return true;
    }();
    Q_UNUSED(registered);
}

HostAddressHelper::HostAddressHelper(const QHostAddress& address)
    : m_created(std::chrono::steady_clock::now()), m_address(address), m_timer(new QTimer)
{
    registerDiscoveryMetaTypes();
    m_timer->setObjectName(QStringLiteral("Lifespan Timer"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &HostAddressHelper::onTimeout);
}

// The last reference may be dropped on another thread, while a running QTimer may only be stopped
// on its own. m_timer is null once the lifespan has run out.
HostAddressHelper::~HostAddressHelper()
{
    if (m_timer) {
        // A timer whose thread has ended gets no deleteLater any more.
        QThread* owner = m_timer->thread();
        if (!owner || owner == QThread::currentThread() || owner->isFinished())
            delete m_timer;
        else
            m_timer->deleteLater();
    }
}

void HostAddressHelper::setPing(int64_t ping)
{
    // The exchange compares and stores in one step, so setting the same ping twice signals once.
    if (m_ping.exchange(ping) != ping)
        emit pingChanged();
}

void HostAddressHelper::restartLifespan()
{
    if (!m_timer)
        return;
    // Simulated disconnects: an address stops being renewed a minute after it came.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->property("SimDisconnects").toBool()) {
        const float age = float(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - m_created)
                                    .count()) /
                          1e9f;
        // The running countdown is left alone, so an address last renewed at 59 s drops out at
        // about 64 s. A greeting after that makes a new helper with a new m_created.
        if (age > 60.0f)
            return;
    }
    m_timer->start(LifespanMs);
}

void HostAddressHelper::onTimeout()
{
    if (m_timer) {
        m_timer->disconnect();
        // This runs inside the timer's own signal, so the timer must not be deleted directly.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    // The reference passed along keeps this helper alive while the host takes it off its list.
    emit removeAddressHelper(vey::refptr<HostAddressHelper>(this));
}

Host::Host(const QUuid& uuid, const QString& name, quint16 port, const QString& appVersion,
           const QString& appId)
    : m_uuid(uuid), m_name(name), m_port(port), m_appVersion(appVersion), m_appId(appId)
{
    registerDiscoveryMetaTypes();
}

Host::~Host() = default;

QString Host::name() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_name;
}

void Host::setName(const QString& name)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_name = name;
}

QList<QHostAddress> Host::addresses() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    QList<QHostAddress> list;
    for (const vey::refptr<HostAddressHelper>& helper : m_addresses)
        list << helper->address();
    return list;
}

QStringList Host::addressStrings() const
{
    // addresses() takes m_mutex itself, and it is not recursive, so it must not be held here.
    QStringList list;
    for (const QHostAddress& address : addresses())
        list << address.toString();
    return list;
}

QList<vey::refptr<HostAddressHelper>> Host::addressHelpers() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_addresses;
}

bool Host::addAddress(const QHostAddress& address)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (const vey::refptr<HostAddressHelper>& helper : m_addresses) {
        if (helper->address() == address) {
            // A copy of its own, because the list may change once the lock is released.
            vey::refptr<HostAddressHelper> known = helper;
            lock.unlock();
            known->restartLifespan();
            emit beacon();
            return true;
        }
    }
    // Checked after the search, so known addresses are still renewed when the list is full.
    if (m_addresses.size() >= MaxAddresses)
        return false;
    auto helper = vey::makeRefcounted<HostAddressHelper>(address);
    // The timer is started on the thread that made it, and moveToThread restarts it on the target.
    // It has no parent, so it needs a move of its own.
    helper->restartLifespan();
    helper->moveToThread(thread());
    helper->lifespanTimer()->moveToThread(thread());
    m_addresses.append(helper);
    connect(helper.get(), &HostAddressHelper::removeAddressHelper, this, &Host::onRemoveAddressHelper);
    connect(helper.get(), &HostAddressHelper::pingChanged, this, &Host::pingChanged);
    lock.unlock();
    emit addressesChanged();
    emit beacon();
    return true;
}

// With two addresses, the first to expire brings only addressesChanged; the second brings removed
// as well. Whether the list is empty is noted under the lock, as it may change afterwards.
void Host::onRemoveAddressHelper(vey::refptr<HostAddressHelper> hostAddressHelper)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const int at = m_addresses.indexOf(hostAddressHelper);
    if (at >= 0) {
        m_addresses.removeAt(at);
        const bool empty = m_addresses.isEmpty();
        lock.unlock();
        emit addressesChanged();
        if (empty)
            emit removed(m_uuid);
        return;
    }
    const bool empty = m_addresses.isEmpty();
    lock.unlock();
    if (empty)
        emit removed(m_uuid);
}

} // namespace veyDiscoverer
