/*
 * Holds one SQLite transaction over the main file and the performance-data file by attaching the
 * second to the main connection. The constructor attaches, prepares the journal mode and begins;
 * the steps then work through connection(), writeVersion stamps both files, and commit ends the
 * transaction. If commit is not reached, the destructor rolls back. Open transactions form a
 * per-thread chain through t_current and m_outer, so they must end on the thread that opened them,
 * in reverse order.
 */
#include "Librarian/migration/MigrationTransaction.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <QDebug>

#include <algorithm>
#include <cctype>

namespace librarian {

namespace {

thread_local MigrationTransaction* t_current = nullptr;

// Doubles each single quote for use inside an SQL string literal: a path with "it's" is written as
// "it''s".
std::string quoted(const std::string& text)
{
    std::string result;
    for (char c : text) {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result;
}

std::string journalModeOf(DatabaseConnectionInterface& connection, const std::string& schema)
{
    std::shared_ptr<StatementInterface> statement;
    std::string mode;
    if (connection.createStatement("PRAGMA " + schema + ".journal_mode", statement) == error::Success &&
        statement->executeForNextResult() == error::Success)
        statement->readString(0, mode);
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
    return mode;
}

} // namespace

MigrationTransaction::MigrationTransaction(Database& database) : m_database(&database)
{
    // The steps ask the database for the thread's connections: they get the one that holds
    // this transaction.
    if (std::shared_ptr<Database> owned = database.weak_from_this().lock())
        m_threadScope = std::make_shared<Database::ThreadConnectionScope>(owned);
    m_main = database.connection();
    // Needed only for the path of its file; the SQL itself runs on m_main.
    std::shared_ptr<UniqueDatabaseConnection> performanceData = database.performanceDataConnection();
    if (!m_main) {
        m_result = error::NoMainConnection;
        return;
    }
    if (!performanceData) {
        m_result = error::NoPerformanceDataConnection;
        return;
    }
    m_result = m_main->executeWithValues(
        "ATTACH DATABASE '" + quoted(performanceData->path()) + "' AS " + kPerformanceData, {});
    if (m_result != error::Success)
        return;
    // Set only after a successful attach, so finish neither detaches a missing schema nor touches
    // a null m_main. The mode change below comes before the transaction because SQLite does not
    // switch journal modes inside one.
    m_attached = true;
    // The super-journal that makes the commit atomic is written in the rollback-journal modes only.
    m_main->executeWithValues(std::string("PRAGMA ") + kPerformanceData + ".journal_mode = PERSIST", {});
    for (const char* schema : {"main", kPerformanceData}) {
        const std::string mode = journalModeOf(*m_main, schema);
        if (mode == "wal" || mode == "off" || mode == "memory")
            qWarning().noquote() << "Migration of" << QString::fromStdString(performanceData->path())
                                 << "is not atomic over both files: journal mode"
                                 << QString::fromStdString(mode);
    }
    m_result = m_main->beginTransaction();
    if (m_result != error::Success)
        return;
    m_open = true;
    m_registered = true;
    m_outer = t_current;
    t_current = this;
}

MigrationTransaction::~MigrationTransaction()
{
    if (m_open)
        m_main->rollbackTransaction();
    finish();
}

// Runs after the commit or rollback, since SQLite refuses to detach a file that still takes part
// in a transaction. The flags make a second call do nothing.
void MigrationTransaction::finish()
{
    m_open = false;
    if (m_registered) {
        m_registered = false;
        t_current = m_outer;
    }
    if (m_attached) {
        m_attached = false;
        m_main->executeWithValues(std::string("DETACH DATABASE ") + kPerformanceData, {});
    }
}

DatabaseConnectionInterface& MigrationTransaction::connection() const
{
    return *m_main;
}

// Version 1.11.2 is bound as 1, 11 and 2. When the second update fails the first is still pending,
// so the caller must let the transaction roll back.
int MigrationTransaction::writeVersion(const DatabaseVersion& version)
{
    if (!m_open)
        return m_result ? m_result : int(error::NotOpen);
    for (const std::string& schema : {std::string("main"), std::string(kPerformanceData)}) {
        if (const int result = m_main->executeWithValues(
                "UPDATE " + schema +
                    ".Information SET schemaVersionMajor = ?, schemaVersionMinor = ?, schemaVersionPatch = ? "
                    "WHERE id = 1",
                {ValueVariant(version.major), ValueVariant(version.minor), ValueVariant(version.patch)}))
            return result;
    }
    return error::Success;
}

int MigrationTransaction::commit()
{
    if (!m_open)
        return m_result ? m_result : int(error::NotOpen);
    const int result = m_main->endTransaction();
    // A failed commit, for instance on a busy file, can leave the transaction open; it is rolled
    // back so that the detach can succeed.
    if (result != error::Success)
        m_main->rollbackTransaction();
    m_open = false;
    finish();
    return result;
}

// Searches from the innermost transaction outwards and compares addresses, so another Database
// object for the same files does not match. Null means this thread has none open for it.
MigrationTransaction* MigrationTransaction::current(const Database& database)
{
    for (MigrationTransaction* open = t_current; open; open = open->m_outer) {
        if (open->m_database == &database)
            return open;
    }
    return nullptr;
}

} // namespace librarian
