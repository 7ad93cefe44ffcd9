// The device list's local pass with 16 new drives, without D-Bus (a stand-in hot-plugger
// answers from maps). Goal: under 5 ms on the GUI thread. The devices controller's list
// refresh over 16 rows (goal 2 ms) and its blocker computation over 4 decks of 16 pads, which
// an ejection polls every 100 ms (goal 1 ms).
#include "library/controllers/DevicesController.h"
#include "network/file/veyFileFactory.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "Librarian/library/Librarian.h"
#include "library/models/DeviceListSource.h"
#include "library/models/DeviceModel.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <benchmark/benchmark.h>

namespace {

// Answers do not depend on the path, so the model's questions about a drive cost next to nothing
// and the timing shows the model's own work.
struct MapHotPlugger : veyDeviceHotPlugger
{
    DeviceType deviceType(const QString&) const override { return DeviceType::USB; }
    int fileSystemFlagForPath(const QString&) const override { return FAT32; }
};

struct DriveList : IDeviceListSource, vey::refcounted
{
    QStringList mounted;
    // One instance serves each hotPlugger() call; the source holds a reference of its own, so the
    // object lives at least as long as the source.
    vey::refptr<MapHotPlugger> plugger = vey::makeRefcounted<MapHotPlugger>();
    QStringList mountedDevicePaths() const override { return mounted; }
    QStringList corruptedDevicePaths() const override { return {}; }
    // Takes the text after the last slash: "/media/Drive 3" gives "Drive 3". A path ending in a
    // slash would give an empty name.
    QString deviceNameForPath(const QString& path) const override { return path.section('/', -1); }
    bool isPathReadOnly(const QString&) const override { return false; }
    bool isDeviceCX700Compatible(const QString&) const override { return false; }
    vey::refptr<veyDeviceHotPlugger> hotPlugger() const override { return plugger; }
};

class QuietModel : public DeviceModel
{
public:
    using DeviceModel::DeviceModel;
    // The wait has to happen in this destructor: once it has ended, virtual calls reach
    // DeviceModel's own version of the override below.
    ~QuietModel() override { waitForSearches(); }

protected:
    QList<HostInfo> internalUpdateNetworkDrives() override { return {}; }
};

void BM_SyncLocalDevices16(benchmark::State& state)
{
    auto library = std::make_shared<librarian::Librarian>([](auto, const auto&, const auto&) {},
                                                          std::make_shared<veyFileFactory>(false), 42);
    // Declared before the model, which is given its address, so it is destroyed after the model.
    DriveList drives;
    QStringList all;
    // i = 0 gives "Drive 15" and i = 15 gives "Drive 0", so the paths arrive in descending order,
    // not already sorted.
    for (int i = 0; i < 16; ++i)
        all << QStringLiteral("/media/Drive %1").arg(15 - i);
    QuietModel model(library, nullptr, nullptr, nullptr);
    model.setDeviceListSource(&drives);
    for (auto _ : state) {
        drives.mounted = all;
        benchmark::DoNotOptimize(model.syncLocalDevices());
        // Untimed, an empty mount list is synced so that the next timed pass meets 16 new drives
        // again. Without this, passes after the first would compare an unchanged list. Clearing
        // "mounted" leaves "all" intact.
        state.PauseTiming();
        drives.mounted.clear();
        model.syncLocalDevices();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncLocalDevices16)->Unit(benchmark::kMicrosecond);

// The client's node with a devices controller of 16 rows, none of them playing.
struct ControllerRig
{
    // The members below are initialised before this body runs, so the controller already exists
    // when the properties and rows are added.
    ControllerRig()
    {
        registerMappingTranslators();
        // Each deck gets 1 track path, 16 sampler paths and 8 BPC paths, 25 in all, which makes
        // 100 properties over 4 decks.
        for (int deck = 1; deck <= 4; ++deck) {
            map->createProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck),
                                StateValue::makeStringValue("/media/Other/Music/a.mp3"), true);
            for (int pad = 1; pad <= 16; ++pad)
                map->createProperty(
                    QStringLiteral("/Engine/Deck%1/Sampler/Pad%2/SamplePath").arg(deck).arg(pad),
                    StateValue::makeStringValue("/media/Other/Samples/s.wav"), true);
            for (int pad = 1; pad <= 8; ++pad)
                map->createProperty(QStringLiteral("/Engine/Deck%1/BPC/Pad%2/SamplePath").arg(deck).arg(pad),
                                    StateValue::makeStringValue(""), true);
        }
        // Types cycle through 0, 1 and 2, and rows 0, 4, 8 and 12 are read-only. Row 3, for
        // instance, has type 0 and is writable.
        for (int i = 0; i < 16; ++i) {
            const QString path = QStringLiteral("/media/Drive %1").arg(i);
            controller.deviceModel().addDevice({{DeviceModelRoles::ShortName, path.section('/', -1)},
                                                {DeviceModelRoles::Path, path},
                                                {DeviceModelRoles::Type, i % 3},
                                                {DeviceModelRoles::IsLocal, true},
                                                {DeviceModelRoles::ReadOnly, i % 4 == 0}});
        }
    }
    // Declaration order matters from here on: the map is passed to both nodes, "client" is the
    // parent of "node", and the controller takes the node and the map.
    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<RefcountedStateNode> node =
        vey::makeRefcounted<RefcountedStateNode>(client.get(), "Librarian", map);
    DevicesController controller{node.get(), map, nullptr, nullptr, nullptr};
};

void BM_DeviceListRefresh16(benchmark::State& state)
{
    ControllerRig rig;
    // The rig is built once, outside the loop, so each pass refreshes the same 16 rows.
    for (auto _ : state)
        rig.controller.updateDeviceListProperty();
    // Only reports the goal beside the measured time, which is shown in microseconds; exceeding it
    // does not fail the run.
    state.counters["goal_ms"] = 2.0;
}
BENCHMARK(BM_DeviceListRefresh16)->Unit(benchmark::kMicrosecond);

void BM_EjectionBlockers4x16(benchmark::State& state)
{
    ControllerRig rig;
    // One of the rig's 16 rows. The track and sampler paths lie under /media/Other, so none of
    // them is on this drive.
    const QString drive = QStringLiteral("/media/Drive 3");
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.controller.ejectionBlockersOf(drive));
    state.counters["goal_ms"] = 1.0;
}
BENCHMARK(BM_EjectionBlockers4x16)->Unit(benchmark::kMicrosecond);

} // namespace
