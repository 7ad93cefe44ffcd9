#include "trackdata/SavePerformanceDataJob.h"

#include "library/Database.h"
#include "library/Librarian.h"
#include "tables/PerformanceData.h"

SavePerformanceDataJob::SavePerformanceDataJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                               std::shared_ptr<librarian::Database> database,
                                               std::shared_ptr<librarian::PerformanceData> performanceData)
    : LibrarianJob(librarian), m_database(std::move(database)), m_performanceData(std::move(performanceData))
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

void SavePerformanceDataJob::work(const ThreadWeaver::JobPointer&)
{
    if (!librarian || !m_database || !m_performanceData)
        return;
    // Nothing to write, and so nothing for the library's observers to reload.
    if (!hasChangedValue(*m_performanceData)) {
        m_result = 0;
        return;
    }
    m_result = librarian->savePerformanceData(*m_performanceData, m_database);
    if (m_result != 0) {
        setJsonPayload(QStringLiteral("Saving track data failed"), QString::number(m_result));
        return;
    }
    const long long trackId = m_database->universalTrackId(m_performanceData->m_id.value());
    if (std::shared_ptr<vey::Notifier> notifier = librarian->notifier())
        notifier->notify(librarian::TrackNotification::PerformanceDataChanged{trackId, false});
}
