/*
 * Small decisions main takes around the run: whether this process may be the one instance, whether
 * it is a restart, whether a "-d" value is usable, and which status to return.
 */
#include "app/shell/ProgramEntry.h"

#include "core/util/SingleInstanceGuard.h"

#include <QElapsedTimer>
#include <QRegExp>
#include <QThread>

#include <cstring>

bool acquireInstance(SingleInstanceGuard& guard, bool waitForPrevious, int stepMs, int limitMs)
{
    if (guard.tryToRun())
        return true;
    if (!waitForPrevious)
        return false;
    // The instance that restarted us may take seconds to quit.
    QElapsedTimer waited;
    waited.start();
    // The limit is checked before each sleep, so with 100 and 30000 there are at most about 300
    // further tries, the last perhaps just past the limit.
    while (waited.elapsed() < limitMs) {
        QThread::msleep(unsigned(stepMs));
        if (guard.tryToRun())
            return true;
    }
    return false;
}

bool isRestart(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-reboot") == 0)
            return true;
    }
    return false;
}

bool isDebugSocketAddress(const QString& value)
{
    // exactMatch() needs the whole text to fit. Only digits are counted: a group of 999 passes,
    // while the port 8080 fails for having four digits.
    const QRegExp address(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\:[0-9]{5,5}"),
                          Qt::CaseSensitive);
    return address.exactMatch(value);
}

int processStatus(int runResult, int exitCode)
{
    // Results 1 and 3 give 1; 0 and 3 give 3.
    return runResult != 0 ? runResult : exitCode;
}
