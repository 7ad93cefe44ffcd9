#include "AppTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
        // The player's settings are on its internal storage in the device folder (main points
        // QSettings there); its greetings go to a closed loopback port.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/home/.config"));
        const QString settings = QStringLiteral("media/kb90-internal/.config/qm25.user.settings/Halcyon");
        QDir(folder).mkpath(settings);
        QFile conf(folder + QLatin1Char('/') + settings + QStringLiteral("/QM25.conf"));
        if (!conf.exists() && conf.open(QIODevice::WriteOnly))
            conf.write("[General]\nDiscoveryLoopbackTargets=127.0.0.1:9\n");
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
    void start() { process.start(QStringLiteral(QM25_RUN_PLAYER_SCRIPT), {QStringLiteral(QM25_BINARY)}); }
    // True once the player has started up.
    bool started()
    {
        return qm25test::waitUntil(
                   [&] {
                       readLog();
                       return output.contains("Progress: 100 % : Complete") ||
                              process.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(60)) &&
               output.contains("Progress: 100 % : Complete");
    }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    // Exit code, or -2 when it did not end in time, -1 when it was killed.
    int finish()
    {
        const bool ended = process.waitForFinished(60000);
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
        run.process.waitForFinished(10000);
        EXPECT_TRUE(qm25test::waitUntil([&] { return std::all_of(children.begin(), children.end(), ended); },
                                        std::chrono::seconds(30)))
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

} // namespace
