// A stand-in connection manager daemon ("net.connman") for tests and desktop runs, on the bus
// DBUS_SYSTEM_BUS_ADDRESS names (always a private one). It offers one Wi-Fi technology and the
// networks named on the command line:
//   fake_connman --network "Cafe Corner:psk:espresso42" --network "Open Stage:none"
// A protected network asks the registered agent for its passphrase on every connect until it
// has been joined once; the right one makes it "ready", another "failure" with "invalid-key".
// Prints "ready" once it owns its name.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Serves a small network manager over the system bus: a Daemon at "/", one Technology, and a
// Service for each network added. Remote calls arrive at their public slots; changes go out as
// PropertyChanged for single values and ServicesChanged for the list. The longest path is a
// protected Connect: it holds back the caller's answer, asks the agent registered with the Daemon,
// and finishes in a callback on the event loop. Networks must be added before start(), which
// exports the objects and claims the bus name last, so a client that sees the name finds the
// objects in place.
struct ObjectEntry
{
    QDBusObjectPath path;
    QVariantMap properties;
};
using ObjectList = QList<ObjectEntry>;

} // namespace

// These macros specialise a Qt template and so must stand at global scope, which is why the
// unnamed namespace is closed here and reopened below.
Q_DECLARE_METATYPE(ObjectEntry)
Q_DECLARE_METATYPE(ObjectList)

namespace {

// Writes one entry as a D-Bus structure, (oa{sv}), so an ObjectList travels as a(oa{sv}). The
// field order must match the reading operator below.
QDBusArgument& operator<<(QDBusArgument& argument, const ObjectEntry& entry)
{
    argument.beginStructure();
    argument << entry.path << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectEntry& entry)
{
    argument.beginStructure();
    argument >> entry.path >> entry.properties;
    argument.endStructure();
    return argument;
}

const QString kTechnologyPath = QStringLiteral("/net/connman/technology/wifi");

// QDBusConnection is a handle to a shared connection, so returning it by value opens no further
// one.
QDBusConnection bus()
{
    return QDBusConnection::systemBus();
}

void emitPropertyChanged(const QString& path, const QString& interface, const QString& name,
                         const QVariant& value)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("PropertyChanged"));
    // The QDBusVariant wrapper makes the second argument a D-Bus variant; without it a bool would
    // go out as a plain "b" and the signal's signature would change with the value.
    signal << name << QVariant::fromValue(QDBusVariant(value));
    bus().send(signal);
}

class Daemon;

// One network. Its property map is the state that clients see, and changes to it go through set()
// so that they are signalled.
class Service : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.connman.Service")

public:
    Service(Daemon& daemon, int index, const QString& name, const QString& security,
            const QString& passphrase)
        : m_daemon(daemon), m_passphrase(passphrase)
    {
        // D-Bus paths allow only letters, digits and underscores, hence the hex name: index 0,
        // "Cafe" and "psk" give ".../wifi_00c0ffee000_43616665_managed_psk". The security text
        // goes in as it is and must keep to those characters.
        m_path = QStringLiteral("/net/connman/service/wifi_00c0ffee00%1_%2_managed_%3")
                     .arg(index)
                     .arg(QString::fromLatin1(name.toUtf8().toHex()), security);
        // Strength is a uchar so that it travels as a D-Bus byte. It falls with the index: 80, 70,
        // 60, down to 0 at index 8.
        m_properties = {{QStringLiteral("Name"), name},
                        {QStringLiteral("Type"), QStringLiteral("wifi")},
                        {QStringLiteral("State"), QStringLiteral("idle")},
                        {QStringLiteral("Error"), QString()},
                        {QStringLiteral("Security"), QStringList{security}},
                        {QStringLiteral("Strength"), QVariant::fromValue(uchar(80 - 10 * index))},
                        {QStringLiteral("Favorite"), false},
                        {QStringLiteral("AutoConnect"), false},
                        {QStringLiteral("Nameservers"), QStringList()},
                        {QStringLiteral("IPv4"), QVariantMap()}};
    }

    QString path() const { return m_path; }
    const QVariantMap& properties() const { return m_properties; }
    bool ready() const { return m_properties.value(QStringLiteral("State")) == QLatin1String("ready"); }

    // Stores first and signals afterwards; writing an equal value does nothing, so repeated calls
    // cause no extra signals.
    void set(const QString& name, const QVariant& value)
    {
        if (m_properties.value(name) == value)
            return;
        m_properties.insert(name, value);
        emitPropertyChanged(m_path, QStringLiteral("net.connman.Service"), name, value);
    }

public slots:
    QVariantMap GetProperties() { return m_properties; }
    void SetProperty(const QString& name, const QDBusVariant& value, const QDBusMessage& message)
    {
        if (name != QLatin1String("AutoConnect")) {
            // A delayed reply keeps QtDBus from sending its automatic empty answer, which leaves
            // the error as the single reply to this call.
            message.setDelayedReply(true);
            bus().send(message.createErrorReply(QStringLiteral("net.connman.Error.InvalidProperty"), name));
            return;
        }
        // Printed before set() compares the values, so a request that changes nothing still shows
        // in the output.
        std::printf("AutoConnect %s %s\n", qPrintable(m_properties.value(QStringLiteral("Name")).toString()),
                    value.variant().toBool() ? "true" : "false");
        // Stdout is block-buffered when it goes to a pipe; the flush lets a reading process see
        // the line at once.
        std::fflush(stdout);
        set(name, value.variant().toBool());
    }
    void Connect(const QDBusMessage& message);
    // m_joined stays set, so the next Connect succeeds without asking the agent.
    void Disconnect() { set(QStringLiteral("State"), QStringLiteral("idle")); }
    // Forgets the earlier join, so a protected network asks for its passphrase again on the next
    // Connect.
    void Remove()
    {
        m_joined = false;
        set(QStringLiteral("Favorite"), false);
        set(QStringLiteral("AutoConnect"), false);
        set(QStringLiteral("State"), QStringLiteral("idle"));
    }

private:
    void joined();

    // The owner: it holds this object in m_services and therefore outlives it.
    Daemon& m_daemon;
    QString m_path;
    QString m_passphrase;
    bool m_joined = false;
    QVariantMap m_properties;
};

// The Wi-Fi switch. Powering it off empties the daemon's service list but leaves the Service
// objects exported and their state untouched.
class Technology : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.connman.Technology")

public:
    explicit Technology(Daemon& daemon) : m_daemon(daemon) {}
    QVariantMap properties() const
    {
        return {{QStringLiteral("Name"), QStringLiteral("WiFi")},
                {QStringLiteral("Type"), QStringLiteral("wifi")},
                {QStringLiteral("Powered"), m_powered},
                {QStringLiteral("Connected"), false},
                {QStringLiteral("Tethering"), false}};
    }
    bool powered() const { return m_powered; }

public slots:
    QVariantMap GetProperties() { return properties(); }
    void SetProperty(const QString& name, const QDBusVariant& value);
    void Scan();

private:
    Daemon& m_daemon;
    bool m_powered = true;
};

// The root object. It owns the technology and the services, builds the lists the others announce,
// and remembers which agent to ask.
class Daemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.connman.Manager")

public:
    Daemon() : m_technology(*this) {}

    // The index is the count before insertion, 0 for the first, and keeps paths distinct even for
    // equal names. The unique_ptr keeps a service's address fixed while the vector grows, which
    // matters because start() exports raw pointers.
    void add(const QString& name, const QString& security, const QString& passphrase)
    {
        m_services.push_back(
            std::make_unique<Service>(*this, int(m_services.size()), name, security, passphrase));
    }
    bool start()
    {
        if (!bus().registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots) ||
            !bus().registerObject(kTechnologyPath, &m_technology, QDBusConnection::ExportAllSlots))
            return false;
        for (const auto& service : m_services)
            if (!bus().registerObject(service->path(), service.get(), QDBusConnection::ExportAllSlots))
                return false;
        // Fails when another process already owns the name.
        return bus().registerService(QStringLiteral("net.connman"));
    }

    // Without properties the entries carry empty maps and convey just presence and order. While
    // the technology is off the list is empty.
    ObjectList serviceList(bool withProperties) const
    {
        ObjectList list;
        if (!m_technology.powered())
            return list;
        // Joined networks first, as the daemon orders them.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& service : m_services)
                if (service->ready() == (pass == 0))
                    list.append({QDBusObjectPath(service->path()),
                                 withProperties ? service->properties() : QVariantMap()});
        return list;
    }
    // Sends the current list plus the paths that went away. The state must be updated before this
    // call, because serviceList() reads it here.
    void announceServices(bool withProperties, const QList<QDBusObjectPath>& removed = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/"), QStringLiteral("net.connman.Manager"), QStringLiteral("ServicesChanged"));
        signal << QVariant::fromValue(serviceList(withProperties)) << QVariant::fromValue(removed);
        bus().send(signal);
    }
    QList<QDBusObjectPath> allPaths() const
    {
        QList<QDBusObjectPath> paths;
        for (const auto& service : m_services)
            paths.append(QDBusObjectPath(service->path()));
        return paths;
    }
    QString agentOwner() const { return m_agentOwner; }
    QString agentPath() const { return m_agentPath; }

public slots:
    QVariantMap GetProperties()
    {
        return {{QStringLiteral("State"), QStringLiteral("idle")}, {QStringLiteral("OfflineMode"), false}};
    }
    ObjectList GetTechnologies() { return {{QDBusObjectPath(kTechnologyPath), m_technology.properties()}}; }
    ObjectList GetServices() { return serviceList(true); }
    // QtDBus fills in the trailing QDBusMessage itself, so callers pass just the path. For an
    // incoming call service() is the sender's bus name, to which RequestInput is later addressed.
    // A new registration replaces the previous one.
    void RegisterAgent(const QDBusObjectPath& path, const QDBusMessage& message)
    {
        m_agentOwner = message.service();
        m_agentPath = path.path();
        std::printf("RegisterAgent %s\n", qPrintable(m_agentPath));
        std::fflush(stdout);
    }
    // An empty owner is what Connect takes as "no agent"; a path other than the registered one is
    // ignored.
    void UnregisterAgent(const QDBusObjectPath& path)
    {
        if (path.path() == m_agentPath)
            m_agentOwner.clear();
    }

private:
    Technology m_technology;
    std::vector<std::unique_ptr<Service>> m_services;
    QString m_agentOwner;
    QString m_agentPath;
};

// Clears the old error, moves to "association", then takes one of three ways: join at once, fail
// for lack of an agent, or wait for the agent's passphrase. Defined down here because it needs the
// complete Daemon type.
void Service::Connect(const QDBusMessage& message)
{
    message.setDelayedReply(true);
    // The copy is captured by the callback below, which answers the call long after this slot has
    // returned.
    const QDBusMessage call = message;
    set(QStringLiteral("Error"), QString());
    set(QStringLiteral("State"), QStringLiteral("association"));
    // An open network has an empty passphrase and needs no agent.
    if (m_passphrase.isEmpty() || m_joined) {
        joined();
        bus().send(call.createReply());
        return;
    }
    if (m_daemon.agentOwner().isEmpty()) {
        set(QStringLiteral("State"), QStringLiteral("failure"));
        bus().send(
            call.createErrorReply(QStringLiteral("net.connman.Error.NoAgent"), QStringLiteral("No agent")));
        return;
    }
    QDBusMessage request =
        QDBusMessage::createMethodCall(m_daemon.agentOwner(), m_daemon.agentPath(),
                                       QStringLiteral("net.connman.Agent"), QStringLiteral("RequestInput"));
    // The request maps each wanted field to a description of it, so this map is nested under
    // "Passphrase".
    const QVariantMap passphrase{{QStringLiteral("Type"), QStringLiteral("psk")},
                                 {QStringLiteral("Requirement"), QStringLiteral("mandatory")}};
    request << QVariant::fromValue(QDBusObjectPath(m_path))
            << QVariantMap{{QStringLiteral("Passphrase"), passphrase}};
    std::printf("RequestInput %s\n", qPrintable(m_path));
    std::fflush(stdout);
    // Asynchronous, so the daemon goes on serving other calls meanwhile. The agent gets 600000 ms,
    // ten minutes, before the call ends as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(request, 600000), this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, call](QDBusPendingCallWatcher* w) {
            // Deleted later because the watcher is still emitting its signal here.
            w->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *w;
            // Covers a refusal, a timeout and an answer that is not a property map; the network
            // returns to "idle", not "failure".
            if (reply.isError()) {
                std::printf("RequestInput answered %s\n", qPrintable(reply.error().name()));
                std::fflush(stdout);
                set(QStringLiteral("State"), QStringLiteral("idle"));
                bus().send(call.createErrorReply(QStringLiteral("net.connman.Error.OperationAborted"),
                                                 QStringLiteral("Operation aborted")));
                return;
            }
            // The passphrase itself is never printed.
            const bool right = reply.value().value(QStringLiteral("Passphrase")).toString() == m_passphrase;
            std::printf("RequestInput answered %s\n", right ? "right" : "wrong");
            std::fflush(stdout);
            // Error is set before State, so a client that sees "failure" already has the reason.
            if (!right) {
                set(QStringLiteral("Error"), QStringLiteral("invalid-key"));
                set(QStringLiteral("State"), QStringLiteral("failure"));
                bus().send(call.createErrorReply(QStringLiteral("net.connman.Error.Failed"),
                                                 QStringLiteral("invalid-key")));
                return;
            }
            joined();
            bus().send(call.createReply());
        });
}

// Runs through the states of a successful join. The address is set before "ready", so it is known
// when that state arrives.
void Service::joined()
{
    m_joined = true;
    set(QStringLiteral("State"), QStringLiteral("configuration"));
    set(QStringLiteral("IPv4"), QVariantMap{{QStringLiteral("Method"), QStringLiteral("dhcp")},
                                            {QStringLiteral("Address"), QStringLiteral("192.168.77.20")}});
    set(QStringLiteral("Favorite"), true);
    set(QStringLiteral("State"), QStringLiteral("ready"));
    // Comes after "ready" because that state moves the network to the front of the list.
    // Properties are left out, as set() has already signalled them.
    m_daemon.announceServices(false);
}

void Technology::SetProperty(const QString& name, const QDBusVariant& value)
{
    if (name != QLatin1String("Powered") || value.variant().toBool() == m_powered)
        return;
    // Must change before the announcement: with power off serviceList() then returns nothing and
    // the known paths are sent as removed; with power on the full list goes out again.
    m_powered = value.variant().toBool();
    emitPropertyChanged(kTechnologyPath, QStringLiteral("net.connman.Technology"), name, m_powered);
    if (m_powered)
        m_daemon.announceServices(true);
    else
        m_daemon.announceServices(false, m_daemon.allPaths());
}

// Announces the same networks again with their properties; a scan finds no new ones.
void Technology::Scan()
{
    m_daemon.announceServices(true);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // QtDBus needs both types registered before it can export slots that return them or marshal
    // them in signals.
    qDBusRegisterMetaType<ObjectEntry>();
    qDBusRegisterMetaType<ObjectList>();
    Daemon daemon;
    const QStringList arguments = app.arguments();
    // The bound leaves room for a value, so a trailing "--network" without one is ignored.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) != QLatin1String("--network"))
            continue;
        // Text after the second colon is joined again: "Lab:psk:a:b" gives the passphrase "a:b". A
        // name cannot contain a colon, and a missing security becomes "none".
        const QStringList parts = arguments.at(++i).split(QLatin1Char(':'));
        daemon.add(parts.value(0), parts.value(1, QStringLiteral("none")),
                   parts.mid(2).join(QLatin1Char(':')));
    }
    if (!bus().isConnected() || !daemon.start()) {
        std::fprintf(stderr, "fake_connman: cannot serve on the bus: %s\n",
                     qPrintable(bus().lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "main.moc"
