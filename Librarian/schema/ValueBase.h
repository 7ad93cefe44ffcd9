#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class StatementInterface;

// The interface of one column value of a row object. Generic code (table builders,
// SELECT builders, row writers) walks a row's values through it without knowing the row
// class or the value types. The bodies here are what a plain value answers; the value
// templates (schema/Value.h, schema/ValueReference.h) fill in the rest.
class ValueBase
{
public:
    virtual ~ValueBase() = default;

    // Stores a variant read from the database; never marks the value dirty.
    // 0, 2 (another alternative: value reset) or 87 (null where a value is needed).
    virtual int setFromVariant(const ValueVariant& value) = 0;
    // The date text of date and time references; 88 everywhere else.
    virtual int setAuxiliaryFromVariant(const ValueVariant&) { return 88; }
    // Stores result column `column` of the statement's current row as setFromVariant stores
    // what readValue reads with the value's type (for a date or time: its number), never
    // marking the value dirty. Returns the read's code; what setFromVariant would answer
    // for the stored value is not reported, since the row readers do not use it.
    virtual int readFromColumn(StatementInterface& statement, int column);
    // Stores a text column as setAuxiliaryFromVariant stores the text readColumn reads;
    // returns the read's code.
    virtual int readAuxiliaryFromColumn(StatementInterface& statement, int column);
    virtual ValueVariant toVariant() const = 0;
    const std::string& sqlTypeName(const std::shared_ptr<DatabaseConnectionInterface>& connection) const
    {
        return sqlTypeName(*connection);
    }
    virtual const std::string& sqlTypeName(DatabaseConnectionInterface& connection) const = 0;
    virtual std::string toString() const { return std::string(); }
    virtual bool isPrimaryKey() const { return false; }
    virtual bool keyFlag() const { return true; }
    virtual bool isForeignKey() const { return false; }
    virtual std::vector<std::string> uniqueConstraintNames() const = 0;
    // A key to be generated on insert.
    virtual bool isKeyPending() const { return false; }
    virtual bool isNull() const { return false; }
    virtual bool isNullable() const { return false; }
    // A value kept in another table (a category reference) is not a column of this one.
    virtual bool isReference() const = 0;
    virtual bool isDate() const { return false; }
    virtual bool isTime() const { return false; }
    virtual bool isNumeric() const { return false; }
    virtual bool referenceFlag() const { return false; }
    virtual std::string referenceTable() const { return std::string(); }
    virtual std::string referenceKeyColumn() const { return std::string(); }
    virtual std::string referenceCategoryColumn() const { return std::string(); }
    virtual ValueVariant referenceCategory() const { return ValueVariant(0); }
    virtual std::string referenceValueColumn() const { return std::string(); }
    virtual std::string constraintText() const = 0;
    virtual std::string foreignTable() const { return std::string(); }
    virtual std::string foreignColumn() const { return std::string(); }
    virtual const std::string& tableName() const = 0;
    virtual const std::string& columnName() const = 0;
    // The name the value is read and written under: the column, or for a category
    // reference the value column of its table.
    virtual const std::string& name() const { return columnName(); }
    virtual int valueKind() const = 0;
    virtual int loadReference(DatabaseConnectionInterface&) { return 9; }
    virtual int saveReference(DatabaseConnectionInterface&) { return 0; }
    // The owner's key of a reference saved as one (key, category, value) row, which the
    // row writers batch; null for every other value.
    virtual const ValueBase* categoryReferenceKey() const { return nullptr; }
    virtual bool isIndexed() const = 0;
    virtual bool containsAnyText(const std::vector<std::string>& words, bool ignoreCase) const;
    virtual int setCategoryFromVariant(const ValueVariant&) { return 2; }
    virtual bool isDirty() const { return false; }
    virtual void setDirty(bool) {}
    virtual void clearDirty() {}
    // The largest value stored in the column, or the long long 0 for none.
    virtual int queryMaximum(DatabaseConnectionInterface& connection, ValueVariant& maximum) const;
    virtual bool isForeignKeyTuple() const = 0;
    virtual const std::vector<std::pair<std::string, std::string>>& tupleColumns() const = 0;
    virtual bool isSearchable() const { return false; }
    virtual bool hasDefault() const = 0;
    virtual std::string defaultValueText() const = 0;
    virtual void copyDirtyFrom(const ValueBase& other) { setDirty(other.isDirty()); }

protected:
    static const std::vector<std::pair<std::string, std::string>>& noTupleColumns();
};

} // namespace librarian
