/*
 * Runs a shell command to its end and cuts the value out of its output, so "serial#=AB12" gives
 * "AB12".
 */
#include "core/util/SerialNumber.h"

#include <QProcess>
#include <QRegExp>

QString readSerialNumber()
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("fw_printenv 'serial#'")},
                QIODevice::ReadWrite);
    shell.waitForFinished(-1);
    const QByteArray output = shell.readAllStandardOutput();
    const int equals = output.lastIndexOf('=');
    if (equals < 0)
        return QString();
    QByteArray tail = output.mid(equals + 1);
    // Whatever follows the first NUL byte is not part of the value.
    const int nul = tail.indexOf('\0');
    if (nul >= 0)
        tail.truncate(nul);
    return QString::fromLatin1(tail).remove(QRegExp(QStringLiteral("\n")));
}
