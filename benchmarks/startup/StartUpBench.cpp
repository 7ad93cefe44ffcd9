// Whole-process start-up to the first drawn frame of the main window, measured from outside:
// from the program's start (loading and static set-up included) to the line the first-frame
// plugin writes when the window's first frame is swapped. Each round starts the bare Qt Quick
// yardstick and the player one after the other, so that the ratio holds on a machine whose
// speed drifts. Needs an X server (scripts/run-with-xvfb.sh); nothing is sent off the machine.
// With QM25_BENCH_BASELINE_PLAYER naming another build of the player (a copy of the one before
// a change), each round starts that one too, and the counters compare the two.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The player's device tree and home for one series of starts; the caches of Qt and Mesa are
// kept by the whole run, as a player keeps them from one day to the next.
struct PlayerRoot
{
    explicit PlayerRoot(const QString& cache) : cache(cache)
    {
        const QString settings =
            dir.filePath(QStringLiteral("media/kb90-internal/.config/qm25.user.settings/Halcyon"));
        QDir().mkpath(settings);
        QDir().mkpath(dir.filePath(QStringLiteral("home/Music")));
        QFile file(settings + QStringLiteral("/QM25.conf"));
        // Greetings go to the discard port of this machine.
        if (file.open(QIODevice::WriteOnly))
            file.write("[General]\nDiscoveryLoopbackTargets=127.0.0.1:9\n");
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM25_SYSROOT"), dir.path());
        env.insert(QStringLiteral("QM25_REALTIME"), QStringLiteral("0"));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.remove(QStringLiteral("XDG_MUSIC_DIR"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Buses where nobody listens: no drive of the machine is mounted.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1/no-system-bus").arg(dir.path()));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1/no-session-bus").arg(dir.path()));
        return env;
    }
    QTemporaryDir dir;
    QString cache;
};

QProcessEnvironment withFirstFramePlugin(QProcessEnvironment env)
{
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QM25_FIRST_FRAME_PLUGIN_DIR));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("qm25firstframe"));
    return env;
}

// Milliseconds from the start of the program to its first frame (or, with `untilExit`, to its
// end); nothing when it fails. The program is then left to quit in order, untimed.
std::optional<double> timeRun(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& env, bool untilExit = false)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    std::optional<double> elapsed;
    QByteArray seen;
    while (!elapsed) {
        if (untilExit) {
            if (!process.waitForFinished(60000))
                break;
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        if (!process.waitForReadyRead(60000))
            break;
        // Only the tail is kept: the player logs a good deal while it starts.
        seen = seen.right(64) + process.readAllStandardError();
        if (seen.contains("first frame\n"))
            elapsed = double(clock.nsecsElapsed()) / 1e6;
    }
    process.closeReadChannel(QProcess::StandardError);
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(10000);
        return std::nullopt;
    }
    return elapsed;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString cacheFolder()
{
    static QTemporaryDir cache;
    return cache.path();
}

enum class Start
{
    Daily,
    First,
    VersionOnly
};

// Rounds of yardstick and player; the reported time is the player's, the counters give the
// medians of both and the median of the ratios of each round.
void runRounds(benchmark::State& state, Start start)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/run-with-xvfb.sh");
        return;
    }
    std::optional<PlayerRoot> daily;
    if (start == Start::Daily) {
        // The library, the state files and the settings of the run before.
        daily.emplace(cacheFolder());
        if (!timeRun(QStringLiteral(QM25_BINARY), {QStringLiteral("-runTests")},
                     withFirstFramePlugin(daily->environment()))) {
            state.SkipWithError("the player did not draw its first frame");
            return;
        }
    }
    std::vector<double> player, bare, ratios, baselines, againstBaseline;
    const QString baseline = qEnvironmentVariable("QM25_BENCH_BASELINE_PLAYER");
    for (auto _ : state) {
        std::optional<PlayerRoot> fresh;
        if (start != Start::Daily)
            fresh.emplace(cacheFolder());
        const PlayerRoot& root = daily ? *daily : *fresh;
        const QProcessEnvironment env = withFirstFramePlugin(root.environment());
        std::optional<double> yardstick, measured;
        if (start == Start::VersionOnly) {
            yardstick =
                timeRun(QStringLiteral(QM25_BARE_QML_BINARY), {QStringLiteral("--version")}, env, true);
            measured = timeRun(QStringLiteral(QM25_BINARY), {QStringLiteral("-v")}, env, true);
        } else {
            yardstick = timeRun(QStringLiteral(QM25_BARE_QML_BINARY), {}, env);
            measured = timeRun(QStringLiteral(QM25_BINARY), {QStringLiteral("-runTests")}, env);
        }
        if (!yardstick || !measured) {
            state.SkipWithError(!yardstick ? "the bare program did not draw its first frame"
                                           : "the player did not draw its first frame");
            return;
        }
        std::optional<double> before;
        if (!baseline.isEmpty()) {
            // A first start of its own: the player's start above made the library.
            std::optional<PlayerRoot> own;
            if (start == Start::First)
                own.emplace(cacheFolder());
            const QProcessEnvironment baselineEnv = own ? withFirstFramePlugin(own->environment()) : env;
            before = start == Start::VersionOnly
                         ? timeRun(baseline, {QStringLiteral("-v")}, baselineEnv, true)
                         : timeRun(baseline, {QStringLiteral("-runTests")}, baselineEnv);
            if (!before) {
                state.SkipWithError("the baseline player did not draw its first frame");
                return;
            }
            baselines.push_back(*before);
            againstBaseline.push_back(*measured / *before);
        }
        state.SetIterationTime(*measured / 1000.0);
        player.push_back(*measured);
        bare.push_back(*yardstick);
        ratios.push_back(*measured / *yardstick);
    }
    state.counters["player_ms"] = median(player);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(ratios);
    if (!baseline.isEmpty()) {
        state.counters["baseline_ms"] = median(baselines);
        state.counters["vs_baseline"] = median(againstBaseline);
    }
    state.counters["goal_ms"] = start == Start::VersionOnly ? 0.0 : 400.0;
}

// The start a DJ waits for every day: library and state files are there.
void BM_FirstFrameDaily(benchmark::State& state)
{
    runRounds(state, Start::Daily);
}
BENCHMARK(BM_FirstFrameDaily)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The first start of a player: its internal storage is empty, the library is made on the way.
void BM_FirstFrameFirstStart(benchmark::State& state)
{
    runRounds(state, Start::First);
}
BENCHMARK(BM_FirstFrameFirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Loading and static set-up alone: the player answers its version and ends; so does the
// yardstick, right after its application object is made.
void BM_VersionOnly(benchmark::State& state)
{
    runRounds(state, Start::VersionOnly);
}
BENCHMARK(BM_VersionOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
