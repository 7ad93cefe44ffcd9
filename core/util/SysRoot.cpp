#include "util/SysRoot.h"

#include <QDir>

namespace vey {

QString sysRoot()
{
    QString root = QString::fromLocal8Bit(qgetenv("QM25_SYSROOT"));
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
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
