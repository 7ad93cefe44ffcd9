#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <ostream>
#include <string>
#include <vector>

namespace librarian {

struct ColumnDefinition;
class DatabaseConnectionInterface;

// The one text form of a value of a kind: decimal numbers, six significant digits for
// reals, "1"/"0" for bools, text and blob bytes unchanged; the empty text for null,
// dates, times and a variant that does not hold the kind's alternative.
std::string valueToString(int kind, const ValueVariant& value);

// Whether one of the words is a substring of the text; an empty list always matches.
// With ignoreCase both sides are upper-cased byte by byte.
bool containsAnyText(const std::string& text, const std::vector<std::string>& words, bool ignoreCase);

// The column's default as printed after " DEFAULT ", or "" when it has none.
std::string defaultValueText(const ColumnDefinition& definition);

// The largest value of a column, read with the kind; the long long 0 when the column
// holds no value. The statement is cached per table and column (kind 47).
int queryColumnMaximum(DatabaseConnectionInterface& connection, const std::string& table,
                       const std::string& column, int kind, ValueVariant& maximum);

// "strftime('<format>',datetime(<column>,'unixepoch','localtime'))"
std::string strftimeLocalExpression(const std::string& column, const std::string& format);

// The statement texts of the crate and playlist membership table.
struct RavudedoEntitiesStatements
{
    static void printSelectId(std::ostream& stream);
    static void printInsert(std::ostream& stream);
    static void printUpdateNext(std::ostream& stream);
};

} // namespace librarian
