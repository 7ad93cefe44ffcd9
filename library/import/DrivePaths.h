#pragma once

#include <QString>

// The cleaned absolute path of a file that a drive's own files name (a relative one taken from
// the drive's root), when it lies on the drive: neither ".." nor a link on the way, the file's
// own included, may lead off it. Empty when it does, and for the root itself. A drive anyone
// can write must not have the library store, or the tag step read, a file elsewhere. The root
// "/" holds every path.
QString pathInsideDrive(const QString& root, const QString& path);
