/*
 * Takes the file paths out of a device's streaming database and sets its type 16 metadata to 0,
 * while the track rows stay. The run works its way from the library to the device, its path on
 * disk, the streaming database and the number of tracks, and ends as failed at the first of these
 * that is missing. Only then do the two updates run, one after the other on the same connection.
 */
#include "library/jobs/StreamingResetDatabaseJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <QDebug>

#include <boost/filesystem.hpp>

#include <mutex>

StreamingResetDatabaseJob::StreamingResetDatabaseJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                                     std::string rootPath)
    : m_librarian(librarian), m_rootPath(std::move(rootPath))
{
}

void StreamingResetDatabaseJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 0.0f);
    setStatus(Status_Running);
    // Every way out passes through here, so progress reaches 1 on failure too, and does so before
    // the final status is set.
    const auto end = [&](Status status) {
        reportProgress(self, 1.0f);
        setStatus(status);
    };
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Device> device =
        library ? library->databaseForRootPath(m_rootPath) : nullptr;
    if (!device || device->librarian().expired())
        return end(Status_Failed);
    const std::string path = device->path();
    // A drive shared by another player is its owner's to reset.
    if (librarian::isNetworkPath(path) || path.find("net://") != std::string::npos)
        return end(Status_Failed);
    // This overload reports through the error code and does not throw. A path that is simply not
    // there is an ordinary case, so it fails the job without a warning.
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(path, error);
    if (error && status.type() != boost::filesystem::file_not_found)
        qWarning().noquote() << "error while checking device:" << QString::fromStdString(error.message());
    if (status.type() == boost::filesystem::status_error ||
        status.type() == boost::filesystem::file_not_found)
        return end(Status_Failed);

    const std::shared_ptr<librarian::Database> streaming =
        device->database(librarian::EDatabaseType::Streaming);
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        streaming ? streaming->connection() : nullptr;
    if (!connection)
        return end(Status_Failed);
    long long rows = 0;
    {
        std::shared_ptr<librarian::StatementInterface> count;
        if (connection->createStatement("SELECT COUNT(*) FROM Track", count) == librarian::error::Success) {
            // The statement stays locked while it is stepped and read, and is let go at the end of
            // this block, before the updates use the connection.
            std::lock_guard<librarian::StatementInterface> hold(*count);
            // A count that cannot be read is taken as 0 and ends the job as an empty table does.
            if (count->executeForNextResult() != librarian::error::Success ||
                count->readInt64(0, rows) != librarian::error::Success)
                rows = 0;
        }
    }
    if (rows == 0)
        return end(Status_Failed);
    // Paths are unique, so "no file" is NULL: an empty text would fit one track only and fail
    // the whole statement for two.
    connection->executeWithValues("UPDATE Track SET path = NULL", {});
    connection->executeWithValues("UPDATE MetaData SET text = 0 WHERE type = 16", {});
    end(Status_Success);
}
