// The device list's local pass with 16 new drives, without D-Bus (a stand-in hot-plugger
// answers from maps). Goal: under 5 ms on the GUI thread.
#include "file/veyFileFactory.h"
#include "hotplug/veyDeviceHotPlugger.h"
#include "library/Librarian.h"
#include "models/DeviceListSource.h"
#include "models/DeviceModel.h"

#include <benchmark/benchmark.h>

namespace {

struct MapHotPlugger : veyDeviceHotPlugger
{
    DeviceType deviceType(const QString&) const override { return DeviceType::USB; }
    int fileSystemFlagForPath(const QString&) const override { return FAT32; }
};

struct DriveList : IDeviceListSource, vey::refcounted
{
    QStringList mounted;
    vey::refptr<MapHotPlugger> plugger = vey::makeRefcounted<MapHotPlugger>();
    QStringList mountedDevicePaths() const override { return mounted; }
    QStringList corruptedDevicePaths() const override { return {}; }
    QString deviceNameForPath(const QString& path) const override { return path.section('/', -1); }
    bool isPathReadOnly(const QString&) const override { return false; }
    bool isDeviceCX700Compatible(const QString&) const override { return false; }
    vey::refptr<veyDeviceHotPlugger> hotPlugger() const override { return plugger; }
};

class QuietModel : public DeviceModel
{
public:
    using DeviceModel::DeviceModel;

protected:
    QList<HostInfo> internalUpdateNetworkDrives() override { return {}; }
};

void BM_SyncLocalDevices16(benchmark::State& state)
{
    auto library = std::make_shared<librarian::Librarian>([](auto, const auto&, const auto&) {},
                                                          std::make_shared<veyFileFactory>(false), 42);
    DriveList drives;
    QStringList all;
    for (int i = 0; i < 16; ++i)
        all << QStringLiteral("/media/Drive %1").arg(15 - i);
    QuietModel model(library, nullptr, nullptr, nullptr);
    model.setDeviceListSource(&drives);
    for (auto _ : state) {
        drives.mounted = all;
        benchmark::DoNotOptimize(model.syncLocalDevices());
        state.PauseTiming();
        drives.mounted.clear();
        model.syncLocalDevices();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncLocalDevices16)->Unit(benchmark::kMicrosecond);

} // namespace
