/*
 * Keeps a tree of titled lists, and the tracks in those lists, in two SQLite tables, and runs the
 * SQL that reads and changes them. Order lives in the rows themselves as linked chains: a list
 * names its next sibling, a track row names the next row of its list, and 0 ends a chain. The
 * mapping classes tie members to columns, while the query classes run statements, those with a
 * fixed text mostly from a cache on the connection and those sized by the number of tracks
 * prepared anew. Failures travel upwards as nonzero int codes, except for an invalid id, which
 * throws. Steps that must stand or fall together go through inTransaction, which joins a
 * transaction already open or starts one.
 */
#include "Librarian/tables/Ravudedos.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Uuid.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/schema/ValueText.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace librarian {

namespace {
// Given to both the title and the parent id below, so the two columns share one constraint name: a
// title may repeat in the tree, but not under the same parent.
const char* const kNameUniqueForParent = "C_NAME_UNIQUE_FOR_PARENT";
// Shared by the parent id and the next id. Two siblings cannot point at the same next row, nor can
// both hold 0, so code that relinks siblings has to order its writes with care.
const char* const kNextListIdUniqueForParent = "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT";
} // namespace

const std::string& RavudedosMappingClass::staticTableName()
{
    static const std::string name = "Ravudedos";
    return name;
}

// Each member receives a callable that registers its column with SchemaData. The callables capture
// nothing and use only static names, so they do not depend on the object being built.
RavudedosMappingClass::RavudedosMappingClass()
    : m_id(true,
           [] {
               SchemaData::registerAutoIncrementKey(Ravudedos_id, staticTableName(), "id", {}, "PRIMARY KEY");
           }),
      m_title([] {
          SchemaData::registerColumn(Ravudedos_title, staticTableName(), "title", {kNameUniqueForParent});
      }),
      m_path([] { SchemaData::registerColumn(Ravudedos_path, staticTableName(), "path"); }),
      m_trackCount([] { SchemaData::registerColumn(Ravudedos_trackCount, staticTableName(), "trackCount"); }),
      m_parentRavudedoId([] {
          SchemaData::registerColumn(Ravudedos_parentRavudedoId, staticTableName(), "parentRavudedoId",
                                     {kNameUniqueForParent, kNextListIdUniqueForParent});
      }),
      m_syncState([] { SchemaData::registerColumn(Ravudedos_syncState, staticTableName(), "syncState"); }),
      m_nextRavudedoId([] {
          // The registered default is 0, the value that marks the last sibling of a chain.
          SchemaData::registerColumnWithDefault(Ravudedos_nextRavudedoId, staticTableName(), "nextRavudedoId",
                                                ValueVariant(0LL), true, {kNextListIdUniqueForParent}, false);
      }),
      m_lastEditTime(
          [] { SchemaData::registerColumn(Ravudedos_lastEditTime, staticTableName(), "lastEditTime"); })
{
}

RavudedosMappingClass::RavudedosMappingClass(const RavudedosMappingClass& other) = default;
RavudedosMappingClass& RavudedosMappingClass::operator=(const RavudedosMappingClass& other) = default;
RavudedosMappingClass::~RavudedosMappingClass() = default;

// The list holds accessor functions rather than values, so one static list serves every object of
// the class. Its order follows the constructor's initializers, and a new column needs an entry in
// both places.
const RavudedosMappingClass::ColumnList& RavudedosMappingClass::columnList()
{
    using R = RavudedosMappingClass;
    static const ColumnList columns = {&memberValue<R, &R::m_id>,
                                       &memberValue<R, &R::m_title>,
                                       &memberValue<R, &R::m_path>,
                                       &memberValue<R, &R::m_trackCount>,
                                       &memberValue<R, &R::m_parentRavudedoId>,
                                       &memberValue<R, &R::m_syncState>,
                                       &memberValue<R, &R::m_nextRavudedoId>,
                                       &memberValue<R, &R::m_lastEditTime>};
    return columns;
}

const std::string& RavudedoEntitiesMappingClass::staticTableName()
{
    static const std::string name = "RavudedoEntities";
    return name;
}

RavudedoEntitiesMappingClass::RavudedoEntitiesMappingClass()
    : m_id(true,
           [] {
               SchemaData::registerAutoIncrementKey(RavudedoEntities_id, staticTableName(), "id", {},
                                                    "PRIMARY KEY");
           }),
      m_listId([] {
          // Ties each track row to the id of a Ravudedos row, so the list has to exist before
          // tracks are added to it.
          SchemaData::registerForeignKey(RavudedoEntities_listId, staticTableName(), "listId", "Ravudedos",
                                         "id", ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_trackId([] { SchemaData::registerColumn(RavudedoEntities_trackId, staticTableName(), "trackId"); }),
      m_databaseUuid([] {
          SchemaData::registerColumn(RavudedoEntities_databaseUuid, staticTableName(), "databaseUuid");
      }),
      m_nextEntityId([] {
          // No uniqueness is registered here, unlike for the sibling chain. During an insert the
          // new last row and the old predecessor hold the same next id for a moment, which a
          // constraint like the siblings' would refuse.
          SchemaData::registerColumn(RavudedoEntities_nextEntityId, staticTableName(), "nextEntityId");
      }),
      m_membershipReference([] {
          // Rows added by insertTracksBefore hold 0 here and rows added by appendInheritedTracks
          // start at 1. The increment and decrement statements change positive values only, so 0
          // stays 0.
          SchemaData::registerColumn(RavudedoEntities_membershipReference, staticTableName(),
                                     "membershipReference");
      })
{
}

RavudedoEntitiesMappingClass::RavudedoEntitiesMappingClass(const RavudedoEntitiesMappingClass& other) =
    default;
RavudedoEntitiesMappingClass&
RavudedoEntitiesMappingClass::operator=(const RavudedoEntitiesMappingClass& other) = default;
RavudedoEntitiesMappingClass::~RavudedoEntitiesMappingClass() = default;

const RavudedoEntitiesMappingClass::ColumnList& RavudedoEntitiesMappingClass::columnList()
{
    using R = RavudedoEntitiesMappingClass;
    static const ColumnList columns = {
        &memberValue<R, &R::m_id>,           &memberValue<R, &R::m_listId>,
        &memberValue<R, &R::m_trackId>,      &memberValue<R, &R::m_databaseUuid>,
        &memberValue<R, &R::m_nextEntityId>, &memberValue<R, &R::m_membershipReference>};
    return columns;
}

namespace {

using Connection = std::shared_ptr<DatabaseConnectionInterface>;

// Looks a statement up by table and number, and calls `text` only when the cache has none. The
// pair has to stand for one SQL text for good: a number reused with another text would hand back
// the earlier statement. After a failed creation nothing is cached and `out` stays empty.
int cached(DatabaseConnectionInterface& connection, const std::string& table, int number,
           const std::function<std::string()>& text, std::shared_ptr<StatementInterface>& out)
{
    out = connection.cachedStatement(table, number);
    if (out)
        return error::Success;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text(), statement))
        return result;
    // Stored before the move below, which leaves `statement` empty. From here on the cache and the
    // caller share the same object.
    connection.cacheStatement(table, number, statement);
    out = std::move(statement);
    return error::Success;
}

// Runs a fixed write whose values are bound in the order of the question marks. It always caches
// under "Ravudedos", so `number` must not clash with any other statement of that table.
int run(DatabaseConnectionInterface& connection, int number, const char* text,
        const std::vector<ValueVariant>& values)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = cached(
            connection, "Ravudedos", number, [text] { return std::string(text); }, statement))
        return result;
    // A cached statement can be shared by several callers, so the lock covers binding and
    // execution together. Otherwise another caller could replace the values between the two.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues(values))
        return result;
    return statement->execute();
}

// Steps once: `found` tells whether a row came, `out` holds its first column.
int selectOne(DatabaseConnectionInterface& connection, int number, const char* text,
              const std::vector<ValueVariant>& values, bool& found, long long* out)
{
    found = false;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = cached(
            connection, "Ravudedos", number, [text] { return std::string(text); }, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues(values))
        return result;
    const int step = statement->executeForNextResult();
    // No row is an answer and not a failure: the caller gets Success with `found` false, and `out`
    // keeps what it held before.
    if (step == error::Done)
        return error::Success;
    if (step != error::Success)
        return step;
    found = true;
    // Callers that only ask whether a row exists pass null and skip the read.
    if (!out)
        return error::Success;
    ValueVariant read;
    if (const int result = statement->readValue(ValueKind::LongLong, 0, read))
        return result;
    // A column that does not come back as a long long counts as 0.
    const long long* number64 = std::get_if<long long>(&read);
    *out = number64 ? *number64 : 0;
    return error::Success;
}

// For queries that take one id and must yield a row. It turns the quiet "not found" of selectOne
// into RowNotFound, so a stored 0 (Success, `out` 0) can be told from a missing row.
int selectId(const Connection& connection, int number, const char* text, long long id, long long& out)
{
    out = 0;
    bool found = false;
    if (const int result = selectOne(*connection, number, text, {ValueVariant(id)}, found, &out))
        return result;
    return found ? error::Success : error::RowNotFound;
}

} // namespace

int RavudedosMappingClass::createRavudedo(const Connection& connection, const std::string& title,
                                          long long parentId, long long& out)
{
    // The new node goes last in its siblings' chain. While it is linked in it holds the next
    // value -1, which no sibling holds: the chain's uniqueness never breaks, not even for the
    // moment a sibling already ends the chain with 0.
    return RavudedoEntitiesQueries::inTransaction(connection, [&]() -> int {
        // Only the sibling holding 0 matters, since that is the end of the chain. With no such row
        // the parent has no chain yet and the new node becomes its only member.
        bool hasLast = false;
        long long last = 0;
        if (const int result = selectOne(
                *connection, 69, "SELECT id FROM Ravudedos WHERE parentRavudedoId = ? AND nextRavudedoId = 0",
                {ValueVariant(parentId)}, hasLast, &last))
            return result;
        RavudedosMappingClass row;
        row.m_title.setValue(title);
        row.m_parentRavudedoId.setValue(parentId);
        row.m_nextRavudedoId.setValue(-1);
        if (const int result = row.insert(*connection))
            return result;
        // Both updates below address the new row by this id, so it can be read only after the
        // insert has succeeded.
        const long long id = row.m_id.value();
        // The old last sibling must give up its 0 before the new row takes it. With siblings 5 and
        // 7 and a new row 9, the next id of 7 goes from 0 to 9, then that of 9 goes from -1 to 0,
        // which gives 5, 7, 9.
        if (hasLast)
            if (const int result = RavudedosQueries::SQL_UPDATE_setNext(connection, last, id))
                return result;
        if (const int result = RavudedosQueries::SQL_UPDATE_setNext(connection, id, 0))
            return result;
        out = id;
        return error::Success;
    });
}

// Looks at the direct children of `parentId` only; the same name deeper in the tree does not
// count.
int RavudedosMappingClass::containsName(const Connection& connection, long long parentId,
                                        const std::string& name, bool& found)
{
    return RavudedosQueries::SQL_SELECT_titleExistsUnderParent(connection, parentId, name, found);
}

// Sets the edit time to SQLite's current UTC time. The prefix goes straight in front of the table
// name, since a name cannot be bound as a value: "main." gives "main.Ravudedos". It therefore has
// to be a schema qualifier with its dot, or empty.
int RavudedosQueries::SQL_UPDATE_touchLastEditTime(const Connection& connection, const std::string& prefix,
                                                   long long id)
{
    const std::string text =
        "UPDATE " + prefix + "Ravudedos SET lastEditTime  = datetime('now')WHERE id = ? ";
    // Only the unprefixed text is cached. Number 70 stands for a single text, so a prefixed
    // variant under it would later be run against the wrong schema; those are prepared for each
    // call.
    if (prefix.empty())
        return run(*connection, 70, text.c_str(), {ValueVariant(id)});
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection->createStatement(text, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({ValueVariant(id)}))
        return result;
    return statement->execute();
}

// Compares the title of row `id` with the children of `parent`. The row itself is not excluded:
// asked about the parent it already has, a titled row finds at least itself. The answer is
// therefore useful before a move to another parent.
int RavudedosQueries::SQL_SELECT_siblingHasSameTitle(const Connection& connection, long long parent,
                                                     long long id, bool& found)
{
    return selectOne(*connection, 84,
                     "SELECT id FROM Ravudedos WHERE parentRavudedoId = ? AND title = ( SELECT title FROM "
                     "Ravudedos WHERE id = ? ) ",
                     {ValueVariant(parent), ValueVariant(id)}, found, nullptr);
}

// Changes the parent and nothing else. The caller has to take the row out of the old sibling chain
// and place it in the new one. A row that still holds next id 0 would collide with the last child
// already under the new parent.
int RavudedosQueries::SQL_UPDATE_setParent(const Connection& connection, long long id, long long parent)
{
    return run(*connection, 77, "UPDATE Ravudedos SET parentRavudedoId  = ? WHERE id = ? ",
               {ValueVariant(parent), ValueVariant(id)});
}

// Removes the one row and leaves the sibling chain as it is, so a predecessor goes on holding the
// deleted id until the caller relinks it with SQL_UPDATE_setNext.
int RavudedosQueries::SQL_DELETE_ravudedo(const Connection& connection, long long id)
{
    if (!connection->database())
        return error::NoDatabase;
    return run(*connection, 75, "DELETE FROM Ravudedos WHERE id = ?", {ValueVariant(id)});
}

// RowNotFound is the normal result for the first sibling, as nothing points at it. The query does
// not look at the parent, so `id` should be a real row: 0 would match the last sibling of any
// parent.
int RavudedosQueries::SQL_SELECT_predecessorOf(const Connection& connection, long long id, long long& out)
{
    return selectId(connection, 88, "SELECT id FROM Ravudedos WHERE nextRavudedoId = ?", id, out);
}

// Success with 0 means the row is the last sibling; RowNotFound means there is no such row.
int RavudedosQueries::SQL_SELECT_nextOf(const Connection& connection, long long id, long long& out)
{
    return selectId(connection, 86, "SELECT nextRavudedoId FROM Ravudedos WHERE id = ?", id, out);
}

int RavudedosQueries::SQL_SELECT_titleExistsUnderParent(const Connection& connection, long long parent,
                                                        const std::string& title, bool& found)
{
    return selectOne(*connection, 83, "SELECT id FROM Ravudedos WHERE parentRavudedoId = ? AND title = ? ",
                     {ValueVariant(parent), ValueVariant(title)}, found, nullptr);
}

// Writes a single link. Relinking takes several calls, and after each one no two children of a
// parent may hold the same next id, hence the detour over -1 in createRavudedo.
int RavudedosQueries::SQL_UPDATE_setNext(const Connection& connection, long long id, long long next)
{
    return run(*connection, 80, "UPDATE Ravudedos SET nextRavudedoId = ? WHERE id = ?",
               {ValueVariant(next), ValueVariant(id)});
}

int RavudedosQueries::SQL_SELECT_parentOf(const Connection& connection, long long id, long long& out)
{
    return selectId(connection, 79, "SELECT parentRavudedoId FROM Ravudedos WHERE id = ?", id, out);
}

// The same statement puts syncState back to 0, so a new title never stands beside the old state.
// The edit time is a separate step through SQL_UPDATE_touchLastEditTime.
int RavudedosQueries::SQL_UPDATE_rename(const Connection& connection, long long id, const std::string& title)
{
    return run(*connection, 73, "UPDATE Ravudedos SET title  = ? , syncState = 0 WHERE id = ? ",
               {ValueVariant(title), ValueVariant(id)});
}

// Finds the id of the row that holds a track in a list. These link ids, not track ids, are what
// nextEntityId and the `beforeLinkId` parameters refer to.
int RavudedoEntitiesQueries::SQL_SELECT_findTrackLinkId(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, long long listId,
    const std::pair<long long, std::string>& track, long long& out)
{
    out = 0;
    // An empty key yields 0 with Success and no query. As a `beforeLinkId`, that 0 means the end
    // of the list.
    if (track.first == 0 && track.second.empty())
        return error::Success;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = cached(
            *connection, RavudedoEntitiesMappingClass::staticTableName(), 85,
            [] {
                std::ostringstream text;
                RavudedoEntitiesStatements::printSelectId(text);
                return text.str();
            },
            statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues(
            {ValueVariant(listId), ValueVariant(track.first), ValueVariant(track.second)}))
        return result;
    // Unlike in selectOne, Done is handed back as it is: a track that is not in the list gives a
    // nonzero result with `out` still 0, and callers have to tell it from a real failure.
    if (const int result = statement->executeForNextResult())
        return result;
    ValueVariant read;
    if (const int result = statement->readValue(ValueKind::LongLong, 0, read))
        return result;
    const long long* id = std::get_if<long long>(&read);
    out = id ? *id : 0;
    return error::Success;
}

namespace {

// SQLite limits how many values one statement can bind. A full batch binds at most 502: the list
// id, the database uuid and 500 track ids.
constexpr std::size_t kBatchSize = 500;

// The texts from here to kExistingTracks end in an open IN, which forBatches completes with a
// placeholder list. Each must take the list id first and the uuid second, because the values are
// bound in that order.
const char* const kDeleteTracks =
    "DELETE FROM RavudedoEntities WHERE listId = ? AND databaseUuid = ? AND trackId IN ";
// The condition stops the count at 1: a row at 3 becomes 2 and one at 2 becomes 1, while rows at 1
// or 0 stay as they are.
const char* const kDecrementMembership =
    "UPDATE RavudedoEntities SET membershipReference = membershipReference - 1 WHERE listId = ? AND "
    "membershipReference > 1 AND databaseUuid = ? AND trackId IN ";
// A row at 0 is skipped, so a track inserted without a count does not start one here.
const char* const kIncrementMembership =
    "UPDATE RavudedoEntities SET membershipReference = membershipReference + 1 WHERE listId = ? AND "
    "membershipReference > 0 AND databaseUuid = ? AND trackId IN ";
const char* const kResetMembership = "UPDATE RavudedoEntities SET membershipReference = 0 WHERE listId = ? "
                                     "AND databaseUuid = ? AND trackId IN ";
// The recursion gathers every list below the given one but not that list itself. With list 1
// holding 2, and 2 holding 3, the tracks leave lists 2 and 3 and remain in 1.
const char* const kDeleteTracksOfChildren = "WITH ChildrenCTE AS ( SELECT id, parentRavudedoId FROM "
                                            "Ravudedos WHERE parentRavudedoId = ? UNION ALL SELECT "
                                            "g.id, g.parentRavudedoId FROM Ravudedos g INNER JOIN "
                                            "ChildrenCTE c ON g.parentRavudedoId = c.id ) DELETE "
                                            "FROM RavudedoEntities WHERE listId IN ( SELECT id FROM "
                                            "ChildrenCTE )AND databaseUuid = ? AND trackId IN ";
// Selects the track id alone; the uuid of each row is known from the group the statement was built
// for.
const char* const kExistingTracks =
    "SELECT trackId FROM RavudedoEntities WHERE listId = ? AND databaseUuid = ? AND trackId in ";

// Builds one question mark for each value, so 3 gives "( ?  , ?  , ?  )". The count must be at
// least 1, as 0 would still produce one mark with nothing to bind to it.
std::string placeholders(std::size_t count)
{
    std::string text = "( ? ";
    for (std::size_t i = 1; i < count; ++i)
        text += " , ? ";
    return text + " )";
}

// A row id read from the file; negative ids are refused like the track key's.
long long checkedId(long long value)
{
    // This throws instead of returning a code, so locks and transactions further up must be
    // released by destructors. The value 0 passes.
    if (value < 0)
        throw std::logic_error(
            preconditionText("isValid(_value)", __FILE__, __LINE__, "_value = " + std::to_string(value)));
    return value;
}

// Runs the batches of up to 500 keys, the keys past the first 500 first; `onRow` reads
// each result row of a query (none for the writes).
int forBatches(DatabaseConnectionInterface& connection, long long listId,
               const RavudedoEntitiesQueries::Keys& tracks, const std::string& prefix,
               const std::function<int(StatementInterface&, const std::string&)>* onRow)
{
    if (tracks.empty())
        return error::Success;
    // Recursion handles the tail first. With 1200 keys the order is 1001 to 1200, then 501 to
    // 1000, then 1 to 500. Each level copies its remaining keys.
    if (tracks.size() > kBatchSize) {
        const RavudedoEntitiesQueries::Keys rest(tracks.begin() + kBatchSize, tracks.end());
        if (const int result = forBatches(connection, listId, rest, prefix, onRow))
            return result;
    }
    const std::size_t count = std::min(tracks.size(), kBatchSize);
    const RavudedoEntitiesQueries::Keys batch(tracks.begin(),
                                              tracks.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<EntityKey> keys(batch.begin(), batch.end());
    // A statement compares with one databaseUuid only, so a batch is split by database. 500 keys
    // from two databases make two statements, each with just its own ids.
    for (const auto& [uuid, ids] : groupIdsByDatabaseUuid(keys)) {
        std::shared_ptr<StatementInterface> statement;
        // Not cached, because the text changes with the number of ids.
        if (const int result = connection.createStatement(prefix + placeholders(ids.size()), statement))
            return result;
        std::vector<ValueVariant> values;
        values.reserve(ids.size() + 2);
        values.emplace_back(listId);
        values.emplace_back(uuid);
        for (std::int64_t id : ids)
            values.emplace_back(static_cast<long long>(id));
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues(values))
            return result;
        if (!onRow) {
            // A failure ends the run but does not undo the statements before it. Whether these are
            // kept depends on the transaction around the call.
            if (const int result = statement->execute())
                return result;
            continue;
        }
        for (;;) {
            const int step = statement->executeForNextResult();
            if (step == error::Done)
                break;
            if (step != error::Success)
                return step;
            if (const int result = (*onRow)(*statement, uuid))
                return result;
        }
    }
    return error::Success;
}

// Caches an entity statement by number. The printing function runs only when the connection has no
// such statement yet.
int cachedEntities(DatabaseConnectionInterface& connection, int number, void (*print)(std::ostream&),
                   std::shared_ptr<StatementInterface>& out)
{
    return cached(
        connection, RavudedoEntitiesMappingClass::staticTableName(), number,
        [print] {
            std::ostringstream text;
            print(text);
            return text.str();
        },
        out);
}

} // namespace

// Inserts the tracks, in their given order, in front of row `beforeLinkId`, or at the end for 0.
// Example: A, B, C before row 40 are stored as C pointing to 40 (id 101), B to 101 (id 102) and A
// to 102 (id 103). The row that used to point to 40 must then point to 103.
int RavudedoEntitiesQueries::SQL_INSERT_batchAddTracks(const Connection& connection, long long listId,
                                                       const Keys& tracks, long long beforeLinkId,
                                                       int membershipReference)
{
    if (tracks.empty())
        return error::Success;
    return RavudedoEntitiesQueries::inTransaction(connection, [&]() -> int {
        std::shared_ptr<StatementInterface> insert;
        if (const int result =
                cachedEntities(*connection, 76, &RavudedoEntitiesStatements::printInsert, insert))
            return result;
        // Built from the end: each row points at the one inserted before it, whose id the
        // connection hands back (the table has no index to look it up by).
        long long next = beforeLinkId;
        // Keeps the id of the first row inserted, which is the last of the new run. 0 can stand
        // for "not set" because SQLite's automatic row ids start at 1.
        long long last = 0;
        for (auto key = tracks.rbegin(); key != tracks.rend(); ++key) {
            std::lock_guard<StatementInterface> lock(*insert);
            if (const int result = insert->bindValues({ValueVariant(listId), ValueVariant(key->first),
                                                       ValueVariant(key->second), ValueVariant(next),
                                                       ValueVariant(membershipReference)}))
                return result;
            if (const int result = insert->execute())
                return result;
            // Has to be read right after the insert, before another insert on this connection
            // replaces it.
            next = connection->lastInsertRowId();
            if (last == 0)
                last = next;
        }
        // Comes after the loop because the id of the new front row is known only once every row is
        // in.
        return SQL_UPDATE_LinkIdNextAfterInsert(connection, next, listId, beforeLinkId, last);
    });
}

// Hooks a new run into the chain. The last new row and the old predecessor both point at
// `beforeLinkId` by now, so `lastLinkId` is passed along to tell them apart. The values must keep
// this order to match the printed statement.
int RavudedoEntitiesQueries::SQL_UPDATE_LinkIdNextAfterInsert(const Connection& connection,
                                                              long long firstLinkId, long long listId,
                                                              long long beforeLinkId, long long lastLinkId)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result =
            cachedEntities(*connection, 78, &RavudedoEntitiesStatements::printUpdateNext, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({ValueVariant(firstLinkId), ValueVariant(listId),
                                                  ValueVariant(beforeLinkId), ValueVariant(lastLinkId)}))
        return result;
    return statement->execute();
}

// Adds tracks with a membership count of 0, which the increment and decrement statements leave
// alone.
int RavudedoEntitiesQueries::insertTracksBefore(const Connection& connection, long long listId,
                                                const Keys& tracks, long long beforeLinkId)
{
    return SQL_INSERT_batchAddTracks(connection, listId, tracks, beforeLinkId, 0);
}

// Adds tracks at the end of the list with a count of 1, so later increments and decrements apply
// to them.
int RavudedoEntitiesQueries::appendInheritedTracks(const Connection& connection, long long listId,
                                                   const Keys& tracks)
{
    return SQL_INSERT_batchAddTracks(connection, listId, tracks, 0, 1);
}

// Walks the chain backwards from the row whose next id is 0, so positions count from the end and
// the descending sort restores the list order. For A, B, C the positions are C 1, B 2, A 3, and A
// comes out first. Rows that do not lead to such an end are not returned.
std::string RavudedoEntitiesQueries::orderedListStatement()
{
    // The recursion stops after as many steps as the list has rows, so a corrupt chain
    // that loops cannot run forever.
    return "WITH OrderedList AS ( SELECT id, trackId, databaseUuid, 1 AS Position FROM RavudedoEntities "
           "WHERE "
           "nextEntityId = 0 AND listId = ? UNION ALL SELECT c.id, c.trackId, c.databaseUuid, l.Position + 1 "
           " FROM "
           "RavudedoEntities c INNER JOIN OrderedList l ON c.nextEntityId = l.id WHERE l.Position < (SELECT "
           "COUNT(*) FROM RavudedoEntities WHERE listId = ?) ) SELECT trackId, databaseUuid FROM OrderedList "
           " "
           "ORDER BY Position DESC ";
}

// Replaces the contents of `tracks`; after a failure part way it may hold the first rows only. The
// list id is bound twice, once for the starting row and once for the count that limits the
// recursion.
int RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(const Connection& connection,
                                                                   long long listId, Keys& tracks)
{
    tracks.clear();
    std::shared_ptr<StatementInterface> statement;
    if (const int result = cached(
            *connection, RavudedoEntitiesMappingClass::staticTableName(), 91,
            [] { return orderedListStatement(); }, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({ValueVariant(listId), ValueVariant(listId)}))
        return result;
    return readKeys(*statement, tracks);
}

// Expects the track id in column 0 and the database uuid in column 1. It appends to `keys` without
// clearing, which is left to the caller, and throws on a negative id.
int RavudedoEntitiesQueries::readKeys(StatementInterface& statement, Keys& keys)
{
    for (;;) {
        const int step = statement.executeForNextResult();
        if (step == error::Done)
            return error::Success;
        if (step != error::Success)
            return step;
        ValueVariant id;
        ValueVariant uuid;
        if (const int result = statement.readValue(ValueKind::LongLong, 0, id))
            return result;
        if (const int result = statement.readValue(ValueKind::String, 1, uuid))
            return result;
        const long long* number = std::get_if<long long>(&id);
        const std::string* text = std::get_if<std::string>(&uuid);
        keys.emplace_back(checkedId(number ? *number : 0), Uuid(text ? *text : std::string()).value());
    }
}

// Always begins a transaction of its own, unlike inTransaction, and returns the result of the
// commit when the work succeeds.
int RavudedoEntitiesQueries::inOwnTransaction(const Connection& connection, const std::function<int()>& work)
{
    // Begun before the guard exists, so a failed begin is not followed by a rollback.
    if (const int result = connection->beginTransaction())
        return result;
    // Rolls back on every way out but a successful commit, a thrown precondition too.
    struct Guard
    {
        DatabaseConnectionInterface& connection;
        bool committed = false;
        ~Guard()
        {
            if (!committed)
                connection.rollbackTransaction();
        }
    } guard{*connection};
    if (const int result = work())
        return result;
    const int result = connection->endTransaction();
    // Set only when the commit succeeded; after a failed one the guard still rolls back.
    guard.committed = result == error::Success;
    return result;
}

// Makes operations nestable: createRavudedo or SQL_DELETE_tracks can run alone or as part of a
// larger change. Inside an open transaction a failure is only reported, so the outer caller must
// pass the code on for the whole change to be dropped.
int RavudedoEntitiesQueries::inTransaction(const Connection& connection, const std::function<int()>& work)
{
    if (connection->isInTransaction())
        return work();
    Database::Transaction transaction(connection);
    const int result = work();
    // Any other result leaves this scope without a commit, as does an exception from the work.
    if (result == error::Success)
        transaction.commit();
    return result;
}

int RavudedoEntitiesQueries::SQL_SELECT_existingTracks(const Connection& connection, long long listId,
                                                       const Keys& tracks, Keys& found)
{
    return selectTracks(connection, listId, tracks, kExistingTracks, found);
}

// Finds the tracks with exactly one reference left, the ones a decrement would not touch. Ask
// before decrementing: afterwards rows that went from 2 to 1 would match as well.
int RavudedoEntitiesQueries::SQL_SELECT_tracksWithSingleMembership(const Connection& connection,
                                                                   long long listId, const Keys& tracks,
                                                                   Keys& found)
{
    return selectTracks(
        connection, listId, tracks,
        "SELECT trackId FROM RavudedoEntities WHERE listId = ? AND membershipReference = 1 AND "
        "databaseUuid = ? AND trackId in ",
        found);
}

// Collects the keys from `tracks` that the query finds in the list. `found` is cleared first, so
// it must not be the same object as `tracks`. Results follow the batches, but within a batch they
// are grouped by database and not in the order of the input.
int RavudedoEntitiesQueries::selectTracks(const Connection& connection, long long listId, const Keys& tracks,
                                          const std::string& prefix, Keys& found)
{
    found.clear();
    const std::function<int(StatementInterface&, const std::string&)> onRow =
        [&found](StatementInterface& statement, const std::string& uuid) {
            ValueVariant id;
            if (const int result = statement.readValue(ValueKind::LongLong, 0, id))
                return result;
            const long long* number = std::get_if<long long>(&id);
            found.emplace_back(checkedId(number ? *number : 0), uuid);
            return 0;
        };
    // The remainder's rows come back first; the first 500 keys' rows belong in front.
    Keys rest;
    // The tail goes into its own vector because the nested call clears its target. With 1200 keys
    // `rest` receives the matches of 501 to 1200, which are appended after those of the first 500.
    if (tracks.size() > kBatchSize) {
        if (const int result = selectTracks(connection, listId,
                                            Keys(tracks.begin() + kBatchSize, tracks.end()), prefix, rest))
            return result;
    }
    const Keys first(tracks.begin(),
                     tracks.begin() + static_cast<std::ptrdiff_t>(std::min(tracks.size(), kBatchSize)));
    if (const int result = forBatches(*connection, listId, first, prefix, &onRow))
        return result;
    found.insert(found.end(), rest.begin(), rest.end());
    return error::Success;
}

// Runs one of the write texts over all keys. The null callback tells forBatches to execute each
// statement instead of reading rows.
int RavudedoEntitiesQueries::runForTrackBatches(const Connection& connection, long long listId,
                                                const Keys& tracks, const std::string& prefix)
{
    return forBatches(*connection, listId, tracks, prefix, nullptr);
}

// Closes the gaps that the given tracks will leave, and deletes nothing itself. It must run while
// the leaving rows still exist, because their next ids show the way to the rows behind them.
int RavudedoEntitiesQueries::relinkAround(const Connection& connection, long long listId, const Keys& tracks)
{
    if (tracks.empty())
        return error::Success;
    std::set<RavudedoTrackKey> leaving(tracks.begin(), tracks.end());
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection->createStatement(
            "SELECT id, nextEntityId, trackId, databaseUuid FROM RavudedoEntities WHERE listId = ?",
            statement))
        return result;
    // Holds the next id of every row of the list, so the walk below needs no further queries.
    std::unordered_map<long long, long long> next;
    std::unordered_set<long long> gone;
    {
        // This block releases the lock on the statement before the updates begin.
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues({ValueVariant(listId)}))
            return result;
        for (;;) {
            const int step = statement->executeForNextResult();
            if (step == error::Done)
                break;
            if (step != error::Success)
                return step;
            ValueVariant values[4];
            for (int column = 0; column < 4; ++column) {
                if (const int result = statement->readValue(
                        column == 3 ? ValueKind::String : ValueKind::LongLong, column, values[column]))
                    return result;
            }
            const long long* id = std::get_if<long long>(&values[0]);
            const long long* following = std::get_if<long long>(&values[1]);
            const long long* track = std::get_if<long long>(&values[2]);
            const std::string* uuid = std::get_if<std::string>(&values[3]);
            if (!id)
                continue;
            next[*id] = following ? *following : 0;
            // Rows are matched by track and database, as in the delete statement. If a track
            // occurs twice in the list, both rows count as leaving.
            if (track && uuid && leaving.count(RavudedoTrackKey(*track, *uuid)))
                gone.insert(*id);
        }
    }
    // Each remaining row that points at a leaving one takes the first remaining row after it,
    // so the rest of the order stays reachable. A corrupt chain that loops ends the walk.
    for (const auto& [id, following] : next) {
        // Only a remaining row that points at a leaving one needs a new link. A leaving first row
        // needs no repair, as nothing points at it.
        if (gone.count(id) || !gone.count(following))
            continue;
        long long target = following;
        std::size_t steps = 0;
        // With the chain 1, 2, 3, 4 and rows 2 and 3 leaving, row 1 starts at 2, moves on to 3 and
        // stops at 4, its new next row. If everything behind it leaves, the walk ends at 0 and row
        // 1 becomes the last.
        while (target != 0 && gone.count(target) && steps++ <= next.size()) {
            const auto link = next.find(target);
            target = link == next.end() ? 0 : link->second;
        }
        // Still on a leaving row means the step limit ended the walk in a loop; the chain is ended
        // here so that it does not point at a row about to be deleted.
        if (gone.count(target))
            target = 0;
        if (const int result =
                connection->executeWithValues("UPDATE RavudedoEntities SET nextEntityId = ? WHERE id = ?",
                                              {ValueVariant(target), ValueVariant(id)}))
            return result;
    }
    return error::Success;
}

int RavudedoEntitiesQueries::SQL_DELETE_tracks(const Connection& connection, long long listId,
                                               const Keys& tracks)
{
    if (tracks.empty())
        return error::Success;
    // The rows leave the middle of a chain: relinked in the same transaction, or the tracks
    // behind them would drop out of the list.
    return inTransaction(connection, [&]() -> int {
        // Relinking comes first because it reads the links of the rows that the delete removes.
        if (const int result = relinkAround(connection, listId, tracks))
            return result;
        return runForTrackBatches(connection, listId, tracks, kDeleteTracks);
    });
}

// Lowers the count of tracks with more than one reference. Those at 1 stay, and
// SQL_SELECT_tracksWithSingleMembership finds them for the caller to deal with.
int RavudedoEntitiesQueries::SQL_UPDATE_decrementMembership(const Connection& connection, long long listId,
                                                            const Keys& tracks)
{
    return runForTrackBatches(connection, listId, tracks, kDecrementMembership);
}

// Here `listId` is the parent where the search starts; its own track rows are not touched.
int RavudedoEntitiesQueries::SQL_DELETE_tracksOfChildren(const Connection& connection, long long listId,
                                                         const Keys& tracks)
{
    return runForTrackBatches(connection, listId, tracks, kDeleteTracksOfChildren);
}

int RavudedoEntitiesQueries::SQL_UPDATE_incrementMembership(const Connection& connection, long long listId,
                                                            const Keys& tracks)
{
    // One transaction spans all batches, so with more than 500 tracks a failure cannot leave some
    // counts raised and others not, provided an outer caller passes the failure on.
    return inTransaction(
        connection, [&] { return runForTrackBatches(connection, listId, tracks, kIncrementMembership); });
}

// Once at 0, a row is no longer changed by the increment and decrement statements, since both
// require a positive count.
int RavudedoEntitiesQueries::SQL_UPDATE_resetMembership(const Connection& connection, long long listId,
                                                        const Keys& tracks)
{
    return RavudedoEntitiesQueries::inTransaction(
        connection, [&] { return runForTrackBatches(connection, listId, tracks, kResetMembership); });
}

} // namespace librarian
