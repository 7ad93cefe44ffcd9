#pragma once

// The versions test of the system page: the versions of the device's
// components shown for the operator to compare, and the verification panel
// on which the operator passes or fails them.

#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TestModuleView.h"

class LVersionsTestView : public QF::LTestModuleView, public IVersionTest
{
public:
    using QF::LTestModuleView::LTestModuleView;
    ~LVersionsTestView() override;

    QF::QFRESULT Initialize() override;
    void OnConditionsChanged(const QF::RCPtr<QF::LConditionsParam>& conditions) override;
    // Refreshes the versions on show, resets the verdict, announces.
    void ResetTestResults() override;
    // The child "manualVerificationTest" (null, with an assertion, when
    // missing).
    QF::RCPtr<IManualVerificationTest> GetManualVerificationTest() override;
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>& source,
                             const QF::ConstRCPtr<QF::LNotification>& notification) override;
    QF::QFRESULT Unsubscribe(const QF::RCPtr<QF::LNotificationDistributor>& distributor,
                             const char* name) override;
    using IVersionTest::SetValue;
    using QF::LTestModuleView::SetValue;

    void RefreshVersions();

private:
    QF::RCPtr<QF::LNotificationHandler<LVersionsTestView>> mHandler;
};
