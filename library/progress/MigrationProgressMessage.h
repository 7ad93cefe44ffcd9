#pragma once

#include "Librarian/library/Notifications.h"
#include "core/notifier/Notifier.h"

#include <memory>

class IProgressInterface;
class QObject;

// Puts the migration message on the start-up progress (the splash screen) while an old
// database is migrated; the step's fraction is not shown. The progress is used only on the
// thread that made this object: a migration on another thread hands the message to it, and
// what has not arrived when this object goes is dropped.
class MigrationProgressMessage : public vey::Notifier::Observer
{
public:
    MigrationProgressMessage(const std::shared_ptr<vey::Notifier>& notifier, IProgressInterface* progress);
    ~MigrationProgressMessage() override;

    void onProgress(const librarian::DatabaseMigrationNotification::Progress& progress);

private:
    void show();

    IProgressInterface* m_progress;
    std::unique_ptr<QObject> m_progressThread;
};
