#pragma once

#include "Librarian/schema/SchemaData.h"
#include "Librarian/schema/ValueBase.h"
#include "Librarian/schema/ValueText.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/sqlite/ValueToStringHelper.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace librarian {

// What a value type means to the variant, to statements and to text.
template <class T> struct ValueTraits;

template <> struct ValueTraits<int>
{
    static constexpr std::size_t index = variant_index::Int;
    static constexpr int kind = ValueKind::Int;
    static constexpr bool numeric = true;
};
template <> struct ValueTraits<long long>
{
    static constexpr std::size_t index = variant_index::LongLong;
    static constexpr int kind = ValueKind::LongLong;
    static constexpr bool numeric = true;
};
template <> struct ValueTraits<std::string>
{
    static constexpr std::size_t index = variant_index::String;
    static constexpr int kind = ValueKind::String;
    static constexpr bool numeric = false;
};
template <> struct ValueTraits<double>
{
    static constexpr std::size_t index = variant_index::Double;
    static constexpr int kind = ValueKind::Double;
    static constexpr bool numeric = true;
};
template <> struct ValueTraits<bool>
{
    static constexpr std::size_t index = variant_index::Bool;
    static constexpr int kind = ValueKind::Bool;
    static constexpr bool numeric = true;
};
template <> struct ValueTraits<Blob>
{
    static constexpr std::size_t index = variant_index::Blob;
    static constexpr int kind = ValueKind::Blob;
    static constexpr bool numeric = false;
};

// The SQL type name the connection's engine gives a value type.
template <class T> const std::string& sqlTypeNameOf(DatabaseConnectionInterface& connection)
{
    static const T sample{};
    return connection.valueToStringHelper().typeName(sample);
}

template <class T> ValueVariant variantOf(const T& value)
{
    return ValueVariant(std::in_place_index<ValueTraits<T>::index>, value);
}

// The statement's cell read for a value type (StatementInterface::readCell).
template <class T> int readCellOf(StatementInterface& statement, int column, T& out, bool& null)
{
    return statement.readCell(column, out, null);
}

// A column value that knows its column definition by its compile-time id. The
// constructor that takes a registrar runs it once, when the id is not registered yet.
template <class Schema, auto ColumnID> class AbstractValue : public ValueBase
{
public:
    static const ColumnDefinition& definition() noexcept { return Schema::column(ColumnID); }

    std::vector<std::string> uniqueConstraintNames() const override
    {
        return definition().uniqueConstraintNames;
    }
    std::string constraintText() const override { return std::string(); }
    const std::string& tableName() const override { return definition().tableName; }
    const std::string& columnName() const override { return definition().columnName; }
    bool isReference() const override { return false; }
    bool isIndexed() const override { return definition().isIndexed; }
    bool isDirty() const override { return m_dirty; }
    void setDirty(bool dirty) override { m_dirty = dirty; }
    void clearDirty() override { m_dirty = false; }
    bool isForeignKeyTuple() const override { return false; }
    const std::vector<std::pair<std::string, std::string>>& tupleColumns() const override
    {
        return noTupleColumns();
    }
    bool hasDefault() const override { return definition().hasDefault; }
    std::string defaultValueText() const override { return librarian::defaultValueText(definition()); }
    void copyDirtyFrom(const ValueBase& other) override { m_dirty = other.isDirty(); }

protected:
    template <class Registrar> static void ensureRegistered(Registrar&& registrar)
    {
        if (!Schema::isRegistered(ColumnID))
            registrar();
    }

    bool m_dirty = false;
    // The null state of the kinds that have one (nullable and category values). It sits
    // beside the dirty flag, where it takes no room of its own: a track holds some fifty
    // values, and rows are read by the thousand.
    bool m_isNull = true;
};

template <class T, class Schema, auto ColumnID> class Value : public AbstractValue<Schema, ColumnID>
{
public:
    using ValueType = T;

    Value() = default;
    template <class Registrar, class = std::enable_if_t<std::is_invocable_v<Registrar&>>>
    explicit Value(Registrar&& registrar)
    {
        this->ensureRegistered(registrar);
    }

    int setFromVariant(const ValueVariant& value) override { return store(value); }
    int readFromColumn(StatementInterface& statement, int column) override
    {
        // A NULL leaves the value, as store does.
        bool null = false;
        return readCellOf(statement, column, m_value, null);
    }
    ValueVariant toVariant() const override { return variantOf(m_value); }
    const std::string& sqlTypeName(DatabaseConnectionInterface& connection) const override
    {
        return sqlTypeNameOf<T>(connection);
    }
    using ValueBase::sqlTypeName;
    std::string toString() const override
    {
        if constexpr (std::is_same_v<T, Blob>)
            return std::string();
        else
            return valueToString(ValueTraits<T>::kind, variantOf(m_value));
    }
    bool isNumeric() const override { return ValueTraits<T>::numeric; }
    int valueKind() const override { return ValueTraits<T>::kind; }

    // Stores a different value and marks it dirty. Doubles compare with ==, so NaN is
    // always a change.
    virtual void setValue(const T& value)
    {
        if (!(m_value == value)) {
            m_value = value;
            this->m_dirty = true;
        }
    }
    virtual void assign(const T& value) { setValue(value); }
    T& valueRef() { return m_value; }
    const T& valueRef() const { return m_value; }
    T value() const { return m_value; }
    // Takes the other value and its dirty flag; null and key flags stay.
    virtual void copyFrom(const Value& other)
    {
        this->m_dirty = other.m_dirty;
        m_value = other.m_value;
    }

protected:
    // No conversion between alternatives: a mismatch resets the value (2), a null
    // leaves it (87).
    int store(const ValueVariant& value)
    {
        if (value.index() == ValueTraits<T>::index) {
            m_value = std::get<ValueTraits<T>::index>(value);
            return 0;
        }
        if (value.index() == variant_index::Null)
            return 87;
        m_value = T();
        return 2;
    }

    T m_value{};
};

template <class T, class Schema, auto ColumnID> class ValueNullableBase : public Value<T, Schema, ColumnID>
{
public:
    using Value<T, Schema, ColumnID>::Value;

    int setFromVariant(const ValueVariant& value) override
    {
        int result = 0;
        if (value.index() == variant_index::Null) {
            m_isNull = true;
            this->m_value = T();
        } else {
            m_isNull = false;
            result = this->store(value);
        }
        applyEmptyTextRule();
        return result;
    }
    int readFromColumn(StatementInterface& statement, int column) override
    {
        bool null = false;
        if (const int result = readCellOf(statement, column, this->m_value, null))
            return result;
        m_isNull = null;
        if (null)
            this->m_value = T();
        applyEmptyTextRule();
        return 0;
    }
    ValueVariant toVariant() const override
    {
        return m_isNull ? ValueVariant(NullValue()) : Value<T, Schema, ColumnID>::toVariant();
    }
    bool isNull() const override { return m_isNull; }
    bool isNullable() const override { return true; }
    void setValue(const T& value) override
    {
        if (m_isNull) {
            m_isNull = false;
            this->m_dirty = true;
        }
        Value<T, Schema, ColumnID>::setValue(value);
        applyEmptyTextRule();
    }
    void assign(const T& value) override { setValue(value); }

protected:
    // A nullable text holds no empty text: empty means null.
    void applyEmptyTextRule()
    {
        if constexpr (std::is_same_v<T, std::string>)
            m_isNull = this->m_value.empty();
    }

    using Value<T, Schema, ColumnID>::m_isNull;
};

template <class T, class Schema, auto ColumnID>
class ValueNullable : public ValueNullableBase<T, Schema, ColumnID>
{
public:
    using ValueNullableBase<T, Schema, ColumnID>::ValueNullableBase;
};

template <class T, class Schema, auto ColumnID> class ValuePrimaryKey : public Value<T, Schema, ColumnID>
{
public:
    // keyPending: the key is generated on insert (automatic increment). Without a registrar
    // the row registers its columns itself.
    explicit ValuePrimaryKey(bool keyPending) : m_keyPending(keyPending) {}
    template <class Registrar>
    ValuePrimaryKey(bool keyPending, Registrar&& registrar)
        : Value<T, Schema, ColumnID>(std::forward<Registrar>(registrar)), m_keyPending(keyPending)
    {
    }

    int setFromVariant(const ValueVariant& value) override
    {
        m_keyPending = false;
        const int result = this->store(value);
        if (result == 0) {
            m_keyNull = false;
        } else if (result == 87) {
            m_keyPending = true;
            m_keyNull = true;
        }
        return result;
    }
    int readFromColumn(StatementInterface& statement, int column) override
    {
        bool null = false;
        if (const int result = readCellOf(statement, column, this->m_value, null))
            return result;
        // A NULL key is one to be generated; the number stays.
        m_keyPending = null;
        m_keyNull = null;
        return 0;
    }
    void setValue(const T& value) override
    {
        m_keyPending = false;
        m_keyNull = false;
        Value<T, Schema, ColumnID>::setValue(value);
    }
    void assign(const T& value) override { setValue(value); }
    // Marks the key for generation on the next insert; the number stays.
    void reset() { setFromVariant(ValueVariant(NullValue())); }

    bool isPrimaryKey() const override { return true; }
    bool keyFlag() const override { return this->definition().keyFlag; }
    bool isKeyPending() const override { return m_keyPending; }
    bool isNull() const override { return m_keyNull; }
    std::string constraintText() const override { return this->definition().constraintText; }

private:
    bool m_keyPending;
    bool m_keyNull = true;
};

// Row-content copy for foreign-key targets: track and list rows copy column by column
// (their dirty flags stay), the other rows by assignment.
template <class Row> void copyRowContents(const Row& from, Row& to)
{
    if (&from == &to)
        return;
    if constexpr (Row::kCopiesColumnByColumn) {
        for (std::size_t i = 0; i < from.columnCount(); ++i)
            to.column(i).setFromVariant(from.column(i).toVariant());
    } else {
        to = from;
    }
}

// A foreign key carries a row of its target table. The row is built on first use: most
// rows never look at it, and a list entry would otherwise carry a whole track and two
// lists.
template <class T, class Target, class Schema, auto ColumnID>
class ValueForeignKey : public Value<T, Schema, ColumnID>
{
public:
    ValueForeignKey() = default;
    template <class Registrar>
    explicit ValueForeignKey(Registrar&& registrar)
        : Value<T, Schema, ColumnID>(std::forward<Registrar>(registrar))
    {
    }
    ValueForeignKey(const ValueForeignKey& other)
        : Value<T, Schema, ColumnID>(other),
          m_target(other.m_target ? std::make_unique<Target>(*other.m_target) : nullptr)
    {
    }
    ValueForeignKey& operator=(const ValueForeignKey& other)
    {
        if (this != &other) {
            Value<T, Schema, ColumnID>::operator=(other);
            m_target = other.m_target ? std::make_unique<Target>(*other.m_target) : nullptr;
        }
        return *this;
    }
    ~ValueForeignKey() override = default;

    bool isForeignKey() const override { return true; }
    std::string constraintText() const override { return this->definition().constraintText; }
    std::string foreignTable() const override { return this->definition().foreignTable; }
    std::string foreignColumn() const override { return this->definition().foreignColumn; }

    Target& target() const
    {
        if (!m_target)
            m_target = std::make_unique<Target>();
        return *m_target;
    }
    bool hasBuiltTarget() const { return m_target != nullptr; }
    Target makeTarget() const { return Target(); }
    ValueVariant targetVariant() const { return ValueVariant(0); }

    using Value<T, Schema, ColumnID>::copyFrom;
    virtual void copyFrom(const ValueForeignKey& other)
    {
        this->m_dirty = other.m_dirty;
        this->m_value = other.m_value;
        if (&other != this)
            copyRowContents(other.target(), target());
    }

private:
    mutable std::unique_ptr<Target> m_target;
};

template <class T, class Target, class Schema, auto ColumnID>
class ValuePrimaryKeyForeignKey : public ValueForeignKey<T, Target, Schema, ColumnID>
{
public:
    using Plain = ValueForeignKey<T, Target, Schema, ColumnID>;
    using Plain::Plain;

    bool isPrimaryKey() const override { return true; }
    void copyFromForeignKey(const Plain& other)
    {
        const Plain copy(other);
        Plain::copyFrom(copy);
    }
};

// One column of a composite foreign key into the list table (id and type columns).
template <class T, class Target, class Schema, auto ColumnID>
class ValueForeignKeyTuple : public ValueForeignKey<T, Target, Schema, ColumnID>
{
public:
    using Plain = ValueForeignKey<T, Target, Schema, ColumnID>;
    using Plain::Plain;

    bool isForeignKeyTuple() const override { return true; }
    const std::vector<std::pair<std::string, std::string>>& tupleColumns() const override
    {
        return this->definition().tupleColumns;
    }
    void copyFromForeignKey(const Plain& other)
    {
        const Plain copy(other);
        Plain::copyFrom(copy);
    }
};

// Marks a column as part of the text search; behaves as V otherwise.
template <class V> class SearchableValue final : public V
{
public:
    using V::V;
    SearchableValue(const SearchableValue&) = default;
    SearchableValue& operator=(const SearchableValue&) = default;

    bool isSearchable() const override { return true; }
};

} // namespace librarian
