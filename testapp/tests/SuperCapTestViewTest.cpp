// The super-capacitor test as the technician runs it: the supply pulled and
// plugged back while the view polls the power voltage every 20 ms, the test
// state written through the main control and shown as the device reports it.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/BoardViewHarness.h"
#include "tests/support/FakeBoard.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "UI/KB90Common/SuperCapTestView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace QF;

// The path as the device knows it; the tests write and remove it below the test sysroot through
// SysrootPath.
constexpr const char* kPowerFile = "/sys/bus/iio/devices/iio:device0/in_voltage0_raw";

// Puts the view on a clock and a power file that the test controls, and records the module states
// announced for it. Build has to run first, because Tick, Label and Bar use the window and view it
// sets up.
class SupercapPage : public qm25ta::BoardViewHarness
{
protected:
    // The recorder leaves the notification center and the view is released before the harness
    // takes its own objects down. The recorder is still null when Build stopped early. Removing
    // the power file keeps a reading from leaking into the next test.
    void TearDown() override
    {
        if (recorder)
            recorder->Unsubscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                                  kNID_PARAM_MODULE_STATE_CHANGE);
        recorder = nullptr;
        view = nullptr;
        BoardViewHarness::TearDown();
        std::filesystem::remove(qm25ta::SysrootPath(kPowerFile));
    }
    void Build(const char* raw)
    {
        // The reading is in place before the page exists, so the first poll already finds it. A
        // null text stands for an unreadable supply.
        Power(raw);
        // The descriptors have to be complete before Create turns the tree into controls. The
        // labels and the bar hang below the page, and the overlay hangs below the bar.
        auto page = qm25ta::LooksDescriptor("TestApp.System.SupercapTestView", "supercapTest", {}, 1, {},
                                            mainDescriptor);
        qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", "testStatusLabel", {}, 4, {}, page);
        qm25ta::LooksDescriptor("Framework.Label", "instructionsLabel", {}, 1, {}, page);
        qm25ta::LooksDescriptor("Framework.Label", "externalPowerStateLabel", {}, 1, {}, page);
        auto bar =
            qm25ta::LooksDescriptor("Framework.ProgressBar", "supercapLifeProgressBar", {}, 1, {}, page);
        qm25ta::LooksDescriptor("Framework.ProgressBar.ActiveOverlay", "activeOverlay", {}, 2, {}, bar);
        Create();
        view = RCPtr<LSuperCapTestView>(
            dynamic_cast<LSuperCapTestView*>(main->FindChildByName(String("supercapTest")).Get()));
        ASSERT_TRUE(view);
        // The view reads the fixture's clock from here on, so elapsed time is exactly what Tick
        // adds and no test has to sleep.
        view->SetMillisecondSource([this] { return now; });
        id = FirstIdOf<LSuperCapTest>();
        view->Init(nullptr, id, 0);
        // Subscribed before Attach, so that a state written as soon as the view starts working
        // would be recorded as well.
        recorder = RCPtr<qm25ta::ParamChangeRecorder>(new qm25ta::ParamChangeRecorder(id));
        recorder->Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                            kNID_PARAM_MODULE_STATE_CHANGE);
        Attach();
    }
    void Power(const char* raw)
    {
        if (raw)
            qm25ta::WriteSysrootFile(kPowerFile, std::string(raw) + "\n");
        else
            std::filesystem::remove(qm25ta::SysrootPath(kPowerFile));
    }
    // One idle pass `ms` later; the engine's announcements are delivered.
    void Tick(int64_t ms)
    {
        // The clock moves before the idle pass, because the view compares it with its last poll to
        // decide whether 20 ms have gone by.
        now += ms;
        window->DispatchKeyParams(true);
        Drain();
    }
    std::string Label(const char* name)
    {
        return view->FindChildByName(String(name))->GetLabel().GetCString();
    }
    double Bar() { return view->FindChildByName(String("supercapLifeProgressBar"))->GetValue(); }

    RCPtr<LSuperCapTestView> view;
    RCPtr<qm25ta::ParamChangeRecorder> recorder;
    int32_t id = 0;
    int64_t now = 1000;
};

TEST_F(SupercapPage, APullWritesTestingOnceAndTheReturnPassed)
{
    Build("600");
    EXPECT_EQ(Label("instructionsLabel"), "LABEL_DISCONNECT_POWER_SUPPLY");
    EXPECT_EQ(Label("externalPowerStateLabel"), "LABEL_EXTERNAL_POWER_UNKNOWN");
    // One step of the supply: the raw text in the file, the milliseconds until the next idle pass,
    // and what must then have been written and shown. The states are 3 for testing, 2 for passed
    // and 0 for untested.
    struct Reading
    {
        const char* raw;
        int64_t after;
        std::vector<int> written;
        const char* power;
        double bar;
    };
    // A raw value of 469 still counts as connected and 468 as pulled. The bar shows raw / 670 and
    // stops at 1.0, so 700 fills it just as 670 does. In the second row 19 ms have passed, so the
    // bar keeps 469 / 670; one more millisecond makes the poll due. The unreadable row leaves the
    // running test as it is, so the 500 after it still completes the pull begun at 0.
    const std::vector<Reading> readings = {
        {"469", 20, {}, "LABEL_EXTERNAL_POWER_CONNECTED", 469.0 / 670},
        {"468", 19, {}, "LABEL_EXTERNAL_POWER_CONNECTED", 469.0 / 670}, // too soon: skipped
        {"468", 1, {3}, "LABEL_EXTERNAL_POWER_DISCONNECTED", 468.0 / 670},
        {"100", 20, {}, "LABEL_EXTERNAL_POWER_DISCONNECTED", 100.0 / 670}, // still pulled: once
        {"700", 20, {2}, "LABEL_EXTERNAL_POWER_CONNECTED", 1.0},
        {"670", 20, {}, "LABEL_EXTERNAL_POWER_CONNECTED", 1.0},
        {"0", 20, {3}, "LABEL_EXTERNAL_POWER_DISCONNECTED", 0.0}, // a new pull
        {nullptr, 20, {}, "LABEL_EXTERNAL_POWER_UNKNOWN", 0.0},   // unreadable: no move
        {"500", 20, {2}, "LABEL_EXTERNAL_POWER_CONNECTED", 500.0 / 670},
    };
    for (const Reading& r : readings) {
        const std::string what = r.raw ? r.raw : "unreadable";
        // Cleared for each step, so the comparison below sees the states written in this step
        // alone.
        recorder->values.clear();
        Power(r.raw);
        Tick(r.after);
        EXPECT_EQ(recorder->values, r.written) << what;
        EXPECT_EQ(Label("externalPowerStateLabel"), r.power) << what;
        EXPECT_DOUBLE_EQ(Bar(), r.bar) << what;
    }
    EXPECT_EQ(view->GetTestResult(), ITestModule::Passed);
    EXPECT_EQ(Label("testStatusLabel"), "LABEL_PASSED") << "the device's value shows";
    // The look index follows the state value, here 2 for passed.
    EXPECT_EQ(view->FindChildByName(String("testStatusLabel"))->GetActiveLookIndex(), 2);
    EXPECT_EQ(view->FindChildByName(String("supercapLifeProgressBar"))
                  ->FindChildByName(String("activeOverlay"))
                  ->GetActiveLookIndex(),
              1);
}

TEST_F(SupercapPage, StartedWithTheSupplyPulledItTestsAtOnceAndResetWritesUntested)
{
    // 300 is below the limit of 469, so the very first poll counts as a pull, though no connected
    // reading came before it.
    Build("300");
    Tick(20);
    EXPECT_EQ(recorder->values, (std::vector<int>{3}));
    EXPECT_EQ(Label("instructionsLabel"), "LABEL_CONNECT_POWER_SUPPLY");
    EXPECT_EQ(Label("testStatusLabel"), "LABEL_TESTING");
    Power("670");
    Tick(20);
    // The recorder is not cleared in this test, so the expected lists grow: testing, passed, then
    // untested after the reset.
    EXPECT_EQ(recorder->values, (std::vector<int>{3, 2}));
    view->ResetTestResults();
    // The reset goes through the device as well; its announcement has to be delivered before
    // recorder and label show it.
    Drain();
    EXPECT_EQ(recorder->values, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(Label("testStatusLabel"), "LABEL_UNTESTED");

    // Shown again while attached, then hidden: no polling.
    view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0, 0x800, {})));
    // The first call sets the bit 0x800 and this one clears it, which must end the polling.
    view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0x800, 0, {})));
    EXPECT_FALSE(view->IsPolling());
    // 100 would count as a new pull, and 100 ms is five polling intervals, so a view that still
    // polled would add a fourth state.
    Power("100");
    Tick(100);
    EXPECT_EQ(recorder->values.size(), 3u);
}

} // namespace
