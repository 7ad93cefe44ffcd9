#pragma once

// Small utilities of the board services over kernel files.

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {
namespace KB90 {

// The first whitespace-separated word of a board file (through the board
// root), up to its first NUL byte: a device-tree property's first string.
// False, and the value unchanged, when the file does not open or holds no
// word.
bool ReadFileValue(const String& path, String& value);

// Writes the text, without a line end, over the file's content. Kernel
// files refuse a bad value only when it is flushed, so the flush and the
// close are checked too.
bool WriteFileValue(const String& path, const String& value);

// Empties the list, then adds "<directory>/<name>" for each entry (links
// followed) that is a directory when directories are wanted or anything
// else when files are, and whose name begins with the prefix; in the order
// read. False when the directory cannot be read.
bool ListDirectory(const String& directory, bool files, bool directories, const String& prefix,
                   StringArrayT& out);

// The board file opens for reading and writing at once (it must exist).
bool IsFileAccessible(const String& path);

namespace detail {
// Writes the script (from its first non-blank character) to a private
// temporary file and runs it with "sh -v"; the shell's raw wait status, or
// -1 when the file could not be prepared.
int ExecuteScript(const String& script);
} // namespace detail

} // namespace KB90
} // namespace QF
