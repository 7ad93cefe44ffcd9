#pragma once

#include "engine/services/BeatInfoMessage.h"

#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/Service.h"

#include "core/refcount/Refcounted.h"

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace veyNetworkExchange {
class HostEnumerator;
} // namespace veyNetworkExchange

namespace networkService {

// One peer that offers "BeatInfo": what it last sent, and whether it asked for ours.
class BeatInfoHost : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    explicit BeatInfoHost(const vey::refptr<veyNetworkExchange::Host>& host);
    ~BeatInfoHost() override;

    QUuid peerIdentifier() const { return m_peerIdentifier; }
    const vey::refptr<veyNetworkExchange::Host>& host() const { return m_host; }
    const vey::refptr<veyNetworkExchange::Service>& service() const { return m_service; }
    // The peer asked for our beat information and has not withdrawn.
    bool subscribed() const { return m_subscribed.load(); }
    // A copy of the last message: one consistent record list for the reader's thread.
    BeatInfoMessage lastMessage() const;
    bool lastWasSubscribe() const;

    // Takes one packet: the stored message is replaced whole, then beatInfoChanged.
    void receive(const QByteArray& packet);

signals:
    void beatInfoChanged();

public slots:
    void readyRead();

private:
    const vey::refptr<veyNetworkExchange::Host> m_host;
    const QUuid m_peerIdentifier;
    vey::refptr<veyNetworkExchange::Service> m_service;
    std::atomic<bool> m_subscribed{false};
    mutable QMutex m_mutex;
    BeatInfoMessage m_message;
    bool m_lastWasSubscribe = false;
};

// The local side of "BeatInfo": the decks' records, filled by the engine's block step, and the
// peers, to which the idle step sends them when they asked for them.
class BeatInfoSender : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    // Null network: no peers ever come.
    explicit BeatInfoSender(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network);
    ~BeatInfoSender() override;

    // Main thread, before the engine is ready: one source per deck, in deck order. The engine
    // keeps the sources alive longer than the sender.
    void setSources(const std::vector<BeatInfoInterface*>& sources);
    void startEnumerator();

    // Audio thread: stores the block time and every source's record, unless the records are
    // being read (then this block publishes nothing). Never waits.
    bool fill(int64_t blockTime);
    // Main thread: the current records as a beat-information message.
    BeatInfoMessage message() const;
    // Main thread: sends the records to every peer that asked for them; the number reached.
    int sendToSubscribers();
    std::vector<vey::refptr<BeatInfoHost>> hosts() const;

signals:
    void beatInfoHostAdded(vey::refptr<networkService::BeatInfoHost> host);
    void beatInfoHostRemoved(vey::refptr<networkService::BeatInfoHost> host);

public slots:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);

private:
    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    std::unique_ptr<veyNetworkExchange::HostEnumerator> m_enumerator;
    // Guards the sources and the current records.
    mutable QMutex m_recordMutex;
    std::vector<BeatInfoInterface*> m_sources;
    BeatInfoMessage m_current;
    // Guards the peers, and the end after which no report of the enumerator adds any.
    mutable QMutex m_hostMutex;
    std::vector<vey::refptr<BeatInfoHost>> m_hosts;
    bool m_closed = false;
};

} // namespace networkService

Q_DECLARE_METATYPE(vey::refptr<networkService::BeatInfoHost>)
