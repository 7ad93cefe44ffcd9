/*
 * Walks folders depth first and gathers matching files into one flat list. The folder listings
 * share one recursive walker, which passes the cancel test, the set of entered folders and the
 * output down through its levels. A cancelled walk returns what it has found so far, so the result
 * alone does not tell a partial list from a full one.
 */
#include "library/import/FileCollection.h"

#include "core/util/Utils.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace fileCollection {

namespace {

void listInto(const QDir& folder, const QRegExp& filter, bool recursive, const CancelTest& cancel,
              QSet<QString>& entered, QStringList& out)
{
    // A link loop would otherwise list the same folders for ever.
    const QString canonical = QFileInfo(folder.absolutePath()).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, which then adds nothing.
    if (canonical.isEmpty() || entered.contains(canonical))
        return;
    // Finished folders stay in the set too, so one reached by two links is listed once.
    entered.insert(canonical);

    const QDir::Filters filters = recursive ? (QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot) : QDir::Files;
    QDirIterator entries(folder.absolutePath(), filters);
    while (entries.hasNext()) {
        if (cancel && cancel())
            return;
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.isDir()) {
            listInto(QDir(info.absoluteFilePath()), filter, recursive, cancel, entered, out);
        } else if (filter.exactMatch(info.fileName())) {
            out << info.absoluteFilePath();
        }
    }
}

} // namespace

QStringList listDirectoryFiles(const QDir& folder, const QRegExp& filter, bool recursive,
                               const CancelTest& cancel)
{
    QStringList result;
    QSet<QString> entered;
    listInto(folder, filter, recursive, cancel, entered, result);
    return result;
}

QStringList listFilesRecursively(const QDir& folder, const QRegExp& filter, bool recursive,
                                 const CancelTest& cancel)
{
    return listDirectoryFiles(folder, filter, recursive, cancel);
}

QStringList collectLocalFilesFromUrls(const QList<QUrl>& urls, const QRegExp& filter, bool descend,
                                      const CancelTest& cancel)
{
    QStringList result;
    for (const QUrl& url : urls) {
        if (cancel && cancel())
            break;
        const QString path = veyUtils::urlToPathString(url);
        if (path.isEmpty())
            continue;
        if (descend && QFileInfo(path).isDir()) {
            // Each call starts with a fresh set, so a folder given twice is listed twice.
            result << listDirectoryFiles(QDir(path), filter, true, cancel);
            continue;
        }
        // Without descend, a folder also gets here and is kept if its path matches.
        if (filter.exactMatch(path))
            result << path;
    }
    return result;
}

} // namespace fileCollection
