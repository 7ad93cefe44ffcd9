#include "gui/scriptroot/QuitReasons.h"

#include "core/util/QuitReasonFile.h"
#include "core/util/SysRoot.h"

#include <QDir>
#include <QFileInfo>

namespace QuitReasons {

Reason reason()
{
    return Reason(vey::processQuitReason());
}

void setReason(Reason reason)
{
    vey::setProcessQuitReason(reason);
}

QString name(Reason reason)
{
    return vey::quitReasonText(reason);
}

QString reasonFilePath()
{
    return vey::devicePath(QString::fromLatin1(vey::QuitReasonFilePath));
}

void record()
{
    // Always there on the player; a desktop run's device folder may lack it.
    QDir().mkpath(QFileInfo(reasonFilePath()).absolutePath());
    vey::writeQuitReason(vey::processQuitReason());
}

} // namespace QuitReasons
