#include "util/SysRoot.h"

#include "sysroot/SysRoot.h"

namespace vey {

QString sysRoot()
{
    return QString::fromStdString(qm25::sysroot::root());
}

QString devicePath(const QString& absolutePath)
{
    return QString::fromStdString(qm25::sysroot::devicePath(absolutePath.toStdString()));
}

} // namespace vey
