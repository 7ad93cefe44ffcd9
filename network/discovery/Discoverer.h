#pragma once

#include "network/discovery/Host.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace veyDiscoverer {

class HostController;
class Receiver;
class Sender;

// What the program sees of discovery: start and stop, the player's own uuid, the hosts
// heard, and their arrival and departure (emitted on the discoverer's own thread).
class AbstractDiscoverer : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    virtual QList<vey::WeakRef<Host>> hosts() const = 0;
    virtual void start(quint16 port) = 0;
    virtual void stop() = 0;
    virtual QUuid uuid() const = 0;
    virtual void setPort(quint16 port) = 0;

signals:
    void hostAdded(vey::refptr<veyDiscoverer::Host> host);
    void hostRemoved(vey::refptr<veyDiscoverer::Host> host);
};

class Discoverer;

// The "Network Discovery Thread": its event loop runs the receiver, the sender and the
// host controller, made in init and released in deinit.
class DiscovererThread : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 51337;

    explicit DiscovererThread(Discoverer* discoverer);
    ~DiscovererThread() override;

    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    std::shared_ptr<HostController> hostController() const;
    Receiver* receiver() const;

    // Blocks until init has run on the thread.
    void waitForInit();

public slots:
    void init();
    void deinit();

private:
    // Standard locks: the start-up hand-over must be visible to the thread checker.
    mutable std::mutex m_mutex;
    std::condition_variable m_initialised;
    bool m_initDone = false;
    std::shared_ptr<HostController> m_controller;
    Receiver* m_receiver = nullptr;
    Sender* m_sender = nullptr;
    Discoverer* const m_discoverer;
    quint16 m_port = DefaultPort;
};

class Discoverer : public AbstractDiscoverer
{
    Q_OBJECT
public:
    explicit Discoverer(const QUuid& uuid);
    ~Discoverer() override;

    QList<vey::WeakRef<Host>> hosts() const override;
    // Fatal when discovery runs already.
    void start(quint16 port) override;
    void stop() override;
    QUuid uuid() const override { return m_uuid; }
    void setPort(quint16 port) override { m_thread->setPort(port); }

    quint16 announcedPort() const { return m_announcedPort; }
    QString appId() const { return m_appId; }
    QString appVersion() const { return m_appVersion; }
    DiscovererThread* discoveryThread() const { return m_thread; }

    // The stored "NetworkUuid", or a fresh one when it is missing or null.
    static QUuid storedUuid();

private:
    const QString m_organizationName;
    const QString m_applicationName;
    const QString m_appVersion;
    const QString m_appId;
    quint16 m_announcedPort = 0;
    const QUuid m_uuid;
    DiscovererThread* m_thread;
};

} // namespace veyDiscoverer
