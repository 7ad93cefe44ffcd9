/*
 * Finds the tracks whose album art is still missing in all attached databases and has one child
 * job update them. work() first collects the tracks of every reachable device, then runs an
 * UpdateTracksMetadataJob on its own thread and waits for it. The child reports to this object,
 * which passes the progress on as its own. m_child is shared with requestAbort() and is guarded by
 * mutex().
 */
#include "library/jobs/PopulateMissingAlbumArtJob.h"

#include "Librarian/base/Errors.h"
#include "library/jobs/UpdateTracksMetadataJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Track.h"

#include <QMutexLocker>

namespace {

// The art reference of a track whose picture is still to be found.
constexpr long long kMissingAlbumArt = 1;
// Only a missing key and tempo filled, the picture refreshed, no performance data written.
constexpr int kAlbumArtFlags = UpdateTracksMetadataJob::MarkerUpdate |
                               UpdateTracksMetadataJob::MarkerUpdateToo |
                               UpdateTracksMetadataJob::SkipPerformanceData;

} // namespace

PopulateMissingAlbumArtJob::PopulateMissingAlbumArtJob(const std::shared_ptr<librarian::Librarian>& librarian)
    : LibrarianJob(librarian)
{
}

PopulateMissingAlbumArtJob::~PopulateMissingAlbumArtJob() = default;

// Appends to out only after the whole query has succeeded; on an error code out stays as it was.
int PopulateMissingAlbumArtJob::findTracksWithoutAlbumArt(
    const std::shared_ptr<librarian::Database>& database, std::vector<std::shared_ptr<librarian::Track>>& out)
{
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection)
        return librarian::error::NoDatabase;
    std::shared_ptr<librarian::StatementInterface> statement;
    if (const int code = connection->createStatement("SELECT id FROM Track WHERE idAlbumArt = ?", statement))
        return code;
    if (const int code = statement->bindValues({librarian::ValueVariant(kMissingAlbumArt)}))
        return code;
    std::vector<std::shared_ptr<librarian::Track>> found;
    int code = librarian::error::Success;
    // Each Success stands for one more row. The loop also ends on errors, so only Done afterwards
    // means that all rows were read.
    while ((code = statement->executeForNextResult()) == librarian::error::Success) {
        long long localId = -1;
        if (const int read = statement->readInt64(0, localId))
            return read;
        // The query yields ids local to this database, which are turned into universal ids before
        // the lookup. Rows without a track object are skipped.
        if (std::shared_ptr<librarian::Track> track = database->track(database->universalTrackId(localId)))
            found.push_back(std::move(track));
    }
    if (code != librarian::error::Done)
        return code;
    out.insert(out.end(), found.begin(), found.end());
    return librarian::error::Success;
}

void PopulateMissingAlbumArtJob::work(const ThreadWeaver::JobPointer&)
{
    reportAttachedDatabases();
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    for (const std::weak_ptr<librarian::Device>& weak : librarian->devices()) {
        const std::shared_ptr<librarian::Device> device = weak.lock();
        if (!device)
            continue;
        for (const std::shared_ptr<librarian::Database>& database : device->databases()) {
            // A database without a connection is passed over and the others still count, unlike
            // one whose query fails below.
            if (!database || !database->connection())
                continue;
            // A database that cannot be asked stops the whole job: nothing half done.
            if (findTracksWithoutAlbumArt(database, tracks) != librarian::error::Success) {
                setStatus(Status_Aborted);
                return;
            }
        }
    }
    if (!tracks.empty()) {
        {
            // The lock covers only the assignment. Holding it during blockingExecute() would make
            // requestAbort() wait until the child had finished.
            QMutexLocker lock(mutex());
            m_child = ThreadWeaver::JobPointer(
                new UpdateTracksMetadataJob(std::move(tracks), librarian, kAlbumArtFlags));
        }
        // Has to be set before the child runs, or its progress would not reach setProgress()
        // below.
        if (auto* reporter = dynamic_cast<ThreadWeaver::ProgressCapable*>(m_child.data()))
            reporter->setProgressInterface(this);
        m_child->blockingExecute();
    }
    setStatus(Status_Success);
}

// The base class is told first, then the child if there is one, so an abort during the update
// reaches the job that is doing the work.
void PopulateMissingAlbumArtJob::requestAbort()
{
    LibrarianJob::requestAbort();
    QMutexLocker lock(mutex());
    if (m_child)
        m_child->requestAbort();
}

// The child's own pointer is ignored and self is used, so listeners see one job with one fixed
// message instead of the child's texts.
void PopulateMissingAlbumArtJob::setProgress(const ThreadWeaver::JobPointer&, float progress)
{
    reportProgress(self, progress);
    reportProgressMessage(self, QStringLiteral("Processing Album Art"));
}

void PopulateMissingAlbumArtJob::setProgressMessage(const ThreadWeaver::JobPointer&, const QString&)
{
    reportProgressMessage(self, QStringLiteral("Processing Album Art"));
}
