#include "jobs/CxCompatibilityJob.h"

#include "library/Database.h"
#include "library/Device.h"
#include "library/Librarian.h"

CxCompatibilityJob::CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian,
                                       std::shared_ptr<librarian::Device> device)
    : m_librarian(std::move(librarian)), m_device(std::move(device))
{
}

CxCompatibilityJob::CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian,
                                       const std::shared_ptr<librarian::Database>& database)
    : m_librarian(std::move(librarian))
{
    if (database && m_librarian)
        m_device = m_librarian->deviceOfDatabase(*database);
}

CxCompatibilityJob::CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian, int sourceKind)
    : m_librarian(std::move(librarian)), m_sourceKind(sourceKind)
{
}

CxCompatibilityJob::~CxCompatibilityJob() = default;

void CxCompatibilityJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 0.0f);
    if (m_device && drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(m_device->path()));
    reportProgress(self, 1.0f);
    setStatus(isStopRequested() ? Status_Aborted : Status_Success);
}
