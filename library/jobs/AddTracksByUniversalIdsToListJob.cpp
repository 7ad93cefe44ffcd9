#include "library/jobs/AddTracksByUniversalIdsToListJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

namespace {

constexpr int kNotFound = 9;

} // namespace

AddTracksByUniversalIdsToListJob::AddTracksByUniversalIdsToListJob(
    int listType, std::vector<long long> ids, std::vector<std::string> listPath,
    const std::shared_ptr<librarian::Librarian>& librarian)
    : LibrarianJob(librarian), m_listType(listType), m_ids(std::move(ids)), m_listPath(std::move(listPath))
{
}

void AddTracksByUniversalIdsToListJob::work(const ThreadWeaver::JobPointer&)
{
    if (!librarian || m_ids.empty() || (m_listPath.empty() && !m_importsIntoLibrary)) {
        m_result = kNotFound;
        setStatus(Status_Failed);
        return;
    }
    reportDevicesOfTracks(m_ids);
    if (m_importsIntoLibrary) {
        std::vector<long long> imported;
        for (long long id : m_ids) {
            if (stopRequested.load()) {
                setStatus(Status_Aborted);
                return;
            }
            const std::shared_ptr<librarian::Track> track = librarian->track(id);
            librarian::Track result;
            if (!track || librarian->moveTrackToLibrarian(track, result) != 0 || !result.isBound())
                continue;
            imported.push_back(result.id());
        }
        m_ids = std::move(imported);
        if (m_listPath.empty() || m_ids.empty()) {
            setStatus(Status_Success);
            return;
        }
    }
    const std::shared_ptr<librarian::Device> device =
        m_devicePath.isEmpty() ? librarian->currentDevice()
                               : librarian->databaseForRootPath(m_devicePath.toStdString());
    const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
    if (!database) {
        qCWarning(lcDatabase) << "No library database on" << m_devicePath;
        m_result = kNotFound;
        setStatus(Status_Failed);
        return;
    }
    auto list = std::make_shared<librarian::List>();
    m_result = librarian::ListPath::resolve(*database, m_listType, m_listPath, false, -1, *list);
    if (m_result == 0) {
        list->attachLibrarian(librarian);
        m_result = list->addTracksByUniversalIds(m_ids, -1);
    }
    if (m_result != 0) {
        qCWarning(lcDatabase) << "Failed to add tracks to list. Error code:" << m_result;
        setStatus(Status_Failed);
        return;
    }
    librarian->postListEvent(m_listPath, m_listType, 0, false);
    setStatus(stopRequested.load() ? Status_Aborted : Status_Success);
}
