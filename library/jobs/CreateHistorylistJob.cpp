/*
 * Prepares a device's databases for a new history of played tracks: run() clears out empty history
 * lists and, when asked to, leaves the first database with a current history list. Network paths
 * take up the last stored list through adoptLastHistoryList(), other drives get a newly titled one
 * through createHistoryListOn(). Both change the current list under one process-wide mutex, while
 * a second mutex guards the outcome that result() hands to other threads.
 */
#include "library/jobs/CreateHistorylistJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

namespace {

// Tested as a bit of Database::type(): a type of 3 passes, a type of 2 does not.
constexpr unsigned kMainDatabase = 1;
// Titles are numbered up from 1; a database this full of history lists is no normal case.
constexpr int kMaximumTitleNumber = 100000;
const char kHistoryListTitlePrefix[] = "History ";

// Two jobs for one drive must not give its database two current history lists.
std::mutex& historyListMutex()
{
    // Built once, on first use, even if several threads arrive together. The one lock serves every
    // drive, so jobs for different drives wait for each other too. std::mutex is not recursive:
    // code holding it must not call another function that takes it.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<librarian::Database> firstDatabaseOf(const librarian::Device& device)
{
    const auto databases = device.databases();
    return databases.empty() ? nullptr : databases.front();
}

} // namespace

int removeEmptyHistoryListsOf(const librarian::Device& device)
{
    // A null entry counts as done. This loop and run() both take a non-zero code as failure, which
    // relies on librarian::error::Success being 0.
    for (const std::shared_ptr<librarian::Database>& database : device.databases())
        if (const int result = database ? database->removeEmptyLists(librarian::EListType::Historylist) : 0)
            return result;
    return librarian::error::Success;
}

CreateHistorylistJob::CreateHistorylistJob(std::weak_ptr<librarian::Librarian> librarian,
                                           std::weak_ptr<librarian::Device> device, bool createHistoryList)
    : m_librarian(std::move(librarian)), m_device(std::move(device)), m_createHistoryList(createHistoryList)
{
}

CreateHistorylistJob::~CreateHistorylistJob() = default;

std::shared_ptr<librarian::List> CreateHistorylistJob::result() const
{
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_result;
}

void CreateHistorylistJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, -1.0f);
    // The job holds only weak pointers while it waits; these owning ones keep library and device
    // alive until run() returns.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Device> device = m_device.lock();
    if (!library || !device) {
        setStatus(Status_Failed);
        return;
    }
    const std::string root = device->path();
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(root));

    const std::shared_ptr<librarian::Database> first = firstDatabaseOf(*device);
    const bool hasHistoryList = first && first->currentHistoryList();
    const bool network = librarian::isNetworkPath(root);
    // Cleaning comes before creating, because a new list has no entries yet and would be deleted
    // again; a drive with a current list is skipped for the same reason. It also frees titles: if
    // "History 3" is empty and 1 and 2 are not, it goes and the new list becomes "History 3"
    // again.
    if (!network && !device->isDefault() && !hasHistoryList) {
        if (const int result = removeEmptyHistoryListsOf(*device)) {
            qCWarning(lcDatabase).noquote() << "Failed to remove empty history lists of device " +
                                                   QString::fromStdString(root) +
                                                   ". Error code: " + QString::number(result);
            setStatus(Status_Failed);
            return;
        }
    }
    if (!m_createHistoryList || device->isDefault() || hasHistoryList) {
        setStatus(Status_Success);
        return;
    }

    std::shared_ptr<librarian::List> list =
        network ? adoptLastHistoryList(device) : createHistoryListOn(device);
    {
        // Stored before the status is set, so that whoever sees Status_Success finds the list in
        // result(). The lock ends with this block and is not held during setStatus().
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_result = list;
    }
    if (!list) {
        qCWarning(lcDatabase).noquote()
            << "Failed to create history list on device " + QString::fromStdString(root);
        setStatus(Status_Failed);
        return;
    }
    setStatus(Status_Success);
}

std::shared_ptr<librarian::List>
CreateHistorylistJob::adoptLastHistoryList(const std::shared_ptr<librarian::Device>& device)
{
    std::lock_guard<std::mutex> lock(historyListMutex());
    const std::shared_ptr<librarian::Database> database = firstDatabaseOf(*device);
    if (!database || !(database->type() & kMainDatabase))
        return nullptr;
    // Cleared first, so every failure below leaves the database without a current list instead of
    // with a stale one.
    database->setCurrentHistoryList(nullptr);
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return nullptr;
    std::shared_ptr<librarian::StatementInterface> statement;
    if (connection->createStatement("SELECT id FROM List WHERE type = ? ORDER BY ordering", statement) !=
            librarian::error::Success ||
        !statement ||
        statement->bindValues({librarian::ValueVariant(librarian::EListType::Historylist)}) !=
            librarian::error::Success)
        return nullptr;
    // Each row overwrites the one before, so the highest ordering wins, not the highest id: rows
    // 4, 9, 7 give 7. A value still at -1 means that no history list was found.
    long long last = -1;
    while (statement->executeForNextResult() == librarian::error::Success) {
        long long id = -1;
        if (statement->readInt64(0, id) == librarian::error::Success)
            last = id;
    }
    if (last < 0)
        return nullptr;
    std::shared_ptr<librarian::List> list =
        librarian::List::createForDatabase(librarian::EListType::Historylist, database);
    if (librarian::List::loadByIdAndType(last, librarian::EListType::Historylist, *connection, *list) !=
        librarian::error::Success)
        return nullptr;
    librarian::List::bindAll(database, {list});
    database->setCurrentHistoryList(list);
    return database->currentHistoryList();
}

std::shared_ptr<librarian::List>
CreateHistorylistJob::createHistoryListOn(const std::shared_ptr<librarian::Device>& device)
{
    // The title search runs before the lock is taken, so a long series of lookups does not hold up
    // other jobs.
    const std::shared_ptr<librarian::Database> main = firstDatabaseOf(*device);
    const std::shared_ptr<librarian::UniqueDatabaseConnection> lookup = main ? main->connection() : nullptr;
    if (!lookup)
        return nullptr;
    std::string title;
    // Done means that no list has the title, which ends the loop; Success means it is taken. With
    // "History 1", "History 2" and "History 4" present, the result is "History 3".
    for (int number = 1; number <= kMaximumTitleNumber && title.empty(); ++number) {
        const std::string candidate = std::string(kHistoryListTitlePrefix) + std::to_string(number);
        librarian::List probe;
        const int found = librarian::List::findTopLevelByTitle(*lookup, librarian::EListType::Historylist,
                                                               candidate, probe);
        if (found == librarian::error::Done)
            title = candidate;
        else if (found != librarian::error::Success)
            return nullptr; // the lists cannot be read: no title is known to be free
    }
    if (title.empty())
        return nullptr;

    std::lock_guard<std::mutex> lock(historyListMutex());
    const std::shared_ptr<librarian::Database> database = firstDatabaseOf(*device);
    if (!database || !(database->type() & kMainDatabase))
        return nullptr;
    // Another job may have finished since the title was chosen. If two jobs both picked "History
    // 3", the second gets the first one's list here and drops its own title.
    if (std::shared_ptr<librarian::List> current = database->currentHistoryList())
        return current;
    if (!database->connection() || !database->librarian())
        return nullptr;
    std::shared_ptr<librarian::List> list =
        librarian::List::createForDatabase(librarian::EListType::Historylist, database);
    // Made current only once it is stored under its title: until then another thread asking
    // for the history list would get one with neither an id nor a name.
    if (database->createList(*list, title, -1, librarian::EListType::Historylist, {}, false, -1) !=
        librarian::error::Success)
        return nullptr;
    database->setCurrentHistoryList(list);
    return database->currentHistoryList();
}
