/*
 * Folds the progress of several database migrations into one value for their device. The handler
 * drops reports for databases elsewhere, adds the fraction of the running migration to the number
 * already finished, and posts the result under the device's key. It relies on the databases being
 * migrated one after another, since only a single running fraction is known.
 */
#include "Librarian/library/DeviceMigrationManager.h"

#include "Librarian/library/Librarian.h"

#include <QDebug>
#include <QString>

namespace librarian {

namespace {

// A database lies on the device when its folder is the device root or below it; a plain
// prefix would take "/media/USB2" for a database of "/media/USB".
bool isOnDevice(const std::string& databasePath, const std::string& root)
{
    if (root.empty() || databasePath.compare(0, root.size(), root) != 0)
        return false;
    return databasePath.size() == root.size() || root.back() == '/' || databasePath[root.size()] == '/';
}

} // namespace

DeviceMigrationManager::DeviceMigrationManager(Librarian& librarian, std::string devicePath,
                                               std::uint64_t key, unsigned numberOfDatabases)
    : m_librarian(librarian), m_devicePath(std::move(devicePath)), m_key(key),
      m_numberOfDatabases(numberOfDatabases)
{
}

DeviceMigrationManager::~DeviceMigrationManager()
{
    unsubscribeAll();
}

void DeviceMigrationManager::onDatabaseMigrationProgress(
    const DatabaseMigrationNotification::Progress& progress)
{
    if (m_numberOfDatabases == 0 || !isOnDevice(m_librarian.cleanPath(progress.path), m_devicePath))
        return;
    // With three databases and one finished, a progress of 0.5 gives (1 + 0.5) / 3 = 0.5. Once the
    // count is reached, further reports stay at 1.
    const float combined = m_completed < m_numberOfDatabases
                               ? (float(m_completed) + progress.progress) / float(m_numberOfDatabases)
                               : 1.0f;
    qDebug() << "onDatabaseMigrationProgress"
             << "device path: " << QString::fromStdString(m_devicePath)
             << " current database:" << QString::fromStdString(progress.path)
             << " _alreadyCompleteMigrations= " << m_completed
             << " _numberOfDatabases= " << m_numberOfDatabases << " combinedProgress= " << combined;
    const DeviceMigrationNotification::Progress device{m_devicePath, combined};
    if (const std::shared_ptr<vey::Notifier> notifier = m_librarian.notifier())
        notifier->post(device, m_key);
    // Counted after the value is computed: the first database ends at (0 + 1) / 3, and the next
    // starts at (1 + 0) / 3, so the device's progress does not jump.
    if (progress.progress == 1.0f)
        ++m_completed;
}

} // namespace librarian
