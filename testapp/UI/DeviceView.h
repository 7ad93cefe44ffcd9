#pragma once

// The application's device view, the skin's "viewDevice": the test screen
// whose tabs hold the three test groups, and the device's module in the
// parameter tree, which owns 96 parameter IDs and hands them to the groups.

#include "UI/KB90Common/KB90TestAppDeviceView.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QF {

class LDeviceView : public LKB90TestAppDeviceView, public IDevice
{
public:
    using LKB90TestAppDeviceView::LKB90TestAppDeviceView;

    void OnAttachedToRootWindow() override;
    void ProcessIdle() override;
    void ProcessResetPressed() override;
    void ProcessResetHoldShort() override;
    void ProcessResetHoldLong() override;

    RCPtr<IUITests> GetUITests() override;
    RCPtr<IDeviceTests> GetDeviceTests() override;
    RCPtr<ISystemTests> GetSystemTests() override;

    using LKB90TestAppDeviceView::GetValue;
    using LKB90TestAppDeviceView::SetValue;

    // Every test but the serial test: passed only when all of them passed.
    TestResult GetOverallResultWithoutSerialTest();

    // The two Return presses at start-up go out once per process; tests of
    // several views start the sequence again.
    static void RestartStartupKeysForTesting();

protected:
    void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules) override;
    void OnSubModuleTestResult(const RCPtr<ITestModule>& module) override;

private:
    // The selected test of the selected group; null (asserted) without one.
    RCPtr<LControl> CurrentTestPage(int line);
    // The remote start/stop test learns the board's two messages and its
    // sound card.
    void ConfigureRemoteControlTest();
    void SendStartupKey();
};

} // namespace QF
