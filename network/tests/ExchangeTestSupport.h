#pragma once

// In-process stand-ins for the network exchange: a connected loopback TCP pair, a network
// whose hosts the test adds and removes, and a clock that moves only when told to.

#include "core/tests/TestSupport.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/SocketRegistry.h"
#include "network/remotestate/AdapterClock.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSharedPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in gtest's failure messages (QStringList prints as a list of them).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace exchangetest {

struct LoopbackPair
{
    QSharedPointer<QTcpSocket> client;
    QSharedPointer<QTcpSocket> server;
};

// Both ends connected on 127.0.0.1 (the client from the given loopback address), or null
// ends when the connection could not be made.
inline LoopbackPair connectLoopback(const QHostAddress& from = QHostAddress::LocalHost)
{
    QTcpServer listener;
    LoopbackPair pair;
    if (!listener.listen(QHostAddress::LocalHost, 0))
        return pair;
    pair.client = QSharedPointer<QTcpSocket>::create();
    if (!pair.client->bind(from, 0))
        return pair;
    pair.client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!qm25test::waitUntil([&] {
            return listener.hasPendingConnections() &&
                   pair.client->state() == QAbstractSocket::ConnectedState;
        }))
        return LoopbackPair();
    QTcpSocket* accepted = listener.nextPendingConnection();
    accepted->setParent(nullptr); // owned by the shared pointer, not by the listener
    pair.server = QSharedPointer<QTcpSocket>(accepted);
    return pair;
}

struct DirectoryPair
{
    QSharedPointer<veyNetworkExchange::DirectorySocket> client; // registered
    QSharedPointer<QTcpSocket> server;
};

// A registered exchange socket connected to a plain one listening at a loopback address.
inline DirectoryPair connectDirectorySockets(const QHostAddress& at = QHostAddress(QHostAddress::LocalHost),
                                             const QHostAddress& from = QHostAddress())
{
    QTcpServer listener;
    DirectoryPair pair;
    if (!listener.listen(at, 0))
        return pair;
    auto* socket = new veyNetworkExchange::DirectorySocket;
    const QSharedPointer<QTcpSocket> registered =
        veyNetworkExchange::SocketRegistry::add(socket, QStringLiteral("test connection"));
    if (!from.isNull() && !socket->bind(from, 0))
        return pair;
    socket->connectToHost(at, listener.serverPort());
    if (!qm25test::waitUntil([&] {
            return listener.hasPendingConnections() && socket->state() == QAbstractSocket::ConnectedState;
        }))
        return DirectoryPair();
    QTcpSocket* accepted = listener.nextPendingConnection();
    accepted->setParent(nullptr);
    pair.server = QSharedPointer<QTcpSocket>(accepted);
    pair.client = registered.objectCast<veyNetworkExchange::DirectorySocket>();
    return pair;
}

class FakeNetwork : public veyNetworkExchange::AbstractNetwork
{
public:
    void start() override {}
    quint16 port() const override { return 0; }
    QList<vey::refptr<veyNetworkExchange::Host>> hosts() const override { return m_hosts; }
    QThread* thread() const override { return QCoreApplication::instance()->thread(); }

    void addHost(const vey::refptr<veyNetworkExchange::Host>& host)
    {
        m_hosts.append(host);
        emit hostAdded(host);
    }
    void removeHost(const vey::refptr<veyNetworkExchange::Host>& host)
    {
        m_hosts.removeAll(host);
        emit hostRemoved(host);
    }

private:
    QList<vey::refptr<veyNetworkExchange::Host>> m_hosts;
};

// Timers fire, on the calling thread, only while advanceTo passes their due time.
class FakeClock : public AdapterClock
{
public:
    class FakeTimer : public Timer
    {
    public:
        FakeTimer(FakeClock* clock, std::function<void()> timeout)
            : m_clock(clock), m_timeout(std::move(timeout))
        {
        }
        ~FakeTimer() override { m_clock->forget(this); }
        void start(int milliseconds) override
        {
            m_due = m_clock->now() + milliseconds;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

    private:
        friend class FakeClock;
        FakeClock* m_clock;
        std::function<void()> m_timeout;
        qint64 m_due = 0;
        bool m_active = false;
    };

    qint64 now() const override { return m_now; }
    std::unique_ptr<Timer> createTimer(QThread*, std::function<void()> timeout) override
    {
        auto timer = std::make_unique<FakeTimer>(this, std::move(timeout));
        m_timers.push_back(timer.get());
        return timer;
    }

    void advanceTo(qint64 time)
    {
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : m_timers) {
                if (t->m_active && t->m_due <= time && (!next || t->m_due < next->m_due))
                    next = t;
            }
            if (!next)
                break;
            m_now = next->m_due;
            next->m_active = false;
            next->m_timeout();
        }
        m_now = time;
    }

private:
    void forget(FakeTimer* timer)
    {
        m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
    }

    qint64 m_now = 0;
    std::vector<FakeTimer*> m_timers;
};

} // namespace exchangetest
