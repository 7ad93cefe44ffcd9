/*
 * Keeps a peer's last answer about one path and lets a caller wait for a newer one. checkHost
 * sends the request and sleeps on m_answered; messageReceived, on another thread, stores the
 * answer and wakes it, as does setIsUnavailable.
 */
#include "network/nfs/veyNfsInfo.h"

#include "network/nfs/veyNfsHost.h"

#include <QDeadlineTimer>

veyNfsInfo::veyNfsInfo(const vey::refptr<veyNfsHost>& host, const QUrl& url, quint32 objectId)
    : veyNfsObject(host, objectId), m_url(url)
{
}

veyNfsInfo::~veyNfsInfo() = default;

void veyNfsInfo::messageReceived(const veyNfsMessages::Message& message)
{
    if (message.type != veyNfsMessages::eInfo)
        return;
    QMutexLocker locker(&m_mutex);
    m_info = message;
    m_answered.wakeAll();
}

void veyNfsInfo::setIsUnavailable()
{
    veyNfsObject::setIsUnavailable();
    // With the mutex taken, the wake cannot fall between checkHost's test and its wait and get
    // lost.
    QMutexLocker locker(&m_mutex);
    m_answered.wakeAll();
}

veyNfsMessages::Message veyNfsInfo::info() const
{
    QMutexLocker locker(&m_mutex);
    return m_info;
}

bool veyNfsInfo::checkHost()
{
    if (isUnavailable())
        return false;
    QMutexLocker locker(&m_mutex);
    if (m_lastRefresh.isValid() && m_lastRefresh.elapsed() < 1000)
        return true;
    m_lastRefresh.start();
    // Clears the old answer's type, so that the loop below cannot take it for the new one.
    m_info.type = veyNfsMessages::kInvalid;
    // A peer that stays connected but never answers must not hold the reader for ever.
    const QDeadlineTimer limit(m_refreshLimitMs.load());
    for (int pass = 0; !limit.hasExpired(); ++pass) {
        // Each pass waits up to 500 ms and even passes send, so an unanswered request is repeated
        // about once a second.
        if (pass % 2 == 0 && !isUnavailable()) {
            if (const vey::refptr<veyNfsHost> host = this->host()) {
                veyNfsMessages::Message request =
                    veyNfsMessages::Message::make(veyNfsMessages::eInfoRequest, objectId());
                request.infoPath = m_url.path(QUrl::FullyDecoded);
                host->sendMessage(request);
            } else {
                // setIsUnavailable() takes m_mutex itself, which is not recursive.
                locker.unlock();
                setIsUnavailable();
                locker.relock();
            }
        }
        if (isUnavailable())
            return false;
        m_answered.wait(&m_mutex, 500);
        if (isUnavailable())
            return false;
        if (m_info.type == veyNfsMessages::eInfo)
            return true;
    }
    return false;
}
