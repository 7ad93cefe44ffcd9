#pragma once

// The tabbed view at the top of the test screen: a reset button (a press
// resets the sub-test on show, a hold of more than three seconds every test
// of the view) and the "diagnostic" tab made visible. The board's device
// view derives from it.

#include "QFFramework/Controls/Button.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"

#include <cstdint>
#include <functional>

namespace QF {

// The main control's status view; a placeholder here.
class LStatusView : public virtual LRefCountedObject
{
};

class LTestAppDeviceView : public LTabControlTestModuleView
{
public:
    LTestAppDeviceView(const RCPtr<LControl>& parent, const String& name);
    ~LTestAppDeviceView() override;

    QFRESULT Initialize() override;
    void ProcessIdle() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    virtual RCPtr<LStatusView> GetStatusView() const { return mStatusView; }
    // Resets the sub-test on show: the selected page's selected inner page.
    virtual void ProcessResetPressed();
    virtual void ProcessResetHoldShort() {}
    virtual void ProcessResetHoldLong() { ResetTestResults(); }

    // Called by the main control; nothing to do here.
    void NotifyFlag(bool) {}
    void NotifyText(const String&) {}
    int32_t NotifyRefresh(int32_t) { return 0; }

    // The application clock the holds are measured on (tests inject one).
    void SetTickSource(std::function<uint32_t()> source);

private:
    NotificationHandlerResultCode OnResetButtonPressed(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnResetButtonReleased(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LTestAppDeviceView>> mDeviceHandler;
    RCPtr<LStatusView> mStatusView;
    RCPtr<LButton> mResetButton;
    // A flag of its own and an unsigned difference: a signed time with
    // "not above 0 means up" stops holds after 24.8 days of uptime.
    bool mResetPressed = false;
    uint32_t mResetPressTime = 0;
    bool mShortHoldDone = false;
    bool mLongHoldDone = false;
    std::function<uint32_t()> mTicks;
};

} // namespace QF
