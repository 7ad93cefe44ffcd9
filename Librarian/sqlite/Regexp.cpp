#include "Librarian/sqlite/Regexp.h"

#include <boost/regex.hpp>
#include <sqlite3.h>

#include <exception>
#include <string>

namespace librarian {

void regexpFunction(sqlite3_context* context, int argumentCount, sqlite3_value** arguments)
{
    const unsigned char* pattern = argumentCount == 2 ? sqlite3_value_text(arguments[0]) : nullptr;
    const unsigned char* text = argumentCount == 2 ? sqlite3_value_text(arguments[1]) : nullptr;
    if (argumentCount != 2 || !pattern || !text) {
        sqlite3_result_error(context, "SQL function regexp() called with invalid arguments.\n", -1);
        return;
    }
    // Boost rather than std::regex: the latter recurses per character and a long
    // text would overflow the stack. No exception may cross SQLite's C frames.
    try {
        // By their lengths: a NUL inside is part of either text.
        const char* patternText = reinterpret_cast<const char*>(pattern);
        const char* subject = reinterpret_cast<const char*>(text);
        const boost::regex expression(patternText, patternText + sqlite3_value_bytes(arguments[0]),
                                      boost::regex::ECMAScript);
        const bool matched = boost::regex_match(subject, subject + sqlite3_value_bytes(arguments[1]), expression);
        sqlite3_result_int(context, matched ? 1 : 0);
    } catch (const std::exception& e) {
        const std::string message = std::string("SQL function regexp() failed: ") + e.what();
        sqlite3_result_error(context, message.c_str(), -1);
    }
}

} // namespace librarian
