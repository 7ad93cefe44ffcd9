#pragma once

// The connection manager's backend on D-Bus: the daemon "net.connman" on the bus at an address
// (the system bus). It keeps the manager's technologies and services in step with the daemon's
// signals, sends the layer's requests without waiting for them (the daemon answers a connect
// only when it is done), and serves the agents' input requests.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class ConnectionManagerBusAgent;
class ConnectionManagerBusService;
class NetworkManager;
class UserAgent;

class ConnectionManagerBus : public QObject
{
    Q_OBJECT

public:
    ConnectionManagerBus(NetworkManager& manager, const QString& address);
    ~ConnectionManagerBus() override;

    bool isConnected() const { return m_bus.isConnected(); }
    QDBusConnection& bus() { return m_bus; }
    // Starts following the daemon: now when it is there, and whenever it comes (back).
    void follow();

    void registerAgent(UserAgent* agent);
    void unregisterAgent(UserAgent* agent);
    void reply(UserAgent* agent, const QVariantMap& reply);

    // Sends a call of the daemon without waiting; a failure is logged.
    void send(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments = {}, int timeoutMs = -1);

private slots:
    void onDaemonRegistered();
    void onDaemonUnregistered();
    void onTechnologyAdded(const QDBusObjectPath& path, const QVariantMap& properties);
    void onTechnologyRemoved(const QDBusObjectPath& path);
    void onServicesChanged(const QDBusMessage& message);

private:
    void load();
    void clear();
    void applyServices(const QList<QPair<QString, QVariantMap>>& changed, const QStringList& removed);
    void publishServices();

    NetworkManager& m_manager;
    QString m_name;
    QDBusConnection m_bus;
    QHash<QString, ConnectionManagerBusService*> m_services;
    QStringList m_order;
    QHash<UserAgent*, ConnectionManagerBusAgent*> m_agents;
    QObject* m_watcher = nullptr;
};
