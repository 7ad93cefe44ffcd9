#include "library/progress/MigrationProgressMessage.h"

#include "library/progress/ProgressManager.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

MigrationProgressMessage::MigrationProgressMessage(const std::shared_ptr<vey::Notifier>& notifier,
                                                   IProgressInterface* progress)
    : m_progress(progress), m_progressThread(std::make_unique<QObject>())
{
    if (notifier)
        notifier->subscribe<librarian::DatabaseMigrationNotification::Progress>(
            this, &MigrationProgressMessage::onProgress);
}

MigrationProgressMessage::~MigrationProgressMessage()
{
    // No handler runs after this; the receiver's going drops the messages still queued to it.
    unsubscribeAll();
    m_progressThread.reset();
}

void MigrationProgressMessage::onProgress(const librarian::DatabaseMigrationNotification::Progress&)
{
    if (!m_progress)
        return;
    // The splash screen is a GUI object: it is only touched on its own thread.
    if (QThread::currentThread() == m_progressThread->thread())
        show();
    else
        QMetaObject::invokeMethod(m_progressThread.get(), [this] { show(); }, Qt::QueuedConnection);
}

void MigrationProgressMessage::show()
{
    m_progress->setMessage(QStringLiteral("Migrating Database to latest version"));
}
