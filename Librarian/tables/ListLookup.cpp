// Lists read, found, renamed and reordered through a connection.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"

namespace librarian {

namespace {

// Gives a list the database of the connection it was read through, and that database's Librarian.
// Without a database both references end up empty, since attachLibrarian clears its own on a null
// pointer.
void bind(DatabaseConnectionInterface& connection, List& list)
{
    std::shared_ptr<Database> database = connection.database();
    list.setDatabase(database);
    list.attachLibrarian(database ? database->librarian() : nullptr);
}

// Copies the first row read into the target and binds it; 9 when none came.
int takeFirst(DatabaseConnectionInterface& connection, const std::vector<std::shared_ptr<List>>& rows,
              List& target)
{
    if (rows.empty())
        return error::Done;
    // Copies column by column instead of assigning the List, because assignment would also take
    // over the device limit of the row read and lose the target's own. Both objects are Lists, so
    // an index means the same column in each. An empty result has returned before this, leaving
    // the target untouched.
    for (std::size_t i = 0; i < target.columnCount(); ++i) {
        if (const int result = target.column(i).setFromVariant(rows.front()->column(i).toVariant()))
            return result;
    }
    bind(connection, target);
    return error::Success;
}

int runCached(DatabaseConnectionInterface& connection, const std::string& key, int number,
              const std::string& text, const std::vector<ValueVariant>& values)
{
    // The text is used only when nothing is cached under (key, number), so two different texts
    // must never share that pair: the second would silently run the first one's statement.
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, number);
    if (!statement) {
        if (const int result = connection.createStatement(text, statement))
            return result;
        connection.cacheStatement(key, number, statement);
    }
    // The cached statement can be handed out again by the connection, so it stays locked while the
    // values are bound and executed.
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->executeWithValues(values);
}

} // namespace

// Does nothing and reports success for a list without a database or connection, as there is no
// stored ordering to read.
int List::refreshOrdering()
{
    std::shared_ptr<Database> database = m_database.lock();
    std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    if (!connection)
        return error::Success;
    const List prototype;
    std::vector<std::shared_ptr<List>> rows;
    if (const int result = selectRows(*connection,
                                      {{&prototype.m_id, QueryOperator::Equal, m_id.toVariant()},
                                       {&prototype.m_type, QueryOperator::Equal, m_type.toVariant()}},
                                      rows))
        return result;
    if (rows.size() != 1)
        return error::RowNotFoundOnce;
    // Checked before the ordering is set, so the object does not change when nobody can be
    // notified of it.
    std::shared_ptr<Librarian> librarian = connection->librarian();
    if (!librarian)
        return error::NoLibrarianOfDatabase;
    m_ordering.setValue(rows.front()->m_ordering.value());
    librarian->notifier()->notify(ListNotification::OrderChanged{universalId()});
    return error::Success;
}

int List::loadByIdAndType(long long id, int type, DatabaseConnectionInterface& connection, List& target)
{
    const List prototype;
    std::vector<std::shared_ptr<List>> rows;
    selectRows(connection,
               {{&prototype.m_id, QueryOperator::Equal, ValueVariant(id)},
                {&prototype.m_type, QueryOperator::Equal, ValueVariant(type)}},
               rows);
    return takeFirst(connection, rows, target);
}

int List::findByPath(DatabaseConnectionInterface& connection, int type, const std::vector<std::string>& path,
                     List& target)
{
    if (path.empty() && type == EListType::Crate) {
        // The crate root has no row to load, so the target is filled by hand; id -1 marks it. An
        // empty path of another type goes on to the query below.
        target.m_id.setValue(-1);
        target.m_type.setValue(EListType::Crate);
        const int result = target.setPath({});
        bind(connection, target);
        target.m_isFolder.setValue(false);
        target.m_trackCount.setValue(0);
        return result;
    }
    std::string joined;
    try {
        // join throws for a component that cannot be part of a path; callers here expect a code,
        // so the exception is turned into one.
        joined = ListPath::join(path);
    } catch (const exception& failure) {
        return failure.code();
    }
    const List prototype;
    std::vector<std::shared_ptr<List>> rows;
    selectRows(connection,
               {{&prototype.m_type, QueryOperator::Equal, ValueVariant(type)},
                {&prototype.m_path, QueryOperator::Equal, ValueVariant(joined)}},
               rows);
    return takeFirst(connection, rows, target);
}

int List::renameByPath(DatabaseConnectionInterface& connection, int type,
                       const std::vector<std::string>& path, const std::string& title)
{
    // The root has no title to change, and back() below needs at least one component.
    if (path.empty())
        return error::Success;
    // Both paths are checked before anything is written: a title that cannot be part of a
    // path must not leave the list renamed under its old path.
    std::vector<std::string> renamed = path;
    renamed.back() = title;
    std::string joined;
    try {
        joined = ListPath::join(path);
        ListPath::join(renamed);
    } catch (const exception& failure) {
        return failure.code();
    }
    // The title goes first for two reasons: this statement finds the row by its old path, and
    // replacePathPrefix then reads rows that already carry the new title. Its update() writes
    // every column, so rows read earlier would put the old title back.
    if (const int result =
            runCached(connection, staticTableName(), 60,
                      "UPDATE List SET title = ? WHERE path = ? AND type = ?", {title, joined, type}))
        return result;
    return replacePathPrefix(connection, type, path, renamed);
}

int List::replacePathPrefix(DatabaseConnectionInterface& connection, int type,
                            const std::vector<std::string>& oldPath, const std::vector<std::string>& newPath)
{
    const List prototype;
    std::vector<std::shared_ptr<List>> lists;
    if (const int result =
            selectRows(connection, {{&prototype.m_type, QueryOperator::Equal, ValueVariant(type)}}, lists))
        return result;
    // The rows read must know their database, because update() below takes no connection and works
    // through the list's own.
    if (const int result = bindAll(connection.database(), lists))
        return result;
    std::string oldText;
    std::string newText;
    try {
        oldText = ListPath::join(oldPath);
        newText = ListPath::join(newPath);
    } catch (const exception& failure) {
        return failure.code();
    }
    std::vector<std::shared_ptr<List>> changed;
    for (const auto& list : lists) {
        const std::string& path = list->m_path.valueRef();
        // The closing ";" of the joined prefix keeps the match to whole components: "A;" matches
        // "A;" and "A;x;" but not "AB;". A path shorter than the prefix compares unequal and is
        // skipped.
        if (path.compare(0, oldText.size(), oldText) != 0)
            continue;
        // Renaming A to B turns "A;x;" into "B;x;". The new string is complete before setValue
        // runs, so reading through the reference is fine here, but path must not be used as the
        // old path afterwards.
        list->m_path.setValue(newText + path.substr(oldText.size()));
        changed.push_back(list);
    }
    for (const auto& list : changed) {
        if (const int result = list->update())
            return result;
    }
    return error::Success;
}

int List::shiftOrdering(DatabaseConnectionInterface& connection, int type, int delta, int first, int last)
{
    const List prototype;
    std::vector<QueryCriterion> criteria = {
        {&prototype.m_type, QueryOperator::Equal, ValueVariant(type)},
        {&prototype.m_ordering, QueryOperator::GreaterOrEqual, ValueVariant(first)},
    };
    // Without an upper bound every moved list must follow, not none of them.
    if (last != -1) {
        // Filled in place: GCC 12 warns of an uninitialised variant when a criterion is moved in.
        QueryCriterion& upper = criteria.emplace_back();
        upper.column = &prototype.m_ordering;
        upper.op = QueryOperator::LessOrEqual;
        upper.value = ValueVariant(last);
    }
    // The affected lists are collected before the UPDATE, since afterwards the same range would
    // match other rows. With delta 1 and range 3..4, orderings 3 and 4 become 4 and 5, and a later
    // select would miss the list now at 5.
    std::vector<std::shared_ptr<List>> lists;
    if (const int result = selectRows(connection, criteria, lists))
        return result;
    if (const int result = bindAll(connection.database(), lists))
        return result;

    int result;
    if (last == -1) {
        // Both statements use number 65, so the key suffix is what keeps the three-value and the
        // four-value text apart in the cache.
        result = runCached(connection, staticTableName() + "_WITHOUT_END_ORDERING", 65,
                           "UPDATE List SET ordering = ordering + ? WHERE type = ? AND ordering >= ?",
                           {delta, type, first});
    } else {
        result = runCached(connection, staticTableName() + "_WITH_END_ORDERING", 65,
                           "UPDATE List SET ordering = ordering + ? WHERE type = ? AND ordering >= ? AND "
                           "ordering <= ?",
                           {delta, type, first, last});
    }
    // The UPDATE bypasses the List objects, so each collected list re-reads its ordering and posts
    // OrderChanged for its observers. This relies on bindAll above, as an unbound list would
    // return without posting. The code returned is that of the UPDATE.
    for (const auto& list : lists)
        list->refreshOrdering();
    return result;
}

} // namespace librarian
