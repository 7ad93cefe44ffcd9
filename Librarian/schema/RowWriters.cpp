// Row writers: single-row inserts and batches of multi-row INSERT statements.
#include "Librarian/base/Errors.h"
#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/ValueReference.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <algorithm>
#include <map>

namespace librarian::detail {

// The parameter limit of one statement.
constexpr std::size_t kMaxParameters = 800;

// Runs work under a transaction and reports its error code. If one is already open, work simply
// joins it: nothing is committed or rolled back here, and the outcome is left to whoever opened
// it. Otherwise the transaction opened here is closed on each path out: committed on Success,
// rolled back on an error code or an exception.
int inTransaction(DatabaseConnectionInterface& connection, const std::function<int()>& work)
{
    if (connection.isInTransaction())
        return work();
    if (const int result = connection.beginTransaction())
        return result;
    int result;
    try {
        result = work();
    } catch (...) {
        // The exception goes on to the caller after the rollback; without this step the connection
        // would stay inside a transaction, and the next call here would wrongly join it.
        connection.rollbackTransaction();
        throw;
    }
    if (result != error::Success) {
        connection.rollbackTransaction();
        return result;
    }
    if (const int committed = connection.commitTransaction()) {
        // A commit in SQLite can fail, for instance on a busy database, and leave the transaction
        // open, so it is closed explicitly before the commit's own code is returned.
        connection.rollbackTransaction();
        return committed;
    }
    return error::Success;
}

namespace {

// Counts the key columns stored in the row's own table. Category references are skipped because
// they are written to another table and take no place in the INSERT.
std::size_t keyColumnCount(const MappingClassBase& row)
{
    std::size_t keys = 0;
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        const ValueBase& value = row.column(i);
        if (!value.isReference() && value.isPrimaryKey())
            ++keys;
    }
    return keys;
}

// One key column that SQLite numbers itself.
bool isAutomaticKey(const ValueBase& value, std::size_t keyColumns)
{
    // The key must be null, marked as pending, not a foreign key, and the only key column. With a
    // two-column key the count is 2, so neither column qualifies, and the writers number a pending
    // one from the column's maximum instead.
    return value.isPrimaryKey() && value.isNull() && value.isKeyPending() && !value.isForeignKey() &&
           keyColumns == 1;
}

// Tells the batch writers which kind a row is. The answer changes once a key has been stored in
// the row, so it has to be asked before the row is written.
bool hasAutomaticKey(const MappingClassBase& row)
{
    const std::size_t keys = keyColumnCount(row);
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        const ValueBase& value = row.column(i);
        if (!value.isReference() && isAutomaticKey(value, keys))
            return true;
    }
    return false;
}

// The maximum plus one; 94 when the maximum is NULL or cannot be counted on.
int nextKey(const ValueVariant& maximum, ValueVariant& next)
{
    // The result keeps the type of the maximum: an int 41 gives an int 42, a double 41.0 gives
    // 42.0. Other types, text among them, end in KeyNotGenerated.
    switch (maximum.index()) {
    case variant_index::Int:
        next = std::get<int>(maximum) + 1;
        return error::Success;
    case variant_index::LongLong:
        next = std::get<long long>(maximum) + 1;
        return error::Success;
    case variant_index::Double:
        next = std::get<double>(maximum) + 1.0;
        return error::Success;
    case variant_index::Float:
        next = std::get<float>(maximum) + 1.0f;
        return error::Success;
    default:
        return error::KeyNotGenerated;
    }
}

void clearDirty(MappingClassBase& row)
{
    for (std::size_t i = 0; i < row.columnCount(); ++i)
        row.column(i).clearDirty();
}

// Writes the category references of the rows after the rows exist, in one transaction
// when the caller has none open.
int saveReferences(DatabaseConnectionInterface& connection,
                   const std::map<std::string, std::vector<ValueBase*>>& groups)
{
    // Returns before inTransaction, so rows without category references don't cost an empty
    // transaction.
    if (groups.empty())
        return error::Success;
    // Each group holds the references of one table. The first failing group ends the loop, and its
    // code makes inTransaction undo the groups before it, provided the transaction was opened
    // there.
    const auto saveAll = [&groups, &connection] {
        for (const auto& group : groups) {
            if (const int result = saveCategoryReferences(connection, group.second))
                return result;
        }
        return static_cast<int>(error::Success);
    };
    return inTransaction(connection, saveAll);
}

// The cache number of the row writers' multi-row statements, keyed by their text.
constexpr int kRowsStatement = 38;

// One multi-row statement over rows of one kind: either all with an automatic key or
// none. A statement of a full batch is kept on the connection: an import writes hundreds
// of the same.
int writeRows(DatabaseConnectionInterface& connection, const std::vector<MappingClassBase*>& rows,
              bool replace, bool upsert, bool keep = false)
{
    // The first row supplies the table name and column list for the whole statement, so rows must
    // not be empty and the others must have the same columns in the same order. Both callers
    // return early on an empty list.
    const MappingClassBase& first = *rows.front();
    const std::string quote = connection.identifierQuote();
    std::vector<std::string> names;
    std::vector<std::string> keyNames;
    for (std::size_t i = 0; i < first.columnCount(); ++i) {
        const ValueBase& value = first.column(i);
        if (value.isReference())
            continue;
        // Names are stored with their quotes, in keyNames too, so the search for key columns
        // further down compares like with like.
        names.push_back(quote + value.columnName() + quote);
        if (value.isPrimaryKey())
            keyNames.push_back(names.back());
    }
    // A referenced table (its children cascade on delete) is replaced in place.
    const bool asUpsert = replace && upsert && !keyNames.empty();

    // Three ways to meet an existing key: the upsert updates the old row, OR REPLACE deletes it
    // and inserts anew, which can set off cascading deletes, and OR ROLLBACK fails and ends the
    // open transaction.
    std::string text = asUpsert  ? "INSERT INTO "
                       : replace ? "INSERT OR REPLACE INTO "
                                 : "INSERT OR ROLLBACK INTO ";
    text += first.tableName() + " (";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i > 0 ? "," : "") + names[i];
    text += ") VALUES  ";
    // One group of placeholders is built and repeated for each row. Three columns and two rows
    // give "( ?, ?, ?), ( ?, ?, ?)".
    std::string group = "(";
    for (std::size_t i = 0; i < names.size(); ++i)
        group += i > 0 ? ", ?" : " ?";
    group += ")";
    for (std::size_t row = 0; row < rows.size(); ++row)
        text += (row > 0 ? ", " : "") + group;
    // With columns id and title and the key id, this adds " ON CONFLICT (id) DO UPDATE SET title =
    // excluded.title", where excluded is SQLite's name for the row that failed to go in. If all
    // columns are key columns there is nothing to update, and the clause ends in DO NOTHING.
    if (asUpsert) {
        text += " ON CONFLICT (";
        for (std::size_t i = 0; i < keyNames.size(); ++i)
            text += (i > 0 ? "," : "") + keyNames[i];
        text += ") DO ";
        std::string updates;
        for (const std::string& name : names) {
            if (std::find(keyNames.begin(), keyNames.end(), name) != keyNames.end())
                continue;
            updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
        }
        text += updates.empty() ? "NOTHING" : "UPDATE SET " + updates;
    }
    text += ";";

    // Keys handed out by this function, by the value they belong to. The map outlives a single
    // attempt on purpose: a retry compares its new numbers with the earlier ones. The rows
    // themselves are not touched until the statement has succeeded.
    std::map<const ValueBase*, ValueVariant> generated;
    std::map<std::string, std::vector<ValueBase*>> references;
    std::size_t automaticRows = 0;
    int result = error::Success;
    // Each attempt binds all rows again from the start, so the references and the count of
    // automatic rows are reset, or a retry would collect them twice. A retry happens only for a
    // replacing write that met a constraint with keys generated here, at most 100 times.
    for (int attempt = 0;; ++attempt) {
        references.clear();
        automaticRows = 0;
        // The SQL text is part of the cache key, so batches with another table, column list or row
        // count get statements of their own.
        std::shared_ptr<StatementInterface> statement =
            keep ? connection.cachedStatement(text, kRowsStatement) : nullptr;
        result = error::Success;
        if (!statement) {
            result = connection.createStatement(text, statement);
            if (keep && result == error::Success)
                connection.cacheStatement(text, kRowsStatement, statement);
        }
        // Declared after the statement pointer so that it is destroyed first: the statement is
        // unlocked before this reference to it is dropped, on the early returns and on a retry as
        // well. The lock covers binding and execution together, since a kept statement is shared
        // through the connection.
        std::unique_lock<StatementInterface> lock;
        if (result == error::Success)
            lock = std::unique_lock<StatementInterface>(*statement);
        if (result == error::Success) {
            // SQLite numbers parameters from 1, and the count runs on across rows: with three
            // columns, the second row starts at 4. It matches the placeholders because the column
            // list and this loop skip the same reference columns.
            int index = 1;
            bool haveRunning = false;
            ValueVariant running;
            for (MappingClassBase* row : rows) {
                const std::size_t keys = keyColumnCount(*row);
                for (std::size_t i = 0; i < row->columnCount() && result == error::Success; ++i) {
                    ValueBase& value = row->column(i);
                    if (value.isReference()) {
                        // References take no parameter. They are gathered by target table and
                        // saved after the rows are in.
                        references[value.referenceTable()].push_back(&value);
                        continue;
                    }
                    ValueVariant bound;
                    // Any value other than a null key is bound as it stands. A null key is refused
                    // if it isn't pending, left to SQLite if automatic, and otherwise counted up
                    // from the column's maximum.
                    if (!value.isPrimaryKey() || !value.isNull()) {
                        bound = value.toVariant();
                    } else if (!value.isKeyPending()) {
                        return error::MissingKey;
                    } else if (isAutomaticKey(value, keys)) {
                        // SQLite replaces a NULL in an integer primary key with a new row id,
                        // which is read back after execution.
                        bound = NullValue();
                        ++automaticRows;
                    } else {
                        // The maximum is read once per attempt and counted on in memory, because
                        // the rows of this statement are not in the table yet. A maximum of 41
                        // gives three rows the keys 42, 43 and 44.
                        if (!haveRunning) {
                            ValueVariant maximum;
                            if (const int read = value.queryMaximum(connection, maximum))
                                return read;
                            if (const int counted = nextKey(maximum, running))
                                return counted;
                            haveRunning = true;
                        }
                        const auto earlier = generated.find(&value);
                        // The same number as in the last attempt means the maximum hasn't moved
                        // since the conflict, so another run would only fail again.
                        if (earlier != generated.end() && earlier->second == running)
                            return error::ConstraintViolation;
                        bound = running;
                        generated[&value] = running;
                        ValueVariant after;
                        if (const int counted = nextKey(running, after))
                            return counted;
                        running = after;
                    }
                    result = statement->bindValue(bound, index++);
                }
                if (result != error::Success)
                    return result;
            }
            result = statement->execute();
        }
        // A conflict of a rolling-back write has ended the caller's transaction: never
        // run again outside it.
        if (result == error::ConstraintViolation && !generated.empty() && replace && attempt < 100)
            continue;
        break;
    }
    if (result != error::Success)
        return result;

    // SQLite reports just the last row id, so the others are derived by counting back, taking the
    // ids as consecutive in row order. With three rows and a last id of 12, the rows get 10, 11
    // and 12. A last id of 2 for three rows can't be right and is an error.
    if (automaticRows == rows.size()) {
        const long long last = connection.lastInsertRowId();
        const long long count = static_cast<long long>(rows.size());
        if (last - count < 0)
            return error::RowIdBelowRowCount;
        long long id = last - count + 1;
        for (MappingClassBase* row : rows) {
            const std::size_t keys = keyColumnCount(*row);
            for (std::size_t i = 0; i < row->columnCount(); ++i) {
                ValueBase& value = row->column(i);
                if (!value.isReference() && isAutomaticKey(value, keys)) {
                    if (const int stored = value.setFromVariant(ValueVariant(id)))
                        return stored;
                    break;
                }
            }
            ++id;
        }
    } else {
        // Stores the numbers of the attempt that succeeded; a retry has overwritten those before
        // it. The const_cast is sound because the pointers were taken from non-const rows. With no
        // generated keys the loop does nothing.
        for (auto& entry : generated) {
            if (const int stored = const_cast<ValueBase*>(entry.first)->setFromVariant(entry.second))
                return stored;
        }
    }
    if (const int saved = saveReferences(connection, references))
        return saved;
    // Comes last, so a failure while storing keys or saving references leaves the rows marked
    // dirty.
    for (MappingClassBase* row : rows)
        clearDirty(*row);
    return error::Success;
}

} // namespace

// Inserts one row through a statement cached under the row's own cache name. Values are gathered
// first, then bound and executed under the lock, then generated keys go back into the row. A
// constraint conflict starts over with a fresh maximum, but only if a key was generated here; with
// given or automatic keys it is returned at once.
int insertRow(DatabaseConnectionInterface& connection, MappingClassBase& row)
{
    const std::size_t keys = keyColumnCount(row);
    std::map<ValueBase*, ValueVariant> generated;
    // Holds the last maximum that was used. It starts as null, which no usable maximum can equal,
    // since a null maximum returns KeyNotGenerated first.
    ValueVariant remembered = NullValue();
    for (;;) {
        std::vector<ValueVariant> bound;
        std::vector<ValueBase*> references;
        ValueBase* automaticKey = nullptr;
        for (std::size_t i = 0; i < row.columnCount(); ++i) {
            ValueBase& value = row.column(i);
            if (value.isReference()) {
                references.push_back(&value);
                continue;
            }
            if (!value.isPrimaryKey() || !value.isNull()) {
                bound.push_back(value.toVariant());
                continue;
            }
            if (!value.isKeyPending())
                return error::MissingKey;
            if (isAutomaticKey(value, keys)) {
                bound.emplace_back(NullValue());
                automaticKey = &value;
                continue;
            }
            ValueVariant maximum;
            if (const int result = value.queryMaximum(connection, maximum))
                return result;
            if (maximum.index() == variant_index::Null)
                return error::KeyNotGenerated;
            // This ends the retry loop. Say 41 was read, 42 was tried and met a conflict: if the
            // maximum is still 41, then 42 would fail again and the conflict is reported. If
            // another writer has raised it to 42, then 43 is tried.
            if (maximum == remembered)
                return error::ConstraintViolation;
            remembered = maximum;
            ValueVariant next;
            if (const int result = nextKey(maximum, next))
                return result;
            bound.push_back(next);
            generated[&value] = next;
        }

        // The number 0 keeps these statements apart from the multi-row ones, which are cached
        // under kRowsStatement.
        std::shared_ptr<StatementInterface> statement =
            connection.cachedStatement(row.statementCacheName(), 0);
        if (!statement) {
            std::string names;
            std::string marks;
            // Walks the columns in the same order and with the same skip as the loop that filled
            // bound, so each placeholder meets its own value.
            for (std::size_t i = 0; i < row.columnCount(); ++i) {
                const ValueBase& value = row.column(i);
                if (value.isReference())
                    continue;
                names += (names.empty() ? "" : ", ") + value.columnName();
                marks += marks.empty() ? "?" : ", ?";
            }
            if (const int result = connection.createStatement("INSERT INTO " + row.tableName() + " ( " +
                                                                  names + " ) VALUES " + " ( " + marks + " )",
                                                              statement))
                return result;
            connection.cacheStatement(row.statementCacheName(), 0, statement);
        }
        int result;
        {
            // Held just for binding and running, so that no other user of the cached statement can
            // change the values in between. It is released before a retry or the saving of
            // references.
            std::lock_guard<StatementInterface> lock(*statement);
            result = statement->bindValues(bound);
            if (result == error::Success)
                result = statement->execute();
        }
        if (result == error::ConstraintViolation && !generated.empty())
            continue;
        if (result != error::Success)
            return result;

        // The row id has to be read before anything else is inserted on this connection, because
        // SQLite keeps only the latest one. That is why the references are saved afterwards.
        if (automaticKey) {
            if (const int stored = automaticKey->setFromVariant(ValueVariant(connection.lastInsertRowId())))
                return stored;
        } else {
            for (auto& entry : generated) {
                if (const int stored = entry.first->setFromVariant(entry.second))
                    return stored;
            }
        }
        // A track's category values go out in a few multi-row statements: one statement (and
        // one statement journal) each made a first import of a large library crawl.
        if (const int saved = saveCategoryReferences(connection, references))
            return saved;
        clearDirty(row);
        return error::Success;
    }
}

// Writes rows of mixed kinds in their given order, one statement per run. It doesn't limit the
// number of parameters, so a large range belongs in insertOrReplaceInBatches. It opens no
// transaction around the runs either; the first error ends the loop.
int insertOrReplaceRows(DatabaseConnectionInterface& connection, const std::vector<MappingClassBase*>& rows,
                        bool replace, bool upsert)
{
    if (rows.empty())
        return error::Success;
    // Row ids come back only for a statement whose rows all had SQLite number them, so
    // a mixed range is written as runs of one kind.
    std::size_t begin = 0;
    // Rows of the kinds automatic, automatic, given, automatic become three runs of 2, 1 and 1
    // rows.
    while (begin < rows.size()) {
        const bool automatic = hasAutomaticKey(*rows[begin]);
        std::size_t end = begin + 1;
        while (end < rows.size() && hasAutomaticKey(*rows[end]) == automatic)
            ++end;
        // A range of one kind is passed on as it is, without copying the list.
        if (begin == 0 && end == rows.size())
            return writeRows(connection, rows, replace, upsert);
        // Only the pointers are copied, so keys stored by writeRows reach the caller's own rows.
        const std::vector<MappingClassBase*> run(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 rows.begin() + static_cast<std::ptrdiff_t>(end));
        if (const int result = writeRows(connection, run, replace, upsert))
            return result;
        begin = end;
    }
    return error::Success;
}

// Splits any number of rows into statements below the parameter limit and decides for all of them
// whether existing rows are replaced.
int insertOrReplaceInBatches(DatabaseConnectionInterface& connection,
                             const std::vector<MappingClassBase*>& rows, bool upsert)
{
    if (rows.empty())
        return error::Success;
    std::size_t givenKeys = 0;
    for (const MappingClassBase* row : rows) {
        for (std::size_t i = 0; i < row->columnCount(); ++i) {
            const ValueBase& value = row->column(i);
            if (!value.isReference() && value.isPrimaryKey() && !value.isNull())
                ++givenKeys;
        }
    }
    // For rows with a single key column, replacing needs a key in each of them: three rows with
    // three keys replace, while three rows with two keys are a plain insert. The upsert request
    // counts only along with replace.
    const bool replace = givenKeys == rows.size();

    std::size_t bound = 0;
    for (std::size_t i = 0; i < rows.front()->columnCount(); ++i) {
        if (!rows.front()->column(i).isReference())
            ++bound;
    }
    // Without columns of its own, a row takes no parameters, and the division below would be by
    // zero.
    if (bound == 0)
        return insertOrReplaceRows(connection, rows, replace, upsert && replace);
    // With 12 bound columns, 800 / 12 gives 66 rows and 792 parameters. A row wider than the limit
    // still gets a statement to itself.
    const std::size_t perBatch = std::max<std::size_t>(1, kMaxParameters / bound);

    // Batches never mix rows with and without an automatic key.
    std::size_t begin = 0;
    while (begin < rows.size()) {
        const bool automatic = hasAutomaticKey(*rows[begin]);
        std::size_t runEnd = begin + 1;
        while (runEnd < rows.size() && hasAutomaticKey(*rows[runEnd]) == automatic)
            ++runEnd;
        // A run of 150 rows at 66 per batch goes out as 66, 66 and 18. Only full batches ask
        // writeRows to keep the statement; the remainder has a text that is unlikely to come
        // again.
        for (std::size_t first = begin; first < runEnd; first += perBatch) {
            const std::size_t last = std::min(runEnd, first + perBatch);
            const std::vector<MappingClassBase*> batch(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                                       rows.begin() + static_cast<std::ptrdiff_t>(last));
            if (const int result =
                    writeRows(connection, batch, replace, upsert && replace, batch.size() == perBatch))
                return result;
        }
        begin = runEnd;
    }
    return error::Success;
}

} // namespace librarian::detail

namespace librarian {

// Deletes the rows whose key columns match any of the tuples, in as many statements as the limits
// demand. All key columns must belong to one table, as the name is taken from the first. No
// transaction is opened here, so deletes done before a failing statement are not undone by this
// method.
int MappingClassBase::deleteByKeyTuples(DatabaseConnectionInterface& connection,
                                        const std::vector<const ValueBase*>& keyColumns,
                                        const std::vector<std::vector<ValueVariant>>& tuples)
{
    if (tuples.empty() || keyColumns.empty())
        return error::Success;
    // One key column allows 500 tuples per statement, two allow 800 / 2 = 400, and three allow
    // 266. The outer maximum keeps the step above zero, without which the loop below would never
    // advance.
    constexpr std::size_t kMaxTuples = 500;
    const std::size_t perStatement =
        std::max<std::size_t>(1, std::min(kMaxTuples, detail::kMaxParameters / keyColumns.size()));
    std::string condition = " ( ";
    for (std::size_t i = 0; i < keyColumns.size(); ++i)
        condition += (i > 0 ? " AND " : "") + keyColumns[i]->columnName() + " = ?";
    condition += " ) ";

    for (std::size_t first = 0; first < tuples.size(); first += perStatement) {
        const std::size_t last = std::min(tuples.size(), first + perStatement);
        std::string text = "DELETE FROM " + keyColumns.front()->tableName() + " WHERE ";
        std::vector<ValueVariant> values;
        values.reserve((last - first) * keyColumns.size());
        // For keys a and b, each tuple adds " ( a = ? AND b = ? ) ", joined by OR. The values are
        // pushed in the same order as the placeholders.
        for (std::size_t t = first; t < last; ++t) {
            text += (t > first ? " OR " : "") + condition;
            // A tuple that is too short is filled up with NULL to keep the parameter count right.
            // In SQL, "= NULL" is never true, so such a tuple deletes nothing.
            for (std::size_t i = 0; i < keyColumns.size(); ++i)
                values.push_back(i < tuples[t].size() ? tuples[t][i] : ValueVariant(NullValue()));
        }
        std::shared_ptr<StatementInterface> statement;
        if (const int result = connection.createStatement(text, statement))
            return result;
        if (const int result = statement->bindValues(values))
            return result;
        const int result = statement->executeForNextResult();
        // Done is the normal end of a statement that yields no rows, so it counts as success here.
        if (result != error::Success && result != error::Done)
            return result;
    }
    connection.markModified();
    return error::Success;
}

} // namespace librarian
