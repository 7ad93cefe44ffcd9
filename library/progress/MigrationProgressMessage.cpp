#include "library/progress/MigrationProgressMessage.h"

#include "library/progress/ProgressManager.h"

MigrationProgressMessage::MigrationProgressMessage(const std::shared_ptr<vey::Notifier>& notifier,
                                                   IProgressInterface* progress)
    : m_progress(progress)
{
    if (notifier)
        notifier->subscribe<librarian::DatabaseMigrationNotification::Progress>(
            this, &MigrationProgressMessage::onProgress);
}

MigrationProgressMessage::~MigrationProgressMessage()
{
    unsubscribeAll();
}

void MigrationProgressMessage::onProgress(const librarian::DatabaseMigrationNotification::Progress&)
{
    if (m_progress)
        m_progress->setMessage(QStringLiteral("Migrating Database to latest version"));
}
