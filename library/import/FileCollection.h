#pragma once

#include "core/util/ScriptFiles.h"

#include <QDir>
#include <QList>
#include <QRegExp>
#include <QStringList>
#include <QUrl>

#include <functional>

// Turning what the user picked (files, folders, one folder) into a flat list of matching
// file paths. Every listing asks the cancel test before each entry, so a long scan ends
// soon after its job is asked to stop.
namespace fileCollection {

using CancelTest = std::function<bool()>;

// The folder's own files whose names match the filter exactly, and with recursive the
// files of its subfolders, in the order the file system lists them. Hidden entries are
// skipped; a link to a folder already being listed is not entered again.
QStringList listDirectoryFiles(const QDir& folder, const QRegExp& filter, bool recursive,
                               const CancelTest& cancel);
QStringList listFilesRecursively(const QDir& folder, const QRegExp& filter, bool recursive,
                                 const CancelTest& cancel);
// Each URL in order: a folder is listed with its subfolders when descend is set, anything
// else is taken when its whole path matches the filter.
QStringList collectLocalFilesFromUrls(const QList<QUrl>& urls, const QRegExp& filter, bool descend,
                                      const CancelTest& cancel);

} // namespace fileCollection

// The file path the readers open for a track's URL: a bare path decoded, ":" resources,
// "vfs:" content-package paths, local files; empty for any other scheme.
inline QString urlToFilePath(const QUrl& url)
{
    return localFileFromUrl(url);
}
