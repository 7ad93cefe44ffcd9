#pragma once

#include "Librarian/schema/SchemaDataColumnID.h"
#include "Librarian/sqlite/ValueVariant.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

// What the library knows of one column: names, default, index, key and foreign-key
// facts, unique groups and, for a category reference, the table that holds its value.
struct ColumnDefinition
{
    ColumnDefinition() = default;
    ColumnDefinition(std::string table, std::string column, bool indexed,
                     std::vector<std::string> uniqueNames)
        : tableName(std::move(table)), columnName(std::move(column)), isIndexed(indexed),
          uniqueConstraintNames(std::move(uniqueNames))
    {
    }

    std::string tableName;
    std::string columnName;
    ValueVariant defaultValue;
    bool hasDefault = false;
    bool isIndexed = false;
    std::vector<std::string> uniqueConstraintNames;
    bool keyFlag = false;
    std::string constraintText;
    std::string foreignTable;
    std::string foreignColumn;
    std::vector<std::pair<std::string, std::string>> tupleColumns;
    std::string referenceTable;
    std::string referenceKeyColumn;
    std::string referenceCategoryColumn;
    std::string referenceValueColumn;
    bool referenceFlag = false;
};

enum class ForeignKeyAction : std::int32_t
{
    None = 0,
    Restrict = 1,
    SetNull = 2,
    SetDefault = 3,
    Cascade = 4,
};

// " ON DELETE x ON UPDATE y", each part only when its action is not None.
std::string foreignKeyActionText(ForeignKeyAction onDelete, ForeignKeyAction onUpdate);

// One registry of column definitions keyed by a small column number. The first
// registration of a number wins; definitions never move or change afterwards, so the
// references that lookups return stay valid for the program run.
//
// Row objects are built on any library thread, so registration takes a lock; a lookup
// of a registered number is one atomic load and never allocates. Looking up a number
// that is not registered answers an empty definition without entering it, so an early
// lookup cannot shadow the real registration.
class ColumnRegistry
{
public:
    explicit ColumnRegistry(std::size_t size);
    ColumnRegistry(const ColumnRegistry&) = delete;
    ColumnRegistry& operator=(const ColumnRegistry&) = delete;

    const ColumnDefinition& column(std::int32_t id) const noexcept
    {
        if (id < 0 || static_cast<std::size_t>(id) >= m_slotCount)
            return emptyDefinition();
        const ColumnDefinition* found = m_slots[static_cast<std::size_t>(id)].load(std::memory_order_acquire);
        return found ? *found : emptyDefinition();
    }

    bool contains(std::int32_t id) const noexcept
    {
        return id >= 0 && static_cast<std::size_t>(id) < m_slotCount &&
               m_slots[static_cast<std::size_t>(id)].load(std::memory_order_acquire) != nullptr;
    }

    // Enters the definition unless the number has one already.
    void insert(std::int32_t id, ColumnDefinition definition);

    static const ColumnDefinition& emptyDefinition() noexcept;

    void registerColumn(std::int32_t id, const std::string& table, const std::string& column,
                        const std::vector<std::string>& uniqueNames);
    void registerColumnWithDefault(std::int32_t id, const std::string& table, const std::string& column,
                                   const ValueVariant& defaultValue, bool indexed,
                                   const std::vector<std::string>& uniqueNames, bool hasDefault);
    void registerIndexedColumn(std::int32_t id, const std::string& table, const std::string& column,
                               bool indexed, const std::vector<std::string>& uniqueNames);
    void registerPrimaryKey(std::int32_t id, const std::string& table, const std::string& column,
                            bool keyFlag, bool autoIncrement, const std::vector<std::string>& uniqueNames,
                            const std::string& keyText);
    void registerAutoIncrementKey(std::int32_t id, const std::string& table, const std::string& column,
                                  const std::vector<std::string>& uniqueNames, const std::string& keyText);
    void registerForeignKey(std::int32_t id, const std::string& table, const std::string& column,
                            const std::string& foreignTable, const std::string& foreignColumn,
                            const ForeignKeyAction& onDelete, const ForeignKeyAction& onUpdate);
    // One column of a composite key into the list table; the partners are the other
    // (own column, referenced column) pairs of the key.
    void registerForeignKeyTuple(std::int32_t id, const std::string& table, const std::string& column,
                                 const std::string& foreignColumn, const ForeignKeyAction& onDelete,
                                 const ForeignKeyAction& onUpdate,
                                 const std::vector<std::pair<std::string, std::string>>& partners);
    void registerCategoryReference(std::int32_t id, const std::string& table, const std::string& column,
                                   const std::string& referenceTable, const std::string& keyColumn,
                                   const std::string& categoryColumn, const std::string& valueColumn,
                                   bool referenceFlag);
    // A text category kept in "MetaData" ("id", "type", "text").
    void registerMetaDataReference(std::int32_t id, const std::string& table, const std::string& column);

private:
    std::size_t m_slotCount;
    std::unique_ptr<std::atomic<const ColumnDefinition*>[]> m_slots;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ColumnDefinition>> m_definitions;
};

// The static face of a registry: one per schema class, created on first use.
template <class Tag, std::size_t Size> class SchemaRegistryOf
{
public:
    static ColumnRegistry& registry()
    {
        static ColumnRegistry instance(Size);
        return instance;
    }

    template <class Id> static const ColumnDefinition& column(Id id) noexcept
    {
        return registry().column(static_cast<std::int32_t>(id));
    }
    template <class Id> static bool isRegistered(Id id) noexcept
    {
        return registry().contains(static_cast<std::int32_t>(id));
    }

    template <class Id>
    static void registerColumn(Id id, const std::string& table, const std::string& column,
                               const std::vector<std::string>& uniqueNames = {})
    {
        registry().registerColumn(static_cast<std::int32_t>(id), table, column, uniqueNames);
    }
    template <class Id>
    static void registerColumnWithDefault(Id id, const std::string& table, const std::string& column,
                                          const ValueVariant& defaultValue, bool indexed,
                                          const std::vector<std::string>& uniqueNames, bool hasDefault)
    {
        registry().registerColumnWithDefault(static_cast<std::int32_t>(id), table, column, defaultValue,
                                             indexed, uniqueNames, hasDefault);
    }
    template <class Id>
    static void registerIndexedColumn(Id id, const std::string& table, const std::string& column,
                                      bool indexed, const std::vector<std::string>& uniqueNames = {})
    {
        registry().registerIndexedColumn(static_cast<std::int32_t>(id), table, column, indexed, uniqueNames);
    }
    template <class Id>
    static void registerPrimaryKey(Id id, const std::string& table, const std::string& column, bool keyFlag,
                                   bool autoIncrement, const std::vector<std::string>& uniqueNames,
                                   const std::string& keyText)
    {
        registry().registerPrimaryKey(static_cast<std::int32_t>(id), table, column, keyFlag, autoIncrement,
                                      uniqueNames, keyText);
    }
    template <class Id>
    static void registerAutoIncrementKey(Id id, const std::string& table, const std::string& column,
                                         const std::vector<std::string>& uniqueNames,
                                         const std::string& keyText)
    {
        registry().registerAutoIncrementKey(static_cast<std::int32_t>(id), table, column, uniqueNames,
                                            keyText);
    }
    template <class Id>
    static void registerForeignKey(Id id, const std::string& table, const std::string& column,
                                   const std::string& foreignTable, const std::string& foreignColumn,
                                   const ForeignKeyAction& onDelete, const ForeignKeyAction& onUpdate)
    {
        registry().registerForeignKey(static_cast<std::int32_t>(id), table, column, foreignTable,
                                      foreignColumn, onDelete, onUpdate);
    }
    template <class Id>
    static void registerForeignKeyTuple(Id id, const std::string& table, const std::string& column,
                                        const std::string& foreignColumn, const ForeignKeyAction& onDelete,
                                        const ForeignKeyAction& onUpdate,
                                        const std::vector<std::pair<std::string, std::string>>& partners)
    {
        registry().registerForeignKeyTuple(static_cast<std::int32_t>(id), table, column, foreignColumn,
                                           onDelete, onUpdate, partners);
    }
    template <class Id>
    static void registerCategoryReference(Id id, const std::string& table, const std::string& column,
                                          const std::string& referenceTable, const std::string& keyColumn,
                                          const std::string& categoryColumn, const std::string& valueColumn,
                                          bool referenceFlag)
    {
        registry().registerCategoryReference(static_cast<std::int32_t>(id), table, column, referenceTable,
                                             keyColumn, categoryColumn, valueColumn, referenceFlag);
    }
    template <class Id>
    static void registerMetaDataReference(Id id, const std::string& table, const std::string& column)
    {
        registry().registerMetaDataReference(static_cast<std::int32_t>(id), table, column);
    }
};

// The library schema: every table shares this registry, keyed by SchemaDataColumnID.
class SchemaData : public SchemaRegistryOf<SchemaData, SchemaDataColumnIDCount>
{
};

// The schema of a table with a column enumeration of its own ("Pack", "ChangeLog").
template <class ColumnIdEnum> class SchemaBase : public SchemaRegistryOf<SchemaBase<ColumnIdEnum>, 16>
{
};

} // namespace librarian
