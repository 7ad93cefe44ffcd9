#pragma once

#include "Librarian/schema/Value.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace librarian {

// Category numbers of the "type" column of "MetaData" and "MetaDataInteger"; part of the
// database format.
enum class MetaDataType : std::int32_t
{
    Title = 1,
    Artist = 2,
    Album = 3,
    Genre = 4,
    Comment = 5,
    Label = 6,
    Composer = 7,
    Remixer = 8,
    Text9 = 9,
    LengthText = 10,
    Flag12 = 12,
    Text13 = 13,
    Text14 = 14,
    Flag15 = 15,
    Flag16 = 16,
    Text17 = 17,
};

enum class MetaDataIntegerType : std::int32_t
{
    TimeLastPlayed = 1,
    DateCreated = 2,
    DateImported = 3,
    Key = 4,
    Rating = 5,
    Flag6 = 6,
    Time7 = 7,
    Flag8 = 8,
    Time9 = 9,
    Integer10 = 10,
    Flag11 = 11,
    Integer12 = 12,
};

namespace detail {

enum class ReferenceShape
{
    Plain,
    Date,
    Time,
};

// The SELECT of one category value (value column, holding table, key column, category
// column), cached under prefix + those names and the number: 34 reads the value, 35 and
// 36 also its date or time text.
int prepareCategorySelect(DatabaseConnectionInterface& connection, const std::string& valueColumn,
                          const std::string& table, const std::string& keyColumn,
                          const std::string& categoryColumn, const std::string& prefix, int number,
                          std::shared_ptr<StatementInterface>& out);

// Reads the (owner id, category) row of the value's table into the value.
int loadCategoryReference(DatabaseConnectionInterface& connection, ValueBase& value, const ValueBase& key,
                          ReferenceShape shape, const ValueVariant& zero);
// Writes the value's row with INSERT OR REPLACE; a null value writes a NULL.
int saveCategoryReference(DatabaseConnectionInterface& connection, const ValueBase& value,
                          const ValueBase& key);
// Writes the rows of many values in their order; a run of category references of one
// table shares one locked writer. Other values save themselves.
int saveCategoryReferences(DatabaseConnectionInterface& connection, const std::vector<ValueBase*>& values);

} // namespace detail

// The read statement of a registered category column (see detail::prepareCategorySelect).
int prepareCategorySelectStatement(SchemaDataColumnID column, DatabaseConnectionInterface& connection,
                                   std::shared_ptr<StatementInterface>& out, const std::string& prefix,
                                   int number);

// A field of a row kept in another table, one row per (owner id, category): "MetaData",
// "MetaDataInteger", "ListTrackList" or "CopiedTrack". The owner's key value is not owned;
// the owner builds it first, destroys it last and holds it in the same object, near the
// value (within 32 KiB), since the value keeps only its distance.
template <class Key, class Category, class T, class Schema, auto KeyColumn, auto Column>
class ValueReferenceWithCategoryBase : public AbstractValue<Schema, Column>
{
public:
    using ValueType = T;
    using CategoryStorage = std::conditional_t<std::is_same_v<Category, long long>, long long, std::int32_t>;

    // Without a registrar the owner registers the column itself.
    ValueReferenceWithCategoryBase(const ValueBase& key, Category category)
        : m_keyOffset(keyOffsetOf(key)), m_category(static_cast<CategoryStorage>(category))
    {
    }
    template <class Registrar>
    ValueReferenceWithCategoryBase(const ValueBase& key, Category category, Registrar&& registrar)
        : m_keyOffset(keyOffsetOf(key)), m_category(static_cast<CategoryStorage>(category))
    {
        this->ensureRegistered(registrar);
    }
    ValueReferenceWithCategoryBase(const ValueReferenceWithCategoryBase&) = delete;
    // Takes everything but the owner's key, which stays the own row's.
    ValueReferenceWithCategoryBase& operator=(const ValueReferenceWithCategoryBase& other)
    {
        this->m_dirty = other.m_dirty;
        m_category = other.m_category;
        m_value = other.m_value;
        m_isNull = other.m_isNull;
        return *this;
    }

    int setFromVariant(const ValueVariant& value) override
    {
        if (value.index() == ValueTraits<T>::index) {
            m_value = std::get<ValueTraits<T>::index>(value);
            m_isNull = false;
            return 0;
        }
        if (value.index() == variant_index::Null) {
            m_isNull = true;
            return 0;
        }
        m_value = T();
        return 2;
    }
    int readFromColumn(StatementInterface& statement, int column) override
    {
        // A NULL keeps the held value and only marks it null.
        bool null = false;
        if (const int result = readCellOf(statement, column, m_value, null))
            return result;
        m_isNull = null;
        return 0;
    }
    ValueVariant toVariant() const override
    {
        return m_isNull ? ValueVariant(NullValue()) : variantOf(m_value);
    }
    const std::string& sqlTypeName(DatabaseConnectionInterface& connection) const override
    {
        return sqlTypeNameOf<T>(connection);
    }
    using ValueBase::sqlTypeName;
    std::string toString() const override { return valueToString(ValueTraits<T>::kind, variantOf(m_value)); }
    bool isNull() const override { return m_isNull; }
    bool isNullable() const override { return true; }
    bool isReference() const override { return true; }
    bool isNumeric() const override { return !std::is_same_v<T, std::string>; }
    bool referenceFlag() const override { return this->definition().referenceFlag; }
    std::string referenceTable() const override { return this->definition().referenceTable; }
    std::string referenceKeyColumn() const override { return this->definition().referenceKeyColumn; }
    std::string referenceCategoryColumn() const override
    {
        return this->definition().referenceCategoryColumn;
    }
    ValueVariant referenceCategory() const override { return ValueVariant(m_category); }
    std::string referenceValueColumn() const override { return this->definition().referenceValueColumn; }
    const std::string& name() const override { return this->definition().referenceValueColumn; }
    int valueKind() const override { return ValueTraits<T>::kind; }
    int loadReference(DatabaseConnectionInterface& connection) override
    {
        return detail::loadCategoryReference(connection, *this, key(), detail::ReferenceShape::Plain,
                                             variantOf(T()));
    }
    int saveReference(DatabaseConnectionInterface& connection) override
    {
        return detail::saveCategoryReference(connection, *this, key());
    }
    const ValueBase* categoryReferenceKey() const override { return &key(); }
    // An int category; list-keyed references (64-bit categories) also take a long long.
    int setCategoryFromVariant(const ValueVariant& category) override
    {
        if (category.index() == variant_index::Int) {
            m_category = std::get<int>(category);
            return 0;
        }
        if constexpr (std::is_same_v<CategoryStorage, long long>) {
            if (category.index() == variant_index::LongLong) {
                m_category = std::get<long long>(category);
                return 0;
            }
        }
        return category.index() == variant_index::Null ? 87 : 2;
    }

    const T& valueRef() const { return m_value; }
    T value() const { return m_value; }
    CategoryStorage category() const { return m_category; }

protected:
    const ValueBase& key() const
    {
        return *reinterpret_cast<const ValueBase*>(reinterpret_cast<const char*>(this) + m_keyOffset);
    }

    using AbstractValue<Schema, Column>::m_isNull;
    // The key's distance and a 32-bit category fill the room after the flags of the base: a
    // track holds some thirty of these, and rows are read by the thousand.
    std::int16_t m_keyOffset;
    CategoryStorage m_category;
    T m_value{};

private:
    std::int16_t keyOffsetOf(const ValueBase& key) const
    {
        const std::ptrdiff_t offset =
            reinterpret_cast<const char*>(&key) - reinterpret_cast<const char*>(this);
        if (offset < std::numeric_limits<std::int16_t>::min() ||
            offset > std::numeric_limits<std::int16_t>::max())
            throw std::logic_error("a category value's key must be held beside it");
        return static_cast<std::int16_t>(offset);
    }
};

template <class Key, class Category, class T, class Schema, auto KeyColumn, auto Column>
class ValueReferenceWithCategory
    : public ValueReferenceWithCategoryBase<Key, Category, T, Schema, KeyColumn, Column>
{
    using Base = ValueReferenceWithCategoryBase<Key, Category, T, Schema, KeyColumn, Column>;

public:
    using Base::Base;
    ValueReferenceWithCategory& operator=(const ValueReferenceWithCategory& other)
    {
        Base::operator=(other);
        return *this;
    }

    int setFromVariant(const ValueVariant& value) override
    {
        const int result = Base::setFromVariant(value);
        // An empty text counts as no value.
        if constexpr (std::is_same_v<T, std::string>) {
            if (result == 0 && value.index() == variant_index::String)
                this->m_isNull = this->m_value.empty();
        }
        return result;
    }
    int readFromColumn(StatementInterface& statement, int column) override
    {
        const int result = Base::readFromColumn(statement, column);
        if constexpr (std::is_same_v<T, std::string>) {
            if (result == 0 && !this->m_isNull)
                this->m_isNull = this->m_value.empty();
        }
        return result;
    }

    // A null field given a value becomes non-null and dirty even when the held value
    // equals it; a text is null exactly when it is empty.
    virtual void setValue(const T& value)
    {
        if constexpr (std::is_same_v<T, std::string>) {
            if (this->m_value != value) {
                this->m_value = value;
                this->m_dirty = true;
            }
            this->m_isNull = value.empty();
        } else {
            if (this->m_isNull) {
                this->m_isNull = false;
                this->m_dirty = true;
            }
            if (this->m_value != value) {
                this->m_value = value;
                this->m_dirty = true;
            }
        }
    }
    template <class U = T, class = std::enable_if_t<std::is_same_v<U, std::string>>>
    void assign(const U& value)
    {
        setValue(value);
    }
};

// A date kept as seconds since 1970 in "MetaDataInteger", with the text the database
// formatted it as when it was loaded.
template <class Category, class Schema, auto KeyColumn, auto Column>
class ValueDateReferenceWithCategory
    : public ValueReferenceWithCategory<long long, Category, long long, Schema, KeyColumn, Column>
{
    using Base = ValueReferenceWithCategory<long long, Category, long long, Schema, KeyColumn, Column>;

public:
    using Base::Base;
    ValueDateReferenceWithCategory& operator=(const ValueDateReferenceWithCategory& other)
    {
        Base::operator=(other);
        m_text = other.m_text;
        return *this;
    }

    int setAuxiliaryFromVariant(const ValueVariant& value) override
    {
        if (value.index() == variant_index::String) {
            m_text = std::get<std::string>(value);
            return 0;
        }
        m_text.clear();
        return value.index() == variant_index::Null ? 0 : 2;
    }
    int readAuxiliaryFromColumn(StatementInterface& statement, int column) override
    {
        bool null = false;
        if (const int result = readCellOf(statement, column, m_text, null))
            return result;
        if (null)
            m_text.clear();
        return 0;
    }
    std::string toString() const override { return m_text; }
    bool isDate() const override { return true; }
    int valueKind() const override { return ValueKind::Date; }
    int loadReference(DatabaseConnectionInterface& connection) override
    {
        return detail::loadCategoryReference(connection, *this, this->key(), shape(), ValueVariant(0));
    }
    const std::string& text() const { return m_text; }

protected:
    virtual detail::ReferenceShape shape() const { return detail::ReferenceShape::Date; }

    std::string m_text;
};

template <class Category, class Schema, auto KeyColumn, auto Column>
class ValueTimeReferenceWithCategory
    : public ValueDateReferenceWithCategory<Category, Schema, KeyColumn, Column>
{
    using Base = ValueDateReferenceWithCategory<Category, Schema, KeyColumn, Column>;

public:
    using Base::Base;
    ValueTimeReferenceWithCategory& operator=(const ValueTimeReferenceWithCategory& other)
    {
        Base::operator=(other);
        return *this;
    }

    bool isDate() const override { return false; }
    bool isTime() const override { return true; }
    int valueKind() const override { return ValueKind::Time; }

protected:
    detail::ReferenceShape shape() const override { return detail::ReferenceShape::Time; }
};

} // namespace librarian
