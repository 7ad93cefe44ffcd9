#include "app/tests/AppTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUdpSocket>

#include <algorithm>

#include <csignal>
#include <sys/types.h>

namespace {

// The desktop run command over the built player, in a folder of its own (device tree, private
// PulseAudio and its home).
class RunCommand
{
public:
    explicit RunCommand(const QString& folder) : m_folder(folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM25_SYSROOT"), folder);
        env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/home/.config"));
        env.remove(QStringLiteral("QM25_MOUSE"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vey.tessel.info=true"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QM25_REALTIME"), QStringLiteral("0"));
        env.remove(QStringLiteral("QM25_EXTRA_PCM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        // A file, not a pipe: a pipe that closes with the test's end of it would end a player
        // that outlives its script by itself.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(folder + QStringLiteral("/run.log"), QIODevice::Append);
    }
    ~RunCommand()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void start(const QString& binary = QStringLiteral(QM25_BINARY), const QStringList& options = {})
    {
        process.start(QStringLiteral(QM25_RUN_PLAYER_SCRIPT), QStringList{binary} + options);
    }
    // True once the player has started up.
    bool started()
    {
        return qm25test::waitUntil(
                   [&] {
                       readLog();
                       return output.contains("Progress: 100 % : Complete") ||
                              process.state() == QProcess::NotRunning;
                   },
                   qm25test::stageDeadline(std::chrono::seconds(60))) &&
               output.contains("Progress: 100 % : Complete");
    }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    // Exit code, or -2 when it did not end in time, -1 when it was killed.
    int finish()
    {
        const bool ended =
            process.waitForFinished(int(qm25test::stageDeadline(std::chrono::seconds(60)).count()));
        readLog();
        if (!ended)
            return -2;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // What this run wrote to the log so far.
    void readLog()
    {
        QFile log(m_folder + QStringLiteral("/run.log"));
        if (log.open(QIODevice::ReadOnly)) {
            log.seek(m_logStart);
            output = log.readAll();
        }
    }

    QProcess process;
    QByteArray output;

private:
    QString m_folder;
    qint64 m_logStart = QFileInfo(m_folder + QStringLiteral("/run.log")).size();
};

// The private PulseAudio of a run folder, asked through its own runtime folder.
bool pulseRunning(const QString& folder)
{
    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run-audio/xdg"));
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    check.setProcessEnvironment(env);
    check.start(QStringLiteral("pulseaudio"), {QStringLiteral("--check")});
    return check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit &&
           check.exitCode() == 0;
}

// Stops what a failed test may leave behind.
struct PulseCleanup
{
    QString folder;
    ~PulseCleanup()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run-audio/xdg"));
        env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
        QProcess kill;
        kill.setProcessEnvironment(env);
        kill.start(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
        kill.waitForFinished(10000);
    }
};

// The children of a process, from /proc.
QList<pid_t> childrenOf(qint64 pid)
{
    QList<pid_t> out;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& entry : file.readAll().split(' ')) {
            if (!entry.trimmed().isEmpty())
                out << pid_t(entry.trimmed().toLong());
        }
    }
    return out;
}

// Gone or only a zombie waiting for a parent to reap it.
bool ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

bool canRunPrivatePulse()
{
    const bool card =
        !QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*")}, QDir::System).isEmpty();
    return !card && !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

// Ctrl+C, kill and a closed terminal all quit the player in order; the run command ends with
// the player's status and stops its PulseAudio.
TEST(RunCommand, EndsWithThePlayersStatus)
{
    if (!canRunPrivatePulse())
        GTEST_SKIP() << "the run command plays through a sound card here";
    // A shell cannot trap a signal that was ignored when it started, and a test started in the
    // background of a script inherits SIGINT ignored: a terminal's run gets them as the DJ's does.
    for (int number : {SIGINT, SIGHUP})
        std::signal(number, SIG_DFL);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        QTemporaryDir dir;
        PulseCleanup cleanup{dir.path()};
        RunCommand run(dir.path());
        run.start();
        ASSERT_TRUE(run.started()) << run.output.toStdString();
        run.signal(number);
        EXPECT_EQ(run.finish(), 0) << run.output.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(
            QStringLiteral("media/kb90-internal/AppDataUser/Halcyon/QM25/State/TesselClientState.json"))));
        EXPECT_FALSE(pulseRunning(dir.path()));
    }
}

// A run killed outright takes its player with it, and the PulseAudio it leaves does not stop
// the next run of the same folder.
TEST(RunCommand, AKilledRunLeavesNothingInTheWay)
{
    if (!canRunPrivatePulse())
        GTEST_SKIP() << "the run command plays through a sound card here";
    QTemporaryDir dir;
    PulseCleanup cleanup{dir.path()};
    {
        RunCommand run(dir.path());
        run.start();
        ASSERT_TRUE(run.started()) << run.output.toStdString();
        const QList<pid_t> children = childrenOf(run.process.processId());
        ASSERT_FALSE(children.isEmpty());
        run.process.kill();
        run.process.waitForFinished(int(qm25test::stageDeadline(std::chrono::seconds(10)).count()));
        // The player quits in order once its run command is gone, and a sanitizer build's quit
        // ends with the leak check.
        EXPECT_TRUE(qm25test::waitUntil([&] { return std::all_of(children.begin(), children.end(), ended); },
                                        qm25test::stageDeadline(std::chrono::seconds(60))))
            << "the player outlived its run command";
        EXPECT_TRUE(pulseRunning(dir.path())) << "the daemon stays, as after a closed terminal";
    }
    RunCommand again(dir.path());
    again.start();
    ASSERT_TRUE(again.started()) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains("Stopping the PulseAudio left by an earlier run"));
    EXPECT_FALSE(again.output.contains("Daemon startup failed"));
    again.signal(SIGTERM);
    EXPECT_EQ(again.finish(), 0) << again.output.toStdString();
    EXPECT_FALSE(pulseRunning(dir.path()));
}

// The run's own settings file, the one the player reads its settings from.
QString runSettings(const QString& folder)
{
    return folder + QStringLiteral("/media/kb90-internal/.config/qm25.user.settings/Halcyon/QM25.conf");
}

void writeLoopbackTargets(const QString& folder, const QString& targets)
{
    QDir().mkpath(QFileInfo(runSettings(folder)).path());
    QSettings settings(runSettings(folder), QSettings::IniFormat);
    settings.setValue(QStringLiteral("DiscoveryLoopbackTargets"), targets);
}

QVariant loopbackTargets(const QString& folder)
{
    return QSettings(runSettings(folder), QSettings::IniFormat)
        .value(QStringLiteral("DiscoveryLoopbackTargets"));
}

// A stand-in for the player that notes what it was started with.
QString fakePlayer(const QString& folder)
{
    const QString path = folder + QStringLiteral("/fake-player");
    QFile script(path);
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\nenv >\"$QM25_SYSROOT/player-env\"\nprintf '%s\\n' \"$@\" "
                     ">\"$QM25_SYSROOT/player-args\"\n");
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    return path;
}

QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Discovery greets only this machine unless the run joins the network; the run's own loopback
// targets stay, anything else is replaced; the mouse acts as a finger.
TEST(RunCommand, KeepsDiscoveryOnThisMachineAndLetsTheMouseActAsAFinger)
{
    struct Case
    {
        const char* name;
        QString stored; // null: no settings file yet
        QStringList options;
        QVariant expected; // invalid: no loopback targets, the real network
    };
    const Case cases[] = {
        {"fresh run", QString(), {QStringLiteral("-runTests")}, QStringLiteral("127.0.0.1:9")},
        {"several players on one machine",
         QStringLiteral("127.0.0.1:40001 127.0.0.1:40002"),
         {},
         QStringLiteral("127.0.0.1:40001 127.0.0.1:40002")},
        {"a network address", QStringLiteral("192.168.1.20:51337"), {}, QStringLiteral("127.0.0.1:9")},
        {"an emptied list", QStringLiteral(""), {}, QStringLiteral("127.0.0.1:9")},
        {"joining the network",
         QStringLiteral("127.0.0.1:40001"),
         {QStringLiteral("--network"), QStringLiteral("-runTests")},
         QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        PulseCleanup cleanup{dir.path()};
        if (!c.stored.isNull())
            writeLoopbackTargets(dir.path(), c.stored);
        RunCommand run(dir.path());
        run.start(fakePlayer(dir.path()), c.options);
        EXPECT_EQ(run.finish(), 0) << run.output.toStdString();
        EXPECT_EQ(loopbackTargets(dir.path()).toString().toStdString(), c.expected.toString().toStdString());
        EXPECT_EQ(loopbackTargets(dir.path()).isValid(), c.expected.isValid());
        QStringList passed = c.options;
        passed.removeAll(QStringLiteral("--network"));
        EXPECT_EQ(lines(dir.filePath(QStringLiteral("player-args"))), passed);
        EXPECT_TRUE(
            lines(dir.filePath(QStringLiteral("player-env"))).contains(QStringLiteral("QM25_MOUSE=1")));
    }
}

// The settings the run command writes are the ones the player reads: its greetings reach the
// run's loopback target and nothing else. A run also finds its analyser beside it.
TEST(RunCommand, ThePlayerGreetsTheLoopbackTargetsOfItsRun)
{
    if (!canRunPrivatePulse())
        GTEST_SKIP() << "the run command plays through a sound card here";
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QTemporaryDir dir;
    PulseCleanup cleanup{dir.path()};
    writeLoopbackTargets(dir.path(), QStringLiteral("127.0.0.1:%1").arg(peer.localPort()));
    RunCommand run(dir.path());
    run.start(QStringLiteral(QM25_BINARY), {QStringLiteral("-runTests")});
    ASSERT_TRUE(run.started()) << run.output.toStdString();
    EXPECT_TRUE(qm25test::waitUntil([&] { return peer.hasPendingDatagrams(); }, std::chrono::seconds(15)))
        << "no greeting reached the run's loopback target";
    EXPECT_FALSE(run.output.contains("OfflineAnalyzer not found")) << run.output.toStdString();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 0) << run.output.toStdString();
}

// Whatever builds the player builds the programs it starts.
TEST(RunCommand, BuildingThePlayerBuildsItsAnalyser)
{
    const QString tool = QStringLiteral(QM25_BUILD_TOOL);
    if (!QFileInfo(tool).fileName().startsWith(QLatin1String("ninja")))
        GTEST_SKIP() << "the build graph is read with ninja";
    QProcess query;
    query.start(tool, {QStringLiteral("-C"), QStringLiteral(QM25_BUILD_DIR), QStringLiteral("-t"),
                       QStringLiteral("query"), QStringLiteral("app/QM25")});
    ASSERT_TRUE(query.waitForFinished(30000));
    const QString graph = QString::fromUtf8(query.readAllStandardOutput());
    const QString inputs = graph.left(graph.indexOf(QLatin1String("outputs:")));
    EXPECT_TRUE(inputs.contains(QLatin1String("app/OfflineAnalyzer"))) << graph.toStdString();
    QFile script(QStringLiteral(QM25_RUN_SCRIPT));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(script.readAll().contains("--target QM25 OfflineAnalyzer"));
}

} // namespace

// A desktop run has the player's real-time audio threads wherever the user may raise threads,
// says once why not where not, and leaves the caller's choice alone. Shown with a stand-in
// player that prints what it was given and stand-ins for the two tools the script asks.
TEST(RunCommand, UsesRealTimeThreadsWhereTheUserMayHaveThem)
{
    struct Case
    {
        const char* name;
        bool mayRaise;
        const char* callerSetting; // null: unset
        const char* expected;
        bool saysWhyNot;
    };
    const Case cases[] = {
        {"may raise threads", true, nullptr, "1", false},
        {"may not raise threads", false, nullptr, "0", true},
        {"the caller turned them off", true, "0", "0", false},
        {"the caller asked for them", false, "1", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        PulseCleanup cleanup{dir.path()};
        const QString tools = dir.filePath(QStringLiteral("tools"));
        ASSERT_TRUE(QDir().mkpath(tools));
        const auto writeScript = [](const QString& path, const QByteArray& body) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("#!/bin/sh\n" + body + "\n");
            file.close();
            return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        };
        ASSERT_TRUE(writeScript(tools + QStringLiteral("/chrt"), c.mayRaise ? "exit 0" : "exit 1"));
        ASSERT_TRUE(writeScript(tools + QStringLiteral("/taskset"), "exit 0"));
        const QString player = dir.filePath(QStringLiteral("player"));
        ASSERT_TRUE(writeScript(player, "echo \"player QM25_REALTIME=$QM25_REALTIME\""));

        RunCommand run(dir.path());
        QProcessEnvironment env = run.process.processEnvironment();
        env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        if (c.callerSetting)
            env.insert(QStringLiteral("QM25_REALTIME"), QString::fromLatin1(c.callerSetting));
        else
            env.remove(QStringLiteral("QM25_REALTIME"));
        run.process.setProcessEnvironment(env);
        run.start(player);
        EXPECT_EQ(run.finish(), 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("player QM25_REALTIME=" + QByteArray(c.expected) + "\n"))
            << run.output.toStdString();
        EXPECT_EQ(run.output.count("Real-time audio threads are off"), c.saysWhyNot ? 1 : 0)
            << run.output.toStdString();
    }
}
