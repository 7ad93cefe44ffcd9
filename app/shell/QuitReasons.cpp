/*
 * Gives access to the process-wide quit reason, names it and writes that name to a file below the
 * device folder. The value is kept behind the vey functions and converted to the enumeration on
 * reading. recordQuitReason() writes whatever is set at that moment, so setReason() has to come
 * first.
 */
#include "shell/QuitReasons.h"

#include "util/QuitReasonFile.h"
#include "util/SysRoot.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace QuitReasons {

Reason reason()
{
    // The cast checks nothing: a number without an enumerator passes through, and name() then
    // returns an empty string.
    return Reason(vey::processQuitReason());
}

void setReason(Reason reason)
{
    vey::setProcessQuitReason(reason);
}

QString name(Reason reason)
{
    // A new reason needs a case here, or the file is written empty for it.
    switch (reason) {
    case Poweroff:
        return QStringLiteral("Poweroff");
    case Reboot:
        return QStringLiteral("Reboot");
    case UpdateFromLoader:
        return QStringLiteral("UpdateFromLoader");
    case UpdateFromFile:
        return QStringLiteral("UpdateFromFile");
    case UpdateFirmware:
        return QStringLiteral("UpdateFirmware");
    case TestApp:
        return QStringLiteral("TestApp");
    case ControllerMode:
        return QStringLiteral("ControllerMode");
    }
    return QString();
}

QString reasonFilePath()
{
    return vey::devicePath(QStringLiteral("/tmp/halcyon-quit-reason"));
}

} // namespace QuitReasons

void TesselScriptRoot::recordQuitReason()
{
    const QString path = QuitReasons::reasonFilePath();
    if (path.isEmpty())
        return;
    // Always there on the player; a desktop run's device folder may lack it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader sees the
    // old content or the complete new one. The temporary file is made in the same folder, which
    // must therefore exist.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Could not open the quit reason file" << path;
        return;
    }
    file.write(QuitReasons::name(QuitReasons::reason()).toUtf8());
    if (!file.commit())
        qWarning() << "Could not write the quit reason file" << path;
}
