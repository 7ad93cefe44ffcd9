/*
 * Keeps the latest fraction and message of long work; both single setters pass the other value
 * along unchanged to setProgressAndMessage.
 */
#include "library/progress/ProgressManager.h"

#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QtGlobal>

void ProgressInterfaceBase::setMessage(const QString& message)
{
    setProgressAndMessage(m_progress, message);
}

void ProgressInterfaceBase::setProgress(float fraction)
{
    setProgressAndMessage(fraction, m_message);
}

void ProgressInterfaceBase::setProgressAndMessage(float fraction, const QString& message)
{
    const float clamped = qBound(0.0f, fraction, 1.0f);
    // The clamped value is compared, so 1.5 after 1.0 calls no hook.
    if (clamped != m_progress) {
        m_progress = clamped;
        onProgressChanged();
    }
    if (message != m_message) {
        m_message = message;
        onMessageChanged();
    }
    report();
}

void ProgressInterfaceBase::report()
{
    if (lcRoot().isInfoEnabled())
        qCInfo(lcRoot).noquote()
            << QStringLiteral("Progress: %1 % : %2").arg(m_progress * 100.0f).arg(m_message);
    // Event handlers may run inside any setter call, even one that changed nothing.
    QCoreApplication::processEvents();
}
