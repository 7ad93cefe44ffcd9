#pragma once

#include <string>

namespace librarian {

// Escapes the LIKE wildcards "%" and "_" of a text with a character that does not occur
// in it; `escape` is set to that character, or to 0 when nothing needed escaping (the
// text then comes back unchanged and the caller writes no ESCAPE clause).
std::string escapeLikePattern(const std::string& text, char& escape);

} // namespace librarian
