/*
 * Checks a path against the drive's root twice: first as cleaned text, which catches "..", then
 * with links resolved on both sides. The path handed back is the cleaned one, with its links
 * unresolved.
 */
#include "library/import/DrivePaths.h"

#include "core/util/ScriptFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Below the root: the root itself is no file.
bool lexicallyInside(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return path != root;
    // The added slash keeps "/mnt/usb2/a" from counting as inside "/mnt/usb".
    return path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString pathInsideDrive(const QString& root, const QString& path)
{
    if (path.isEmpty() || root.isEmpty())
        return QString();
    const QString base = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString joined =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : base + QLatin1Char('/') + path);
    if (!lexicallyInside(joined, base))
        return QString();
    if (base == QLatin1String("/"))
        return joined;
    return lexicallyInside(resolvedPath(joined), resolvedPath(base)) ? joined : QString();
}
