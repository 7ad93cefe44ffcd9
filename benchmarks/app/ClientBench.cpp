// The client's per-block routing from the host's buffers to the engine's block step.

#include "app/tests/RoutingFixture.h"
#include "gui/application/TesselGUI.h"
#include "assignments/AssignmentTypes.h"
#include "app/client/TesselClient.h"
#include "network/discovery/Interfaces.h"
#include "engine/host/veyHost.h"
#include "gui/registration/TesselTypes.h"
#include "app/shell/ApplicationIdentity.h"
#include "app/shell/ApplicationRunner.h"
#include "app/shell/TesselApp.h"
#include "app/shell/TesselApplication.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

// An engine whose block step only keeps the compiler from dropping the routing.
class SinkEngine : public TesselEngine
{
public:
    void processBlock(const ChannelPair& master, float* const* decks, const ChannelPair& cue,
                      const ChannelPair& zone, const ChannelPair&, float* const*, float* const*,
                      uint32_t frames) override
    {
        benchmark::DoNotOptimize(master);
        benchmark::DoNotOptimize(decks[7]);
        benchmark::DoNotOptimize(cue);
        benchmark::DoNotOptimize(zone);
        benchmark::DoNotOptimize(frames);
    }
};

void BM_ClientProcessAudio(benchmark::State& state)
{
    QTemporaryDir dir;
    auto map = makeRoutingStateMap(dir.path());
    auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
    auto client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
    client->setEngine(vey::makeRefcounted<SinkEngine>());

    std::array<std::array<float, 128>, 10> buffers{};
    std::array<float*, 10> channels{};
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = buffers[i].data();
    for (auto _ : state)
        client->processAudio(nullptr, 2, channels.data() + 8, 8, channels.data(), 128);
    // Budget of a 128-frame block at 44.1 kHz.
    state.counters["budget_us"] = 128.0 / 44100.0 * 1e6;
}
BENCHMARK(BM_ClientProcessAudio);

// A client set up as the start-up does, without network.
struct IdleFixture
{
    IdleFixture()
    {
        qputenv("QM25_SYSROOT", root.path().toLocal8Bit());
        map = makeRoutingStateMap(root.path());
        host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
        client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
        client->initialize(nullptr);
        client->setUpAssignments();
    }
    ~IdleFixture()
    {
        client.reset();
        host.reset();
        map.reset();
    }
    QTemporaryDir root;
    vey::refptr<StateMap> map;
    vey::refptr<veyHost> host;
    vey::refptr<TesselClient> client;
};

// The 100 of 101 idle calls that only count (goal: 5 us).
void BM_ClientIdleCall(benchmark::State& state)
{
    IdleFixture fixture;
    int calls = 0;
    for (auto _ : state) {
        // Keep clear of the pass: it is measured on its own.
        if (++calls % 100 == 0) {
            state.PauseTiming();
            fixture.client->idle();
            state.ResumeTiming();
        }
        fixture.client->idle();
    }
    state.counters["goal_us"] = 5.0;
}
BENCHMARK(BM_ClientIdleCall);

// One statistics pass: memory, MIDI indicators (goal: 2 ms).
void BM_ClientStatisticsPass(benchmark::State& state)
{
    IdleFixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i)
            fixture.client->idle();
        state.ResumeTiming();
        fixture.client->idle();
    }
    state.counters["goal_us"] = 2000.0;
}
BENCHMARK(BM_ClientStatisticsPass);

// A start-up into the event loop (network off, no splash). It counts only with the skin's
// screen made, without a QML error; otherwise the reason is set.
std::unique_ptr<TesselApp> startUp(const char** failure)
{
    auto app = std::make_unique<TesselApp>();
    if (!app->startUp())
        *failure = "start-up failed";
    else if (!app->gui() || app->gui()->status() != QQuickView::Ready || !app->gui()->rootObject() ||
             !app->gui()->errors().isEmpty())
        *failure = "the screen did not load";
    return app;
}

// A device tree of its own for the player's internal storage.
struct StartUpRoot
{
    StartUpRoot()
    {
        qputenv("QM25_SYSROOT", root.path().toLocal8Bit());
        QDir(root.path()).mkpath(QStringLiteral("media/kb90-internal"));
        qApp->setProperty("EnableNetworkDefault", false);
    }
    QTemporaryDir root;
};

// The first start-up of a player: its internal storage is empty, so the library's databases
// are made on the way (goal: 5 s). Each start gets a fresh storage; making and removing it is
// not timed, nor is the shut-down.
void BM_StartUpToEventLoop(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<StartUpRoot>();
        const char* failure = nullptr;
        state.ResumeTiming();
        std::unique_ptr<TesselApp> app = startUp(&failure);
        state.PauseTiming();
        app.reset();
        root.reset();
        state.ResumeTiming();
        if (failure) {
            state.SkipWithError(failure);
            break;
        }
    }
    state.counters["goal_ms"] = 5000.0;
}
BENCHMARK(BM_StartUpToEventLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The start-up a DJ waits for every day: the library, the state files and the settings are
// there from the run before, made by one start-up and shut-down ahead of the timing (goal:
// 400 ms).
void BM_StartUpToEventLoopExistingLibrary(benchmark::State& state)
{
    StartUpRoot root;
    const char* failure = nullptr;
    startUp(&failure).reset();
    for (auto _ : state) {
        if (failure) {
            state.SkipWithError(failure);
            break;
        }
        std::unique_ptr<TesselApp> app = startUp(&failure);
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = 400.0;
}
BENCHMARK(BM_StartUpToEventLoopExistingLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM25_REALTIME", "0");
    // The run's own home and settings, and a system bus where nobody listens: the start-up
    // touches nothing of the machine's (as in the application tests).
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_MUSIC_DIR");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path=" + home.filePath(QStringLiteral("system_bus_socket")).toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       home.filePath(QStringLiteral("settings")));
    veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), 9}});
    TesselApplication app(argc, argv);
    setApplicationIdentity(&app);
    // What the program registers before its start-up: without the QML types the skin's
    // views cannot be made.
    veyAssignments::registerAssignmentTypes();
    registerTesselTypes();
    registerApplicationMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
