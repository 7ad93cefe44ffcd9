#pragma once

#include "Librarian/schema/ValueBase.h"
#include "Librarian/sqlite/Statement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class StatementInterface;

// The frame of every row class: its table, its column values in column order and its
// insert. Generic code walks any row through it.
class MappingClassBase
{
public:
    virtual ~MappingClassBase() = default;

    virtual const std::string& tableName() const = 0;
    virtual std::size_t columnCount() const = 0;
    virtual ValueBase& column(std::size_t index) = 0;
    virtual const ValueBase& column(std::size_t index) const = 0;
    virtual int insert(DatabaseConnectionInterface& connection) = 0;
    // The name the class's whole-row statements are cached under on a connection: an older
    // layout of a table adds its version, so that a connection which wrote through one
    // layout never runs that statement for the other.
    virtual const std::string& statementCacheName() const { return tableName(); }

    // The column values in column order, as the table builders take them.
    std::vector<ValueBase*> columns();

    // Deletes the rows of the key columns' table whose keys equal any of the tuples (one
    // value per key column, in order). Large inputs run in several statements, since
    // SQLite limits the depth of one expression.
    static int deleteByKeyTuples(DatabaseConnectionInterface& connection,
                                 const std::vector<const ValueBase*>& keyColumns,
                                 const std::vector<std::vector<ValueVariant>>& tuples);
};

// A cursor over the column values of one row, in column order.
template <class Row> class ValueIterator
{
public:
    explicit ValueIterator(Row& row) : m_row(&row), m_count(row.columnCount()) {}
    virtual ~ValueIterator() = default;

    bool hasNext() const { return m_index < m_count; }
    ValueBase& next() { return m_row->column(m_index++); }
    std::size_t index() const { return m_index; }
    std::size_t count() const { return m_count; }

    // Range-for support.
    class Position
    {
    public:
        Position(Row* row, std::size_t index) : m_row(row), m_index(index) {}
        ValueBase& operator*() const { return m_row->column(m_index); }
        Position& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator!=(const Position& other) const { return m_index != other.m_index; }

    private:
        Row* m_row;
        std::size_t m_index;
    };
    Position begin() const { return Position(m_row, 0); }
    Position end() const { return Position(m_row, m_count); }

private:
    Row* m_row;
    std::size_t m_index = 0;
    std::size_t m_count;
};

enum class QueryOperator : std::int32_t
{
    LessThan = 0,
    LessOrEqual = 1,
    Equal = 2,
    NotEqual = 3,
    GreaterThan = 4,
    GreaterOrEqual = 5,
    Like = 6,
};

enum class QueryCombination : std::int32_t
{
    And = 0,
    Or = 1,
};

// One condition: a column taken from a row object (a prototype serves), an operator and
// the value compared with, which is always bound.
struct QueryCriterion
{
    const ValueBase* column = nullptr;
    QueryOperator op = QueryOperator::Equal;
    ValueVariant value;
};

struct QueryOrdering
{
    const ValueBase* column = nullptr;
    std::int32_t descending = 0;
};

// Binds the criteria values in order; a category column binds its category first.
int bindCriteria(StatementInterface& statement, const std::vector<QueryCriterion>& criteria);

namespace detail {

using PrototypeFactory = std::function<std::unique_ptr<MappingClassBase>()>;

std::string selectCacheKey(const std::string& table, const std::vector<QueryCriterion>& criteria,
                           QueryCombination combination, const std::vector<QueryOrdering>& orderings);
std::string selectText(const MappingClassBase& prototype, const std::vector<QueryCriterion>& criteria,
                       QueryCombination combination, const std::vector<QueryOrdering>& orderings);
int prepareSelect(DatabaseConnectionInterface& connection, const std::string& table,
                  const PrototypeFactory& prototype, const std::vector<QueryCriterion>& criteria,
                  QueryCombination combination, const std::vector<QueryOrdering>& orderings,
                  std::shared_ptr<StatementInterface>& out);
// Binds the criteria and steps the locked statement, calling onRow for each row.
int runSelect(StatementInterface& statement, const std::vector<QueryCriterion>& criteria,
              const std::function<int()>& onRow);
// Reads the current result row into the row's non-reference columns, in order.
int readRow(StatementInterface& statement, MappingClassBase& row);
int prepareSelectAll(DatabaseConnectionInterface& connection, const std::string& table,
                     const PrototypeFactory& prototype, std::shared_ptr<StatementInterface>& out);

int insertRow(DatabaseConnectionInterface& connection, MappingClassBase& row);
int insertOrReplaceRows(DatabaseConnectionInterface& connection, const std::vector<MappingClassBase*>& rows,
                        bool replace, bool upsert);
int insertOrReplaceInBatches(DatabaseConnectionInterface& connection,
                             const std::vector<MappingClassBase*>& rows, bool upsert);
// Runs the work inside the connection's transaction, or in one of its own that a failure or
// an exception rolls back.
int inTransaction(DatabaseConnectionInterface& connection, const std::function<int()>& work);

} // namespace detail

// Which value of a row takes which result column of a statement: made once for a shape of
// statement, then used for every row it returns. A row read through it takes the
// connection's lock once and makes no lookup, variant or copy per value.
template <class Row> class ColumnPlan
{
public:
    using Accessor = ValueBase& (*)(Row&);

    // The value takes the column and, when one is given, its auxiliary text (the date or
    // time text of a date or time value) from a second column.
    void add(Accessor value, int column, int auxiliary = -1)
    {
        m_entries.push_back({value, column, auxiliary, kUnlocated});
        m_columns = std::max(m_columns, std::max(column, auxiliary) + 1);
    }
    // Finds each value's place in a row of the class once, so that reading a row reaches
    // its values by offset instead of a call per column. Rows are read into objects of
    // exactly the class (they are built by the reader), so the places hold for every row.
    void locate(Row& prototype)
    {
        const char* base = reinterpret_cast<const char*>(&prototype);
        for (Entry& entry : m_entries)
            entry.offset = reinterpret_cast<const char*>(&entry.value(prototype)) - base;
    }
    // The columns the plan reads, from the first one on.
    int columnCount() const { return m_columns; }

    // Reads the statement's current row into the row's values, the plan's columns counted
    // from `first`; the first failing read ends it with its code.
    int read(StatementInterface& statement, Row& row, int first = 0) const
    {
        StatementRowLock lock(statement);
        for (const Entry& entry : m_entries) {
            ValueBase& value =
                entry.offset == kUnlocated
                    ? entry.value(row)
                    : *reinterpret_cast<ValueBase*>(reinterpret_cast<char*>(&row) + entry.offset);
            if (const int result = value.readFromColumn(statement, first + entry.column))
                return result;
            if (entry.auxiliary >= 0) {
                if (const int result = value.readAuxiliaryFromColumn(statement, first + entry.auxiliary))
                    return result;
            }
        }
        return 0;
    }

private:
    struct Entry
    {
        Accessor value;
        int column;
        int auxiliary;
        std::ptrdiff_t offset;
    };
    static constexpr std::ptrdiff_t kUnlocated = -1;
    std::vector<Entry> m_entries;
    int m_columns = 0;
};

// Base of row class T. T provides `staticTableName()` and `columnList()`, the accessors
// of its column values in column order, and may override the three class traits.
template <class T> class MappingClass : public MappingClassBase
{
public:
    using Accessor = ValueBase& (*)(T&);
    using ColumnList = std::vector<Accessor>;

    // Foreign keys to this class copy its rows column by column (dirty flags stay).
    static constexpr bool kCopiesColumnByColumn = false;
    // Only the track selection takes a criteria combination other than AND.
    static constexpr bool kTakesCombination = false;
    // Other tables reference this one with ON DELETE CASCADE: a replacing write must
    // update rows in place instead of deleting and re-inserting them.
    static constexpr bool kReferencedByOtherTables = false;
    // The schema version of an older layout of the table, set by its row class.
    static constexpr const char* kLayoutVersion = nullptr;

    const std::string& tableName() const override { return T::staticTableName(); }
    static const std::string& staticStatementCacheName()
    {
        static const std::string name =
            T::kLayoutVersion ? T::staticTableName() + " " + T::kLayoutVersion : T::staticTableName();
        return name;
    }
    const std::string& statementCacheName() const override { return staticStatementCacheName(); }
    std::size_t columnCount() const override { return T::columnList().size(); }
    ValueBase& column(std::size_t index) override { return T::columnList()[index](static_cast<T&>(*this)); }
    const ValueBase& column(std::size_t index) const override
    {
        return T::columnList()[index](const_cast<T&>(static_cast<const T&>(*this)));
    }
    ValueIterator<T> valueIterator() { return ValueIterator<T>(static_cast<T&>(*this)); }
    ValueIterator<T> valueIterator() const
    {
        return ValueIterator<T>(const_cast<T&>(static_cast<const T&>(*this)));
    }
    int insert(DatabaseConnectionInterface& connection) override
    {
        return detail::insertRow(connection, *this);
    }

    static int prepareSelect(DatabaseConnectionInterface& connection,
                             const std::vector<QueryCriterion>& criteria,
                             const std::vector<QueryOrdering>& orderings,
                             std::shared_ptr<StatementInterface>& out)
    {
        return prepareSelect(connection, criteria, QueryCombination::And, orderings, out);
    }
    static int prepareSelect(DatabaseConnectionInterface& connection,
                             const std::vector<QueryCriterion>& criteria, QueryCombination combination,
                             const std::vector<QueryOrdering>& orderings,
                             std::shared_ptr<StatementInterface>& out)
    {
        return detail::prepareSelect(connection, staticStatementCacheName(), &makePrototype, criteria,
                                     T::kTakesCombination ? combination : QueryCombination::And, orderings,
                                     out);
    }

    static int selectRows(DatabaseConnectionInterface& connection,
                          const std::vector<QueryCriterion>& criteria,
                          const std::vector<QueryOrdering>& orderings, std::vector<std::shared_ptr<T>>& out)
    {
        return selectRows(connection, criteria, QueryCombination::And, orderings, out);
    }
    static int selectRows(DatabaseConnectionInterface& connection,
                          const std::vector<QueryCriterion>& criteria, std::vector<std::shared_ptr<T>>& out)
    {
        return selectRows(connection, criteria, QueryCombination::And, {}, out);
    }
    static int selectRows(DatabaseConnectionInterface& connection,
                          const std::vector<QueryCriterion>& criteria, QueryCombination combination,
                          const std::vector<QueryOrdering>& orderings, std::vector<std::shared_ptr<T>>& out)
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int result = prepareSelect(connection, criteria, combination, orderings, statement))
            return result;
        return readRows(*statement, criteria, out);
    }
    // The read loop of selectRows on a statement that prepareSelect handed out.
    static int readRows(StatementInterface& statement, const std::vector<QueryCriterion>& criteria,
                        std::vector<std::shared_ptr<T>>& out)
    {
        const ColumnPlan<T>& plan = selectPlan();
        return detail::runSelect(statement, criteria, [&statement, &out, &plan] {
            auto row = std::make_shared<T>();
            if (const int result = plan.read(statement, *row))
                return result;
            out.push_back(std::move(row));
            return 0;
        });
    }
    // The columns that prepareSelect and selectAll select: those of the column list that are
    // not category values, in list order. The same for every statement of the class, so it
    // is made once.
    static const ColumnPlan<T>& selectPlan()
    {
        static const ColumnPlan<T> plan = [] {
            ColumnPlan<T> made;
            T prototype;
            int column = 0;
            for (const Accessor accessor : T::columnList()) {
                if (!accessor(prototype).isReference())
                    made.add(accessor, column++);
            }
            made.locate(prototype);
            return made;
        }();
        return plan;
    }
    // Every row, with a plain statement without alias (cached under the table name).
    static int selectAll(DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<T>>& out)
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int result =
                detail::prepareSelectAll(connection, staticStatementCacheName(), &makePrototype, statement))
            return result;
        return readRows(*statement, {}, out);
    }

    static int insertOrReplaceInBatches(DatabaseConnectionInterface& connection,
                                        const std::vector<std::shared_ptr<T>>& rows)
    {
        return detail::insertOrReplaceInBatches(connection, rowPointers(rows.begin(), rows.end()),
                                                T::kReferencedByOtherTables);
    }
    static int insertOrReplaceRows(DatabaseConnectionInterface& connection,
                                   typename std::vector<std::shared_ptr<T>>::const_iterator first,
                                   typename std::vector<std::shared_ptr<T>>::const_iterator last,
                                   bool replace)
    {
        return detail::insertOrReplaceRows(connection, rowPointers(first, last), replace,
                                           replace && T::kReferencedByOtherTables);
    }

private:
    static std::unique_ptr<MappingClassBase> makePrototype() { return std::make_unique<T>(); }

    template <class Iterator> static std::vector<MappingClassBase*> rowPointers(Iterator first, Iterator last)
    {
        std::vector<MappingClassBase*> pointers;
        pointers.reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) {
            if (*first)
                pointers.push_back(first->get());
        }
        return pointers;
    }
};

// The accessor of one column value member, for column lists.
template <class Row, auto Member> ValueBase& memberValue(Row& row)
{
    return row.*Member;
}

} // namespace librarian
