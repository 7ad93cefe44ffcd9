/*
 * Takes in statement errors that point to a damaged file and passes the databases concerned to
 * their Librarian. handleStatementError acts at once or, while a CorruptionReportDeferral is alive
 * on the thread, adds the report to a thread-local queue, which the outermost deferral empties
 * when it ends. Both ways lead to handleNow, which goes by the database named in the report and
 * otherwise runs an integrity check on the statement's databases.
 */
#include "Librarian/library/CorruptionHandling.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <vector>

namespace librarian {

namespace {

// A report copies what it needs from the statement, which may be gone when the queue is worked
// off.
struct PendingReport
{
    LoggingObject log;
    std::vector<StatementSqlite::DatabaseEntry> databases;
    std::shared_ptr<Database> database;
};

thread_local int deferralDepth = 0;
thread_local std::vector<PendingReport> pendingReports;

void handleNow(const LoggingObject& log, const std::vector<StatementSqlite::DatabaseEntry>& entries,
               const std::shared_ptr<Database>& database)
{
    if (database) {
        if (std::shared_ptr<Librarian> owner = database->librarian())
            owner->handleCorruptedDatabase(database);
        return;
    }
    std::vector<std::pair<int, std::shared_ptr<Database>>> kept;
    for (const auto& entry : entries) {
        if (std::shared_ptr<Database> alive = entry.database.lock())
            kept.emplace_back(entry.fileKind, alive);
    }
    if (kept.empty()) {
        log.logWarning() << "Unable to handle error.  There are no database associated to the statement.";
        return;
    }
    std::shared_ptr<Librarian> owner = kept.front().second->librarian();
    if (!owner) {
        log.logWarning() << "Unable to handle error. Database has no Librarian.";
        return;
    }
    for (const auto& [fileKind, alive] : kept) {
        std::shared_ptr<UniqueDatabaseConnection> connection;
        try {
            if (fileKind == 0)
                connection = alive->connection();
            else if (fileKind == 1)
                connection = alive->performanceDataConnection();
        } catch (const std::exception&) {
            // A database whose connection cannot be had is skipped, and the remaining ones are
            // still checked.
            continue;
        }
        if (connection && connection->checkIntegrity() != error::Success)
            owner->handleCorruptedDatabase(alive);
    }
}

} // namespace

void handleStatementError(const StatementSqlite& statement, std::shared_ptr<Database> database)
{
    if (deferralDepth > 0) {
        pendingReports.push_back({statement, statement.databases(), std::move(database)});
        return;
    }
    handleNow(statement, statement.databases(), database);
}

CorruptionReportDeferral::CorruptionReportDeferral()
{
    ++deferralDepth;
}

CorruptionReportDeferral::~CorruptionReportDeferral()
{
    if (--deferralDepth > 0)
        return;
    while (!pendingReports.empty()) {
        std::vector<PendingReport> reports;
        // Handling runs at depth 0, so a deferral opened inside it queues and drains here too; the
        // swap keeps the list being walked out of its reach.
        reports.swap(pendingReports);
        for (const PendingReport& report : reports) {
            try {
                handleNow(report.log, report.databases, report.database);
            } catch (...) {
                // A report must not escape from the end of the operation that found it.
            }
        }
    }
}

} // namespace librarian
