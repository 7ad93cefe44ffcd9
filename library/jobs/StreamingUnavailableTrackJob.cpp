/*
 * Finds a streaming track by the path of its discarded file, switches its availability flag off
 * and sets its path to NULL. The flag is saved through the track object, the path by a statement
 * of its own; whatever is missing on the way, the job still ends as successful.
 */
#include "library/jobs/StreamingUnavailableTrackJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

StreamingUnavailableTrackJob::StreamingUnavailableTrackJob(
    const std::shared_ptr<librarian::Librarian>& librarian, QString path)
    : m_librarian(librarian), m_path(std::move(path))
{
}

void StreamingUnavailableTrackJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 0.0f);
    setStatus(Status_Running);
    if (const std::shared_ptr<librarian::Librarian> library = m_librarian.lock()) {
        const std::shared_ptr<librarian::Track> track =
            library->trackByPathInStreamingDatabase(m_path.toStdString());
        // A NULL flag or one already off means there is nothing to take back, so the row is not
        // written.
        if (track && !track->m_metaDataFlag16.isNull() && track->m_metaDataFlag16.value()) {
            track->m_metaDataFlag16.setValue(false);
            track->save();
            // Paths are unique: "no file" is NULL, which any number of tracks may share, where
            // an empty text would refuse the second track that lost its file.
            const std::shared_ptr<librarian::Database> database = track->database();
            if (const auto connection = database ? database->connection() : nullptr) {
                // The path held in memory is cleared only once the statement has returned 0, so
                // that object and row keep saying the same.
                if (connection->executeWithValues("UPDATE Track SET path = NULL WHERE id = ?",
                                                  {librarian::ValueVariant(track->m_id.value())}) == 0)
                    track->m_path.valueRef().clear();
            }
        }
    }
    reportProgress(self, 1.0f);
    setStatus(Status_Success);
}
