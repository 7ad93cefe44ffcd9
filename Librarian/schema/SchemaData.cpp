/*
 * Builds column definitions, with the SQL text of their key constraints, and publishes them in a
 * fixed array of atomic pointers. The register methods share one path: return if the number is
 * taken, fill in a definition, and hand it to insert, which checks again under the mutex before it
 * stores the pointer. Lookups read the same slots without the mutex, so a definition must be
 * complete before it goes into insert.
 */
#include "Librarian/schema/SchemaData.h"

namespace librarian {

namespace {

// Returns string literals, so the pointer stays valid. None and values outside the enumeration
// give an empty text.
const char* actionText(ForeignKeyAction action)
{
    switch (action) {
    case ForeignKeyAction::Restrict:
        return "RESTRICT";
    case ForeignKeyAction::SetNull:
        return "SET NULL";
    case ForeignKeyAction::SetDefault:
        return "SET DEFAULT";
    case ForeignKeyAction::Cascade:
        return "CASCADE";
    case ForeignKeyAction::None:
        break;
    }
    return "";
}

} // namespace

// Each part brings its own leading space, so the result can be appended directly. Cascade with
// None gives " ON DELETE CASCADE"; None twice gives an empty string.
std::string foreignKeyActionText(ForeignKeyAction onDelete, ForeignKeyAction onUpdate)
{
    std::string text;
    if (onDelete != ForeignKeyAction::None)
        text += std::string(" ON DELETE ") + actionText(onDelete);
    if (onUpdate != ForeignKeyAction::None)
        text += std::string(" ON UPDATE ") + actionText(onUpdate);
    return text;
}

ColumnRegistry::ColumnRegistry(std::size_t size)
    : m_slotCount(size), m_slots(new std::atomic<const ColumnDefinition*>[size])
{
    // The new array alone doesn't guarantee null pointers before C++20, and lookups take null to
    // mean unregistered. Relaxed order is enough, since no other thread can reach the object
    // during construction.
    for (std::size_t i = 0; i < size; ++i)
        m_slots[i].store(nullptr, std::memory_order_relaxed);
}

const ColumnDefinition& ColumnRegistry::emptyDefinition() noexcept
{
    // One shared object for all misses; C++ makes its first construction safe across threads.
    static const ColumnDefinition empty;
    return empty;
}

// The single place where slots are filled. A number outside the array is dropped silently, so
// later lookups of it give the empty definition.
void ColumnRegistry::insert(std::int32_t id, ColumnDefinition definition)
{
    if (id < 0 || static_cast<std::size_t>(id) >= m_slotCount)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::atomic<const ColumnDefinition*>& slot = m_slots[static_cast<std::size_t>(id)];
    // The callers test contains without the lock, so two threads can both get this far with the
    // same number. This second test lets only the first one in. The mutex already orders the
    // writers, hence the relaxed load.
    if (slot.load(std::memory_order_relaxed))
        return;
    // The vector owns the definitions through pointers, so its growth moves the pointers and not
    // the definitions that slots and callers refer to.
    m_definitions.push_back(std::make_unique<ColumnDefinition>(std::move(definition)));
    // Must come last: the release store pairs with the acquire loads in column and contains, so a
    // reader that sees the pointer also sees a finished definition.
    slot.store(m_definitions.back().get(), std::memory_order_release);
}

void ColumnRegistry::registerColumn(std::int32_t id, const std::string& table, const std::string& column,
                                    const std::vector<std::string>& uniqueNames)
{
    // Testing first avoids building a definition, with its string copies, when the column is
    // already known.
    if (!contains(id))
        insert(id, ColumnDefinition(table, column, false, uniqueNames));
}

void ColumnRegistry::registerColumnWithDefault(std::int32_t id, const std::string& table,
                                               const std::string& column, const ValueVariant& defaultValue,
                                               bool indexed, const std::vector<std::string>& uniqueNames,
                                               bool hasDefault)
{
    if (contains(id))
        return;
    ColumnDefinition definition(table, column, indexed, uniqueNames);
    // The value is kept whatever hasDefault says, so readers must check the flag; a null value
    // alone doesn't tell a NULL default from none.
    definition.defaultValue = defaultValue;
    definition.hasDefault = hasDefault;
    insert(id, std::move(definition));
}

void ColumnRegistry::registerIndexedColumn(std::int32_t id, const std::string& table,
                                           const std::string& column, bool indexed,
                                           const std::vector<std::string>& uniqueNames)
{
    if (!contains(id))
        insert(id, ColumnDefinition(table, column, indexed, uniqueNames));
}

void ColumnRegistry::registerPrimaryKey(std::int32_t id, const std::string& table, const std::string& column,
                                        bool keyFlag, bool autoIncrement,
                                        const std::vector<std::string>& uniqueNames,
                                        const std::string& keyText)
{
    if (contains(id))
        return;
    // Marked as indexed in all cases, unlike registerAutoIncrementKey, while keyFlag is left to
    // the caller. A keyText of "PRIMARY KEY" with autoIncrement becomes "PRIMARY KEY
    // AUTOINCREMENT".
    ColumnDefinition definition(table, column, true, uniqueNames);
    definition.keyFlag = keyFlag;
    definition.constraintText = autoIncrement ? keyText + " AUTOINCREMENT" : keyText;
    insert(id, std::move(definition));
}

void ColumnRegistry::registerAutoIncrementKey(std::int32_t id, const std::string& table,
                                              const std::string& column,
                                              const std::vector<std::string>& uniqueNames,
                                              const std::string& keyText)
{
    if (contains(id))
        return;
    // Here the flags are fixed: not indexed, keyFlag set, and AUTOINCREMENT added regardless.
    ColumnDefinition definition(table, column, false, uniqueNames);
    definition.keyFlag = true;
    definition.constraintText = keyText + " AUTOINCREMENT";
    insert(id, std::move(definition));
}

void ColumnRegistry::registerForeignKey(std::int32_t id, const std::string& table, const std::string& column,
                                        const std::string& foreignTable, const std::string& foreignColumn,
                                        const ForeignKeyAction& onDelete, const ForeignKeyAction& onUpdate)
{
    if (contains(id))
        return;
    ColumnDefinition definition(table, column, true, {});
    definition.foreignTable = foreignTable;
    definition.foreignColumn = foreignColumn;
    // Column trackId referring to id in Track with Cascade and None gives "FOREIGN KEY ( [trackId]
    // ) REFERENCES Track ( [id] )  ON DELETE CASCADE". Only column names are put in brackets; the
    // table name goes in as given.
    definition.constraintText = "FOREIGN KEY ( [" + column + "] ) REFERENCES " + foreignTable + " ( [" +
                                foreignColumn + "] ) " + foreignKeyActionText(onDelete, onUpdate);
    insert(id, std::move(definition));
}

void ColumnRegistry::registerForeignKeyTuple(std::int32_t id, const std::string& table,
                                             const std::string& column, const std::string& foreignColumn,
                                             const ForeignKeyAction& onDelete,
                                             const ForeignKeyAction& onUpdate,
                                             const std::vector<std::pair<std::string, std::string>>& partners)
{
    if (contains(id))
        return;
    static const std::string listTable = "List";
    ColumnDefinition definition(table, column, true, {});
    definition.foreignTable = listTable;
    definition.foreignColumn = foreignColumn;
    definition.tupleColumns = partners;
    // SQL pairs the two column lists by position, so both loops must follow the same order. Column
    // x referring to id with the partner (a, b) gives "( [x], [a] ) REFERENCES List ( [id], [b]
    // )". Each pass closes the bracket left open by the name before it, and the last one is closed
    // after the loop.
    std::string text = "FOREIGN KEY ( [" + column;
    for (const auto& partner : partners)
        text += "], [" + partner.first;
    text += "] ) REFERENCES " + listTable + " ( [" + foreignColumn;
    for (const auto& partner : partners)
        text += "], [" + partner.second;
    text += "] ) " + foreignKeyActionText(onDelete, onUpdate);
    definition.constraintText = std::move(text);
    insert(id, std::move(definition));
}

void ColumnRegistry::registerCategoryReference(std::int32_t id, const std::string& table,
                                               const std::string& column, const std::string& referenceTable,
                                               const std::string& keyColumn,
                                               const std::string& categoryColumn,
                                               const std::string& valueColumn, bool referenceFlag)
{
    if (contains(id))
        return;
    // Leaves constraintText empty: the link is described by the reference fields alone and yields
    // no foreign key in SQL.
    ColumnDefinition definition(table, column, false, {});
    definition.referenceTable = referenceTable;
    definition.referenceKeyColumn = keyColumn;
    definition.referenceCategoryColumn = categoryColumn;
    definition.referenceValueColumn = valueColumn;
    definition.referenceFlag = referenceFlag;
    insert(id, std::move(definition));
}

void ColumnRegistry::registerMetaDataReference(std::int32_t id, const std::string& table,
                                               const std::string& column)
{
    registerCategoryReference(id, table, column, "MetaData", "id", "type", "text", false);
}

} // namespace librarian
