#pragma once

#include "network/discovery/Host.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>

#include <atomic>
#include <mutex>

namespace veyDiscoverer {

// The table of players heard on the network, fed by the receiver on the discovery
// thread; other threads read it through hosts().
class HostController : public QObject
{
    Q_OBJECT
public:
    // Players heard at once, in all and per address. Greetings cost nothing to send, so a
    // flood of made-up players would otherwise be held, connected to and answered without
    // end; the newest beyond the limit are not taken, the players that were there first stay.
    // A player heard again renews its entry whatever the count.
    static constexpr int MaxHosts = 32;
    static constexpr int MaxHostsPerAddress = 8;
    // Made-up players that only greet would still hold every place for as long as they greet.
    // So a player that has not answered (Host::isAnswered) within this time of being taken
    // gives way when the table (or its address) is full and a new one greets: the one taken
    // longest ago goes, the new one gets its own time to answer. Answered players never give way.
    static constexpr int DefaultAnswerTimeMs = 10000;

    explicit HostController(const QUuid& ownUuid);
    ~HostController() override;

    QUuid ownUuid() const { return m_ownUuid; }
    QList<vey::refptr<Host>> hosts() const;
    // For tests: a shorter answer time. Any thread.
    void setAnswerTime(int milliseconds) { m_answerTimeMs.store(milliseconds); }

signals:
    void hostAdded(vey::refptr<veyDiscoverer::Host> host);
    void hostRemoved(vey::refptr<veyDiscoverer::Host> host);

public slots:
    bool addHost(QUuid uuid, QHostAddress address, QString name, ushort port, QString appId,
                 QString appVersion = QString());
    bool removeHost(QUuid uuid);

private:
    // Under the mutex: the unanswered player past its answer time that was taken first, at the
    // address (when given) or anywhere; null when none.
    vey::refptr<Host> playerToGiveWay(const QHostAddress* atAddress) const;

    const QUuid m_ownUuid;
    QMap<QUuid, vey::refptr<Host>> m_hosts;
    // When each player was taken, on m_clock.
    QHash<QUuid, qint64> m_takenAt;
    QElapsedTimer m_clock;
    std::atomic<int> m_answerTimeMs{DefaultAnswerTimeMs};
    mutable std::mutex m_mutex;
    quint64 m_refused = 0;
};

} // namespace veyDiscoverer
