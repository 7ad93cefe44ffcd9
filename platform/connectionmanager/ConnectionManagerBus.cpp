/*
 * Connects the client classes to the daemon over D-Bus. Requests leave as asynchronous calls
 * through send(); list replies and signals come back, are turned into plain Qt values and update
 * the cached objects, and the result is published to NetworkManager. follow() subscribes first and
 * then loads the lists, while clear() withdraws everything when the daemon leaves or restarts.
 * Agents are exported as D-Bus objects and hold one pending input request until it is answered or
 * cancelled. Services, technologies and agent objects refer to the bus object, so they must be
 * gone before its connection is closed.
 */
#include "platform/connectionmanager/ConnectionManagerBus.h"

#include "platform/connectionmanager/ConnectionManager.h"

#include "core/util/LoggingCategories.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDebug>

namespace {

const QString kDaemon = QStringLiteral("net.connman");
const QString kManager = QStringLiteral("net.connman.Manager");
const QString kService = QStringLiteral("net.connman.Service");
const QString kTechnology = QStringLiteral("net.connman.Technology");
// Each backend has a connection of its own, never one a backend before it used.
int connections = 0;
// The daemon answers a connect or a scan only when it is done; a join with a password typed
// on the screen can take that long.
constexpr int kLongCallMs = 180000;

// Values inside variants arrive as D-Bus arguments: dictionaries become maps, arrays of text
// string lists, so that the views read them as plain values.
QVariant plain(const QVariant& value)
{
    // A variant can hold another variant, so unwrapping repeats until the value inside is reached.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    // The const matters: it selects the reading overloads of calls such as beginMapEntry(), whose
    // non-const forms are for writing.
    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString key;
            QVariant item;
            argument.beginMapEntry();
            argument >> key >> item;
            argument.endMapEntry();
            // Entries are converted in turn, so a dictionary inside a dictionary ends as a nested
            // QVariantMap. That is the form ipv4() and ethernet() need for their toMap().
            map.insert(key, plain(item));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            QVariant item;
            argument >> item;
            list.append(plain(item));
        }
        argument.endArray();
        return list;
    }
    default:
        // Other kinds, such as structures, stay wrapped as they came.
        return value;
    }
}

QVariantMap plainMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), plain(it.value()));
    return out;
}

// a(oa{sv}): the daemon's lists of technologies and services.
QList<QPair<QString, QVariantMap>> objectList(const QVariant& value)
{
    QList<QPair<QString, QVariantMap>> list;
    // A value of an unexpected type gives an empty list, which callers treat like a list without
    // entries.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return list;
    // Const for the same reason as in plain(): beginStructure() has a reading and a writing form.
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return list;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        QVariantMap properties;
        argument.beginStructure();
        argument >> path >> properties;
        argument.endStructure();
        list.append({path.path(), plainMap(properties)});
    }
    argument.endArray();
    return list;
}

} // namespace

// The daemon's service: requests go to the daemon, the cache follows its PropertyChanged.
class ConnectionManagerBusService : public NetworkService
{
    Q_OBJECT

public:
    ConnectionManagerBusService(ConnectionManagerBus& bus, const QString& path)
        : NetworkService(path, &bus), m_bus(bus)
    {
        // The subscription names this object's path, so each service hears its own changes. It is
        // made before applyServices() reports the first values, and the slot is matched by its
        // text signature, which must stay in step with the method below.
        m_bus.bus().connect(kDaemon, path, kService, QStringLiteral("PropertyChanged"), this,
                            SLOT(onPropertyChanged(QString, QDBusVariant)));
    }
    ~ConnectionManagerBusService() override
    {
        // This needs a live connection, which is why the bus destructor deletes the services
        // before it lets the connection go.
        m_bus.bus().disconnect(kDaemon, path(), kService, QStringLiteral("PropertyChanged"), this,
                               SLOT(onPropertyChanged(QString, QDBusVariant)));
    }

    void setAutoConnect(bool autoConnect) override
    {
        m_sentAutoConnects.append(autoConnect);
        // The cached value is left alone until PropertyChanged arrives. The second argument is
        // wrapped in QDBusVariant because SetProperty takes a variant, not a bare boolean.
        m_bus.send(path(), kService, QStringLiteral("SetProperty"),
                   {QStringLiteral("AutoConnect"), QVariant::fromValue(QDBusVariant(autoConnect))});
    }
    void requestConnect() override
    {
        ++m_connectRequests;
        m_bus.send(path(), kService, QStringLiteral("Connect"), {}, kLongCallMs);
    }
    void requestDisconnect() override
    {
        ++m_disconnectRequests;
        m_bus.send(path(), kService, QStringLiteral("Disconnect"));
    }
    void remove() override
    {
        ++m_removeRequests;
        m_bus.send(path(), kService, QStringLiteral("Remove"));
    }

private slots:
    void onPropertyChanged(const QString& name, const QDBusVariant& value)
    {
        // A single change takes the same path as a full list, so report() compares it with the
        // cache and sends the matching signals.
        report({{name, plain(value.variant())}});
    }

private:
    ConnectionManagerBus& m_bus;
};

// Made without a parent: NetworkManager::addTechnology() takes it over and the manager's remove
// methods delete it. It still refers to the bus, so the manager must drop it before the bus is
// gone.
class ConnectionManagerBusTechnology : public NetworkTechnology
{
    Q_OBJECT

public:
    ConnectionManagerBusTechnology(ConnectionManagerBus& bus, const QString& path,
                                   const QVariantMap& properties)
        : NetworkTechnology(path), m_bus(bus)
    {
        // Set before anyone can be connected to the new object, so the first value goes out
        // unheard and is read through powered(). A missing "Powered" counts as off.
        reportPowered(properties.value(QStringLiteral("Powered")).toBool());
        m_bus.bus().connect(kDaemon, path, kTechnology, QStringLiteral("PropertyChanged"), this,
                            SLOT(onPropertyChanged(QString, QDBusVariant)));
    }
    ~ConnectionManagerBusTechnology() override
    {
        m_bus.bus().disconnect(kDaemon, path(), kTechnology, QStringLiteral("PropertyChanged"), this,
                               SLOT(onPropertyChanged(QString, QDBusVariant)));
    }

    void setPowered(bool powered) override
    {
        m_sentPowered.append(powered);
        m_bus.send(path(), kTechnology, QStringLiteral("SetProperty"),
                   {QStringLiteral("Powered"), QVariant::fromValue(QDBusVariant(powered))});
    }
    void scan() override { m_bus.send(path(), kTechnology, QStringLiteral("Scan"), {}, kLongCallMs); }

private slots:
    void onPropertyChanged(const QString& name, const QDBusVariant& value)
    {
        // Changes of the technology's other properties are ignored.
        if (name == QLatin1String("Powered"))
            reportPowered(value.variant().toBool());
    }

private:
    ConnectionManagerBus& m_bus;
};

// The agent object the daemon calls. Its input request is answered later, when the user has
// typed the passphrase (or never, when the daemon cancels it first).
class ConnectionManagerBusAgent : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.connman.Agent")

public:
    ConnectionManagerBusAgent(ConnectionManagerBus& bus, UserAgent* agent)
        : QObject(&bus), m_bus(bus), m_agent(agent)
    {
    }

    void reply(const QVariantMap& reply)
    {
        const char* signature = "void UserAgent::sendUserReply(const QVariantMap&)";
        // The request may have been answered, cancelled or released while the user was typing. The
        // reply is then dropped, as there is no call left to answer.
        if (!m_pending) {
            qCInfo(lcNetworkWifi).noquote() << signature << "No input request is waiting for a reply";
            return;
        }
        m_bus.bus().send(m_pending->createReply(QVariant::fromValue(reply)));
        // Forgotten once answered, so a second reply cannot go out for the same call.
        m_pending.reset();
    }
    void cancelPending()
    {
        // The daemon's call is still open, and an error reply ends it instead of leaving the
        // daemon to wait for its timeout.
        if (m_pending)
            m_bus.bus().send(m_pending->createErrorReply(QStringLiteral("net.connman.Agent.Error.Canceled"),
                                                         QStringLiteral("The agent is going away")));
        m_pending.reset();
    }

public slots:
    // These slots are exported as the methods of the agent interface, so their names and
    // parameters are part of the D-Bus protocol and cannot be changed freely. The trailing
    // QDBusMessage is not an argument of the call: Qt fills in the message itself.
    void Release(const QDBusMessage& message)
    {
        if (fromDaemon(message))
            m_pending.reset();
    }
    void ReportError(const QDBusObjectPath& service, const QString& error, const QDBusMessage& message)
    {
        // The sender is checked first, so a foreign caller gets its refusal even when the agent is
        // already gone.
        if (fromDaemon(message) && m_agent)
            emit m_agent->errorReported(service.path(), error);
    }
    void RequestBrowser(const QDBusObjectPath&, const QString&, const QDBusMessage& message)
    {
        if (!fromDaemon(message))
            return;
        // Turns off the reply Qt would send when the slot returns, leaving the error below as the
        // one answer.
        message.setDelayedReply(true);
        m_bus.bus().send(message.createErrorReply(QStringLiteral("net.connman.Agent.Error.Canceled"),
                                                  QStringLiteral("The player has no browser")));
    }
    QVariantMap RequestInput(const QDBusObjectPath& service, const QVariantMap& fields,
                             const QDBusMessage& message)
    {
        if (!fromDaemon(message))
            return {};
        // A request still waiting is answered as cancelled: the daemon asks again.
        cancelPending();
        // The empty map returned at the end is therefore not sent; the real answer is made from
        // the stored message in reply() or cancelPending().
        message.setDelayedReply(true);
        // Stored before the signal, so a slot that answers at once through sendUserReply() already
        // finds the request.
        m_pending = std::make_unique<QDBusMessage>(message);
        if (m_agent)
            emit m_agent->userInputRequested(service.path(), plainMap(fields));
        return {};
    }
    void Cancel(const QDBusMessage& message)
    {
        if (!fromDaemon(message))
            return;
        // The daemon has given up this request, so it gets no reply. Clearing it before the signal
        // means a late passphrase is logged as unexpected and not sent.
        m_pending.reset();
        if (m_agent)
            emit m_agent->userInputCanceled();
    }

private:
    // Anyone on the bus can call the agent; only the daemon gets an answer (the passphrase
    // typed next would go to the caller).
    bool fromDaemon(const QDBusMessage& message)
    {
        // An incoming message carries the sender's unique bus name, such as ":1.42", not the name
        // it registered, so the daemon's current owner name is looked up for the comparison.
        // Asking on each call keeps this right after a daemon restart, at the price of a blocking
        // call to the bus.
        const QDBusReply<QString> owner = m_bus.bus().interface()->serviceOwner(kDaemon);
        if (owner.isValid() && message.service() == owner.value())
            return true;
        qCWarning(lcNetworkWifi).noquote() << "ConnectionManagerBus"
                                           << "Refused an agent call from" << message.service();
        // The refusal is answered here, so callers just return when they get false; the value they
        // return is not sent.
        message.setDelayedReply(true);
        m_bus.bus().send(message.createErrorReply(
            QDBusError::AccessDenied, QStringLiteral("Only the connection manager asks the agent")));
        return false;
    }

    ConnectionManagerBus& m_bus;
    // Becomes null when the agent is destroyed, hence the checks before its signals are emitted.
    QPointer<UserAgent> m_agent;
    // Set from the arrival of an input request until it is answered, cancelled or released.
    std::unique_ptr<QDBusMessage> m_pending;
};

// Qt hands back an existing connection when a name is used again, so the counter gives each object
// a name of its own. A failed connection is logged here and left to the caller, who must check
// isConnected() before calling follow().
ConnectionManagerBus::ConnectionManagerBus(NetworkManager& manager, const QString& address)
    : m_manager(manager), m_name(QStringLiteral("qm25-connection-manager-%1").arg(++connections)),
      m_bus(QDBusConnection::connectToBus(address, m_name))
{
    if (!m_bus.isConnected())
        qCInfo(lcNetworkWifi).noquote() << "ConnectionManagerBus"
                                        << "No bus at" << address << m_bus.lastError().message();
}

ConnectionManagerBus::~ConnectionManagerBus()
{
    // Pending requests are answered while the connection is still open, and the objects are
    // withdrawn from the bus before they are deleted.
    for (ConnectionManagerBusAgent* agent : qAsConst(m_agents)) {
        agent->cancelPending();
        m_bus.unregisterObject(agent->property("agentPath").toString());
    }
    qDeleteAll(m_agents);
    m_agents.clear();
    // A bus that never answered gave the manager nothing to take back.
    if (m_watcher)
        clear();
    // The services leave their bus signals while the connection is still ours (as children
    // they would go after it).
    qDeleteAll(findChildren<ConnectionManagerBusService*>(QString(), Qt::FindDirectChildrenOnly));
    // Calls still in flight are dropped with the connection they were sent on.
    qDeleteAll(findChildren<QDBusPendingCallWatcher*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_watcher;
    // Qt closes a named connection when its last QDBusConnection goes. This member is one of them,
    // so it is replaced by an empty connection before the name is given up.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_name);
}

void ConnectionManagerBus::follow()
{
    auto* watcher = new QDBusServiceWatcher(kDaemon, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration);
    // Besides being the watcher, this marks the bus as following: registerAgent() then contacts
    // the daemon itself, and the destructor knows there is something to clear.
    m_watcher = watcher;
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
                     &ConnectionManagerBus::onDaemonRegistered);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                     &ConnectionManagerBus::onDaemonUnregistered);
    // The signals are subscribed to before the lists are requested, so a change between the two is
    // not missed. A technology that arrives both ways is recognised by its path in
    // onTechnologyAdded().
    m_bus.connect(kDaemon, QStringLiteral("/"), kManager, QStringLiteral("TechnologyAdded"), this,
                  SLOT(onTechnologyAdded(QDBusObjectPath, QVariantMap)));
    m_bus.connect(kDaemon, QStringLiteral("/"), kManager, QStringLiteral("TechnologyRemoved"), this,
                  SLOT(onTechnologyRemoved(QDBusObjectPath)));
    // The slot takes the whole message, since both arguments are arrays that are unpacked by hand.
    m_bus.connect(kDaemon, QStringLiteral("/"), kManager, QStringLiteral("ServicesChanged"), this,
                  SLOT(onServicesChanged(QDBusMessage)));
    // Whether the daemon is there is asked without waiting: the answer to the list requests
    // tells (an error when it is not).
    load();
}

void ConnectionManagerBus::onDaemonRegistered()
{
    qCInfo(lcNetworkWifi).noquote() << "ConnectionManagerBus"
                                    << "The connection manager is there";
    // A newly started daemon has its own objects and knows no agents, so what the former one gave
    // is dropped before load() fetches the lists and registers the agents again.
    clear();
    load();
}

void ConnectionManagerBus::onDaemonUnregistered()
{
    qCInfo(lcNetworkWifi).noquote() << "ConnectionManagerBus"
                                    << "The connection manager went away";
    // The exported agents stay in m_agents, ready to be registered when the daemon returns.
    clear();
}

void ConnectionManagerBus::load()
{
    const auto call = [this](const QString& method, auto handle) {
        const QDBusMessage message =
            QDBusMessage::createMethodCall(kDaemon, QStringLiteral("/"), kManager, method);
        // As a child of the bus object, the watcher is deleted with it, and a late answer then
        // finds no handler to run.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        // The method name and the handler are captured by value, because load() has long returned
        // when the answer comes.
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, this, [method, handle](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage answer = w->reply();
                // An absent daemon ends here with an error. The lists stay empty until
                // onDaemonRegistered() loads them again.
                if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
                    qCInfo(lcNetworkWifi).noquote()
                        << "ConnectionManagerBus" << method << "failed:" << answer.errorName()
                        << answer.errorMessage();
                    return;
                }
                handle(objectList(answer.arguments().constFirst()));
            });
    };
    // Listed technologies take the same path as announced ones, so both get the same check for
    // duplicates.
    call(QStringLiteral("GetTechnologies"), [this](const QList<QPair<QString, QVariantMap>>& list) {
        for (const auto& entry : list)
            onTechnologyAdded(QDBusObjectPath(entry.first), entry.second);
    });
    call(QStringLiteral("GetServices"),
         [this](const QList<QPair<QString, QVariantMap>>& list) { applyServices(list, {}); });
    for (auto it = m_agents.begin(); it != m_agents.end(); ++it)
        send(QStringLiteral("/"), kManager, QStringLiteral("RegisterAgent"),
             {QVariant::fromValue(QDBusObjectPath(it.key()->agentPath()))});
}

void ConnectionManagerBus::clear()
{
    // The empty list is published first, so the models remove their rows while the services still
    // exist.
    m_manager.setServices({});
    m_manager.removeAllTechnologies();
    // The models dropped their rows above; the services go after the current event.
    for (ConnectionManagerBusService* service : m_services)
        service->deleteLater();
    m_services.clear();
    m_order.clear();
}

void ConnectionManagerBus::onTechnologyAdded(const QDBusObjectPath& path, const QVariantMap& properties)
{
    const QVariantMap values = plainMap(properties);
    // The type, for example "wifi", is the key under which getTechnology() finds the technology
    // later.
    const QString type = values.value(QStringLiteral("Type")).toString();
    // A known path keeps its object, which has been following its own PropertyChanged since it was
    // made.
    for (NetworkTechnology* known : m_manager.technologiesList())
        if (known->path() == path.path())
            return;
    m_manager.addTechnology(type, new ConnectionManagerBusTechnology(*this, path.path(), values));
}

void ConnectionManagerBus::onTechnologyRemoved(const QDBusObjectPath& path)
{
    m_manager.removeTechnologyAt(path.path());
}

void ConnectionManagerBus::onServicesChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries the changed services and the removed paths; a shorter message is ignored.
    if (arguments.size() < 2)
        return;
    QStringList removed;
    const QVariant gone = arguments.at(1);
    // If the second argument is not an array to unpack, nothing counts as removed.
    if (gone.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = gone.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusObjectPath path;
            argument >> path;
            removed.append(path.path());
        }
        argument.endArray();
    }
    applyServices(objectList(arguments.at(0)), removed);
}

// The changed list carries every service in the daemon's new order, with only the properties
// that changed.
void ConnectionManagerBus::applyServices(const QList<QPair<QString, QVariantMap>>& changed,
                                         const QStringList& removed)
{
    // The removed services are still in the manager's list at this point. Deferred deletion keeps
    // them alive until publishServices() has replaced that list at the end.
    for (const QString& path : removed) {
        m_order.removeAll(path);
        if (ConnectionManagerBusService* service = m_services.take(path))
            service->deleteLater();
    }
    QStringList order;
    for (const auto& entry : changed) {
        ConnectionManagerBusService* service = m_services.value(entry.first);
        // An unknown path gets a new service with an empty cache, which the report below fills.
        if (!service) {
            service = new ConnectionManagerBusService(*this, entry.first);
            m_services.insert(entry.first, service);
        }
        // An entry without properties only states the service's place in the order, so no
        // propertiesChanged() is sent for it.
        if (!entry.second.isEmpty())
            service->report(entry.second);
        order.append(entry.first);
    }
    // Services the list leaves out without being removed keep their old order behind the listed
    // ones. With A, B, C known and only C listed, the result is C, A, B; if B is also removed, it
    // is C, A.
    for (const QString& path : qAsConst(m_order))
        if (!order.contains(path) && m_services.contains(path))
            order.append(path);
    m_order = order;
    // Published last, when new services already have their "Type": getServices() selects by it,
    // and without it they would be missing from the models.
    publishServices();
}

void ConnectionManagerBus::publishServices()
{
    QVector<NetworkService*> list;
    for (const QString& path : qAsConst(m_order))
        if (ConnectionManagerBusService* service = m_services.value(path))
            list.append(service);
    // When only properties changed, the list equals the manager's own and setServices() sends no
    // signal.
    m_manager.setServices(list);
}

void ConnectionManagerBus::registerAgent(UserAgent* agent)
{
    if (!agent || m_agents.contains(agent))
        return;
    auto* object = new ConnectionManagerBusAgent(*this, agent);
    // The path is copied so that withdrawal uses the one that was exported, whatever agentPath()
    // returns by then.
    object->setProperty("agentPath", agent->agentPath());
    // This fails, for instance, when the path is already taken. The agent is then not entered in
    // m_agents, so later replies from it find no object and are dropped.
    if (!m_bus.registerObject(agent->agentPath(), object, QDBusConnection::ExportAllSlots)) {
        qCWarning(lcNetworkWifi).noquote() << "ConnectionManagerBus"
                                           << "Cannot serve the agent at" << agent->agentPath();
        delete object;
        return;
    }
    m_agents.insert(agent, object);
    // Before following, the first list requests register every agent.
    if (m_watcher)
        send(QStringLiteral("/"), kManager, QStringLiteral("RegisterAgent"),
             {QVariant::fromValue(QDBusObjectPath(agent->agentPath()))});
}

void ConnectionManagerBus::unregisterAgent(UserAgent* agent)
{
    // Taken out of the map at once, so a repeated call finds nothing and returns.
    ConnectionManagerBusAgent* object = m_agents.take(agent);
    if (!object)
        return;
    // The waiting request is answered first and the daemon told to forget the agent next; then the
    // object leaves the bus and is deleted.
    object->cancelPending();
    const QString path = object->property("agentPath").toString();
    send(QStringLiteral("/"), kManager, QStringLiteral("UnregisterAgent"),
         {QVariant::fromValue(QDBusObjectPath(path))});
    m_bus.unregisterObject(path);
    delete object;
}

void ConnectionManagerBus::reply(UserAgent* agent, const QVariantMap& reply)
{
    // An agent that was never exported has no entry, and its reply is ignored.
    if (ConnectionManagerBusAgent* object = m_agents.value(agent))
        object->reply(reply);
}

void ConnectionManagerBus::send(const QString& path, const QString& interface, const QString& method,
                                const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kDaemon, path, interface, method);
    message.setArguments(arguments);
    // The call does not block: the watcher belongs to the bus object and deletes itself once the
    // call has finished.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeoutMs), this);
    // A failure is only logged and success passes silently. Callers learn the outcome from the
    // daemon's signals, so after a refused write the cached value stays as it was.
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [path, method](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w->isError())
                qCInfo(lcNetworkWifi).noquote() << "ConnectionManagerBus" << method << path
                                                << "failed:" << w->error().name() << w->error().message();
        });
}

#include "ConnectionManagerBus.moc"
