#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

namespace veyUtils {

// SHA-1 of the key's UTF-8 bytes followed by the salt's, as lowercase hex.
QString generateKeyHash(const QString& key, const QString& salt);
inline QString singleInstanceKey(const QString& key, const QString& salt)
{
    return generateKeyHash(key, salt);
}

// "VEY.Tessel"; a run under QM25_SYSROOT adds a hash of that folder, so that a desktop
// or test run never takes the player's instance.
QString applicationInstanceKey();

} // namespace veyUtils

// Keeps a second player process from starting: the running instance holds an 8-byte
// shared-memory segment for its whole life. A segment left behind by a crashed
// instance is cleared when the next one builds its guard.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool isAnotherRunning();
    bool tryToRun();
    void detach();

private:
    const QString m_key;
    const QString m_memLockKey;
    const QString m_sharedMemKey;
    QSharedMemory m_sharedMem;
    QSystemSemaphore m_memLock;
};
