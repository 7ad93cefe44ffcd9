#include "app/shell/ProgramEntry.h"

#include "app/shell/ApplicationIdentity.h"
#include "core/util/SingleInstanceGuard.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegExp>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstring>

bool commandLineEndsTheRun(int argc, char** argv, int& status)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    setApplicationNames();
    QCommandLineParser parser;
    declareCommandLineOptions(parser);
    // The options Qt's application object takes for itself; not the program's to list.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowtitle", "qwindowicon", "geometry", "title", "icon", "display", "name",
                             "visual", "session", "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "nograb", "dograb", "testability", "widgetcount", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // An option without its value is the program's to judge ("-d" alone ends it quietly).
    parser.parse(arguments);
    const QStringList unknown = parser.unknownOptionNames();
    const bool help = unknown.isEmpty() &&
                      (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")));
    if (unknown.isEmpty() && !help)
        return false;
    // The help text names the program by its first argument, which only an application
    // object holds; a plain one, for the moment of printing.
    int count = argc;
    QCoreApplication application(count, argv);
    const QByteArray options = parser.helpText().toLocal8Bit();
    if (help) {
        std::fputs(options.constData(), stdout);
        std::fflush(stdout);
        status = 0;
    } else {
        const QString error =
            unknown.size() == 1
                ? QStringLiteral("Unknown option '%1'.").arg(unknown.first())
                : QStringLiteral("Unknown options: %1.").arg(unknown.join(QStringLiteral(", ")));
        std::fprintf(stderr, "%s\n\n%s", error.toLocal8Bit().constData(), options.constData());
        std::fflush(stderr);
        status = 2;
    }
    return true;
}

bool acquireInstance(SingleInstanceGuard& guard, bool waitForPrevious, int stepMs, int limitMs)
{
    if (guard.tryToRun())
        return true;
    if (!waitForPrevious)
        return false;
    // The instance that restarted us may take seconds to quit.
    QElapsedTimer waited;
    waited.start();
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
    const QRegExp address(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\:[0-9]{5,5}"),
                          Qt::CaseSensitive);
    return address.exactMatch(value);
}

int processStatus(int runResult, int exitCode)
{
    return runResult != 0 ? runResult : exitCode;
}
