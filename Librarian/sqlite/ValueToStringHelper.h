/*
 * Declares the lookup from a stored value's C++ type to an SQL type name, as an interface and its
 * SQLite implementation. Callers pass a value only to select an overload and get back a reference,
 * not a copy.
 */
#pragma once

#include <string>
#include <vector>

namespace librarian {

// The engine's SQL type names by stored value type.
class ValueToStringHelperInterface
{
public:
    virtual ~ValueToStringHelperInterface() = default;
    virtual const std::string& typeName(const int&) const = 0;
    virtual const std::string& typeName(const long long&) const = 0;
    virtual const std::string& typeName(const std::string&) const = 0;
    virtual const std::string& typeName(const float&) const = 0;
    virtual const std::string& typeName(const double&) const = 0;
    // Pass text as std::string: a bare string literal converts to bool before it converts to
    // std::string, and would select this overload.
    virtual const std::string& typeName(const bool&) const = 0;
    virtual const std::string& typeName(const std::vector<unsigned char>&) const = 0;
};

class ValueToStringHelperSqLite final : public ValueToStringHelperInterface
{
public:
    static const ValueToStringHelperSqLite& instance();

    const std::string& typeName(const int&) const override;
    const std::string& typeName(const long long&) const override;
    const std::string& typeName(const std::string&) const override;
    const std::string& typeName(const float&) const override;
    const std::string& typeName(const double&) const override;
    const std::string& typeName(const bool&) const override;
    const std::string& typeName(const std::vector<unsigned char>&) const override;
};

} // namespace librarian
