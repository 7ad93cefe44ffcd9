// Path lookups over the registered partitions: one blocking D-Bus read per partition, under
// the registry mutex. Baseline: the same number of bare property reads through the proxy.
#include "devices/tests/FakeUDisksBus.h"
#include "UDisksDevice.h"
#include "devices/hotplug/UDisksDeviceWithMountCache.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

constexpr int partitions = 8;

// The fake bus is declared first, so it is ready before the hot plugger and is destroyed after
// this struct has let go of it.
struct Drives
{
    FakeUDisksBus fake;
    vey::refptr<veyDeviceHotPlugger> hotPlugger = vey::makeRefcounted<veyDeviceHotPlugger>();

    Drives()
    {
        // On failure no partition is added, and the constructor reports nothing. A user has to
        // check the number of registered devices, as the look-up benchmark does.
        if (!fake.isRunning() || !hotPlugger->privatePart()->startUDisks())
            return;
        for (int i = 0; i < partitions; ++i) {
            const QString name = QStringLiteral("p%1").arg(i);
            fake.addPartition(name);
            hotPlugger->privatePart()->deviceAdded(QDBusObjectPath(FakeUDisksBus::objectPath(name)));
        }
        // Waits for work handed to the global thread pool, then delivers the events posted to this
        // thread, so that registration can finish before the count is checked.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

// The last partition in registry order: every partition is read.
void BM_DeviceForPath8Partitions(benchmark::State& state)
{
    Drives drives;
    if (drives.hotPlugger->privatePart()->registeredDevicePaths().size() != partitions) {
        state.SkipWithError("fake UDisks not available");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(drives.hotPlugger->deviceForPath(QStringLiteral("/media/p7/Music/a.mp3")));
}
BENCHMARK(BM_DeviceForPath8Partitions)->Unit(benchmark::kMillisecond);

void BM_BareMountPathReads8(benchmark::State& state)
{
    // Needed only for its running fake bus and partitions; the reads go through a separate proxy
    // for p7, eight per iteration.
    Drives drives;
    UDisksDeviceWithMountCache device(FakeUDisksBus::objectPath(QStringLiteral("p7")));
    for (auto _ : state) {
        for (int i = 0; i < partitions; ++i)
            benchmark::DoNotOptimize(device.deviceMountPaths());
    }
}
BENCHMARK(BM_BareMountPathReads8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The environment is prepared before the application object exists, and the bus is shut down
    // only after the last benchmark.
    FakeUDisksBus::prepareEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FakeUDisksBus::shutDown();
    return 0;
}
