#pragma once

struct sqlite3_context;
struct sqlite3_value;

namespace librarian {

// The scalar function behind SQL's REGEXP: regexp(pattern, text) is 1 when the pattern
// matches the whole text (ECMAScript syntax, case-sensitive, bytes as characters).
void regexpFunction(sqlite3_context* context, int argumentCount, sqlite3_value** arguments);

} // namespace librarian
