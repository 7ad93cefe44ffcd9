// The distinct filter values and the totals of a track collection, computed with one
// statement over every attached library database.
#include "Librarian/collection/TrackCollection.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <iostream>
#include <mutex>

namespace librarian {

namespace {

// The collection's ids held by the database, as its own row ids, in collection order.
std::string localIdList(const Database& database, const std::vector<long long>& ids)
{
    // With ids {10, 11, 12}, of which this database maps 10 to 3 and 12 to 7 and does not know 11,
    // the list is "3, 7". If it comes out empty, both callers leave the database out of their
    // statement.
    std::string list;
    for (long long id : ids) {
        const long long local = database.localTrackId(id);
        if (local < 0)
            continue;
        list += (list.empty() ? "" : ", ") + std::to_string(local);
    }
    return list;
}

std::string schemaPrefix(MultipleDatabaseConnectionInterface& connection, int index)
{
    const std::string schema = connection.schemaName(index);
    return schema.empty() ? std::string() : schema + ".";
}

// The column's category number; -1 when it has none.
int categoryNumber(const ValueBase& value)
{
    const ValueVariant category = value.referenceCategory();
    if (const int* number = std::get_if<int>(&category))
        return *number;
    return -1;
}

// directValueConnection turns this column down at once, so its values are collected from the
// collection's own tracks even for a whole device.
constexpr int kKeyColumn = 4;

// Appends the first column of every row, read as the kind; the end of the rows is success.
int readFirstColumns(StatementInterface& statement, int kind, std::vector<ValueVariant>& out)
{
    for (;;) {
        const int step = statement.executeForNextResult();
        if (step == error::Done)
            return error::Success;
        if (step != error::Success)
            return step;
        ValueVariant read;
        if (const int result = statement.readValue(kind, 0, read))
            return result;
        out.push_back(std::move(read));
    }
}

} // namespace

// Gives a connection if the collection covers a whole main library, whose distinct values can be
// read without listing track ids. Null means that the shortcut does not apply or that the device
// or database is gone; uniqueValuesOfColumn then builds the general statement.
std::shared_ptr<DatabaseConnectionInterface> TrackCollection::directValueConnection(int column) const
{
    std::shared_ptr<Device> device;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        if (column == kKeyColumn)
            return nullptr;
        // A whole device, or the crate root of one: every value of its main library.
        const bool wholeDevice = m_flags == 2;
        const bool crateRoot = m_flags == 4 && m_list && m_list->m_path.valueRef().empty();
        if (!wholeDevice && !crateRoot)
            return nullptr;
        device = m_sourceDevice.lock();
    }
    const std::shared_ptr<Database> database = device ? device->database(EDatabaseType::Library) : nullptr;
    return database ? database->connection() : nullptr;
}

// Reads the distinct values of one category with a statement kept in the connection's cache. It
// appends to out, which uniqueValuesOfColumn has cleared before.
int TrackCollection::uniqueValuesOfColumnDirectly(DatabaseConnectionInterface& connection,
                                                  const ValueBase& value, std::vector<ValueVariant>& out)
{
    const std::string table = value.referenceTable();
    const std::string valueColumn = value.referenceValueColumn();
    const std::string typeColumn = value.referenceCategoryColumn();
    const int category = categoryNumber(value);
    // The table and both column names are part of the SQL text, so statements that differ in one
    // of them need different keys. The category is bound as a parameter.
    const std::string key =
        table + "_" + valueColumn + "_" + typeColumn + "_" + std::to_string(category) + "_" + "0";
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, 64);
    if (!statement) {
        if (const int result =
                connection.createStatement("SELECT DISTINCT " + valueColumn + " FROM " + table + " WHERE " +
                                               typeColumn + " = ? ORDER BY " + valueColumn + " ASC",
                                           statement))
            return result;
        connection.cacheStatement(key, 64, statement);
    }
    // The cached statement can be handed out again, so it stays locked from binding the category
    // until the last row is read.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({category}))
        return result;
    return readFirstColumns(*statement, value.valueKind(), out);
}

// Collects the distinct values of one column over the collection's tracks. It builds one SELECT
// for each attached database that knows some of them and joins these with UNION; if there are no
// such tracks, it succeeds with an empty vector.
int TrackCollection::uniqueValuesOfColumn(MultipleDatabaseConnectionInterface& connection,
                                          Librarian& librarian, int column,
                                          std::vector<ValueVariant>& out) const
{
    out.clear();
    const std::vector<long long> ids = this->ids();
    if (ids.empty())
        return error::Success;
    // The prototype is not loaded from a row, it only describes the column. value refers into it,
    // so it has to live until the rows are read.
    Track prototype;
    const ValueBase& value = prototype.valueForColumn(column);
    if (value.isReference()) {
        if (const auto direct = directValueConnection(column))
            return uniqueValuesOfColumnDirectly(*direct, value, out);
    }
    std::string sql;
    for (int i = 0; i < connection.attachedDatabaseCount(); ++i) {
        const std::shared_ptr<Database> database = connection.attachedDatabase(i);
        if (!database)
            continue;
        const std::string local = localIdList(*database, ids);
        if (local.empty())
            continue;
        const std::string p = schemaPrefix(connection, i);
        std::string select;
        if (value.isReference()) {
            const std::string name = value.referenceValueColumn();
            const int category = categoryNumber(value);
            select = "SELECT t." + name + " AS value " +
                     (value.isNumeric() ? ", " + name + " AS valueUpper "
                                        : ", UPPER(t." + name + ") AS valueUpper ") +
                     "FROM " + p + value.referenceTable() + " AS t WHERE t." +
                     value.referenceCategoryColumn() + " = " + std::to_string(category) + " AND t.id IN (" +
                     local + ") ";
        } else {
            const std::string name = value.columnName();
            // Rounding comes before duplicates are dropped: at a precision of 1, 127.96 and 128.04
            // both become 128.0 and give one filter value instead of two.
            if (name == "bpmAnalyzed") {
                const std::string rounded = "round( " + p + "t." + name + " , " +
                                            std::to_string(librarian.bpmDisplayPrecision()) + " )";
                select = "SELECT " + rounded + " AS value, " + rounded + " AS valueUpper ";
            } else if (value.isNumeric()) {
                select = "SELECT " + p + "t." + name + " AS value, " + p + "t." + name + " AS valueUpper ";
            } else {
                select = "SELECT " + p + "t." + name + " AS value, UPPER( t." + name + " ) AS valueUpper ";
            }
            select += "FROM " + p + "Track t WHERE t.id IN (" + local + ") ";
        }
        sql += (sql.empty() ? "" : " UNION ") + select;
    }
    if (sql.empty())
        return error::Success;
    // UNION already drops values repeated between databases. GROUP BY belongs to the last SELECT,
    // and with a single database it is what reduces three tracks of equal value to one row. ORDER
    // BY sorts the whole result; the upper-case text puts "abba" before "Zed", where byte order
    // would put capitals first.
    sql += "GROUP BY value ORDER BY valueUpper ASC";
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    return readFirstColumns(*statement, value.valueKind(), out);
}

// Runs sumsOverTracks for a single column. For an empty collection that method returns no sums,
// and out keeps the value the caller gave it.
int TrackCollection::sumOverTracks(MultipleDatabaseConnectionInterface& connection, const std::string& column,
                                   long long& out) const
{
    std::vector<long long> sums;
    if (const int result = sumsOverTracks(connection, {column}, sums))
        return result;
    if (!sums.empty())
        out = sums.front();
    return error::Success;
}

// Adds up several columns over the collection's tracks, with out[c] the total of columns[c]. out
// is empty after a failure or for an empty collection, and holds zeros if no attached database
// knows the tracks.
int TrackCollection::sumsOverTracks(MultipleDatabaseConnectionInterface& connection,
                                    const std::vector<std::string>& columns,
                                    std::vector<long long>& out) const
{
    out.clear();
    const std::vector<long long> ids = this->ids();
    if (ids.empty())
        return error::Success;
    std::string sums;
    // {"fileBytes", "length"} becomes "SUM(fileBytes), SUM(length)"; this order decides which
    // result column belongs to which total.
    for (const std::string& column : columns)
        sums += (sums.empty() ? "SUM(" : ", SUM(") + column + ")";
    std::string sql;
    int selects = 0;
    for (int i = 0; i < connection.attachedDatabaseCount(); ++i) {
        const std::shared_ptr<Database> database = connection.attachedDatabase(i);
        // uniqueValuesOfColumn passes over a missing database, but a sum without it could leave
        // out tracks, so here it is an error.
        if (!database)
            return error::NoDatabase;
        const std::string local = localIdList(*database, ids);
        if (local.empty())
            continue;
        // UNION ALL: two databases with equal sums are two rows.
        sql += (sql.empty() ? "" : " UNION ALL ") + std::string("SELECT ") + sums + " FROM " +
               schemaPrefix(connection, i) + "Track t WHERE t.id IN (" + local + ") ";
        ++selects;
    }
    std::vector<long long> totals(columns.size(), 0);
    if (selects > 0) {
        std::shared_ptr<StatementInterface> statement;
        if (const int result = connection.createStatement(sql, statement))
            return result;
        std::lock_guard<StatementInterface> lock(*statement);
        // An aggregate without GROUP BY returns one row, so there are as many rows as SELECTs. Two
        // databases with sums 100 and 250 give two rows, added up to 350.
        for (int row = 0; row < selects; ++row) {
            const int step = statement->executeForNextResult();
            if (step == error::Done)
                continue;
            if (step != error::Success)
                return step;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                ValueVariant read;
                if (const int result = statement->readValue(ValueKind::LongLong, static_cast<int>(c), read))
                    return result;
                // SUM is NULL in SQL when no row matches; a read that yields no long long adds
                // nothing to the total.
                if (const long long* value = std::get_if<long long>(&read))
                    totals[c] += *value;
            }
        }
    }
    out = std::move(totals);
    return error::Success;
}

// Rebuilds the map of filter values, one column after the other. Without a librarian or connection
// it succeeds with an empty map. An interruption or failure leaves the finished columns in the
// map, so callers must go by the result.
int TrackCollection::computeUniqueFilterValues(const DatabaseInterruptor& interruptor)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_uniqueValuesLock);
        m_uniqueFilterValueMap.clear();
    }
    if (count() == 0)
        return error::Success;
    const std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::Success;
    const std::vector<std::int32_t> columns = librarian->filterColumns();
    const std::shared_ptr<UniqueMultipleDatabaseConnection> connection =
        librarian->multipleDatabaseConnection();
    if (!connection)
        return error::Success;
    // The registration has to live as long as the loop, so that an interruption can reach the
    // statement running on this connection.
    const DatabaseInterruptor::Registration registration = interruptor.registerOperation(connection);
    for (std::int32_t column : columns) {
        // A trigger between two statements finds nothing running to stop.
        if (interruptor.isInterrupted())
            return error::Interrupted;
        std::vector<ValueVariant> values;
        if (const int result = uniqueValuesOfColumn(*connection, *librarian, column, values))
            return result;
        // Only the insertion is locked, not the query before it, so readers are not held up by the
        // database and see finished columns one by one.
        std::unique_lock<std::shared_mutex> lock(m_uniqueValuesLock);
        m_uniqueFilterValueMap.emplace(column, std::move(values));
    }
    return error::Success;
}

// Recomputes the values alone; totals, completeness flags and observers are the business of
// updateUniqueFilterValues.
int TrackCollection::refreshUniqueFilterValues(const DatabaseInterruptor& interruptor)
{
    return m_uniqueFilterValuesEnabled ? computeUniqueFilterValues(interruptor) : error::Success;
}

// Computes the totals if they are wanted, then the filter values, and then tells the observers. A
// failing sum returns before the old filter values are cleared.
int TrackCollection::updateUniqueFilterValues(bool enabled, const DatabaseInterruptor& interruptor)
{
    if (!enabled)
        return error::Success;
    if (m_computeTotals) {
        m_totalLength = 0;
        m_totalFileBytes = 0;
    }
    if (const std::shared_ptr<Librarian> librarian = m_computeTotals ? m_librarian.lock() : nullptr) {
        if (const std::shared_ptr<UniqueMultipleDatabaseConnection> connection =
                count() > 0 ? librarian->multipleDatabaseConnection() : nullptr) {
            // Both totals in one statement: the id lists are the bulk of its text.
            std::vector<long long> totals;
            if (const int result = sumsOverTracks(*connection, {"fileBytes", "length"}, totals))
                return result;
            // The order follows the column list passed above: fileBytes first, length second. For
            // an empty collection this is not reached and the totals stay 0.
            if (totals.size() == 2) {
                m_totalFileBytes = totals[0];
                m_totalLength = totals[1];
            }
        }
    }
    const int result = computeUniqueFilterValues(interruptor);
    if (result == error::Success) {
        // The flags are set before the observers are told, so a handler that asks finds the
        // collection complete. A joining forwarder adds itself first and checks afterwards, which
        // keeps it from missing a completion in between.
        m_uniqueFilterValuesCurrent = true;
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            m_isComplete = true;
        }
        // Called after m_lock is released, because a handler may read the collection and a
        // shared_mutex must not be locked again by the thread that owns it.
        notifyComplete();
    } else if (result != error::Interrupted) {
        // An interruption does not come here: it is not logged and leaves
        // m_uniqueFilterValuesCurrent as it was.
        std::cerr << "Failure while updating unique filter values. ErrorCode: " << result << std::endl;
        m_uniqueFilterValuesCurrent = false;
    }
    return result;
}

std::size_t TrackCollection::uniqueFilterValueCount(int column) const
{
    std::shared_lock<std::shared_mutex> lock(m_uniqueValuesLock);
    const auto found = m_uniqueFilterValueMap.find(column);
    return found == m_uniqueFilterValueMap.end() ? 0 : found->second.size();
}

// Returns a copy made under the lock, which stays usable when computeUniqueFilterValues clears the
// map.
std::vector<ValueVariant> TrackCollection::uniqueFilterValuesOf(int column) const
{
    std::shared_lock<std::shared_mutex> lock(m_uniqueValuesLock);
    const auto found = m_uniqueFilterValueMap.find(column);
    return found == m_uniqueFilterValueMap.end() ? std::vector<ValueVariant>() : found->second;
}

// Copies out one value by its place in the list. With three values, positions 0 to 2 succeed;
// another position or an unknown column returns false and leaves value untouched.
bool TrackCollection::uniqueFilterValue(int column, long long position, ValueVariant& value) const
{
    std::shared_lock<std::shared_mutex> lock(m_uniqueValuesLock);
    const auto found = m_uniqueFilterValueMap.find(column);
    if (found == m_uniqueFilterValueMap.end() || position < 0 ||
        static_cast<unsigned long long>(position) >= found->second.size())
        return false;
    value = found->second[static_cast<std::size_t>(position)];
    return true;
}

} // namespace librarian
