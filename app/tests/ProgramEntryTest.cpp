#include "AppTestSupport.h"

#include "shell/ProgramEntry.h"
#include "util/SingleInstanceGuard.h"

#include <QFile>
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
    // Exit code, or -2 when it did not end in time, -1 when it crashed.
    int finish(int timeoutMs = 30000)
    {
        if (!process.waitForFinished(timeoutMs))
            return -2;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int run(const QStringList& arguments)
    {
        start(arguments);
        return finish();
    }
    void terminate() { ::kill(pid_t(process.processId()), SIGTERM); }
    QByteArray output() { return process.readAllStandardOutput(); }
    QByteArray errors() { return process.readAllStandardError(); }

    QProcess process;
};

// True when a running program holds the instance of the tree: its start-up has made the
// state folder (which comes after the instance is taken), and a second start is refused.
bool holdsInstance(const apptest::SysRoot& root)
{
    if (!qm25test::waitUntil([&] { return QDir(root.stateFolder()).exists(); }, std::chrono::seconds(20)))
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

TEST(ProgramEntry, RunsUntilTerminatedAndRefusesASecondInstance)
{
    const QStringList runs[] = {
        {QStringLiteral("-d"), QStringLiteral("10.0.0.1:12345")},
        {QStringLiteral("-undeclaredOption"), QStringLiteral("-reboot")},
    };
    for (const QStringList& arguments : runs) {
        apptest::SysRoot root;
        Program first(root.path());
        first.start(arguments);
        ASSERT_TRUE(holdsInstance(root)) << arguments.join(' ').toStdString();

        Program second(root.path());
        EXPECT_EQ(second.run({}), 255);
        EXPECT_TRUE(second.errors().contains("A version of Halcyon Zenith is already running"));

        first.terminate();
        EXPECT_EQ(first.finish(), 0);
        EXPECT_TRUE(QFile::exists(root.stateFolder() + QStringLiteral("/TesselClientState.json")));
    }
}

TEST(ProgramEntry, SimulatedMixerNeedsOneToFourChannels)
{
    for (const char* bad : {"abc", "0", "5"}) {
        apptest::SysRoot root;
        Program program(root.path());
        EXPECT_EQ(program.run({QStringLiteral("-simulateMixer"), QString::fromLatin1(bad)}), -1) << bad;
        EXPECT_TRUE(program.errors().contains(
            "Wrong number of simulated mixer channels specified ( must be between 1 and 4 )"))
            << bad;
    }
    apptest::SysRoot root;
    Program program(root.path());
    program.start({QStringLiteral("-simulateMixer"), QStringLiteral("2")});
    ASSERT_TRUE(holdsInstance(root));
    program.terminate();
    EXPECT_EQ(program.finish(), 0);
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
    EXPECT_EQ(previous.finish(), 0);
    // The restarted program takes over the instance instead of giving up.
    QByteArray log;
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            restarted.process.waitForReadyRead(10);
            log += restarted.errors();
            return log.contains("Progress: 100 % : Complete");
        },
        std::chrono::seconds(40)));
    Program probe(root.path());
    EXPECT_EQ(probe.run({}), 255);
    EXPECT_EQ(restarted.process.state(), QProcess::Running);
    restarted.terminate();
    EXPECT_EQ(restarted.finish(), 0);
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
