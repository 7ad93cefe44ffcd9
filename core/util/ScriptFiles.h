#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// File operations that the skin's and the controller scripts' roots share, and the file path of
// a URL that the readers and the library use too.

// The local path of a URL: a URL without scheme gives its decoded path, "qrc" the resource
// path ":<path>", "vfs" "vfs:<path>", a local file its path; anything else the empty text.
QString localFileFromUrl(const QUrl& url);

// The absolute paths of a folder's visible entries matching the filters (all when empty),
// ordered by name without regard to case; with recursive, the sub-folders' lists (in the
// same order) come first. A folder reached again through a symbolic link is not walked a
// second time, so a link loop on a drive ends. Empty when the folder does not exist.
QStringList scriptEntryList(const QString& folder, const QStringList& nameFilters, bool recursive);

// The file's whole text as UTF-8, or "Couldn't find <path>".
QString scriptTextFromFile(const QString& path);

// Replaces the file with the text in UTF-8; failures are logged, scripts cannot handle them.
void scriptWriteToFile(const QString& fileName, const QString& content);

// The path with its links resolved as far as it exists, the rest as written.
QString resolvedPath(const QString& path);

// The absolute path of a file that scripts may write: a relative path is taken inside `base`,
// symbolic links of its folder are resolved, and the result must lie inside one of the
// folders. The empty text when it does not, or when no folder is given.
QString pathInsideFolders(const QString& path, const QStringList& folders, const QString& base);
