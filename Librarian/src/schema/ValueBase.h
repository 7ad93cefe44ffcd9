#pragma once

#include "sqlite/ValueVariant.h"

#include <string>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

// The column-value interface as far as the connection layer asks it: the table and
// index builders, reading a value from a column and storing the last insert row id.
// The column value classes of the object-relational layer implement it.
class ValueBase
{
public:
    virtual ~ValueBase() = default;

    virtual int setFromVariant(const ValueVariant& value) = 0;
    virtual ValueVariant toVariant() const = 0;
    virtual const std::string& sqlTypeName(DatabaseConnectionInterface& connection) const = 0;
    virtual bool isPrimaryKey() const = 0;
    virtual bool isForeignKey() const = 0;
    virtual std::vector<std::string> uniqueConstraintNames() const = 0;
    // A value kept in another table (a category reference) is not a column of this one.
    virtual bool isReference() const = 0;
    virtual std::string constraintText() const = 0;
    virtual const std::string& tableName() const = 0;
    virtual const std::string& columnName() const = 0;
    virtual int valueKind() const = 0;
    virtual bool isIndexed() const = 0;
    virtual bool isForeignKeyTuple() const = 0;
    virtual const std::vector<std::pair<std::string, std::string>>& tupleColumns() const = 0;
    virtual bool hasDefault() const = 0;
    virtual std::string defaultValueText() const = 0;
};

} // namespace librarian
