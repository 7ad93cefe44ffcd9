/*
 * Sets up the process, runs the Qt application under a single-instance guard and turns the outcome
 * into the exit status. Paths, logging rules, locale and environment variables are settled before
 * the application object exists, because Qt reads several of them while it is built. An
 * ApplicationRunner then holds the thread initializer, the application and the parser while run()
 * does the work. The nested blocks fix the teardown order: quit signals, application, thread
 * initializer, runner, collector, and the guard when main returns.
 */
#include "assignments/AssignmentTypes.h"
#include "assignments/ScriptRoot.h"
#include "core/refcount/GarbageCollection.h"
#include "app/shell/ApplicationIdentity.h"
#include "app/shell/ApplicationRunner.h"
#include "app/shell/ProgramEntry.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/TesselApplication.h"
#include "core/util/HeapPolicy.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SingleInstanceGuard.h"
#include "core/util/SysRoot.h"

#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QTextCodec>
#include <QTime>
#include <QVariant>

#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>

#include <cstdio>
#include <locale>
#include <sched.h>
#include <sys/prctl.h>

int main(int argc, char* argv[])
{
    // A process that is not dumpable leaves no core file on a crash, and a debugger without extra
    // privileges cannot attach to it.
    prctl(PR_SET_DUMPABLE, 0);
    vey::settleHeapPolicy();
    // Before any device path is built: one spelling of the device folder for the whole run.
    vey::settleSysRoot();

    // Applies only to QSettings objects made afterwards. The path names a folder, not a file: with
    // the names "Halcyon" and "QM25" the user settings end up in Halcyon/QM25.conf below it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       vey::devicePath(QStringLiteral("/media/kb90-internal/.config/qm25.user.settings")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       vey::devicePath(QStringLiteral("/media/kb90-internal/.config/qm25.system.settings")));
    const QString loggingRules = vey::devicePath(QStringLiteral("/media/kb90-internal/logging.ini"));
    qputenv("QT_LOGGING_CONF", loggingRules.toLocal8Bit());
    // Qt read its rules when the first categories were made, before main ran; it never reads
    // the variable again, so the device's file is handed over as rules of its own (the
    // QT_LOGGING_RULES variable still wins over it, as over the file).
    QFile rulesFile(loggingRules);
    // Takes at most 1 << 20 = 1,048,576 bytes; if the file cannot be opened, the rules in force
    // stay.
    if (rulesFile.open(QIODevice::ReadOnly | QIODevice::Text))
        QLoggingCategory::setFilterRules(QString::fromUtf8(rulesFile.read(1 << 20)));
    qputenv("QT_QPA_EGLFS_HIDECURSOR", "1");

    boost::locale::generator generator;
    std::locale::global(generator(""));
    // std::locale() copies the global locale set one line above. Imbued any earlier, Boost paths
    // would convert between narrow and wide characters with the old one.
    boost::filesystem::path::imbue(std::locale());

    if (vey::realtimeEnabled()) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(0, &cpus);
        // Pid 0 means the calling thread; threads it creates later inherit the mask. qFatal ends
        // the process, so a realtime run does not continue unpinned.
        if (sched_setaffinity(0, sizeof(cpus), &cpus) != 0)
            qFatal("Failed to set process affinity!");
        if (lcThread().isDebugEnabled())
            qCDebug(lcThread) << "Successfully set process affinity to CPU 0.";
    }
    vey::Thread::setCpuAffinity(1);

    SingleInstanceGuard guard(veyUtils::applicationInstanceKey());
    // Without "-reboot" this is a single try. The -1 reaches a shell as status 255.
    if (!acquireInstance(guard, isRestart(argc, argv))) {
        qWarning("A version of Halcyon Zenith is already running");
        return -1;
    }
    qputenv("QT_VIRTUALKEYBOARD_STYLE", "qm21");
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");

    // Stays 0 when the run is skipped, so a version request or a refused "-d" value leaves the
    // status to the scripts' exit code.
    int result = 0;
    {
        // Declared outside the runner's block so that it outlives the runner and the application.
        vey::GarbageCollection collector;
        collector.start(vey::Thread::KeepPriority);
        {
            ApplicationRunner runner(argc, argv);
            runner.threadInitializer = vey::makeRefcounted<TesselThreadInitializer>();
            vey::Thread::setThreadInitializer(runner.threadInitializer);
            runner.threadInitializer->threadStarted(2);

            // The library's random number is drawn with qrand().
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            qsrand(uint(QTime::currentTime().msec()));
            QT_WARNING_POP
            QLocale::setDefault(QLocale(QLocale::C, QLocale::AnyCountry));

            // Qt needs the argument count and vector for as long as the application object lives,
            // hence the runner's fields. The runner's destructor does not delete this pointer;
            // main does so below.
            runner.application = new TesselApplication(runner.argumentCount, runner.argumentVector);
            QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
            // Only the parser's address is published, and its options are declared and parsed
            // further down: a reader that comes before parse() finds nothing set.
            runner.application->setProperty("CommandLineArgumentParser",
                                            QVariant::fromValue<CommandLineArgumentParser*>(&runner.parser));
            runner.application->setProperty("vey::GarbageCollection",
                                            QVariant::fromValue<void*>(vey::GarbageCollection::instance()));
            runner.application->setQuitOnLastWindowClosed(true);
            veyAssignments::registerAssignmentTypes();

            // The names have to be set first, because the parser's help heading is built from the
            // display name.
            setApplicationIdentity(runner.application);
            declareCommandLineOptions(runner.parser);
            // Options the program does not declare are ignored.
            runner.parser.parse(QCoreApplication::arguments());

            bool run = true;
            if (runner.parser.isSet(QStringLiteral("version"))) {
                std::printf("%s - %s\n", QGuiApplication::applicationDisplayName().toLocal8Bit().constData(),
                            QCoreApplication::applicationVersion().toLocal8Bit().constData());
                std::fflush(stdout);
                run = false;
            } else if (runner.parser.isSet(QStringLiteral("d"))) {
                run = isDebugSocketAddress(runner.parser.value(QStringLiteral("d")));
            }
            if (run) {
                // Lives only for the run: the signals have their default action again before the
                // application is deleted.
                QuitSignals quitSignals;
                result = runner.run();
            }

            // Deleted by hand while the parser and arguments it refers to still exist, and before
            // the main thread is reported as finished.
            delete runner.application;
            runner.application = nullptr;
            runner.threadInitializer->threadFinished(2);
            runner.threadInitializer.reset();
            vey::Thread::setThreadInitializer(nullptr);
        }
    }
    return processStatus(result, veyAssignments::Midi::processExitCode());
}
