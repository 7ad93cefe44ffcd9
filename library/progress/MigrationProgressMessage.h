#pragma once

#include "Librarian/library/Notifications.h"
#include "core/notifier/Notifier.h"

#include <memory>

class IProgressInterface;

// Puts the migration message on the start-up progress (the splash screen) while an old
// database is migrated; the step's fraction is not shown.
class MigrationProgressMessage : public vey::Notifier::Observer
{
public:
    MigrationProgressMessage(const std::shared_ptr<vey::Notifier>& notifier, IProgressInterface* progress);
    ~MigrationProgressMessage() override;

    void onProgress(const librarian::DatabaseMigrationNotification::Progress& progress);

private:
    IProgressInterface* m_progress;
};
