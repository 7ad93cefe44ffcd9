// The system status panel's statistics refresh (one /proc/stat read and
// eight small kernel files, every 500 ms on the user-interface thread)
// against its goal of under 1 ms. Baseline: the CPU-load update alone, the
// one read of /proc/stat. The board files live in a private board root.
#include "testapp/QFFramework/Application/StandardControls.h"
#include "testapp/QFFramework/ControlBase/ControlFactory.h"
#include "testapp/QFFramework/ControlBase/StringTable.h"
#include "testapp/Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "testapp/UI/KB90Common/SystemStatusPanel.h"

#include "benchmarks/testapp/BenchBoardRoot.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Prepares a board root with fixed kernel files, creates a status panel through the shared control
// factory and times its refresh. StatusRoot does the setup in a set order: files, control classes,
// string tables, then the panel, which is created from a descriptor with one child label per name
// in this array. The same names form the string table keys, so both loops must go on using one
// list. Root keeps a single StatusRoot for both benchmarks.
const char* const kLabels[] = {"cpu0InfoLabel",         "cpu1InfoLabel",         "cpu2InfoLabel",
                               "cpu3InfoLabel",         "memoryClockLabel",      "gpuClockLabel",
                               "tempThermalZone1Label", "tempThermalZone2Label", "activeTouchesLabel"};

struct StatusRoot : BenchBoardRoot
{
    QF::RCPtr<LSystemStatusPanel> panel;
    StatusRoot() : BenchBoardRoot("bench-status")
    {
        // Written once and never changed, so every refresh reads the same counters and does the
        // same amount of parsing.
        std::string stat = "cpu  4705 356 584 3699 23 23 0 0 0 0\n";
        for (int cpu = 0; cpu < 4; ++cpu) {
            stat += "cpu" + std::to_string(cpu) + " 1393 280 290 918 4 4 0 0 0 0\n";
            // The kernel reports this frequency in kHz, so 1416000 is 1.416 GHz. The memory and
            // GPU clocks below are in Hz (792 and 200 MHz), and the temperatures in thousandths of
            // a degree, 41500 being 41.5 °C.
            Write("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq",
                  "1416000\n");
        }
        stat += "intr 114930548 113199788 3 0 5 263 0 4\nctxt 1990473\n";
        Write("/proc/stat", stat);
        Write("/sys/kernel/debug/clk/ddrphy/clk_rate", "792000000\n");
        Write("/sys/class/devfreq/ffa30000.gpu/cur_freq", "200000000\n");
        Write("/sys/class/thermal/thermal_zone1/temp", "41500\n");
        Write("/sys/class/thermal/thermal_zone2/temp", "38000\n");
        // One path into the shared factory, used for the standard controls and then for the panel
        // class. The creator is received by value and moved on.
        auto registrar = [](const QF::String& key, QF::ControlCreator create) {
            return QF::LControlFactory::Get().RegisterControlClass(key, std::move(create));
        };
        QF::RegisterStandardControls(registrar);
        registrar(QF::String("TestApp.SystemStatusPanel.KB90"),
                  &QF::LControl::CreateInstance<LSystemStatusPanel>);
        // Keys join the panel's class and the label's name with a bar, as in
        // "TestApp.SystemStatusPanel.KB90|gpuClockLabel". The text is a bare "%s", so a label adds
        // no words of its own.
        for (const char* name : kLabels)
            QF::LControlFactory::Get().RegisterStringTable(
                QF::String((std::string("TestApp.SystemStatusPanel.KB90|") + name).c_str()),
                QF::LStringTable::Create({{"LABEL", QF::String("%s")}}));
        QF::LControlFactory::Get().RegisterStringTable(
            QF::String((std::string(QF::LControlFactory::Get().GetApplicationName().GetCString()) + "|status")
                           .c_str()),
            QF::LStringTable::Create({{"VALUE_FAILED_TO_READ", QF::String("-")}}));
        auto d = QF::LControlDescriptor::Create(QF::String("TestApp.SystemStatusPanel.KB90"),
                                                QF::String("status"));
        for (const char* name : kLabels)
            QF::LControlDescriptor::Create(QF::String("Framework.Label"), QF::String(name), d);
        // The cast yields null if creation failed or gave another type; the refresh benchmark
        // checks for that before using the panel.
        panel = QF::RCPtr<LSystemStatusPanel>(dynamic_cast<LSystemStatusPanel*>(
            QF::LControlFactory::Get().CreateChildControl(d, nullptr).Get()));
    }
    // Members are destroyed only after this body, so the panel is released by hand to make sure it
    // goes before the factory's registrations are cleared.
    ~StatusRoot()
    {
        panel = nullptr;
        QF::LControlFactory::Get().Clear();
    }
};

// Built on the first call, whichever benchmark makes it, and kept until the program exits.
StatusRoot& Root()
{
    static StatusRoot root;
    return root;
}

void BM_StatusPanelRefreshStatistics(benchmark::State& state)
{
    LSystemStatusPanel* panel = Root().panel.Get();
    if (!panel) {
        state.SkipWithError("the panel was not created");
        return;
    }
    for (auto _ : state)
        panel->RefreshStatistics();
}
BENCHMARK(BM_StatusPanelRefreshStatistics)->Unit(benchmark::kMicrosecond);

void BM_StatusPanelBaselineCPULoadUpdate(benchmark::State& state)
{
    // Called for its side effect: the board files must exist even when this benchmark is run by
    // itself.
    Root();
    QF::KB90::CPUStatistics statistics;
    for (auto _ : state)
        statistics.Update();
}
BENCHMARK(BM_StatusPanelBaselineCPULoadUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
