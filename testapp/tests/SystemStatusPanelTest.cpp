// The board's status panel over the test sysroot's kernel files: the texts
// it shows, the failure text per label, its refresh timing and the touches.

#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/ProgramControls.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "UI/KB90Common/SystemStatusPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using qm25ta::WriteSysrootFile;

// The labels the panel looks up by name. The same list supplies their text formats and their
// descriptors, so the two cannot drift apart.
const char* const kLabels[] = {"cpu0InfoLabel",         "cpu1InfoLabel",         "cpu2InfoLabel",
                               "cpu3InfoLabel",         "memoryClockLabel",      "gpuClockLabel",
                               "tempThermalZone1Label", "tempThermalZone2Label", "activeTouchesLabel"};

// One /proc/stat line per CPU: user nice system idle iowait irq softirq.
std::string Stat(const std::vector<std::vector<int>>& cpus)
{
    // The summary line comes first, as in the kernel's file. Its zeros differ from the sums of the
    // CPU lines, so a panel that read it by mistake would show wrong loads.
    std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (size_t i = 0; i < cpus.size(); ++i) {
        text += "cpu" + std::to_string(i);
        for (int v : cpus[i])
            text += " " + std::to_string(v);
        // A row supplies seven counters; three zeros bring it to the ten fields of the summary
        // line.
        text += " 0 0 0\n";
    }
    return text;
}

struct StatusPanel : testing::Test
{
    StatusPanel()
    {
        qm25ta::RegisterProgramControls();
        // Every label gets the format "[%s]", so the brackets in an expected text prove that the
        // label's own format was applied.
        for (const char* name : kLabels)
            LControlFactory::Get().RegisterStringTable(
                String((std::string("TestApp.SystemStatusPanel.KB90|") + name).c_str()),
                LStringTable::Create({{"LABEL", String("[%s]")}}));
        // The failure text is registered under the application name and "status", the name Make
        // gives to the panel.
        LControlFactory::Get().RegisterStringTable(
            String(
                (std::string(LControlFactory::Get().GetApplicationName().GetCString()) + "|status").c_str()),
            LStringTable::Create({{"VALUE_FAILED_TO_READ", String("n/a")}}));
        // CPU 2 runs at another speed than the rest, which shows up a label that reads the wrong
        // CPU's file. The files hold kHz, so 1416000 appears as 1.4 GHz.
        for (int cpu = 0; cpu < 4; ++cpu)
            WriteSysrootFile("/sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                                 "/cpufreq/scaling_cur_freq",
                             cpu == 2 ? "1416000\n" : "600000\n");
        WriteSysrootFile("/sys/kernel/debug/clk/ddrphy/clk_rate", "792000000\n");
        WriteSysrootFile("/sys/class/devfreq/ffa30000.gpu/cur_freq", "200000000\n");
        WriteSysrootFile("/sys/class/thermal/thermal_zone1/temp", "41500\n");
        WriteSysrootFile("/sys/class/thermal/thermal_zone2/temp", "38000\n");
        // All counters start at zero, so the figures a test writes later are also the ticks gone
        // by since this sample.
        WriteSysrootFile("/proc/stat", Stat({{0, 0, 0, 0, 0, 0, 0},
                                             {0, 0, 0, 0, 0, 0, 0},
                                             {0, 0, 0, 0, 0, 0, 0},
                                             {0, 0, 0, 0, 0, 0, 0}}));
    }
    ~StatusPanel() override
    {
        // The panel is let go first, then taken out of the window, and the window follows before
        // the factory is cleared. A test that never called Show has no window. remove_all also
        // accepts a single file or a path that is already gone.
        panel = nullptr;
        if (window)
            window->SetRootControl(nullptr);
        window = nullptr;
        LControlFactory::Get().Clear();
        for (const char* folder : {"/sys/devices/system/cpu", "/sys/kernel/debug/clk", "/sys/class/devfreq",
                                   "/sys/class/thermal", "/proc/stat"})
            fs::remove_all(qm25ta::SysrootPath(folder));
    }
    // Creates the panel with its labels, except the one named. The default empty name matches
    // none, so all nine are made.
    RCPtr<LSystemStatusPanel> Make(const char* without = "")
    {
        auto d = LControlDescriptor::Create(String("TestApp.SystemStatusPanel.KB90"), String("status"));
        for (const char* name : kLabels)
            if (std::string(name) != without)
                qm25ta::LooksDescriptor("Framework.Label", name, {}, 1, {}, d);
        return RCPtr<LSystemStatusPanel>(
            dynamic_cast<LSystemStatusPanel*>(LControlFactory::Get().CreateChildControl(d, nullptr).Get()));
    }
    void Show()
    {
        panel = Make();
        ASSERT_TRUE(panel);
        window = LRootWindow::Create();
        // The panel needs a root window to count touches; the last step below then puts it on the
        // fixture's clock.
        window->SetRootControl(RCPtr<LControl>(panel.Get()));
        panel->SetMillisecondSource([this] { return now; });
    }
    std::string Text(const char* name) const
    {
        return panel->FindChildByName(String(name))->GetLabel().GetCString();
    }

    RCPtr<LSystemStatusPanel> panel;
    RCPtr<LRootWindow> window;
    uint32_t now = 1000;
};

TEST_F(StatusPanel, ShowsEachValueInItsLabelsFormat)
{
    Show();
    // CPU 2: idle 30 of 120 is 75 %; CPU 1: idle 1 of 3 truncates to 67 %;
    // CPU 3 had no tick at all.
    WriteSysrootFile("/proc/stat", Stat({{10, 0, 0, 10, 0, 0, 0},
                                         {1, 0, 1, 1, 0, 0, 0},
                                         {50, 10, 20, 30, 10, 0, 0},
                                         {0, 0, 0, 0, 0, 0, 0}}));
    panel->ProcessIdle();
    // Waiting for I/O counts as busy time. The five counters add up to 120 with 30 idle, so 25 %
    // is idle and 75 % is load; with the 10 of iowait taken as idle it would be 67 %. For CPU 1
    // the idle share of 33.3 is cut to 33, which leaves 67.
    EXPECT_EQ(Text("cpu2InfoLabel"), "[1.4 GHz  75%]");
    EXPECT_EQ(Text("cpu1InfoLabel"), "[0.6 GHz  67%]");
    EXPECT_EQ(Text("cpu0InfoLabel"), "[0.6 GHz  50%]");
    EXPECT_EQ(Text("cpu3InfoLabel"), "[0.6 GHz   0%]") << "no tick between two samples divides nothing";
    // The clock files hold Hz: the memory clock is shown in MHz with three decimals and the GPU
    // clock with none. Temperatures are in thousandths of a degree, so 41500 becomes 41.5.
    EXPECT_EQ(Text("memoryClockLabel"), "[792.000 MHz]");
    EXPECT_EQ(Text("gpuClockLabel"), "[200 MHz]");
    EXPECT_EQ(Text("tempThermalZone1Label"), "[41.5 C]");
    EXPECT_EQ(Text("tempThermalZone2Label"), "[38.0 C]");
    EXPECT_EQ(Text("activeTouchesLabel"), "[0]");

    // A file that is gone fails its own label only, and the next refresh
    // tries again.
    fs::remove(qm25ta::SysrootPath("/sys/class/devfreq/ffa30000.gpu/cur_freq"));
    // The statistics are read again after 500 ms, so without this step the label would still show
    // the old clock.
    now += 500;
    panel->ProcessIdle();
    EXPECT_EQ(Text("gpuClockLabel"), "[n/a]");
    EXPECT_EQ(Text("memoryClockLabel"), "[792.000 MHz]");
    WriteSysrootFile("/sys/class/devfreq/ffa30000.gpu/cur_freq", "300000000\n");
    now += 500;
    panel->ProcessIdle();
    EXPECT_EQ(Text("gpuClockLabel"), "[300 MHz]");
}

TEST_F(StatusPanel, TouchesRefreshEvery5msAndStatisticsEvery500ms)
{
    Show();
    // The first idle call refreshes at time 1000 and so fixes the start from which the intervals
    // below are counted.
    panel->ProcessIdle();
    // Each call offers a new temperature: the label shows it only when the
    // statistics were refreshed at that call.
    std::vector<int> refreshedAt;
    for (int call = 1; call <= 10; ++call) {
        // Call 1 offers 41 degrees and call 10 offers 50, so a label that matches can only have
        // been read at this very call.
        const std::string degrees = std::to_string(40 + call);
        WriteSysrootFile("/sys/class/thermal/thermal_zone1/temp", degrees + "000\n");
        now += 100;
        panel->ProcessIdle();
        if (Text("tempThermalZone1Label") == "[" + degrees + ".0 C]")
            refreshedAt.push_back(call);
    }
    // With 100 ms per call, 500 ms are reached at call 5 and again at call 10.
    EXPECT_EQ(refreshedAt, (std::vector<int>{5, 10}));

    // Pointers holding button bit 0 count; one with only bit 1 does not.
    window->ProcessMouseButton(0, 1, 0, {2000, 2000}, 0);
    window->ProcessMouseButton(0, 1, 0, {2000, 2000}, 3);
    // Pointer 3 already holds bit 0 and still counts after this call. The total of 2 is therefore
    // pointers 0 and 3, while pointer 5 has bit 1 alone.
    window->ProcessMouseButton(0, 2, 0, {2000, 2000}, 3);
    window->ProcessMouseButton(0, 2, 0, {2000, 2000}, 5);
    now += 3;
    panel->ProcessIdle();
    EXPECT_EQ(Text("activeTouchesLabel"), "[0]") << "3 ms after the last touches refresh";
    // 3 + 2 makes the 5 ms after which the touches are counted again.
    now += 2;
    panel->ProcessIdle();
    EXPECT_EQ(Text("activeTouchesLabel"), "[2]");
}

TEST_F(StatusPanel, AMissingLabelIsNamedAndNoRootWindowFailsTheTouches)
{
    // Creation must throw and name the absent child; getting past Make is reported as a failure.
    try {
        Make("tempThermalZone2Label");
        ADD_FAILURE() << "created without its label";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot find child tempThermalZone2Label"), std::string::npos)
            << e.what();
    }
    // Made without Show, so the panel has no root window to ask for pointers. The touches label
    // then shows the failure text, and an assertion is raised.
    panel = Make();
    ASSERT_TRUE(panel);
    qm25ta::AssertionRecorder assertions;
    panel->RefreshActiveTouches();
    EXPECT_EQ(Text("activeTouchesLabel"), "[n/a]");
    EXPECT_TRUE(assertions.Has("UI/KB90Common/SystemStatusPanel", 262));
}

TEST_F(StatusPanel, RefreshesOnlyWhileShown)
{
    Show();
    // Tells the panel about a change of its condition bits; 0x800 is the one that stands for being
    // shown.
    auto visibility = [&](uint32_t before, uint32_t after) {
        panel->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(before, after, {})));
    };
    // One request from Initialize; hidden withdraws it, shown adds it back.
    const int32_t requests = panel->GetIdleRequestCount();
    visibility(0x800, 0);
    EXPECT_EQ(panel->GetIdleRequestCount(), requests - 1);
    // Bit 0x800 is the same on both sides in these two calls, so the request must be neither
    // withdrawn a second time nor added again.
    visibility(0, 0);
    visibility(0x801, 0x801);
    EXPECT_EQ(panel->GetIdleRequestCount(), requests - 1);
    visibility(0, 0x800);
    EXPECT_EQ(panel->GetIdleRequestCount(), requests);
}

} // namespace
