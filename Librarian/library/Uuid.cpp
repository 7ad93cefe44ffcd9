/*
 * Enforces the length rule when a Uuid is built; the characters themselves are not examined.
 */
#include "Librarian/library/Uuid.h"

#include "Librarian/base/Errors.h"

#include <stdexcept>

namespace librarian {

Uuid::Uuid(std::string value) : _value(std::move(value))
{
    if (!isValid(_value))
        throw std::logic_error(preconditionText("isValid(_value)", __FILE__, __LINE__, "_value = " + _value));
}

} // namespace librarian
