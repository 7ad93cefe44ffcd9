#pragma once

#include "Librarian/library/Notifications.h"
#include "core/notifier/Notifier.h"

#include <cstdint>
#include <memory>
#include <string>

namespace librarian {

class Librarian;

// Turns the migration progress of each database of one device into one progress for the
// device, posted as DeviceMigrationNotification::Progress under the device's delivery key.
// Lives for one opening of the device's databases.
class DeviceMigrationManager : public vey::Notifier::Observer
{
public:
    static constexpr unsigned kDatabasesPerDevice = 3;

    DeviceMigrationManager(Librarian& librarian, std::string devicePath, std::uint64_t key,
                           unsigned numberOfDatabases = kDatabasesPerDevice);
    ~DeviceMigrationManager() override;

    void onDatabaseMigrationProgress(const DatabaseMigrationNotification::Progress& progress);

    unsigned completedMigrations() const { return m_completed; }

private:
    Librarian& m_librarian;
    const std::string m_devicePath;
    const std::uint64_t m_key;
    const unsigned m_numberOfDatabases;
    // Written only by the handler, which the posting migration calls one at a time.
    unsigned m_completed = 0;
};

} // namespace librarian
