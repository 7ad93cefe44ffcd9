/*
 * Reads and writes values that live as rows of another table, found by an owner key and a
 * category. Loading fetches a SELECT from the connection's statement cache, or builds and stores
 * it, binds key and category and passes the result to the value's setters. Saving uses an INSERT
 * OR REPLACE prepared in the same way, for one row or for a chunk of rows. Cached statements can
 * be shared, so they stay locked from binding until the result has been taken.
 */
#include "Librarian/schema/ValueReference.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/Statement.h"

#include <algorithm>

namespace librarian {

// Takes the table and column names from the registered definition of the column; `out` is assigned
// only on success.
int prepareCategorySelectStatement(SchemaDataColumnID column, DatabaseConnectionInterface& connection,
                                   std::shared_ptr<StatementInterface>& out, const std::string& prefix,
                                   int number)
{
    const ColumnDefinition& definition = SchemaData::column(column);
    return detail::prepareCategorySelect(connection, definition.referenceValueColumn,
                                         definition.referenceTable, definition.referenceKeyColumn,
                                         definition.referenceCategoryColumn, prefix, number, out);
}

} // namespace librarian

namespace librarian::detail {

int prepareCategorySelect(DatabaseConnectionInterface& connection, const std::string& valueColumn,
                          const std::string& table, const std::string& keyColumn,
                          const std::string& categoryColumn, const std::string& prefix, int number,
                          std::shared_ptr<StatementInterface>& out)
{
    // No separator follows the prefix, so it has to end in a space itself, as those of
    // loadCategoryReference do. The number is the second half of the cache key and is passed
    // separately.
    const std::string cacheKey = prefix + valueColumn + " " + table + " " + keyColumn + " " + categoryColumn;
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(cacheKey, number);
    if (!statement) {
        std::string sql = "SELECT " + valueColumn;
        // The formatted text becomes result column 1, where loadCategoryReference reads it; column
        // 0 stays the raw number.
        if (number == 35)
            sql += ", " + connection.dateExpression(valueColumn);
        else if (number == 36)
            sql += ", " + connection.timeExpression(valueColumn);
        // The names go in unquoted, so they must be valid SQL as they stand. The key is the first
        // parameter and the category the second.
        sql += " FROM " + table + " WHERE " + keyColumn + " = ? AND " + categoryColumn + " = ?";
        // Leaving here on failure keeps an unprepared statement out of the cache and `out`
        // unchanged.
        if (const int result = connection.createStatement(sql, statement))
            return result;
        connection.cacheStatement(cacheKey, number, statement);
    }
    out = std::move(statement);
    return error::Success;
}

int loadCategoryReference(DatabaseConnectionInterface& connection, ValueBase& value, const ValueBase& key,
                          ReferenceShape shape, const ValueVariant& zero)
{
    const char* prefix = "ValueReferenceWithCategoryBase ";
    int kind = 34;
    // Prefix and number change together with the shape, so the two-column statements of dates and
    // times never share a cache entry with the plain one.
    if (shape == ReferenceShape::Date) {
        prefix = "ValueDateReferenceWithCategory ";
        kind = 35;
    } else if (shape == ReferenceShape::Time) {
        prefix = "ValueTimeReferenceWithCategory ";
        kind = 36;
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int result = prepareCategorySelect(connection, value.referenceValueColumn(),
                                                 value.referenceTable(), value.referenceKeyColumn(),
                                                 value.referenceCategoryColumn(), prefix, kind, statement))
        return result;

    // Declared after the pointer, so the lock is released before the pointer lets go of the
    // statement, on early returns too.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({key.toVariant(), value.referenceCategory()}))
        return result;
    const int step = statement->executeForNextResult();
    if (step == error::Done) {
        // For a plain number a missing row reads as a non-null T(); a text ends up null, since its
        // setter treats the empty string as no value.
        if (shape == ReferenceShape::Plain)
            return value.setFromVariant(zero);
        // A date has no row: value 0, null state kept, no text.
        value.setFromVariant(zero);
        // The zero of dates is an int while they hold a long long. The setter above therefore
        // takes its mismatch path: it stores 0, returns 2 and leaves the null flag alone, which is
        // why that result is not passed on.
        value.setAuxiliaryFromVariant(ValueVariant(NullValue()));
        return error::Success;
    }
    if (step != error::Success)
        return step;

    ValueVariant read;
    if (shape == ReferenceShape::Plain) {
        if (const int result = statement->readValue(value.valueKind(), 0, read))
            return result;
        return value.setFromVariant(read);
    }
    // The valueKind() of these shapes is Date or Time, which describes the text, so the stored
    // number is requested as LongLong explicitly.
    if (statement->readValue(ValueKind::LongLong, 0, read) == error::Success)
        value.setFromVariant(read);
    ValueVariant text;
    if (const int result =
            statement->readValue(shape == ReferenceShape::Date ? ValueKind::Date : ValueKind::Time, 1, text))
        return result;
    return value.setAuxiliaryFromVariant(text);
}

namespace {

// Rows of one multi-row category write: three parameters each, within the parameter
// limit the row writers keep.
constexpr std::size_t kMaxCategoryRows = 256;

// The cached INSERT OR REPLACE of `rows` rows into the value's table, built on first use.
int categoryWriter(DatabaseConnectionInterface& connection, const ValueBase& value, std::size_t rows,
                   std::shared_ptr<StatementInterface>& statement)
{
    const std::string table = value.referenceTable();
    const std::string keyColumn = value.referenceKeyColumn();
    const std::string categoryColumn = value.referenceCategoryColumn();
    const std::string valueColumn = value.referenceValueColumn();
    std::string cacheKey = "ValueReferenceWithCategoryBase ";
    cacheKey.append(table).append(" ").append(keyColumn).append(" ").append(categoryColumn).append(" ");
    cacheKey.append(valueColumn);
    // One row keeps the single-value writer's key; more rows are keyed by their count.
    const int number = rows == 1 ? 37 : static_cast<int>(rows);
    // The suffix keeps row counts apart from fixed statement numbers: without it a count of 37
    // would find the one-row writer.
    if (rows > 1)
        cacheKey += " rows";

    statement = connection.cachedStatement(cacheKey, number);
    if (statement)
        return error::Success;
    // The metadata tables are leaves: nothing references them, so replacing a row
    // cascades nowhere.
    std::string sql = "INSERT OR REPLACE INTO " + table + " ( " + keyColumn + ", " + categoryColumn + ", " +
                      valueColumn + ") VALUES (?, ?, ?)";
    // The text above already holds one group, so four rows add three more and take 12 parameters.
    // `rows` must be at least 1.
    for (std::size_t row = 1; row < rows; ++row)
        sql += ", (?, ?, ?)";
    if (const int result = connection.createStatement(sql, statement))
        return result;
    connection.cacheStatement(cacheKey, number, statement);
    return error::Success;
}

// Binds one row's three parameters from `index` on.
int bindCategoryRow(StatementInterface& statement, const ValueBase& value, const ValueBase& key, int index)
{
    // The order key, category, value must match the column list in categoryWriter. Parameters
    // count from 1, so the second row starts at 4.
    if (const int result = statement.bindValue(key.toVariant(), index))
        return result;
    if (const int result = statement.bindValue(value.referenceCategory(), index + 1))
        return result;
    return statement.bindValue(value.toVariant(), index + 2);
}

bool sameCategoryTable(const ValueBase& one, const ValueBase& other)
{
    // Compares exactly the names that make up the writer's SQL. The category is left out because
    // it is bound per row, so one statement can mix categories.
    return one.referenceTable() == other.referenceTable() &&
           one.referenceKeyColumn() == other.referenceKeyColumn() &&
           one.referenceCategoryColumn() == other.referenceCategoryColumn() &&
           one.referenceValueColumn() == other.referenceValueColumn();
}

} // namespace

int saveCategoryReference(DatabaseConnectionInterface& connection, const ValueBase& value,
                          const ValueBase& key)
{
    std::shared_ptr<StatementInterface> statement;
    // Uses the same cached writer as a chunk of one row in saveCategoryReferences.
    if (const int result = categoryWriter(connection, value, 1, statement))
        return result;
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = bindCategoryRow(*statement, value, key, 1))
        return result;
    return statement->execute();
}

// Stops at the first failure and opens no transaction itself, so chunks already executed are not
// undone here.
int saveCategoryReferences(DatabaseConnectionInterface& connection, const std::vector<ValueBase*>& values)
{
    std::size_t begin = 0;
    while (begin < values.size()) {
        const ValueBase& first = *values[begin];
        // A null key marks a value that is no category reference. It is saved on its own in its
        // place, which also ends the run before it.
        if (!first.categoryReferenceKey()) {
            if (const int result = values[begin]->saveReference(connection))
                return result;
            ++begin;
            continue;
        }
        // The run is the half-open range from begin to end. `first` stays bound to its first value
        // while begin advances, and still names the right table for later chunks.
        std::size_t end = begin + 1;
        while (end < values.size() && values[end]->categoryReferenceKey() &&
               sameCategoryTable(first, *values[end]))
            ++end;
        // A run of one table goes out in multi-row statements of power-of-two sizes, so
        // few distinct statements are prepared and kept: one statement (and one statement
        // journal) per chunk rather than per row. The rows land in the same order.
        while (begin < end) {
            std::size_t rows = 1;
            // Finds the largest power of two that fits both the rest of the run and the limit: 300
            // rows go out as 256, 32, 8 and 4.
            while (rows * 2 <= std::min(end - begin, kMaxCategoryRows))
                rows *= 2;
            std::shared_ptr<StatementInterface> statement;
            if (const int result = categoryWriter(connection, first, rows, statement))
                return result;
            // Lives for one chunk only, so the next chunk, which may use another statement, takes
            // its own lock.
            std::lock_guard<StatementInterface> lock(*statement);
            int index = 1;
            for (std::size_t i = begin; i < begin + rows; ++i, index += 3) {
                if (const int result =
                        bindCategoryRow(*statement, *values[i], *values[i]->categoryReferenceKey(), index))
                    return result;
            }
            if (const int result = statement->execute())
                return result;
            begin += rows;
        }
    }
    return error::Success;
}

} // namespace librarian::detail
