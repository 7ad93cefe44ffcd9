/*
 * Converts between QString and std::string around qm25::sysroot, which does the path work;
 * settleSysRoot also writes to the process environment.
 */
#include "core/util/SysRoot.h"

#include "core/sysroot/SysRoot.h"

#include <QFile>

namespace vey {

QString sysRoot()
{
    return QString::fromStdString(qm25::sysroot::root());
}

void settleSysRoot()
{
    const QString root = sysRoot();
    // Without a root the variable is left as it is.
    if (!root.isEmpty())
        qputenv("QM25_SYSROOT", QFile::encodeName(root));
}

QString devicePath(const QString& absolutePath)
{
    return QString::fromStdString(qm25::sysroot::devicePath(absolutePath.toStdString()));
}

} // namespace vey
