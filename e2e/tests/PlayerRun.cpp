#include "e2e/tests/PlayerRun.h"

#include "e2e/tests/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

using namespace std::chrono;

namespace {

void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

PlayerRun::PlayerRun() = default;

PlayerRun::~PlayerRun()
{
    stop();
}

QString PlayerRun::root() const
{
    return m_folder.filePath(QStringLiteral("root"));
}

QString PlayerRun::musicFolder() const
{
    return root() + QStringLiteral("/home/Music");
}

QProcessEnvironment PlayerRun::audioEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root() + QStringLiteral("/run-audio/xdg"));
    return env;
}

bool PlayerRun::start(QString* error)
{
    QDir().mkpath(musicFolder());
    // Greetings stay on loopback: a closed port, or the players of the run (the player's
    // settings are on its internal storage).
    QStringList targets;
    for (const quint16 port : m_discoveryPorts)
        targets << QStringLiteral("127.0.0.1:%1").arg(port);
    if (targets.isEmpty())
        targets << QStringLiteral("127.0.0.1:9");
    writeFile(root() + QStringLiteral("/media/kb90-internal/.config/qm25.user.settings/Halcyon/QM25.conf"),
              QStringLiteral("[General]\nDiscoveryLoopbackTargets=%1\n")
                      .arg(targets.join(QLatin1Char(' ')))
                      .toUtf8() +
                  m_settings.toUtf8());
    // Silent stand-ins for the boot-loader and firmware tools: the machine's own never run.
    const QString tools = m_folder.filePath(QStringLiteral("bin"));
    for (const char* tool : {"dfu-util", "fw_printenv", "fw_setenv"})
        writeFile(tools + QLatin1Char('/') + QLatin1String(tool), "#!/bin/sh\nexit 0\n", true);

    QProcessEnvironment env = audioEnvironment();
    env.insert(QStringLiteral("QM25_SYSROOT"), root());
    env.insert(QStringLiteral("QM25_REALTIME"), QStringLiteral("0"));
    env.remove(QStringLiteral("QM25_EXTRA_PCM"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("XDG_MUSIC_DIR"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    // Buses of the run's own where nothing listens: no drive of the machine is mounted and no
    // session service is started for the player.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=%1/no-system-bus").arg(m_folder.path()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=%1/no-session-bus").arg(m_folder.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // Each touch move reaches the items at once instead of with the next frame.
    env.insert(QStringLiteral("QML_NO_TOUCH_COMPRESSION"), QStringLiteral("1"));
    const QString plugins = QStringLiteral(QM25_PROBE_PLUGIN_DIR);
    const QString pluginPath = env.value(QStringLiteral("QT_PLUGIN_PATH"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"),
               pluginPath.isEmpty() ? plugins : plugins + QLatin1Char(':') + pluginPath);
    const QString socket = m_folder.filePath(QStringLiteral("probe.socket"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("qm25probe:") + socket);
    // The file each deck is asked to load is in the log a failed case prints.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("vey.tessel.info=true;vey.tessel.engine.trackdeck.info=true"));

    m_script = std::make_unique<ChildProcess>();
    m_script->setProcessEnvironment(env);
    m_script->setProcessChannelMode(QProcess::MergedChannels);
    // A file, not a pipe: the player must never block on a full pipe the test does not read.
    m_script->setStandardOutputFile(m_folder.filePath(QStringLiteral("player.log")));
    QStringList arguments{QStringLiteral(QM25_BINARY), QStringLiteral("-runTests")};
    for (const QString& drive : m_drives)
        arguments << QStringLiteral("--drive") << drive;
    for (const QString& network : m_wifiNetworks)
        arguments << QStringLiteral("--wifi") << network;
    if (m_discoveryPort != 0)
        arguments << QStringLiteral("-discoPort") << QString::number(m_discoveryPort);
    m_script->start(QStringLiteral(QM25_RUN_PLAYER_SCRIPT), arguments);
    if (!m_script->waitForStarted(10000)) {
        *error = QStringLiteral("the run command does not start: %1").arg(m_script->errorString());
        return false;
    }
    if (!m_probe.connectTo(socket, seconds(60))) {
        *error = QStringLiteral("the player never answers through the probe");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (m_script->state() == QProcess::NotRunning) {
            *error = QStringLiteral("the player ended while starting");
            return false;
        }
        if (m_probe.find(QStringLiteral("tesselScreen")).visible &&
            log().contains(QLatin1String("Progress: 100 % : Complete")))
            return true;
        QThread::msleep(100);
    }
    *error = QStringLiteral("the player's screen does not come up");
    return false;
}

void PlayerRun::stop()
{
    if (m_script && m_script->state() != QProcess::NotRunning) {
        // The run command quits the player in order and stops its PulseAudio.
        ::kill(pid_t(m_script->processId()), SIGTERM);
        if (!m_script->waitForFinished(30000)) {
            m_script->kill();
            m_script->waitForFinished(10000);
        }
    }
    m_script.reset();
    if (!m_folder.isValid() || !QDir(root() + QStringLiteral("/run-audio/xdg")).exists())
        return;
    // A run command that could not clean up leaves its daemon: stop it through its own folder.
    QProcess pulse;
    pulse.setProcessEnvironment(audioEnvironment());
    pulse.start(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    pulse.waitForFinished(10000);
}

bool PlayerRun::freezePlayer(milliseconds duration)
{
    if (!m_script || m_script->state() == QProcess::NotRunning)
        return false;
    // The run command starts the player as its own child (its helpers are children too).
    const QString script = QString::number(m_script->processId());
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(script));
    if (!children.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& pid : children.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
        if (pid.trimmed().isEmpty() || !comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "QM25")
            continue;
        const auto player = pid_t(pid.trimmed().toLongLong());
        if (::kill(player, SIGSTOP) != 0)
            return false;
        QThread::msleep(ulong(duration.count()));
        return ::kill(player, SIGCONT) == 0;
    }
    return false;
}

QString PlayerRun::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("player.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
