#include "library/trackdata/SavePerformanceDataJob.h"

#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/PerformanceData.h"

SavePerformanceDataJob::SavePerformanceDataJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                               std::shared_ptr<librarian::Database> database,
                                               std::shared_ptr<librarian::PerformanceData> performanceData)
    : m_librarian(librarian), m_database(std::move(database)), m_performanceData(std::move(performanceData))
{
}

namespace {

bool hasChangedValue(librarian::PerformanceData& row)
{
    for (librarian::ValueBase* value : row.columns()) {
        if (value->isDirty())
            return true;
    }
    return false;
}

} // namespace

bool SavePerformanceDataJob::isSameWorkAs(const IdempotentJob& other) const
{
    // Callers hand over copies of rows: only the very same row object of the same database may
    // share a pass, or the later copy's changes (or the other database's write) would be lost.
    const auto* same = dynamic_cast<const SavePerformanceDataJob*>(&other);
    return same && same->m_performanceData && same->m_performanceData == m_performanceData &&
           same->m_database == m_database;
}

void SavePerformanceDataJob::runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread*)
{
    if (drivesInUse && m_database)
        drivesInUse->addDriveInUse(self, QString::fromStdString(m_database->path()));
    // Nothing to write, and so nothing for the library's observers to reload.
    if (!m_performanceData || !hasChangedValue(*m_performanceData)) {
        m_result = 0;
        reportProgress(self, 1.0f);
        return;
    }
    if (!m_librarian || !m_database || !m_database->performanceDataConnection()) {
        setStatus(Status_Failed);
        return;
    }
    m_result = m_librarian->savePerformanceData(*m_performanceData, m_database);
    // Told whatever the result: observers reload what the database holds.
    const long long trackId = m_database->universalTrackId(m_performanceData->m_id.value());
    if (std::shared_ptr<vey::Notifier> notifier = m_librarian->notifier())
        notifier->notify(librarian::TrackNotification::PerformanceDataChanged{trackId, false});
    if (m_result != 0) {
        setJsonPayload(QStringLiteral("Saving track data failed"), QString::number(m_result));
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, 1.0f);
}
