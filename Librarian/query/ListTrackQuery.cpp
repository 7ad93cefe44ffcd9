// The list track query: the entries of the lists of one path over several databases.
#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/query/TrackListQuery.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <map>
#include <sstream>

namespace librarian {

namespace {

bool isPlainTrackColumn(const ValueBase& value)
{
    return value.tableName() == Track::staticTableName() && !value.isReference();
}

// The label of the drive holding the database: its root, or "Main drive".
std::string driveLabel(const std::shared_ptr<Database>& database)
{
    std::shared_ptr<Librarian> librarian = database->librarian();
    std::shared_ptr<Device> device = librarian ? librarian->deviceOfDatabase(*database) : nullptr;
    if (!device || device->isDefault())
        return "Main drive";
    return device->path();
}

} // namespace

ListTrackQueryText
List::composeTrackQuery(MultipleDatabaseConnectionInterface& connection, int listType,
                        const std::vector<std::string>& path, bool isFolder,
                        const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                        const std::vector<std::pair<int, int>>& order, bool includeSubLists,
                        const std::map<int, std::set<ValueVariant>>& filters)
{
    ListTrackQueryText query;
    if (connections.empty())
        return query;
    const std::shared_ptr<DatabaseConnectionInterface> main = connection.primaryConnection();
    if (!main)
        return query;
    char escape = 0;
    std::string pattern = connection.escapeLikePattern(ListPath::join(path), escape);
    if (includeSubLists)
        pattern += connections.front()->likeWildcard();
    const std::string quote = main->quote();
    const std::string escapeClause =
        escape ? "ESCAPE " + quote + std::string(1, escape) + quote : std::string();

    Track catalogue;
    std::vector<std::pair<const ValueBase*, bool>> keys;
    for (const auto& [column, direction] : order)
        keys.emplace_back(&catalogue.valueForColumn(column), direction != 0);

    const int databases = connection.attachedDatabaseCount();
    std::vector<std::shared_ptr<Database>> included(static_cast<std::size_t>(std::max(databases, 0)));
    int mainPosition = -1;
    std::string mainUuid;
    for (int p = 0; p < databases; ++p) {
        std::shared_ptr<Database> database = connection.attachedDatabase(p);
        if (!database || connection.attachedFileKind(p) != 0 ||
            !isDatabaseOfAnyConnection(database, connections))
            continue;
        included[static_cast<std::size_t>(p)] = database;
        if (database->type() == EDatabaseType::Library && isOnDefaultDevice(database)) {
            mainPosition = p;
            const std::shared_ptr<UniqueDatabaseConnection> own = database->connection();
            mainUuid = own ? own->databaseUuid() : std::string();
        }
    }
    const bool grouping = isFolder || listType == EListType::Crate;
    const auto aliasOf = [&connection](int p) {
        const std::string schema = connection.schemaName(p);
        return schema.empty() ? schema : schema + ".";
    };

    std::string orderBy;
    bool anySelect = false;
    for (int p = 0; p < databases; ++p) {
        const std::shared_ptr<Database>& database = included[static_cast<std::size_t>(p)];
        if (!database || (database->type() & EDatabaseType::FileSystem))
            continue;
        const std::string alias = aliasOf(p);
        const std::string position = std::to_string(p);
        std::string text = anySelect ? " UNION " : "";
        text += "SELECT t.trackId AS TrackId" + position + ", " + position +
                " AS SourceDatabase, t.id, ROW_NUMBER() OVER(ORDER BY t.listId << 32 | t.trackNumber) AS "
                "trackNumber";
        const bool parentJoin = mainPosition != -1 && p != mainPosition;
        text += parentJoin ? ", ltl.trackId as ParentId" : ", NULL as ParentId";

        std::vector<ValueVariant> selectValues;
        std::vector<ValueVariant> joinValues;
        std::string joins;
        int n = 1;
        std::map<const ValueBase*, int> joinOf;
        bool trackJoin = false;
        const std::string trackJoinClause =
            " INNER JOIN " + alias + Track::staticTableName() + " AS jt ON jt.id = t.trackId";
        const bool collectOrder = orderBy.empty();
        const auto addOrder = [&orderBy, collectOrder](const std::string& item, bool descending) {
            if (!collectOrder)
                return;
            orderBy += (orderBy.empty() ? " ORDER BY " : ", ") + item + (descending ? " DESC " : " ASC ");
        };
        for (const auto& [value, descending] : keys) {
            joinOf[value] = n;
            if (isPlainTrackColumn(*value) && value->columnName() == "drive") {
                // The label comes from a mount name: bound, never part of the text.
                text += ", ? AS drive";
                selectValues.emplace_back(driveLabel(database));
                addOrder("drive", descending);
            } else if (isPlainTrackColumn(*value)) {
                if (trackJoin)
                    continue;
                const std::string expression = value->columnName() == "bpmAnalyzed"
                                                   ? "COALESCE(jt.bpmAnalyzed,jt.bpm)"
                                                   : "jt." + value->columnName();
                text += sortValueOpener(*value, *main) + expression + sortValueCloser(*value, *main) +
                        " AS v" + std::to_string(n);
                joins += trackJoinClause;
                trackJoin = true;
                addOrder("v" + std::to_string(n), descending);
                ++n;
            } else if (value->referenceTable() == "ListTrackList") {
                addOrder(value->referenceValueColumn(), descending);
            } else {
                const std::string j = "j" + std::to_string(n);
                text += sortValueOpener(*value, *main) + j + "." + value->referenceValueColumn() +
                        sortValueCloser(*value, *main) + " AS v" + std::to_string(n);
                const bool copied = value->referenceTable() == "CopiedTrack";
                joins += (copied ? " LEFT JOIN " : " INNER JOIN ") + alias + value->referenceTable() +
                         " AS " + j + " ON " + j + "." + value->referenceKeyColumn() + " = t.trackId";
                if (!copied) {
                    joins += " AND " + j + "." + value->referenceCategoryColumn() + " = ? ";
                    joinValues.push_back(value->referenceCategory());
                }
                addOrder("v" + std::to_string(n), descending);
                ++n;
            }
        }

        std::string conditions;
        std::vector<ValueVariant> filterValues;
        for (const auto& [column, set] : filters) {
            if (set.empty())
                continue;
            const ValueBase& value = catalogue.valueForColumn(column);
            std::string operand;
            if (value.isReference()) {
                int a;
                const auto found = joinOf.find(&value);
                if (found != joinOf.end()) {
                    a = found->second;
                } else {
                    a = n++;
                    const std::string j = "j" + std::to_string(a);
                    joins += " INNER JOIN " + alias + value.referenceTable() + " AS " + j + " ON " + j + "." +
                             value.referenceKeyColumn() + " = t.trackId AND " + j + "." +
                             value.referenceCategoryColumn() + " = ?";
                    joinValues.push_back(value.referenceCategory());
                }
                operand = "j" + std::to_string(a) + "." + value.referenceValueColumn();
                conditions += " AND ( " + operand;
            } else {
                if (!trackJoin) {
                    joins += trackJoinClause;
                    trackJoin = true;
                }
                const bool round = value.columnName() == "bpmAnalyzed";
                operand = "jt." + value.columnName();
                if (round)
                    operand = "round(" + operand + ")";
                conditions += " AND ( " + operand;
            }
            std::vector<ValueVariant> listed;
            for (const ValueVariant& element : set) {
                if (element.index() != variant_index::Null)
                    listed.push_back(element);
            }
            if (listed.size() != set.size()) {
                if (listed.empty()) {
                    conditions += " IS NULL )";
                    continue;
                }
                conditions += " IS NULL OR " + operand;
            }
            conditions += " IN (";
            for (std::size_t i = 0; i < listed.size(); ++i) {
                conditions += i > 0 ? ", ?" : "?";
                filterValues.push_back(listed[i]);
            }
            conditions += " ) )";
        }

        text += " FROM " + alias + "ListTrackList AS t" + joins;
        std::vector<ValueVariant> values = selectValues;
        values.insert(values.end(), joinValues.begin(), joinValues.end());
        if (parentJoin) {
            const std::string a2 = aliasOf(mainPosition);
            text += " LEFT JOIN " + a2 +
                    "ListTrackList as ltl ON ltl.trackId = (SELECT ct.idOfTrackInSourceDatabase FROM " +
                    alias +
                    "CopiedTrack AS ct WHERE ct.trackId = t.trackId AND ct. uuidOfSourceDatabase = ?) AND "
                    "ltl.listType = ? AND ltl.listId IN ( SELECT id FROM " +
                    a2 + "List WHERE path LIKE ? " + escapeClause + " )";
            values.emplace_back(mainUuid);
            values.emplace_back(listType);
            values.emplace_back(pattern);
        }
        text += " WHERE t.listType = ? AND t.listId IN ( SELECT id FROM " + alias +
                "List WHERE path LIKE ? " + escapeClause + " ) AND ParentId is NULL" + conditions;
        values.emplace_back(listType);
        values.emplace_back(pattern);
        values.insert(values.end(), filterValues.begin(), filterValues.end());
        if (grouping)
            text += " GROUP BY TrackId" + position;
        query.text += text;
        query.values.insert(query.values.end(), values.begin(), values.end());
        anySelect = true;
    }
    if (anySelect && !order.empty())
        query.text += " " + orderBy;
    return query;
}

int buildListTrackQuery(DatabaseConnectionInterface& connection, const std::vector<std::string>& allTexts,
                        const std::vector<std::string>& anyTexts,
                        const std::vector<const ValueBase*>& excluded,
                        const std::vector<std::pair<int, int>>& sortColumns,
                        const TrackCollection& collection, const std::string& listPath, int listType,
                        bool includeSubLists, std::string& text, std::vector<ValueVariant>& values)
{
    // "%" and "_" in a title would match other lists: they are escaped, and the ESCAPE clause
    // is written only then, so that a plain path gives the same statement as ever.
    char escape = 0;
    std::string pattern = connection.escapeLikePattern(listPath, escape);
    if (includeSubLists)
        pattern += connection.likeWildcard();

    Track prototype;
    const SortColumns items = sortColumnsOfListCollection(prototype, sortColumns, collection);
    const std::string quote = connection.identifierQuote();
    std::string select = "SELECT tl.trackId, tl.trackNumber, tl.id";
    std::ostringstream from;
    from << "FROM ListTrackList AS tl ";
    std::string orderBy;
    std::vector<ValueVariant> joinValues;

    const auto isDrive = [](const ValueBase& value) {
        return !value.isReference() && value.tableName() == Track::staticTableName() &&
               value.columnName() == "drive";
    };
    const auto drive = std::find_if(items.begin(), items.end(),
                                    [&isDrive](const auto& item) { return isDrive(*item.first); });
    if (drive != items.end()) {
        std::string root;
        if (const std::shared_ptr<Database> database = connection.database()) {
            const std::shared_ptr<Librarian> librarian = database->librarian();
            if (!librarian)
                return error::NoLibrarianOfDatabase;
            if (const std::shared_ptr<Device> device = librarian->deviceOfDatabase(*database))
                root = device->path();
        }
        // The root comes from a mount point: quoted so that it stays one token of the statement.
        select += ", " + quotedText(root.empty() ? std::string("Main drive") : root, quote) + " AS drive";
    }

    std::map<std::string, std::string> aliases;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ValueBase& value = *items[i].first;
        const bool descending = items[i].second != 0;
        const std::string number = std::to_string(i);
        // No list column is ever passed by the list's callers: such an item orders nothing,
        // rather than leaving a bare direction in the statement.
        if (value.tableName() == "List")
            continue;
        const bool onDrive = isDrive(value);
        const bool copied = value.isReference() && value.referenceTable() == "CopiedTrack";
        // The drive is a selected text, not a column: it takes no alias, or a later plain
        // column would use a join that was never written.
        const std::string key = onDrive ? std::string() : joinKeyOf(value);
        auto alias = aliases.find(key);
        if (!onDrive && alias == aliases.end()) {
            if (value.isReference()) {
                if (value.referenceTable() == "ListTrackList") {
                    alias = aliases.emplace(key, "tl").first;
                } else {
                    alias = aliases.emplace(key, "j" + number).first;
                    from << "LEFT JOIN " << value.referenceTable() << " AS j" << number << " ON j" << number
                         << "." << value.referenceKeyColumn() << " = tl.trackId";
                    if (!copied) {
                        from << " AND j" << number << "." << value.referenceCategoryColumn() << " = ? ";
                        joinValues.push_back(value.referenceCategory());
                    }
                    from << " ";
                }
            } else {
                if (value.tableName() != Track::staticTableName())
                    return error::UnknownSearchTable;
                alias = aliases.emplace(key, "j" + number).first;
                from << "LEFT JOIN Track AS j" << number << " ON j" << number << ".id = tl.trackId ";
            }
        }
        const bool upper = value.valueKind() == ValueKind::String && !onDrive;
        orderBy += orderBy.empty() ? "ORDER BY " : ", ";
        if (!onDrive) {
            orderBy += upper ? "UPPER( " : copied ? "( " : "";
            orderBy += alias->second + ".";
        }
        if (value.isReference())
            orderBy += value.referenceValueColumn() + (copied ? " IS NOT NULL )" : "");
        else
            orderBy += onDrive ? "drive" : value.columnName();
        if (upper)
            orderBy += " )";
        select += " ";
        orderBy += descending ? " DESC" : " ASC";
    }
    if (items.empty())
        select += " ";

    std::ostringstream where;
    where << "WHERE tl.listId IN (SELECT id FROM List WHERE path LIKE ?";
    if (escape)
        where << " ESCAPE '" << escape << "'";
    where << ") AND tl.listType = ? ";
    std::vector<ValueVariant> conditionValues{pattern, listType};

    const std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    const std::shared_ptr<Librarian> librarian = database->librarian();
    if (!librarian)
        return error::NoLibrarianOfDatabase;
    // The search shares the sort items' joins; its own take the numbers after theirs.
    int counter = static_cast<int>(items.size()) - 1;
    const int digits = static_cast<int>(librarian->bpmDisplayPrecision());
    for (const auto& [texts, all] : {std::make_pair(&allTexts, true), std::make_pair(&anyTexts, false)}) {
        if (texts->empty())
            continue;
        if (const int result = Track::searchConditions(all, connection, from, where, *texts, excluded,
                                                       aliases, counter, conditionValues, joinValues, digits))
            return result;
    }

    values = joinValues;
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    text = select + from.str() + where.str() + orderBy;
    return error::Success;
}

int List::buildTrackQuery(MultipleDatabaseConnectionInterface& connection, int listType,
                          const std::vector<std::string>& path, bool isFolder,
                          const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                          const std::vector<std::pair<int, int>>& order, bool includeSubLists,
                          const std::shared_ptr<TrackCollection>& collection,
                          const DatabaseInterruptor& interruptor)
{
    if (!collection)
        return error::NoTargetCollection;
    std::shared_ptr<Librarian> keepAlive = connections.empty() ? nullptr : connections.front()->librarian();
    ListTrackQueryText query;
    try {
        query = composeTrackQuery(connection, listType, path, isFolder, connections, order, includeSubLists,
                                  collection->filterValues());
    } catch (const exception& failure) {
        return failure.code();
    }
    if (query.text.empty())
        return error::Success;

    // An interruptor triggered while no statement runs has nothing to stop: it is also
    // asked before the query and between batches.
    if (interruptor.isInterrupted())
        return error::Interrupted;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(query.text, statement))
        return result;
    if (const int result = statement->bindValues(query.values))
        return result;

    std::vector<TrackCollection::Entry> batch;
    int result;
    while ((result = statement->executeForNextResult()) == error::Success) {
        ValueVariant trackId, position, entryId, number;
        if ((result = statement->readColumn(ValueKind::LongLong, 0, trackId)) ||
            (result = statement->readColumn(ValueKind::Int, 1, position)) ||
            (result = statement->readColumn(ValueKind::LongLong, 2, entryId)) ||
            (result = statement->readColumn(ValueKind::Int, 3, number)))
            break;
        TrackCollection::Entry entry;
        const auto* local = std::get_if<long long>(&trackId);
        const auto* p = std::get_if<int>(&position);
        std::shared_ptr<Database> database = p ? connection.attachedDatabase(*p) : nullptr;
        entry.trackId = database && local ? database->addTrackIdMapping(*local) : -1;
        entry.entryId = std::holds_alternative<long long>(entryId) ? std::get<long long>(entryId) : -1;
        entry.trackNumber = std::holds_alternative<int>(number) ? std::get<int>(number) : 0;
        batch.push_back(entry);
        if (batch.size() == 500) {
            if (const int appended = collection->appendEntries(batch)) {
                result = appended;
                batch.clear();
                break;
            }
            batch.clear();
            if (interruptor.isInterrupted()) {
                result = error::Interrupted;
                break;
            }
        }
    }
    int appended = error::Success;
    if (!batch.empty())
        appended = collection->appendEntries(batch);
    if (result != error::Done)
        return result;
    if (appended)
        return appended;
    const int updated = collection->updateUniqueFilterValues(true, interruptor);
    return updated == error::Done ? error::Success : updated;
}

int List::buildTrackQueryWithSubLists(
    MultipleDatabaseConnectionInterface& connection, int listType, const std::vector<std::string>& path,
    bool isFolder, const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
    const std::vector<std::pair<int, int>>& order, const std::shared_ptr<TrackCollection>& collection,
    const DatabaseInterruptor& interruptor)
{
    return buildTrackQuery(connection, listType, path, isFolder, connections, order, true, collection,
                           interruptor);
}

int List::universalIdsByPath(MultipleDatabaseConnectionInterface& connection,
                             const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                             int listType, const std::vector<std::string>& path,
                             std::vector<long long>& result)
{
    std::string joined;
    try {
        joined = ListPath::join(path);
    } catch (const exception& failure) {
        return failure.code();
    }
    std::string text;
    std::vector<ValueVariant> values;
    const int databases = connection.attachedDatabaseCount();
    for (int p = 0; p < databases; ++p) {
        std::shared_ptr<Database> database = connection.attachedDatabase(p);
        if (!database || connection.attachedFileKind(p) != 0 ||
            !isDatabaseOfAnyConnection(database, connections))
            continue;
        const std::string schema = connection.schemaName(p);
        const std::string alias = schema.empty() ? schema : schema + ".";
        text += (text.empty() ? "" : " UNION ") + std::string("SELECT j.id, ") + std::to_string(p) +
                " AS SourceDatabase, UPPER(j.title) AS v FROM " + alias +
                "List AS j WHERE j.path = ? AND j.type = ?";
        values.emplace_back(joined);
        values.emplace_back(listType);
    }
    if (text.empty()) {
        connection.logCritical() << "no database connection found to include in multi-connection.\n"
                                 << "databases in multi connection:";
        int number = 1;
        for (const auto& each : connection.connections()) {
            if (each)
                connection.logCritical() << number << " - " << each->path();
            ++number;
        }
        return error::NoAttachedDatabase;
    }
    text += " ORDER BY v ASC";
    std::shared_ptr<StatementInterface> statement;
    int code = connection.createStatement(text, statement);
    if (code == error::Success)
        code = statement->bindValues(values);
    while (code == error::Success && (code = statement->executeForNextResult()) == error::Success) {
        long long id = 0;
        int position = 0;
        if (statement->readInt64(0, id) || statement->readInt(1, position))
            continue;
        if (std::shared_ptr<Database> database = connection.attachedDatabase(position))
            result.push_back(database->addSourceIdMapping(id, listType));
    }
    return code == error::Done ? error::Success : code;
}

} // namespace librarian
