#pragma once

#include <string>

namespace librarian {

// A database uuid as text: empty, or exactly 36 characters.
class Uuid
{
public:
    // Throws std::logic_error for any other length.
    explicit Uuid(std::string value);

    static bool isValid(const std::string& value) { return value.empty() || value.size() == 36; }
    const std::string& value() const { return _value; }

private:
    std::string _value;
};

} // namespace librarian
