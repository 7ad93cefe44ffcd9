/*
 * Gives scripts access to files: turning URLs into paths, listing folders, reading and writing
 * whole texts, and confining a path to a set of folders. The functions share no state. The
 * recursive listing hands one set of walked folders down through listFolder, and pathInsideFolders
 * relies on resolvedPath for both sides of its comparison. The read and write functions open the
 * path they are given, so a caller that needs the confinement runs pathInsideFolders first.
 */
#include "core/util/ScriptFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

QString localFileFromUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return url.path(QUrl::FullyDecoded);
    if (scheme == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    if (scheme == QLatin1String("vfs"))
        return QStringLiteral("vfs:") + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    return QString();
}

namespace {

void listFolder(const QString& folder, const QStringList& nameFilters, bool recursive, QSet<QString>& walked,
                QStringList& result)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    if (recursive) {
        // Resource and virtual paths have no canonical form; they cannot loop either.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString key = canonical.isEmpty() ? dir.absolutePath() : canonical;
        if (walked.contains(key))
            return;
        walked.insert(key);
        const QFileInfoList subfolders =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& sub : subfolders)
            listFolder(sub.absoluteFilePath(), nameFilters, true, walked, result);
    }
    // Set only after the sub-folders were listed: with a filter such as "*.js" in place earlier, a
    // folder named "lib" would not be found and its scripts would be missed.
    dir.setNameFilters(nameFilters);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries)
        result.append(entry.absoluteFilePath());
}

} // namespace

QStringList scriptEntryList(const QString& folder, const QStringList& nameFilters, bool recursive)
{
    QSet<QString> walked;
    QStringList result;
    listFolder(folder, nameFilters, recursive, walked, result);
    return result;
}

QString scriptTextFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Couldn't find ") + path;
    return QString::fromUtf8(file.readAll());
}

void scriptWriteToFile(const QString& fileName, const QString& content)
{
    static const char* const signature = "void TesselScriptRoot::writeToFile(const QString&, const QString&)";
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical() << signature << "Could not open file for writing:" << fileName;
        return;
    }
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size())
        qCritical() << signature << file.errorString() << "; Filename:" << fileName;
}

// Cuts components off the end until something exists, then puts them back behind the canonical
// form. If only "/media/a" exists, "/media/a/new/x.txt" splits into "/media/a" and "/new/x.txt".
QString resolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo(existing).exists()) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // No existing ancestor short of the root, as with "/nope" or a bare "nope": there is no
        // link to resolve.
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash));
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

QString pathInsideFolders(const QString& path, const QStringList& folders, const QString& base)
{
    if (path.isEmpty() || folders.isEmpty())
        return QString();
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir(base).absoluteFilePath(path);
    // The base is tested itself because QDir takes an empty path as the working folder, which
    // would make a relative path look properly anchored.
    if (!QDir::isAbsolutePath(absolute) || (!QDir::isAbsolutePath(path) && base.isEmpty()))
        return QString();
    absolute = QDir::cleanPath(absolute);
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString name = absolute.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // For "/x" the slash is at 0; max() then keeps "/" as the folder instead of an empty text.
    const QString file = resolvedPath(absolute.left(std::max(slash, 1))) + QLatin1Char('/') + name;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString inside = resolvedPath(QDir(folder).absolutePath());
        // The closing slash makes the prefix test stop at a whole component, so "/media/ab/x" does
        // not count as inside "/media/a".
        if (!inside.endsWith(QLatin1Char('/')))
            inside += QLatin1Char('/');
        if (file.startsWith(inside))
            return QDir::cleanPath(file);
    }
    return QString();
}
