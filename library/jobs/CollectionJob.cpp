/*
 * Fills a track collection for a request made of list, search text, sorting and filters. run()
 * takes one of three ways: the tracks of a ravudedo from its drive's database, a list's own query,
 * or a text search over all databases, which may be narrowed to an earlier result. A target that
 * is already complete is not read again. The final status comes from the target: Success needs a
 * complete collection and no stop request, an exception gives Failed. requestAbort() can interrupt
 * a query under way through the shared interruptor.
 */
#include "library/jobs/CollectionJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>

#include <exception>

using ThreadWeaver::JobPointer;

// Neither the librarian nor the target and source collections are compared, so two requests can be
// equal while they fill different collections. The devices are compared by ownership in both
// directions, which also works after a device has gone, when locking would give null for any of
// them.
bool CollectionJob::Settings::operator==(const Settings& other) const
{
    return searchText == other.searchText && searchColumns == other.searchColumns &&
           sorting == other.sorting && listKind == other.listKind && listId == other.listId &&
           !device.owner_before(other.device) && !other.device.owner_before(device) &&
           collectionType == other.collectionType && databaseType == other.databaseType &&
           filters == other.filters && listPath == other.listPath;
}

// Whatever is hashed here must also be compared by operator==, or equal settings could get
// different hashes.
uint qHash(const CollectionJob::Settings& settings, uint seed)
{
    // The filters and the device only count in equality: requests differing there are rare.
    uint hash = qHash(settings.searchText, seed);
    // Multiplying before each addition makes the order count: from a hash h, columns 1, 2 give
    // 961h + 33 and columns 2, 1 give 961h + 63.
    for (int column : settings.searchColumns)
        hash = hash * 31 + uint(column);
    // Doubling the column leaves room for the direction: the pair (5, 0) adds 10 and (5, 1) adds
    // 11.
    for (const auto& sort : settings.sorting)
        hash = hash * 31 + uint(sort.first * 2 + sort.second);
    hash = hash * 31 + uint(settings.listKind);
    hash = hash * 31 + qHash(settings.listId);
    hash = hash * 31 + uint(settings.collectionType);
    hash = hash * 31 + uint(settings.databaseType);
    hash = hash * 31 + uint(settings.filters.size());
    return hash * 31 + qHash(settings.listPath, seed);
}

CollectionJob::CollectionJob(const Settings& settings) : m_settings(settings) {}

CollectionJob::~CollectionJob() = default;

void CollectionJob::requestAbort()
{
    m_interruptor.interrupt();
    Job::requestAbort();
}

// Repeated, leading and trailing spaces yield no words, so " deep  house " gives two. Blank text
// gives an empty vector, which run() takes as no search.
std::vector<std::string> CollectionJob::searchWords(const QString& text)
{
    std::vector<std::string> words;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    return words;
}

std::shared_ptr<librarian::List> CollectionJob::requestedList(librarian::Librarian& library) const
{
    // Bits outside the mask are ignored, but the tests below need exactly one bit inside it: 0x11
    // becomes 0x10 and can name a list, while 0x14 stays 0x14 and gives null.
    const int kind = m_settings.collectionType & 0x105C;
    if ((kind == 0x10 || kind == 0x40) && m_settings.listId != -1)
        return library.list(m_settings.listId);
    const std::shared_ptr<librarian::Device> device = m_settings.device.lock();
    const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
    if (kind != 0x4 || !database)
        return nullptr;
    // A crate is its path in every database of the drive; the empty path is all its tracks.
    std::vector<std::string> path;
    for (const QString& part : m_settings.listPath)
        path.push_back(part.toStdString());
    std::shared_ptr<librarian::List> crate =
        librarian::List::createForDatabase(librarian::EListType::Crate, database);
    // The path is set only if there is one; a path that the crate refuses gives no list at all.
    if (!path.empty() && crate->setPath(path) != librarian::error::Success)
        return nullptr;
    // Limits the crate to the requested drive.
    crate->m_deviceLimit = {device};
    return crate;
}

void CollectionJob::run(JobPointer, ThreadWeaver::Thread*)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const std::shared_ptr<librarian::Librarian> library = m_settings.librarian.lock();
        const std::shared_ptr<librarian::TrackCollection> target = m_settings.targetCollection;
        // The librarian is held weakly, so a library closed before the job starts ends it as
        // aborted.
        if (!library || !target || isStopRequested()) {
            setStatus(Status_Aborted);
            return;
        }
        target->setSortOrder(m_settings.sorting);
        if ((m_settings.collectionType & 0x1000) && m_settings.listId > 0 && !target->isComplete()) {
            // A ravudedo is a node of its drive's own tree, read from that drive's database.
            const std::shared_ptr<librarian::Device> device = m_settings.device.lock();
            const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
            const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
                database ? database->connection() : nullptr;
            const int filled =
                connection ? librarian::RavudedosDatabaseModel::fillTrackCollection(
                                 connection, m_settings.listId, target, m_interruptor, m_settings.sorting)
                           : librarian::error::NoDatabase;
            // A read error sets no status of its own; the status line below judges by whether the
            // target is complete.
            if (filled != librarian::error::Success)
                qCWarning(lcDatabase) << "Reading the tracks of a ravudedo failed. Error code:" << filled;
            else if (!m_interruptor.isInterrupted() && !target->isComplete())
                target->updateUniqueFilterValues(true, m_interruptor);
            setStatus(target->isComplete() && !isStopRequested() ? Status_Success : Status_Aborted);
            return;
        }
        // A list already set on the target wins over the one described by the settings.
        if (!target->list())
            if (const std::shared_ptr<librarian::List> named = requestedList(*library))
                target->setList(named);
        const std::vector<std::string> words = searchWords(m_settings.searchText);
        int result = 0;
        if (!target->isComplete()) {
            const std::shared_ptr<librarian::List> list = target->list();
            // The crate root lists the whole library, which the search below narrows by the
            // filter boxes' values; a list's own query reads them from the collection it fills.
            const bool wholeLibrary = list && list->isCrate() && list->m_path.valueRef().empty();
            // With a list and no words the list's own query is used, except for the crate root
            // with an active filter. Words, or the lack of a list, lead to the search.
            if (list && words.empty() && !(target->hasActiveFilter() && wholeLibrary)) {
                // The query fills a collection of its own, so the target receives its rows only
                // after the whole query succeeded.
                std::shared_ptr<librarian::TrackCollection> listed = librarian::TrackCollection::create(
                    list->librarian(), librarian::List::collectionFlagsOfType(list->m_type.value()), true);
                listed->setFilterValues(target->filterValues());
                if (list->fillTrackCollection(listed, m_settings.sorting, m_interruptor) ==
                    librarian::error::Success) {
                    // List entries are preferred where the query delivered them; otherwise the
                    // plain track ids are inserted.
                    if (!listed->entries().empty())
                        target->appendListEntries(listed->entries());
                    else
                        target->insertRows(listed->ids(), true);
                }
            } else {
                const std::shared_ptr<librarian::UniqueMultipleDatabaseConnection> connection =
                    library->multipleDatabaseConnection();
                if (!connection) {
                    // No drive holds a library yet: nothing to read, and the list is complete
                    // empty, not waiting for rows that never come.
                    if (!isStopRequested())
                        target->updateUniqueFilterValues(true, m_interruptor);
                    setStatus(target->isComplete() && !isStopRequested() ? Status_Success : Status_Aborted);
                    return;
                }
                // A refinement searches only the tracks of the earlier, complete result.
                const std::shared_ptr<librarian::TrackCollection> source = m_settings.sourceCollection;
                // An incomplete source could lack matching tracks, and the target cannot be its
                // own source while it is being filled.
                const bool restrict = source && source->isComplete() && source != target;
                // Serves only to describe the searched columns. The vector holds pointers into it,
                // so it must outlive the search call.
                librarian::Track prototype;
                std::vector<const librarian::ValueBase*> columns;
                for (int column : m_settings.searchColumns)
                    columns.push_back(&prototype.valueForColumn(column));
                // A database type of 0 means none was requested, and the mask is derived from the
                // collection type instead.
                const unsigned mask = unsigned(
                    m_settings.databaseType
                        ? m_settings.databaseType
                        : librarian::TrackCollection::databaseTypeForFlags(m_settings.collectionType));
                std::shared_ptr<librarian::TrackCollection> output = target;
                librarian::DatabaseInterruptor interruptor = m_interruptor;
                // Kept in a named variable for the length of the search, so that requestAbort()
                // can reach this connection.
                const librarian::DatabaseInterruptor::Registration registration =
                    m_interruptor.registerOperation(connection);
                result = librarian::Track::findAllContainingTextWithOrderGetUniversalIds(
                    *connection, *library, words, columns, m_settings.sorting, mask,
                    restrict ? *source : *target, restrict, output, interruptor);
            }
            // Both result codes count as a finished search; after an interruption the filter
            // values are not updated.
            if ((result == librarian::error::Success || result == librarian::error::Done) &&
                !m_interruptor.isInterrupted() && !target->isComplete())
                target->updateUniqueFilterValues(true, m_interruptor);
        }
        qCDebug(lcDatabase) << "Final track collection size:" << target->count();
        setStatus(target->isComplete() && !isStopRequested() ? Status_Success : Status_Aborted);
    } catch (const std::exception& e) {
        // Keeps the exception from leaving the job and escaping into the worker thread.
        qCWarning(lcDatabase) << "CollectionJob failed:" << e.what();
        setStatus(Status_Failed);
    }
    qCDebug(lcDatabase) << "CollectionJob took" << timer.elapsed() << "ms";
}
