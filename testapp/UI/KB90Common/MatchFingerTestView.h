#pragma once

// The second touch panel sub-test: the operator taps every target; a tapped
// target shows its touched look and the test passes once all are touched.
// The verdict lives in the parameter tree, written through the main control.

#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/MultiLookLabel.h"
#include "UI/TestAppCommon/TestModuleView.h"

namespace QF {

class LMatchFingerTestView : public LTestModuleView, public IMatchFingerTest
{
public:
    using LTestModuleView::LTestModuleView;
    ~LMatchFingerTestView() override;

    // Each time the view becomes visible the test starts again.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // The value the engine holds for the module (5 without engine).
    TestResult GetTestResult() override;
    // Unmarks every target and writes 0.
    void ResetTestResults() override;
    // A value from the device shows on the targets; nothing is written back.
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LTestModuleView::SetValue;
    virtual void UpdateResult();

    int32_t GetTargetCount() const { return mTargets.GetCount(); }
    RCPtr<LMultiLookLabel> GetTarget(int32_t index) const
    {
        return index >= 0 && index < mTargets.GetCount() ? mTargets.GetData()[index] : nullptr;
    }

    NotificationHandlerResultCode OnTargetClicked(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& notification);

private:
    void WriteResult(int8_t value, int line);

    RCPtr<LNotificationHandler<LMatchFingerTestView>> mHandler;
    RCPtrArray<LMultiLookLabel, 1u, 0u> mTargets;
};

} // namespace QF
