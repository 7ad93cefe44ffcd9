// SELECT statements of the row classes: criteria, joins of category tables, ordering.
#include "Librarian/base/Errors.h"
#include "Librarian/schema/MappingClass.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <map>
#include <sstream>

namespace librarian {

// The pointers lead to the row's own values, not to copies, so a change made through one of them
// changes this row.
std::vector<ValueBase*> MappingClassBase::columns()
{
    std::vector<ValueBase*> values;
    values.reserve(columnCount());
    for (std::size_t i = 0; i < columnCount(); ++i)
        values.push_back(&column(i));
    return values;
}

// The values must follow the placeholders that selectText writes: a category criterion takes two,
// its category and then its value, and a plain one takes a single value. A category 5 with "x"
// followed by a plain 120 binds 5, "x", 120. With no criteria the text has no placeholders, so
// nothing is bound.
int bindCriteria(StatementInterface& statement, const std::vector<QueryCriterion>& criteria)
{
    if (criteria.empty())
        return error::Success;
    std::vector<ValueVariant> values;
    // Two slots per criterion is the upper bound, reached when all of them are category criteria.
    values.reserve(criteria.size() * 2);
    for (const QueryCriterion& criterion : criteria) {
        if (criterion.column && criterion.column->isReference())
            values.push_back(criterion.column->referenceCategory());
        values.push_back(criterion.value);
    }
    return statement.bindValues(values);
}

namespace detail {

namespace {

// The operator goes into the SQL as fixed text because SQL cannot bind an operator; the operand
// stays a placeholder.
const char* operatorText(QueryOperator op)
{
    switch (op) {
    case QueryOperator::LessThan:
        return "<";
    case QueryOperator::LessOrEqual:
        return "<=";
    case QueryOperator::Equal:
        return "=";
    case QueryOperator::NotEqual:
        return "!=";
    case QueryOperator::GreaterThan:
        return ">";
    case QueryOperator::GreaterOrEqual:
        return ">=";
    case QueryOperator::Like:
        return "LIKE";
    }
    return "";
}

// This has to agree with the test in bindCriteria, since both decide whether a criterion takes one
// placeholder or two.
bool isCategory(const QueryCriterion& criterion)
{
    return criterion.column && criterion.column->isReference();
}

} // namespace

// The key gathers what shapes the SQL text and leaves out the compared values and categories.
// Those are bound on each run, so a query for 120 and one for 130 on the same column share one
// prepared statement.
std::string selectCacheKey(const std::string& table, const std::vector<QueryCriterion>& criteria,
                           QueryCombination combination, const std::vector<QueryOrdering>& orderings)
{
    std::string key = table;
    for (const QueryCriterion& criterion : criteria) {
        if (criterion.column) {
            key += criterion.column->tableName();
            key += criterion.column->columnName();
            key += criterion.column->referenceTable();
            key += criterion.column->referenceKeyColumn();
        }
        // The operator is written into the text, so "<" and ">" on the same column need different
        // statements.
        key += std::to_string(static_cast<int>(criterion.op));
    }
    key += std::to_string(static_cast<int>(combination));
    // The ordering is part of the statement: without it a second query of the same
    // shape would run with the first one's order.
    for (const QueryOrdering& ordering : orderings) {
        if (ordering.column)
            key += ordering.column->columnName();
        key += ordering.descending ? "1" : "0";
    }
    return key;
}

// Builds the text in one pass over the columns and two over the criteria: the first hands out join
// aliases, the second writes the conditions that use them. Table and column names are written in,
// while values remain placeholders for bindCriteria.
std::string selectText(const MappingClassBase& prototype, const std::vector<QueryCriterion>& criteria,
                       QueryCombination combination, const std::vector<QueryOrdering>& orderings)
{
    std::ostringstream text;
    text << "SELECT ";
    bool first = true;
    for (std::size_t i = 0; i < prototype.columnCount(); ++i) {
        const ValueBase& value = prototype.column(i);
        // Reference values live in another table, so the row's own table has no column to select
        // for them. readRow skips the same ones, which keeps result positions aligned.
        if (value.isReference())
            continue;
        if (!first)
            text << ", ";
        first = false;
        text << "t." << value.columnName();
    }
    text << " FROM " << prototype.tableName() << " as t ";

    // Under AND every category criterion joins a table of its own, so that conditions
    // on two categories can hold together; under OR one alias per table suffices.
    const bool ownAliases = combination != QueryCombination::Or;
    std::map<std::string, int> aliasOfTable;
    // Aliases count from 1, so 0 marks a criterion that joins nothing.
    std::vector<int> aliasOfCriterion(criteria.size(), 0);
    std::ostringstream joins;
    int aliases = 0;
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        if (!isCategory(criteria[i]))
            continue;
        const ValueBase& column = *criteria[i].column;
        const std::string table = column.referenceTable();
        // Two criteria on the same category table get j1 and j2 under And, but both get j1 under
        // Or, where the second adds no join.
        if (!ownAliases) {
            const auto found = aliasOfTable.find(table);
            if (found != aliasOfTable.end()) {
                aliasOfCriterion[i] = found->second;
                continue;
            }
        }
        const int alias = ++aliases;
        aliasOfTable[table] = alias;
        aliasOfCriterion[i] = alias;
        joins << "INNER JOIN " << table << " as j" << alias << " on "
              << "t." << column.columnName() << " = j" << alias << "." << column.referenceKeyColumn() << " ";
    }
    // With a join, plain names could be ambiguous ("id"): qualify them then.
    const std::string plainPrefix = aliases > 0 ? "t." : "";

    // Joins have to stand before WHERE, which is why they were collected in a stream of their own.
    // They can only exist when there are criteria.
    if (!criteria.empty()) {
        text << joins.str() << " WHERE ";
        const char* separator = combination == QueryCombination::Or ? " OR " : " AND ";
        for (std::size_t i = 0; i < criteria.size(); ++i) {
            if (i > 0)
                text << separator;
            const QueryCriterion& criterion = criteria[i];
            if (!criterion.column)
                continue;
            // A category criterion becomes a pair such as "j1.a = ? AND j1.b LIKE ?", category
            // first. AND binds tighter than OR in SQL, so the pair holds together under Or without
            // parentheses.
            if (isCategory(criterion)) {
                const int alias = aliasOfCriterion[i];
                text << "j" << alias << "." << criterion.column->referenceCategoryColumn() << " = ?"
                     << " AND "
                     << "j" << alias << "." << criterion.column->referenceValueColumn() << " "
                     << operatorText(criterion.op) << " ?";
            } else {
                text << plainPrefix << criterion.column->columnName() << " " << operatorText(criterion.op)
                     << " ?";
            }
        }
    }
    if (!orderings.empty()) {
        text << " ORDER BY ";
        for (std::size_t i = 0; i < orderings.size(); ++i) {
            if (i > 0)
                text << ", ";
            if (orderings[i].column)
                text << plainPrefix << orderings[i].column->columnName();
            text << (orderings[i].descending ? " DESC" : " ASC");
        }
    }
    return text.str();
}

// Looks in the connection's cache first and builds a prototype row only on a miss, because just
// its column layout is needed for the text. The factory must deliver a row, as the result is
// dereferenced unchecked.
int prepareSelect(DatabaseConnectionInterface& connection, const std::string& table,
                  const PrototypeFactory& prototype, const std::vector<QueryCriterion>& criteria,
                  QueryCombination combination, const std::vector<QueryOrdering>& orderings,
                  std::shared_ptr<StatementInterface>& out)
{
    const std::string key = selectCacheKey(table, criteria, combination, orderings);
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, 2);
    if (!statement) {
        const std::unique_ptr<MappingClassBase> row = prototype();
        if (const int result =
                connection.createStatement(selectText(*row, criteria, combination, orderings), statement)) {
            // On failure the caller's pointer is cleared, so it cannot go on using a statement
            // left from an earlier call, and nothing is cached.
            out.reset();
            return result;
        }
        connection.cacheStatement(key, 2, statement);
    }
    out = std::move(statement);
    return error::Success;
}

// Shares kind 2 with prepareSelect but uses the bare table name as key. The two do not collide for
// one table, because selectCacheKey appends at least the number of the combination.
int prepareSelectAll(DatabaseConnectionInterface& connection, const std::string& table,
                     const PrototypeFactory& prototype, std::shared_ptr<StatementInterface>& out)
{
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(table, 2);
    if (!statement) {
        const std::unique_ptr<MappingClassBase> row = prototype();
        std::string text = "SELECT ";
        bool first = true;
        for (std::size_t i = 0; i < row->columnCount(); ++i) {
            const ValueBase& value = row->column(i);
            if (value.isReference())
                continue;
            if (!first)
                text += ", ";
            first = false;
            text += value.columnName();
        }
        text += " FROM " + row->tableName();
        if (const int result = connection.createStatement(text, statement)) {
            out.reset();
            return result;
        }
        connection.cacheStatement(table, 2, statement);
    }
    out = std::move(statement);
    return error::Success;
}

// Binds, steps and hands over row by row. A nonzero code from onRow ends the loop early and is
// returned as it is.
int runSelect(StatementInterface& statement, const std::vector<QueryCriterion>& criteria,
              const std::function<int()>& onRow)
{
    // The cached statement may be in use elsewhere, and its bindings and position belong to one
    // run at a time. The lock therefore spans binding and all steps, and onRow is called while it
    // is held.
    std::lock_guard<StatementInterface> lock(statement);
    if (const int result = bindCriteria(statement, criteria))
        return result;
    int step = statement.executeForNextResult();
    while (step == error::Success) {
        if (const int result = onRow())
            return result;
        step = statement.executeForNextResult();
    }
    // Done is the normal end, also when no row matched and onRow was never called; other codes are
    // passed on as failures.
    return step == error::Done ? error::Success : step;
}

int readRow(StatementInterface& statement, MappingClassBase& row)
{
    StatementRowLock lock(statement);
    // The result index advances only for stored columns. With id, a reference and title, title is
    // column 2 of the row but is read from result column 1.
    int index = 0;
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        ValueBase& value = row.column(i);
        if (value.isReference())
            continue;
        if (const int result = value.readFromColumn(statement, index++))
            return result;
    }
    return error::Success;
}

} // namespace detail

} // namespace librarian
