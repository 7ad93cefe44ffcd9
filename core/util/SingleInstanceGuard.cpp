/*
 * Tells whether another instance runs by the existence of a shared-memory segment; its content is
 * not used. Segment and semaphore names are hashes of the same key with different salts, so
 * processes with equal keys meet on both. The semaphore is held around each attach, create and
 * detach. tryToRun first asks isAnotherRunning, then creates the segment, which stays until
 * detach() or the destructor.
 */
#include "core/util/SingleInstanceGuard.h"

#include "core/util/SysRoot.h"

#include <QCryptographicHash>

namespace veyUtils {

QString generateKeyHash(const QString& key, const QString& salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QString applicationInstanceKey()
{
    const QString key = QStringLiteral("VEY.Tessel");
    const QString root = vey::sysRoot();
    return root.isEmpty() ? key : key + QLatin1Char('.') + generateKeyHash(root, QString());
}

} // namespace veyUtils

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : m_key(key), m_memLockKey(veyUtils::generateKeyHash(key, QStringLiteral("_memLockKey"))),
      m_sharedMemKey(veyUtils::generateKeyHash(key, QStringLiteral("_sharedmemKey"))),
      m_sharedMem(m_sharedMemKey), m_memLock(m_memLockKey, 1, QSystemSemaphore::Open)
{
    // Attaching and letting go removes a segment that no process holds any more.
    m_memLock.acquire();
    {
        QSharedMemory stale(m_sharedMemKey);
        if (stale.attach())
            stale.detach();
    }
    m_memLock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    detach();
}

bool SingleInstanceGuard::isAnotherRunning()
{
    // Attached here means this process holds the segment itself.
    if (m_sharedMem.isAttached())
        return false;
    m_memLock.acquire();
    const bool running = m_sharedMem.attach();
    if (running)
        m_sharedMem.detach();
    m_memLock.release();
    return running;
}

bool SingleInstanceGuard::tryToRun()
{
    if (isAnotherRunning())
        return false;
    m_memLock.acquire();
    // Another process may have taken the semaphore since the check above; create() fails on an
    // existing segment, so only one of them wins.
    const bool created = m_sharedMem.create(8, QSharedMemory::ReadWrite);
    // Must come before detach(), which acquires the same semaphore and would otherwise wait
    // forever.
    m_memLock.release();
    if (!created) {
        detach();
        return false;
    }
    return true;
}

void SingleInstanceGuard::detach()
{
    m_memLock.acquire();
    if (m_sharedMem.isAttached())
        m_sharedMem.detach();
    m_memLock.release();
}
