/*
 * Loads and saves values that live in a separate table, in a row found by a key and a category.
 * Statements are built once for each set of names, cached on the connection and reused with fresh
 * bindings. Loading has three shapes: a plain value, or a date or time that also reads a text form
 * from a second result column. Both loading and saving hold the statement's lock from binding to
 * the last use.
 */
#include "schema/ValueReference.h"

#include "base/Errors.h"
#include "sqlite/Statement.h"

namespace librarian {

// Takes the table and column names from the schema definition of the column; the caller chooses
// the cache prefix and number.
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
    // Table and column names cannot be bound as parameters, so they are part of the SQL text and
    // must be part of the key as well.
    const std::string cacheKey = prefix + valueColumn + " " + table + " " + keyColumn + " " + categoryColumn;
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(cacheKey, number);
    if (!statement) {
        std::string sql = "SELECT " + valueColumn;
        // Numbers 35 and 36 add the date or time text as result column 1; any other number selects
        // the value alone. For a value column v in table T with key k and category c, number 34
        // gives "SELECT v FROM T WHERE k = ? AND c = ?".
        if (number == 35)
            sql += ", " + connection.dateExpression(valueColumn);
        else if (number == 36)
            sql += ", " + connection.timeExpression(valueColumn);
        sql += " FROM " + table + " WHERE " + keyColumn + " = ? AND " + categoryColumn + " = ?";
        if (const int result = connection.createStatement(sql, statement))
            return result;
        connection.cacheStatement(cacheKey, number, statement);
    }
    // Set only on success; a failed prepare leaves out untouched and caches nothing.
    out = std::move(statement);
    return error::Success;
}

// Fills the value from its row, or with the given zero when there is no row, which is not an
// error.
int loadCategoryReference(DatabaseConnectionInterface& connection, ValueBase& value, const ValueBase& key,
                          ReferenceShape shape, const ValueVariant& zero)
{
    // Each shape has its own prefix and number, so a date never picks up the one-column statement
    // of a plain value.
    const char* prefix = "ValueReferenceWithCategoryBase ";
    int kind = 34;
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

    // The statement is shared through the cache. Unlocking resets it, so everything must be read
    // before this scope ends.
    std::lock_guard<StatementInterface> lock(*statement);
    // The order follows the two placeholders in the WHERE clause: key first, then category.
    if (const int result = statement->bindValues({key.toVariant(), value.referenceCategory()}))
        return result;
    const int step = statement->executeForNextResult();
    if (step == error::Done) {
        if (shape == ReferenceShape::Plain)
            return value.setFromVariant(zero);
        // A date has no row: value 0, null state kept, no text.
        value.setFromVariant(zero);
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
    // If the number cannot be read, the value keeps what it had; the text column decides the
    // result.
    if (statement->readValue(ValueKind::LongLong, 0, read) == error::Success)
        value.setFromVariant(read);
    ValueVariant text;
    if (const int result =
            statement->readValue(shape == ReferenceShape::Date ? ValueKind::Date : ValueKind::Time, 1, text))
        return result;
    return value.setAuxiliaryFromVariant(text);
}

int saveCategoryReference(DatabaseConnectionInterface& connection, const ValueBase& value,
                          const ValueBase& key)
{
    const std::string table = value.referenceTable();
    const std::string keyColumn = value.referenceKeyColumn();
    const std::string categoryColumn = value.referenceCategoryColumn();
    const std::string valueColumn = value.referenceValueColumn();
    // Number 37 keeps this insert apart from the selects, which share the prefix.
    const std::string cacheKey = "ValueReferenceWithCategoryBase " + table + " " + keyColumn + " " +
                                 categoryColumn + " " + valueColumn;

    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(cacheKey, 37);
    if (!statement) {
        // The metadata tables are leaves: nothing references them, so replacing a row
        // cascades nowhere.
        if (const int result =
                connection.createStatement("INSERT OR REPLACE INTO " + table + " ( " + keyColumn + ", " +
                                               categoryColumn + ", " + valueColumn + ") VALUES (?, ?, ?)",
                                           statement))
            return result;
        connection.cacheStatement(cacheKey, 37, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    // Bound in the order of the column list above. Only the value itself is stored, not the date
    // or time text.
    if (const int result =
            statement->bindValues({key.toVariant(), value.referenceCategory(), value.toVariant()}))
        return result;
    return statement->execute();
}

} // namespace librarian::detail
