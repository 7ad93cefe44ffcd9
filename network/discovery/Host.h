#pragma once

#include "core/refcount/Refcounted.h"

#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <mutex>

class QTimer;

namespace veyDiscoverer {

// One address a peer was heard from. Every greeting from it renews its lifespan; when
// the lifespan runs out the host drops the address.
class HostAddressHelper : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    static constexpr int LifespanMs = 5000;

    explicit HostAddressHelper(const QHostAddress& address);
    ~HostAddressHelper() override;

    QHostAddress address() const { return m_address; }
    QTimer* lifespanTimer() const { return m_timer; }
    // Nanoseconds, -1 while unknown.
    int64_t ping() const { return m_ping.load(); }
    void setPing(int64_t ping);

    void restartLifespan();
    // The alias the discovery service uses.
    void refresh() { restartLifespan(); }

signals:
    void removeAddressHelper(vey::refptr<veyDiscoverer::HostAddressHelper> hostAddress);
    void pingChanged();

public slots:
    void onTimeout();

private:
    const std::chrono::steady_clock::time_point m_created;
    const QHostAddress m_address;
    QTimer* m_timer;
    std::atomic<int64_t> m_ping{-1};
};

// A player heard by discovery, with the addresses it is reachable on.
class Host : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    Host(const QUuid& uuid, const QString& name, quint16 port, const QString& appVersion,
         const QString& appId);
    ~Host() override;

    QUuid uuid() const { return m_uuid; }
    QString name() const;
    void setName(const QString& name);
    quint16 port() const { return m_port.load(); }
    void setPort(quint16 port) { m_port.store(port); }
    QString appVersion() const { return m_appVersion; }
    QString appId() const { return m_appId; }
    bool isAlive() const { return m_alive.load(); }
    void setAlive(bool alive) { m_alive.store(alive); }

    QList<QHostAddress> addresses() const;
    QStringList addressStrings() const;
    QList<vey::refptr<HostAddressHelper>> addressHelpers() const;

    // Addresses one player is heard at: a few network paths. Beyond, new ones are not taken.
    static constexpr int MaxAddresses = 8;

    // Adds or renews one address: addressesChanged when it is new, then beacon. False for a
    // new address beyond MaxAddresses, which is not taken.
    bool addAddress(const QHostAddress& address);

signals:
    void addressesChanged();
    void uuidChanged();
    void nameChanged();
    void portChanged();
    void pingChanged();
    void beacon();
    void removed(QUuid hostUuid);

public slots:
    void onRemoveAddressHelper(vey::refptr<veyDiscoverer::HostAddressHelper> hostAddressHelper);

private:
    const QUuid m_uuid;
    QString m_name;
    QList<vey::refptr<HostAddressHelper>> m_addresses;
    std::atomic<quint16> m_port;
    const QString m_appVersion;
    const QString m_appId;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_alive{true};
};

// Registers the counted host and address types for queued signals (once per process).
void registerDiscoveryMetaTypes();

} // namespace veyDiscoverer

Q_DECLARE_METATYPE(vey::refptr<veyDiscoverer::Host>)
Q_DECLARE_METATYPE(vey::refptr<veyDiscoverer::HostAddressHelper>)
// Addresses travel in the host model's roles.
Q_DECLARE_METATYPE(QHostAddress)
Q_DECLARE_METATYPE(QList<QHostAddress>)
