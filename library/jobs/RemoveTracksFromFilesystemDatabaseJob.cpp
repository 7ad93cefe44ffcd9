/*
 * Deletes the rows below one folder from the library's file-system database with a single bound
 * statement. A stop is honoured only before the work starts; without a librarian, database or
 * connection, or when the statement fails, the job ends as failed.
 */
#include "library/jobs/RemoveTracksFromFilesystemDatabaseJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

RemoveTracksFromFilesystemDatabaseJob::RemoveTracksFromFilesystemDatabaseJob(
    const std::shared_ptr<librarian::Librarian>& librarian, const QString& folder)
    : LibrarianJob(librarian), m_folder(folder)
{
}

void RemoveTracksFromFilesystemDatabaseJob::work(const ThreadWeaver::JobPointer& self)
{
    if (isStopRequested()) {
        setStatus(Status_Aborted);
        return;
    }
    reportProgressMessage(self, m_folder);
    reportProgress(self, -1.0f);
    const std::shared_ptr<librarian::Database> files =
        librarian ? librarian->fixedDatabase(librarian::EDatabaseType::FileSystem) : nullptr;
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        files ? files->connection() : nullptr;
    if (!connection) {
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, 0.05f);
    // A byte range instead of LIKE: LIKE folds ASCII case and reads "_" and "%" in a drive's
    // name as wildcards, so "/media/USB_1" would take the rows of "/media/usb11" with it.
    QByteArray prefix = m_folder.toUtf8();
    // The closing slash keeps siblings out, and it guarantees a last byte for the upper bound to
    // change.
    if (!prefix.endsWith('/'))
        prefix += '/';
    QByteArray end = prefix;
    // "0" follows "/" in ASCII, so "/media/USB_1/" gets the end "/media/USB_10". The row
    // "/media/USB_1/a.mp3" sorts between the two, while "/media/USB_10/a.mp3" sorts after the end
    // and stays.
    end[end.size() - 1] = char('/' + 1);
    const std::string statement =
        "DELETE FROM " + librarian::Track::staticTableName() + " WHERE \"path\" >= ? AND \"path\" < ?";
    const int code = connection->executeWithValues(statement, {librarian::ValueVariant(prefix.toStdString()),
                                                               librarian::ValueVariant(end.toStdString())});
    if (code != librarian::error::Success && code != librarian::error::Done) {
        setStatus(Status_Failed);
        return;
    }
    setStatus(Status_Success);
    reportProgress(self, 1.0f);
}
