/*
 * Turns the library's integer result codes into what callers can show or pass on: an exception
 * with text, a std::error_code in a category of its own, and the message of a broken precondition.
 */
#include "Librarian/base/Errors.h"

#include <cstdio>
#include <cstring>

namespace librarian {

exception::exception(EErrorCode code, std::string message) : m_message(std::move(message)), m_code(code) {}

const char* exception::what() const noexcept
{
    return m_message.c_str();
}

Tessel_category_impl::~Tessel_category_impl() = default;

const char* Tessel_category_impl::name() const noexcept
{
    return "Tessel Error";
}

std::string Tessel_category_impl::message(int code) const
{
    switch (code) {
    case error::NewerDatabaseVersion:
        return "Can't open a database from a newer version of Halcyon Zenith.\nPlease rename or delete your "
               "Halcyon Zenith Database and try again.";
    case error::DatabaseNeedsUpdate:
        return "Can't start Halcyon Zenith without updating your database.\nEither use an older version of "
               "Halcyon Zenith or update your database.";
    // Codes without a text of their own are shown by number: 7 gives "Error 7".
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "Error %d", code);
        return text;
    }
    }
}

const std::error_category& tesselCategory()
{
    // Error categories are compared by address, so there must be one object for the whole program.
    static const Tessel_category_impl category;
    return category;
}

std::error_code makeErrorCode(EErrorCode code)
{
    // Code 0 gives an error_code that tests false, as success should.
    return std::error_code(code, tesselCategory());
}

std::string preconditionText(const char* expression, const char* file, int line, const std::string& detail)
{
    // Keep the location relative to the source tree.
    const char* relative = std::strstr(file, "Librarian/");
    // "/src/Librarian/base/A.cpp" is shortened to "Librarian/base/A.cpp"; a path without that
    // folder is kept whole.
    std::string text = std::string(expression) + "\nPrecondition failed\n" + (relative ? relative : file) +
                       ":" + std::to_string(line);
    if (!detail.empty())
        text += "\n" + detail;
    return text;
}

} // namespace librarian
