#pragma once

// Our own client layer for the connection manager daemon ("net.connman"), with the names and
// behaviour the Wi-Fi controller expects of the daemon's client library, which is not on every
// machine the program is built on. Two backends share these classes: the daemon on the system
// bus (ConnectionManagerBus, attached by the manager's first use when a bus is there) and the
// in-memory one the classes have by themselves, which the unit tests drive. Either way a write
// of a service's or a technology's property only sends the change: the cached value follows
// when the daemon reports it.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <vector>

class ConnectionManagerBus;

// One network as the connection manager lists it, identified by its object path.
class NetworkService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY propertiesChanged)
    Q_PROPERTY(QString type READ type NOTIFY propertiesChanged)
    Q_PROPERTY(QString state READ state NOTIFY propertiesChanged)
    Q_PROPERTY(QString error READ error NOTIFY propertiesChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY propertiesChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY propertiesChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(int strength READ strength NOTIFY propertiesChanged)
    Q_PROPERTY(QStringList security READ security NOTIFY propertiesChanged)
    Q_PROPERTY(QVariantMap ipv4 READ ipv4 NOTIFY propertiesChanged)
    Q_PROPERTY(QStringList nameservers READ nameservers NOTIFY propertiesChanged)
    Q_PROPERTY(QVariantMap ethernet READ ethernet NOTIFY propertiesChanged)

public:
    explicit NetworkService(const QString& path, QObject* parent = nullptr);

    QString path() const { return m_path; }
    QString name() const { return m_properties.value(QStringLiteral("Name")).toString(); }
    QString type() const { return m_properties.value(QStringLiteral("Type")).toString(); }
    bool favorite() const { return m_properties.value(QStringLiteral("Favorite")).toBool(); }
    QString error() const { return m_properties.value(QStringLiteral("Error")).toString(); }
    QString state() const
    {
        return m_properties.value(QStringLiteral("State"), QStringLiteral("idle")).toString();
    }
    bool connected() const { return m_connected; }
    bool connecting() const;
    bool autoConnect() const { return m_properties.value(QStringLiteral("AutoConnect")).toBool(); }
    int strength() const { return m_properties.value(QStringLiteral("Strength"), -1).toInt(); }
    QStringList security() const { return m_properties.value(QStringLiteral("Security")).toStringList(); }
    QVariantMap ipv4() const { return m_properties.value(QStringLiteral("IPv4")).toMap(); }
    QStringList nameservers() const
    {
        return m_properties.value(QStringLiteral("Nameservers")).toStringList();
    }
    QVariantMap ethernet() const { return m_properties.value(QStringLiteral("Ethernet")).toMap(); }
    // Sends the change to the daemon; the cached value follows later.
    virtual void setAutoConnect(bool autoConnect);
    // The service's cached property map ("AutoConnect", "Favorite", "Name", "Error", "State", ...).
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap& properties) { m_properties = properties; }
    void setConnected(bool connected);
    // What the daemon reports: the cache takes the values and the changes are signalled.
    void report(const QVariantMap& changed);

    virtual void requestConnect() { ++m_connectRequests; }
    virtual void requestDisconnect() { ++m_disconnectRequests; }
    // The daemon forgets the network and its credentials.
    virtual void remove() { ++m_removeRequests; }
    int connectRequests() const { return m_connectRequests; }
    int disconnectRequests() const { return m_disconnectRequests; }
    int removeRequests() const { return m_removeRequests; }
    // Every auto-connect value sent to the daemon, in order.
    const QList<bool>& sentAutoConnects() const { return m_sentAutoConnects; }

signals:
    void connectedChanged(bool connected);
    void autoConnectChanged(bool autoConnect);
    void stateChanged(const QString& state);
    void propertiesChanged();

protected:
    int m_connectRequests = 0;
    int m_disconnectRequests = 0;
    int m_removeRequests = 0;
    QList<bool> m_sentAutoConnects;

private:
    QString m_path;
    bool m_connected = false;
    QVariantMap m_properties;
};

// The networks of one technology (its name, "wifi"), one service per row (role 257), in the
// daemon's order. While changes are inhibited, rows neither come nor go: the list update that
// arrives meanwhile is applied when they are allowed again.
class TechnologyModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(
        bool changesInhibited READ changesInhibited WRITE setChangesInhibited NOTIFY changesInhibitedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles
    {
        ServiceRole = 257,
    };
    explicit TechnologyModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int count() const { return rowCount(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Null outside the model.
    Q_INVOKABLE NetworkService* get(int row) const;

    QString name() const { return m_name; }
    // The model then lists the daemon's services of that technology.
    void setName(const QString& name);
    bool changesInhibited() const { return m_inhibited; }
    void setChangesInhibited(bool inhibited);
    // Asks the daemon to look for networks of the technology.
    Q_INVOKABLE void requestScan();
    int scans() const { return m_scans; }

    // The in-memory backend: takes the service; rows are announced as inserted (later, while
    // inhibited).
    void insertService(int row, NetworkService* service);
    void removeService(int row);

signals:
    void changesInhibitedChanged(bool inhibited);
    void connectedChanged(bool connected);
    void countChanged();

private:
    void onServicesChanged();
    void updateServiceList();
    void followDaemon();
    void watch(NetworkService* service);

    struct Change
    {
        int row;
        QPointer<NetworkService> service; // null: a removal
    };
    std::vector<QPointer<NetworkService>> m_services;
    std::vector<Change> m_pending;
    QString m_name;
    bool m_inhibited = false;
    bool m_daemonListChanged = false;
    int m_scans = 0;
};

// A technology of the connection manager ("/net/connman/technology/wifi"). Like a service's
// automatic connection, power is only asked for: the cached value follows the daemon's report.
class NetworkTechnology : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool powered READ powered NOTIFY poweredChanged)

public:
    explicit NetworkTechnology(const QString& path, QObject* parent = nullptr);
    QString path() const { return m_path; }
    bool powered() const { return m_powered; }
    virtual void setPowered(bool powered);
    // Asks the daemon to look for networks; the list follows through the services' changes.
    virtual void scan() {}
    // What the daemon reports.
    void reportPowered(bool powered);
    const QList<bool>& sentPowered() const { return m_sentPowered; }

signals:
    void poweredChanged(bool powered);

protected:
    QList<bool> m_sentPowered;

private:
    QString m_path;
    bool m_powered = false;
};

// The agent the connection manager asks for a network's passphrase. Registered under its path
// with the daemon where there is one.
class UserAgent : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~UserAgent() override;
    void setAgentPath(const QString& path);
    QString agentPath() const { return m_path; }
    // Answers the daemon's pending input request.
    void sendUserReply(const QVariantMap& reply);
    // The in-memory backend's record of the answers (the tests read it).
    const QList<QVariantMap>& replies() const { return m_replies; }

signals:
    void userInputRequested(const QString& servicePath, const QVariantMap& fields);
    void userInputCanceled();
    void errorReported(const QString& servicePath, const QString& error);

private:
    QString m_path;
    QList<QVariantMap> m_replies;
};

// The process-wide view of the connection manager: its technologies and its services. Made on
// first use, when it follows the daemon on the system bus if there is one; without a daemon it
// holds none, and the Wi-Fi node has no adapter to offer.
class NetworkManager : public QObject
{
    Q_OBJECT

public:
    static NetworkManager* instance();
    ~NetworkManager() override;

    QVector<NetworkTechnology*> technologiesList() const;
    // The technology of that type ("wifi"), or null.
    NetworkTechnology* getTechnology(const QString& type) const;
    // The daemon's services of that technology type, in the daemon's order.
    QVector<NetworkService*> getServices(const QString& type) const;

    // Follows the daemon on the bus at that address (DBUS_SYSTEM_BUS_ADDRESS names the system
    // bus); false when no bus answers there. What an earlier bus gave is dropped first.
    bool connectToBus(const QString& address);
    void disconnectFromBus();
    bool followsBus() const { return m_bus != nullptr; }
    static QString systemBusAddress();

    // What the daemon announces; the manager takes the technology.
    void addTechnology(const QString& type, NetworkTechnology* technology);
    void removeTechnology(const QString& type);
    void removeTechnologyAt(const QString& path);
    void removeAllTechnologies();
    // The daemon's ordered service list; the manager does not take the services.
    void setServices(const QVector<NetworkService*>& services);

    // The agents the daemon must know (registered again when the daemon comes back).
    void registerAgent(UserAgent* agent);
    void unregisterAgent(UserAgent* agent);
    void replyToAgent(UserAgent* agent, const QVariantMap& reply);
    QVector<UserAgent*> agents() const;

signals:
    void technologiesChanged();
    void servicesChanged();

private:
    NetworkManager() = default;

    QVector<QPair<QString, QPointer<NetworkTechnology>>> m_technologies;
    QVector<QPointer<NetworkService>> m_services;
    QVector<QPointer<UserAgent>> m_agents;
    std::unique_ptr<ConnectionManagerBus> m_bus;
};
