#pragma once

#include "network/nfs/veyNfsObject.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>

// What a peer answered about one remote path; refreshed on demand by asking the peer.
class veyNfsInfo : public veyNfsObject
{
    Q_OBJECT
public:
    // A silent but connected peer is given up on after this long.
    static constexpr int RefreshLimitMs = 10000;

    veyNfsInfo(const vey::refptr<veyNfsHost>& host, const QUrl& url, quint32 objectId);
    ~veyNfsInfo() override;

    QUrl url() const { return m_url; }
    void messageReceived(const veyNfsMessages::Message& message) override;
    void setIsUnavailable() override;
    // Asks the peer again (at most once a second) and waits for its answer; false when the
    // record is unavailable or no answer came in time.
    bool checkHost();
    // The last answer.
    veyNfsMessages::Message info() const;
    // How long checkHost waits for a silent peer; tests shorten it.
    void setRefreshLimit(int milliseconds) { m_refreshLimitMs = milliseconds; }

private:
    const QUrl m_url;
    veyNfsMessages::Message m_info;
    mutable QMutex m_mutex;
    QWaitCondition m_answered;
    QElapsedTimer m_lastRefresh;
    std::atomic<int> m_refreshLimitMs{RefreshLimitMs};
};
