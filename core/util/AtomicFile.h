#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file with new bytes so that a reader, a power cut or a full disk sees either the
// old file or the whole new one. QSaveFile is not enough: in Qt 5.15 its commit() reports
// success when the final flush fails with ENOSPC and renames the short file over the good one.
// The bytes go to a temporary file in the same folder; every byte is written and checked, the
// file synced, renamed over the old one, and the folder synced. On any failure the temporary
// file is removed, the old file stays as it was, and the system's reason is put in *error.
// The new file takes the old one's permission bits, or `newFileMode` (less the umask when
// negative: then 0666) when there was none; with `forceMode` the file always gets newFileMode.
bool writeFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error = nullptr,
                         int newFileMode = -1, bool forceMode = false);
