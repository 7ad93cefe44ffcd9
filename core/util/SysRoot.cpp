#include "util/SysRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vey {

QString resolvedSysRoot(const QString& root)
{
    if (root.isEmpty())
        return root;
    // One folder, one spelling: relative to the caller's folder, links and "//" resolved, so
    // that the single-instance key and every device path agree however the folder was named.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(root));
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

QString sysRoot()
{
    return resolvedSysRoot(QString::fromLocal8Bit(qgetenv("QM25_SYSROOT")));
}

void settleSysRoot()
{
    const QString root = sysRoot();
    if (!root.isEmpty())
        qputenv("QM25_SYSROOT", QFile::encodeName(root));
}

QString devicePath(const QString& absolutePath)
{
    const QString root = sysRoot();
    if (root.isEmpty())
        return absolutePath;
    QString path = absolutePath;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // Already rooted paths (e.g. built from another devicePath result) stay as they are.
    if (path == root || path.startsWith(root + QLatin1Char('/')))
        return path;
    return root + path;
}

} // namespace vey
