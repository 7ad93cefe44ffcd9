#pragma once

// The super-capacitor test: the operator pulls the board's external supply
// and plugs it back while the view watches the power voltage; a pull sets
// the test to testing, the return to passed. The state lives in the
// module's parameter; the status label follows what the device reports.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/ProgressBar.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/TestModule.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include <cstdint>
#include <functional>

class LSuperCapTestView : public QF::LControl, public ISuperCapTest, public QF::ITestModule
{
public:
    using QF::LControl::LControl;
    ~LSuperCapTestView() override;

    // Polling runs only while the view is shown.
    void OnConditionsChanged(const QF::RCPtr<QF::LConditionsParam>& conditions) override;
    void OnAttachedToRootWindow() override;
    // At most every 20 ms: reads the power voltage and moves the test on.
    void ProcessIdle() override;
    QF::QFRESULT Initialize() override;
    // The parameter as the engine holds it (5 without engine).
    TestResult GetTestResult() override;
    // Writes untested and announces the result.
    void ResetTestResults() override;
    // The device's value shows on the status label; the result is announced.
    int32_t SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                     bool fromDevice) override;
    using QF::LControl::SetValue;

    bool IsWaitingForDisconnect() const { return mWaitingForDisconnect; }
    bool IsPolling() const { return mPolling; }
    // The millisecond counter the polling is paced by (tests inject one).
    void SetMillisecondSource(std::function<int64_t()> source);

private:
    void UpdatePower();
    void SetPolling(bool on);
    void WriteState(int8_t value, int line);

    QF::RCPtr<QF::LTestStatusMultiLookLabel> mTestStatusLabel;
    QF::RCPtr<QF::LLabel> mInstructionsLabel;
    QF::RCPtr<QF::LLabel> mExternalPowerLabel;
    QF::RCPtr<QF::LProgressBar> mChargeBar;
    bool mWaitingForDisconnect = true;
    bool mPolling = false;
    int64_t mLastUpdate = 0;
    std::function<int64_t()> mMilliseconds;
};
