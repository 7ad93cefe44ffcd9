/*
 * Maps each supported C++ value type to the column type name SQLite is given for it. The overload
 * chosen at compile time decides the answer; the argument's value is never looked at. Both integer
 * widths share one name, as do both floating-point widths.
 */
#include "Librarian/sqlite/ValueToStringHelper.h"

namespace librarian {

namespace {
// Callers receive references to these strings, so they must outlive every use and stay unchanged.
const std::string kInteger = "INTEGER";
const std::string kText = "TEXT";
const std::string kReal = "REAL";
const std::string kNumeric = "NUMERIC";
const std::string kBlob = "BLOB";
} // namespace

const ValueToStringHelperSqLite& ValueToStringHelperSqLite::instance()
{
    static const ValueToStringHelperSqLite helper;
    return helper;
}

const std::string& ValueToStringHelperSqLite::typeName(const int&) const
{
    return kInteger;
}
const std::string& ValueToStringHelperSqLite::typeName(const long long&) const
{
    return kInteger;
}
const std::string& ValueToStringHelperSqLite::typeName(const std::string&) const
{
    return kText;
}
const std::string& ValueToStringHelperSqLite::typeName(const float&) const
{
    return kReal;
}
const std::string& ValueToStringHelperSqLite::typeName(const double&) const
{
    return kReal;
}
const std::string& ValueToStringHelperSqLite::typeName(const bool&) const
{
    return kNumeric;
}
const std::string& ValueToStringHelperSqLite::typeName(const std::vector<unsigned char>&) const
{
    return kBlob;
}

} // namespace librarian
