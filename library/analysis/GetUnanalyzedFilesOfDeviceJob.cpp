#include "library/analysis/GetUnanalyzedFilesOfDeviceJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"

std::shared_ptr<librarian::TrackCollection>
collectUnanalyzedTracks(const std::shared_ptr<librarian::Device>& device,
                        const librarian::DatabaseInterruptor& interruptor)
{
    std::shared_ptr<librarian::Librarian> library;
    const std::vector<std::shared_ptr<librarian::Database>> databases = device->databases();
    for (const auto& database : databases) {
        if (database && (library = database->librarian()))
            break;
    }
    if (!library)
        return nullptr;
    auto collection = librarian::TrackCollection::create(library, 1, true);
    for (const auto& database : databases) {
        if (!database)
            continue;
        if (std::shared_ptr<librarian::TrackCollection> found = database->unanalyzedTracks(interruptor))
            collection->append(*found);
    }
    return collection;
}

GetUnanalyzedFilesOfDeviceJob::GetUnanalyzedFilesOfDeviceJob(std::shared_ptr<librarian::Device> device,
                                                             bool countOnly)
    : QObject(nullptr), m_device(std::move(device)), m_countOnly(countOnly)
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<QVector<int64_t>>("QVector<int64_t>");
}

void GetUnanalyzedFilesOfDeviceJob::requestAbort()
{
    Job::requestAbort();
    m_interruptor.interrupt();
}

void GetUnanalyzedFilesOfDeviceJob::finishAborted(const std::string& drivePath)
{
    m_running = false;
    setStatus(Status_Aborted);
    emit pathOfDriveFinished(drivePath);
}

void GetUnanalyzedFilesOfDeviceJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const std::string drivePath = m_device ? m_device->path() : std::string();
    if (isStopRequested() || !m_device) {
        finishAborted(drivePath);
        return;
    }
    reportProgress(self, -1.0f);
    reportProgressMessage(self, QString::fromStdString(drivePath));
    if (std::shared_ptr<librarian::TrackCollection> collection =
            collectUnanalyzedTracks(m_device, m_interruptor)) {
        m_foundAny = collection->count() > 0;
        if (isStopRequested()) {
            finishAborted(drivePath);
            return;
        }
        m_running = false;
        if (m_countOnly) {
            emit numberToAnalyze(drivePath, int(collection->count()));
        } else {
            const std::vector<long long> ids = collection->ids();
            emit tracksToAnalyze(QVector<int64_t>(ids.begin(), ids.end()));
        }
    }
    if (isStopRequested()) {
        finishAborted(drivePath);
        return;
    }
    m_running = false;
    emit pathOfDriveFinished(drivePath);
    setStatus(Status_Success);
}
