// Reading the Information row: by matching columns, and the one row of a file.
#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Information.h"

namespace librarian {

namespace {

// Statement kind of the condition selects in the connection's cache.
constexpr int kFindWhereStatement = 56;

} // namespace

// Builds the select once for a set of conditions, then binds their current values on each call.
// Matches are appended to the output, which is not cleared first; after an error it still holds
// the rows read up to then.
int Information::findWhere(const std::vector<const ValueBase*>& conditions,
                           DatabaseConnectionInterface& connection,
                           std::vector<std::shared_ptr<Information>>& out)
{
    if (conditions.empty())
        return error::Success;
    // Names the conditions in the order given, so id with uuid and uuid with id are two
    // statements. That order must be part of the key because the placeholders are filled by
    // position.
    std::string key = staticTableName();
    for (const ValueBase* condition : conditions)
        key += condition->tableName() + condition->columnName();
    key += '\0';

    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, kFindWhereStatement);
    if (!statement) {
        // Needed only to learn the column names, so it is built just when the statement is not
        // cached yet.
        const Information prototype;
        std::string text = "SELECT ";
        bool first = true;
        for (std::size_t i = 0; i < prototype.columnCount(); ++i) {
            const ValueBase& column = prototype.column(i);
            if (column.isReference())
                continue;
            text += (first ? "" : ", ") + column.columnName();
            first = false;
        }
        text += " FROM " + staticTableName() + " WHERE ";
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            const ValueBase& condition = *conditions[i];
            text += i > 0 ? " AND " : "";
            // Texts match without regard to case.
            text += condition.valueKind() == ValueKind::String
                        ? "UPPER( " + condition.columnName() + " ) = UPPER( ? )"
                        : condition.columnName() + " = ?";
        }
        if (const int result = connection.createStatement(text, statement))
            return result;
        connection.storeCachedStatement(key, kFindWhereStatement, statement);
    }

    // Held to the end of the call: another user of the cached statement could otherwise rebind it
    // between two rows.
    std::lock_guard<StatementInterface> lock(*statement);
    std::vector<ValueVariant> values;
    // Same order as the placeholders: for uuid and id the text ends in UPPER( uuid ) = UPPER( ? )
    // AND id = ?, and the uuid has to be the first value. A null value matches no row, as SQL's
    // equals is not true for null.
    for (const ValueBase* condition : conditions)
        values.push_back(condition->toVariant());
    if (const int result = statement->bindValues(values))
        return result;
    for (;;) {
        const int step = statement->executeForNextResult();
        if (step == error::Done)
            break;
        if (step != error::Success) {
            // Each way out after the binding resets the statement, so the cache does not keep one
            // that is halfway through a result.
            statement->clearAndReset();
            return step;
        }
        auto row = std::make_shared<Information>();
        if (const int result = detail::readRow(*statement, *row)) {
            statement->clearAndReset();
            return result;
        }
        // The values just came from the table, so none of them counts as a change still to be
        // written.
        for (std::size_t i = 0; i < row->columnCount(); ++i)
            row->column(i).clearDirty();
        out.push_back(std::move(row));
    }
    statement->clearAndReset();
    return error::Success;
}

// Uses the record's own id field as the search condition, so that id is 1 after the call whatever
// the outcome. The other fields change only when the row is found.
int Information::load(DatabaseConnectionInterface& connection, Information& row)
{
    if (row.m_id.isNull() || row.m_id.value() != 1)
        row.m_id.setValue(1);
    std::vector<std::shared_ptr<Information>> found;
    if (const int result = findWhere({&row.m_id}, connection, found))
        return result;
    if (found.empty())
        return error::Done;
    row = *found.front();
    return error::Success;
}

} // namespace librarian
