#pragma once

// The panel on which the operator gives the verdict of a test only a person
// can judge (a signal heard, a pattern seen): pass and fail buttons. The
// verdict is the panel's parameter in the parameter tree; views embed it as
// "manualVerificationTest" and take it as their verification module.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/TestModule.h"

class LManualVerificationTestPanel : public QF::LPanel, public IManualVerificationTest, public QF::ITestModule
{
public:
    using QF::LPanel::LPanel;
    ~LManualVerificationTestPanel() override;

    QF::QFRESULT Initialize() override;
    // The verdict as the engine holds it (5 without engine).
    TestResult GetTestResult() override;
    // Asks for the verdict 0 (untested).
    void ResetTestResults() override;
    // A value from the parameter tree: the panel announces its result.
    int32_t SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                     bool fromDevice) override;
    using QF::LPanel::SetValue;
    virtual QF::QFRESULT OnParamValueChanged(const QF::ParamDescriptor& descriptor, const QF::Variant& value);

    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>& source,
                             const QF::ConstRCPtr<QF::LNotification>& notification) override;
    QF::QFRESULT Unsubscribe(const QF::RCPtr<QF::LNotificationDistributor>& distributor,
                             const char* name) override;

private:
    QF::NotificationHandlerResultCode OnButtonClicked(const QF::RCPtr<QF::LNotificationDistributor>& source,
                                                      const QF::ConstRCPtr<QF::LNotification>& notification);
    void SetVerdict(int8_t verdict, int missingMainControlLine);

    QF::RCPtr<QF::LNotificationHandler<LManualVerificationTestPanel>> mHandler;
    QF::RCPtr<QF::LButton> mPassButton;
    QF::RCPtr<QF::LButton> mFailButton;
};

// The direct child of that name as a panel (null, with assertions, when
// missing or of another class).
QF::RCPtr<LManualVerificationTestPanel> FindManualVerificationTestPanel(const QF::RCPtr<QF::LControl>& parent,
                                                                        const QF::String& name);
QF::RCPtr<IManualVerificationTest> FindManualVerificationTest(const QF::RCPtr<QF::LControl>& parent,
                                                              const QF::String& name);
