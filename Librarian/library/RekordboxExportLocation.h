#pragma once

#include <QString>

namespace librarian {

// The absolute path of a name inside a folder, as QDir forms it for a relative name; the file
// need not exist.
QString absoluteFilePathIn(const QString& folder, const QString& name);
// True when the folder (normally a drive's root) holds the other DJ software's device export,
// "PIONEER/rekordbox/export.pdb", as a regular file. Only the folder itself is looked in.
bool hasRekordboxExport(const QString& folder);

} // namespace librarian
