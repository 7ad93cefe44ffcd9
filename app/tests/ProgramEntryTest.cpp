#include "app/tests/AppTestSupport.h"

#include "app/shell/ProgramEntry.h"
#include "core/util/SingleInstanceGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <csignal>

namespace {

// One run of the built program under a device tree of its own.
class Program
{
public:
    explicit Program(const QString& sysRoot)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM25_SYSROOT"), sysRoot);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QM25_REALTIME"), QStringLiteral("0"));
        process.setProcessEnvironment(env);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void start(const QStringList& arguments) { process.start(QStringLiteral(QM25_BINARY), arguments); }
    // Exit code, or -2 when it did not end in time, -1 when it crashed. The deadline leaves room
    // for a loaded machine, and grows with a sanitizer build's quit; a sound run ends in a
    // second or two.
    int finish(std::chrono::milliseconds deadline = qm25test::stageDeadline(std::chrono::seconds(90)))
    {
        if (!process.waitForFinished(int(deadline.count())))
            return -2;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int run(const QStringList& arguments)
    {
        start(arguments);
        return finish();
    }
    void terminate(int signal = SIGTERM) { ::kill(pid_t(process.processId()), signal); }
    QByteArray output() { return process.readAllStandardOutput(); }
    // Whether the program's log shows the text within the deadline.
    bool logs(const QByteArray& text)
    {
        QByteArray log;
        return qm25test::waitUntil(
            [&] {
                process.waitForReadyRead(10);
                log += errors();
                return log.contains(text);
            },
            qm25test::stageDeadline(std::chrono::seconds(40)));
    }
    // What the program wrote to its error output since the last call.
    QByteArray errors()
    {
        const QByteArray chunk = process.readAllStandardError();
        written += chunk;
        return chunk;
    }
    // All of its error output, for the message of a failed check.
    std::string allErrors()
    {
        errors();
        return written.toStdString();
    }

    QProcess process;
    QByteArray written;
};

// True when a running program holds the instance of the tree: its start-up has made the
// state folder (which comes after the instance is taken), and a second start is refused.
bool holdsInstance(const apptest::SysRoot& root)
{
    if (!qm25test::waitUntil([&] { return QDir(root.stateFolder()).exists(); },
                             qm25test::stageDeadline(std::chrono::seconds(20))))
        return false;
    Program probe(root.path());
    return probe.run({}) == 255;
}

TEST(ProgramEntry, EarlyPathsExitAtOnce)
{
    apptest::SysRoot root;
    const struct
    {
        QStringList arguments;
        QByteArray output;
    } cases[] = {
        {{QStringLiteral("-v")}, "TX600 Zenith - 1.5.1.1aab6223\n"},
        {{QStringLiteral("-version")}, "TX600 Zenith - 1.5.1.1aab6223\n"},
        {{QStringLiteral("-d"), QStringLiteral("10.0.0.1:1234")}, ""},
        {{QStringLiteral("-d"), QStringLiteral("host:12345")}, ""},
        {{QStringLiteral("-d"), QStringLiteral("1000.0.0.1:12345")}, ""},
    };
    for (const auto& c : cases) {
        Program program(root.path());
        EXPECT_EQ(program.run(c.arguments), 0) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(program.output(), c.output) << c.arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(QDir(root.stateFolder()).exists()) << "nothing else started";
}

// Help, and options the program does not know, print the options and end before anything
// starts: no instance taken, nothing made in the device folder.
TEST(ProgramEntry, HelpAndUnknownOptionsPrintTheOptionsAndStartNothing)
{
    apptest::SysRoot root;
    const struct
    {
        QStringList arguments;
        int status;
        QByteArray error; // empty: the options go to the standard output
    } cases[] = {
        {{QStringLiteral("-help")}, 0, {}},
        {{QStringLiteral("--help")}, 0, {}},
        {{QStringLiteral("-h")}, 0, {}},
        {{QStringLiteral("--help-all")}, 0, {}},
        {{QStringLiteral("-runTests"), QStringLiteral("-undeclaredOption")},
         2,
         "Unknown option 'undeclaredOption'."},
        {{QStringLiteral("-x"), QStringLiteral("-aaa"), QStringLiteral("--yy")},
         2,
         "Unknown options: x, yy."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        apptest::SysRoot own;
        Program program(own.path());
        EXPECT_EQ(program.run(c.arguments), c.status);
        const QByteArray out = program.output();
        const QByteArray err = QByteArray::fromStdString(program.allErrors());
        const QByteArray& options = c.error.isEmpty() ? out : err;
        EXPECT_TRUE(options.contains("TX600 Zenith Help")) << options.toStdString();
        for (const char* option : {"aaa", "simulateMixer <number of channels>", "runTests", "version"})
            EXPECT_TRUE(options.contains(option)) << option;
        EXPECT_FALSE(options.contains("qwindowgeometry")) << "Qt's own options are not the program's";
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(err.startsWith(c.error)) << err.toStdString();
            EXPECT_TRUE(out.isEmpty());
        }
        EXPECT_EQ(QDir(own.path() + QStringLiteral("/media/kb90-internal"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList())
            << "nothing made in the device folder";
    }

    // Beside a running instance too: the options come before the instance is asked for. Qt's
    // own options and plain arguments start the program as before.
    Program running(root.path());
    running.start({QStringLiteral("-runTests"), QStringLiteral("-reverse"), QStringLiteral("/bin/QM25")});
    ASSERT_TRUE(holdsInstance(root)) << running.allErrors();
    Program help(root.path());
    EXPECT_EQ(help.run({QStringLiteral("-help")}), 0) << help.allErrors();
    running.terminate();
    EXPECT_EQ(running.finish(), 0) << running.allErrors();
}

TEST(ProgramEntry, RunsUntilTerminatedAndRefusesASecondInstance)
{
    const QStringList runs[] = {
        {QStringLiteral("-d"), QStringLiteral("10.0.0.1:12345")},
        // As a library restore starts it again: its own path, then "-reboot".
        {QStringLiteral("/bin/QM25"), QStringLiteral("-reboot")},
    };
    for (const QStringList& arguments : runs) {
        apptest::SysRoot root;
        Program first(root.path());
        first.start(arguments);
        ASSERT_TRUE(holdsInstance(root)) << arguments.join(' ').toStdString();

        Program second(root.path());
        EXPECT_EQ(second.run({}), 255) << second.allErrors();
        EXPECT_TRUE(second.errors().contains("A version of Halcyon Zenith is already running"));

        first.terminate();
        EXPECT_EQ(first.finish(), 0) << first.allErrors();
        EXPECT_TRUE(QFile::exists(root.stateFolder() + QStringLiteral("/TesselClientState.json")));
    }
}

// A closed terminal (SIGHUP) quits like Ctrl+C and kill: in order, with the settings saved.
TEST(ProgramEntry, QuitSignalsEndTheRunInOrder)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        apptest::SysRoot root;
        Program program(root.path());
        program.start({});
        ASSERT_TRUE(holdsInstance(root));
        program.terminate(signal);
        EXPECT_EQ(program.finish(), 0) << program.allErrors();
        EXPECT_TRUE(QFile::exists(root.stateFolder() + QStringLiteral("/TesselClientState.json")));
    }
}

// A wrong channel count is a mistyped option, not a crash: a failure status, no abort.
TEST(ProgramEntry, SimulatedMixerNeedsOneToFourChannels)
{
    const struct
    {
        QStringList arguments;
        const char* read;
    } cases[] = {
        {{QStringLiteral("-simulateMixer"), QStringLiteral("abc")}, "0"},
        {{QStringLiteral("-simulateMixer"), QStringLiteral("0")}, "0"},
        {{QStringLiteral("-simulateMixer"), QStringLiteral("9")}, "9"},
        {{QStringLiteral("-simulateMixer")}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        apptest::SysRoot root;
        Program program(root.path());
        EXPECT_EQ(program.run(c.arguments), 1) << program.allErrors();
        const QByteArray errors = program.errors();
        EXPECT_TRUE(errors.contains("Mixer Simulator started with " + QByteArray(c.read) + " channels"));
        EXPECT_TRUE(errors.contains(
            "Wrong number of simulated mixer channels specified ( must be between 1 and 4 )"));
    }
    apptest::SysRoot root;
    Program program(root.path());
    program.start({QStringLiteral("-simulateMixer"), QStringLiteral("2")});
    ASSERT_TRUE(holdsInstance(root));
    program.terminate();
    EXPECT_EQ(program.finish(), 0) << program.allErrors();
}

// One device folder however it is spelled: the same single instance and the same files.
TEST(ProgramEntry, TheDeviceFolderIsOneFolderHoweverItIsSpelled)
{
    apptest::SysRoot root;
    const QFileInfo folder(root.path());
    Program first(root.path());
    first.process.setWorkingDirectory(folder.path());
    QProcessEnvironment env = first.process.processEnvironment();
    env.insert(QStringLiteral("QM25_SYSROOT"), folder.fileName());
    first.process.setProcessEnvironment(env);
    first.start({});
    ASSERT_TRUE(holdsInstance(root)) << "a relative folder is taken from the caller's folder";

    const QString spellings[] = {root.path() + QStringLiteral("/"),
                                 folder.path() + QStringLiteral("//") + folder.fileName(),
                                 root.path() + QStringLiteral("/media/..")};
    for (const QString& spelling : spellings) {
        Program second(spelling);
        EXPECT_EQ(second.run({}), 255) << spelling.toStdString();
    }
    first.terminate();
    EXPECT_EQ(first.finish(), 0) << first.allErrors();
}

// The device's rules file switches the categories, as an exported QT_LOGGING_CONF would.
TEST(ProgramEntry, TheDeviceLoggingRulesTakeEffect)
{
    apptest::SysRoot root;
    QFile rules(root.path() + QStringLiteral("/media/kb90-internal/logging.ini"));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write("[Rules]\nvey.tessel.info=true\n");
    rules.close();
    Program program(root.path());
    QProcessEnvironment env = program.process.processEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_CONF"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    program.process.setProcessEnvironment(env);
    program.start({});
    EXPECT_TRUE(program.logs("Progress: 100 % : Complete"));
    program.terminate();
    EXPECT_EQ(program.finish(), 0) << program.allErrors();
}

TEST(ProgramEntry, ARestartWaitsForThePreviousInstance)
{
    apptest::SysRoot root;
    Program previous(root.path());
    previous.start({});
    ASSERT_TRUE(holdsInstance(root));

    Program restarted(root.path());
    QProcessEnvironment env = restarted.process.processEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vey.tessel.info=true"));
    restarted.process.setProcessEnvironment(env);
    restarted.start({QStringLiteral("-reboot")});
    ASSERT_TRUE(restarted.process.waitForStarted(10000));
    previous.terminate();
    EXPECT_EQ(previous.finish(), 0) << previous.allErrors();
    // The restarted program takes over the instance instead of giving up.
    EXPECT_TRUE(restarted.logs("Progress: 100 % : Complete"));
    Program probe(root.path());
    EXPECT_EQ(probe.run({}), 255);
    EXPECT_EQ(restarted.process.state(), QProcess::Running);
    restarted.terminate();
    EXPECT_EQ(restarted.finish(), 0) << restarted.allErrors();
}

TEST(ProgramEntry, InstanceWaitGivesUpAtItsLimit)
{
    const QString key = QUuid::createUuid().toString();
    SingleInstanceGuard holder(key);
    ASSERT_TRUE(acquireInstance(holder, false));
    SingleInstanceGuard other(key);
    EXPECT_FALSE(acquireInstance(other, false));
    EXPECT_FALSE(acquireInstance(other, true, 20, 100));
    holder.detach();
    EXPECT_TRUE(acquireInstance(other, true, 20, 100));
}

TEST(ProgramEntry, DebugAddressesAndStatus)
{
    for (const char* yes : {"10.0.0.1:12345", "1.2.3.4:00000", "255.255.255.255:65535"})
        EXPECT_TRUE(isDebugSocketAddress(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"10.0.0.1:1234", "host:12345", "10.0.0.1:123456", "10.0.0:12345",
                           " 10.0.0.1:12345", "1.2.3.4.5:12345", ""})
        EXPECT_FALSE(isDebugSocketAddress(QString::fromLatin1(no))) << no;
    EXPECT_EQ(processStatus(0, 7), 7) << "a script's exit code after a normal run";
    EXPECT_EQ(processStatus(1, 7), 1);
    EXPECT_EQ(processStatus(0, 0), 0);
}

} // namespace
