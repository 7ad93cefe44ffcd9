/*
 * Keeps an in-memory picture of the connection manager's technologies, services and agents and
 * turns changes in it into signals and list rows. Requests travel outward through setters that
 * leave the cached value alone; values come back through report() and reportPowered(), which
 * update the cache and then signal. NetworkManager holds the shared lists, and setServices()
 * announces a new one to the TechnologyModel objects. A model notes the change, applies it at once
 * or after inhibition ends, and edits its rows one by one. With a bus attached, the manager
 * forwards agents and their replies to it.
 */
#include "platform/connectionmanager/ConnectionManager.h"

#include "platform/connectionmanager/ConnectionManagerBus.h"

#include "core/util/LoggingCategories.h"
#include "core/util/SysRoot.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>

NetworkService::NetworkService(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

bool NetworkService::connecting() const
{
    // A service without a "State" property reads as "idle", so it counts as not connecting.
    const QString now = state();
    return now == QLatin1String("association") || now == QLatin1String("configuration");
}

void NetworkService::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

void NetworkService::setAutoConnect(bool autoConnect)
{
    m_sentAutoConnects.append(autoConnect);
    // The in-memory daemon reports the change on the next turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, autoConnect] {
            report({{QStringLiteral("AutoConnect"), autoConnect}});
        },
        Qt::QueuedConnection);
}

void NetworkService::report(const QVariantMap& changed)
{
    // The old values are taken before the cache changes, because the signals below depend on the
    // difference. A first report of "idle" is no state change, since a missing state already reads
    // as "idle".
    const bool autoConnectBefore = autoConnect();
    const QString stateBefore = state();
    for (auto it = changed.begin(); it != changed.end(); ++it)
        m_properties.insert(it.key(), it.value());
    // Sent once for the whole report, after the last value is stored, so a slot reading several
    // properties sees them all updated.
    emit propertiesChanged();
    if (autoConnect() != autoConnectBefore)
        emit autoConnectChanged(autoConnect());
    if (changed.contains(QStringLiteral("State")) && state() != stateBefore) {
        const QString now = state();
        // The connected flag is settled before stateChanged() goes out, so its listeners read a
        // matching connected(). Going from "ready" to "online" signals the state but not
        // connectedChanged(), as both count as connected.
        setConnected(now == QLatin1String("ready") || now == QLatin1String("online"));
        emit stateChanged(now);
    }
}

TechnologyModel::TechnologyModel(QObject* parent) : QAbstractListModel(parent)
{
    // Making a model also makes the manager if it is the first to ask for it, and that attaches
    // the system bus.
    QObject::connect(NetworkManager::instance(), &NetworkManager::servicesChanged, this,
                     &TechnologyModel::onServicesChanged);
}

int TechnologyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_services.size());
}

QVariant TechnologyModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != ServiceRole)
        return {};
    NetworkService* service = get(index.row());
    return service ? QVariant::fromValue<QObject*>(service) : QVariant();
}

QHash<int, QByteArray> TechnologyModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ServiceRole, "networkService");
    return names;
}

NetworkService* TechnologyModel::get(int row) const
{
    // Both ends are checked while the row is still signed: -1, the row of an invalid index, would
    // turn into a huge number as size_t.
    return row >= 0 && row < int(m_services.size()) ? m_services[size_t(row)].data() : nullptr;
}

void TechnologyModel::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    // The rows are fetched again for the new name, or after inhibition ends. An empty name fetches
    // nothing.
    onServicesChanged();
}

void TechnologyModel::setChangesInhibited(bool inhibited)
{
    if (m_inhibited == inhibited)
        return;
    // The flag changes before the signal and the catch-up, so updates started from either already
    // see the new setting.
    m_inhibited = inhibited;
    emit changesInhibitedChanged(inhibited);
    if (!inhibited)
        updateServiceList();
}

void TechnologyModel::requestScan()
{
    // Counts the requests made, including those for which the manager knows no such technology.
    ++m_scans;
    if (NetworkTechnology* technology = NetworkManager::instance()->getTechnology(m_name))
        technology->scan();
}

void TechnologyModel::watch(NetworkService* service)
{
    // The connection is not cut when a row leaves, so a service that comes back is watched a
    // second time. The unique connection keeps its signal from being forwarded twice.
    QObject::connect(service, &NetworkService::connectedChanged, this, &TechnologyModel::connectedChanged,
                     Qt::UniqueConnection);
}

void TechnologyModel::insertService(int row, NetworkService* service)
{
    if (service) {
        // Being the parent is also the mark by which followDaemon() recognises the model's own
        // services and leaves their rows alone.
        service->setParent(this);
        watch(service);
    }
    m_pending.push_back({row, service});
    if (!m_inhibited)
        updateServiceList();
}

void TechnologyModel::removeService(int row)
{
    m_pending.push_back({row, nullptr});
    if (!m_inhibited)
        updateServiceList();
}

void TechnologyModel::onServicesChanged()
{
    if (m_name.isEmpty())
        return;
    // A flag is enough, because followDaemon() reads the manager's current list: three list
    // changes during inhibition end in one comparison.
    m_daemonListChanged = true;
    if (!m_inhibited)
        updateServiceList();
}

void TechnologyModel::updateServiceList()
{
    std::vector<Change> changes;
    // Taking the queue away before the first signal means that a slot which queues another change
    // does not alter the vector being walked.
    changes.swap(m_pending);
    for (const Change& change : changes) {
        if (change.service) {
            // An insertion outside the list goes to its nearest end: with two rows, row 7 becomes
            // 2 and row -1 becomes 0. A removal outside the list is skipped instead.
            const int row = qBound(0, change.row, int(m_services.size()));
            beginInsertRows(QModelIndex(), row, row);
            m_services.insert(m_services.begin() + row, change.service);
            endInsertRows();
        } else if (change.row >= 0 && change.row < int(m_services.size())) {
            beginRemoveRows(QModelIndex(), change.row, change.row);
            delete m_services[size_t(change.row)].data();
            m_services.erase(m_services.begin() + change.row);
            endRemoveRows();
        } else {
            continue;
        }
        emit countChanged();
    }
    if (m_daemonListChanged) {
        // Cleared before the rows change, so a list change signalled meanwhile sets it again and
        // is not lost.
        m_daemonListChanged = false;
        followDaemon();
    }
}

// The rows become the daemon's list in its order: gone services leave, new ones come in at
// their place and moved ones move, so that views keep the rows that stay.
void TechnologyModel::followDaemon()
{
    const QVector<NetworkService*> wanted = NetworkManager::instance()->getServices(m_name);
    // Walking from the last row up keeps the rows still to visit at their numbers when one is
    // erased. Rows whose service has been destroyed go as well, since their pointer is null.
    for (int row = int(m_services.size()) - 1; row >= 0; --row) {
        NetworkService* service = m_services[size_t(row)].data();
        // Services of the in-memory backend are the model's own and stay.
        if (service && service->parent() == this)
            continue;
        if (service && wanted.contains(service))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_services.erase(m_services.begin() + row);
        endRemoveRows();
        emit countChanged();
    }
    for (int i = 0; i < wanted.size(); ++i) {
        NetworkService* service = wanted[i];
        const auto at = std::find(m_services.begin(), m_services.end(), service);
        const int target = std::min(i, int(m_services.size()));
        if (at == m_services.end()) {
            // Watched before the row is announced, so a connection change set off by the insertion
            // is already forwarded.
            watch(service);
            beginInsertRows(QModelIndex(), target, target);
            m_services.insert(m_services.begin() + target, service);
            endInsertRows();
            emit countChanged();
            continue;
        }
        const int from = int(at - m_services.begin());
        if (from == target)
            continue;
        // Qt counts the destination in the rows as they are before the move, so a move down from 0
        // to 2 must be given as 3. With rows A, B, C and wanted C, A, B, C goes from 2 to 0 with
        // destination 0, after which A and B are already in place.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), target > from ? target + 1 : target);
        // Copied out first, because the erase overwrites or destroys the element it came from.
        const QPointer<NetworkService> moved = m_services[size_t(from)];
        m_services.erase(m_services.begin() + from);
        m_services.insert(m_services.begin() + target, moved);
        endMoveRows();
    }
}

NetworkTechnology::NetworkTechnology(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

void NetworkTechnology::setPowered(bool powered)
{
    m_sentPowered.append(powered);
    // The technology is the context of the queued call, so the call is dropped if the object is
    // destroyed before the event loop gets to it.
    QMetaObject::invokeMethod(
        this, [this, powered] { reportPowered(powered); }, Qt::QueuedConnection);
}

void NetworkTechnology::reportPowered(bool powered)
{
    if (m_powered == powered)
        return;
    m_powered = powered;
    emit poweredChanged(powered);
}

UserAgent::~UserAgent()
{
    // This runs before the QObject destructor clears the manager's QPointer, so the agent can
    // still be found in the list by its address.
    NetworkManager::instance()->unregisterAgent(this);
}

void UserAgent::setAgentPath(const QString& path)
{
    if (m_path == path)
        return;
    // The old registration is withdrawn before the path changes, and the new path is stored before
    // registering, as the bus reads agentPath() then. An empty path leaves the agent unregistered.
    NetworkManager::instance()->unregisterAgent(this);
    m_path = path;
    if (!m_path.isEmpty())
        NetworkManager::instance()->registerAgent(this);
}

void UserAgent::sendUserReply(const QVariantMap& reply)
{
    NetworkManager* manager = NetworkManager::instance();
    // Only the in-memory backend keeps the answers: on the daemon's bus a passphrase is sent
    // and forgotten.
    if (!manager->followsBus())
        m_replies.append(reply);
    manager->replyToAgent(this, reply);
}

NetworkManager* NetworkManager::instance()
{
    // The manager is returned even when no bus answers. Nothing that connectToBus() runs may call
    // instance(), because the static is still being initialised at that point.
    static NetworkManager* manager = [] {
        auto* made = new NetworkManager;
        made->connectToBus(systemBusAddress());
        return made;
    }();
    return manager;
}

// Defined here because destroying the unique_ptr needs the complete ConnectionManagerBus, which
// the header only declares.
NetworkManager::~NetworkManager() = default;

QString NetworkManager::systemBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    // A run in a device folder of its own has its bus there, as the drive mounting finds it.
    return address.isEmpty() ? QStringLiteral("unix:path=") +
                                   vey::devicePath(QStringLiteral("/var/run/dbus/system_bus_socket"))
                             : address;
}

bool NetworkManager::connectToBus(const QString& address)
{
    // The old bus goes first whatever comes of the new one: after a failed attempt the manager
    // follows no bus.
    disconnectFromBus();
    auto bus = std::make_unique<ConnectionManagerBus>(*this, address);
    if (!bus->isConnected())
        return false;
    m_bus = std::move(bus);
    // Agents are handed over before follow(), whose first requests register them with the daemon.
    // Handed over afterwards, they would be registered twice.
    for (const QPointer<UserAgent>& agent : m_agents)
        if (agent)
            m_bus->registerAgent(agent);
    m_bus->follow();
    return true;
}

void NetworkManager::disconnectFromBus()
{
    if (!m_bus)
        return;
    // The bus's technologies and services go with it; the lists are emptied first.
    setServices({});
    // The technologies are deleted while the bus still exists, since those made by the bus use it
    // in their destructors.
    removeAllTechnologies();
    m_bus.reset();
}

QVector<NetworkTechnology*> NetworkManager::technologiesList() const
{
    QVector<NetworkTechnology*> list;
    for (const auto& entry : m_technologies)
        if (entry.second)
            list.append(entry.second.data());
    return list;
}

NetworkTechnology* NetworkManager::getTechnology(const QString& type) const
{
    for (const auto& entry : m_technologies)
        if (entry.first == type && entry.second)
            return entry.second.data();
    return nullptr;
}

QVector<NetworkService*> NetworkManager::getServices(const QString& type) const
{
    QVector<NetworkService*> list;
    for (const QPointer<NetworkService>& service : m_services)
        if (service && service->type() == type)
            list.append(service.data());
    return list;
}

void NetworkManager::addTechnology(const QString& type, NetworkTechnology* technology)
{
    if (technology)
        technology->setParent(this);
    m_technologies.append({type, technology});
    emit technologiesChanged();
}

void NetworkManager::removeTechnology(const QString& type)
{
    // Walks backwards because remove() shifts the later entries down.
    for (int i = m_technologies.size() - 1; i >= 0; --i)
        if (m_technologies[i].first == type) {
            delete m_technologies[i].second.data();
            m_technologies.remove(i);
        }
    emit technologiesChanged();
}

// Entries whose technology was already destroyed are dropped along with the match; deleting their
// null pointer does nothing. The signal is sent if something left the list.
void NetworkManager::removeTechnologyAt(const QString& path)
{
    bool removed = false;
    for (int i = m_technologies.size() - 1; i >= 0; --i)
        if (!m_technologies[i].second || m_technologies[i].second->path() == path) {
            delete m_technologies[i].second.data();
            m_technologies.remove(i);
            removed = true;
        }
    if (removed)
        emit technologiesChanged();
}

void NetworkManager::removeAllTechnologies()
{
    if (m_technologies.isEmpty())
        return;
    for (const auto& entry : m_technologies)
        delete entry.second.data();
    m_technologies.clear();
    emit technologiesChanged();
}

void NetworkManager::setServices(const QVector<NetworkService*>& services)
{
    QVector<QPointer<NetworkService>> list;
    for (NetworkService* service : services)
        list.append(service);
    // Identity and order are compared, not properties: A, B against B, A is a change, while a new
    // signal strength is not.
    if (list == m_services)
        return;
    // Stored before the signal, because the models call getServices() from their slot.
    m_services = list;
    emit servicesChanged();
}

void NetworkManager::registerAgent(UserAgent* agent)
{
    if (!agent || m_agents.contains(agent))
        return;
    // The agent is remembered without a bus too, and connectToBus() passes it on later.
    m_agents.append(agent);
    if (m_bus)
        m_bus->registerAgent(agent);
}

void NetworkManager::unregisterAgent(UserAgent* agent)
{
    const int at = m_agents.indexOf(agent);
    if (at < 0)
        return;
    m_agents.remove(at);
    if (m_bus)
        m_bus->unregisterAgent(agent);
}

void NetworkManager::replyToAgent(UserAgent* agent, const QVariantMap& reply)
{
    if (m_bus)
        m_bus->reply(agent, reply);
}

QVector<UserAgent*> NetworkManager::agents() const
{
    QVector<UserAgent*> list;
    for (const QPointer<UserAgent>& agent : m_agents)
        if (agent)
            list.append(agent.data());
    return list;
}
