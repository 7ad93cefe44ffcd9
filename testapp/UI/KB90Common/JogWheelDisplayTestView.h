#pragma once

// The jog-wheel display test: a thin front end of the test engine, which
// brings up the displays and steps through their pictures on the encoder.
// The view switches the engine with its visibility and shows the engine's
// state: a waiting label until the displays answer, and the verdict panel
// when the engine asks for it.

#include "QFFramework/Controls/Label.h"
#include "Engine/KB90Common/JogWheelDisplayTestEngine.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/TestModuleView.h"

namespace QF {

class LJogWheelDisplayTestView : public LTestModuleView, public IWheelDisplayTest
{
public:
    using LTestModuleView::LTestModuleView;
    ~LJogWheelDisplayTestView() override;

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // The results first, then the engine back to its first subtest.
    void ResetTestResults() override;
    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    const RCPtr<LJogWheelDisplayTestEngine>& GetEngine() const { return mEngine; }

    NotificationHandlerResultCode
    OnJogWheelDisplayTestEngineChanged(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification);

private:
    void OnTestEngineStateChanged(int32_t state);
    void SetWaitingForDisplays(bool waiting);
    void SetVerificationPanelVisible(bool visible);
    static void Trace(const char* text);

    RCPtr<LNotificationHandler<LJogWheelDisplayTestView>> mHandler;
    RCPtr<LLabel> mWaitingLabel;
    RCPtr<LJogWheelDisplayTestEngine> mEngine;
};

} // namespace QF
