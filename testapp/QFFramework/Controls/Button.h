#pragma once

// The push button and the base of every clickable two-state control: one of
// fourteen looks from the pointer conditions, a value toggled by clicks on
// request, radio groups among siblings, auto-repeat while held and a timed
// simulated click (Return, or "NID_SIMULATE_CLICK" sent to it).

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LButton : public LControl
{
public:
    LButton(const RCPtr<LControl>& parent, const String& name);
    ~LButton() override;

    QFRESULT Initialize() override;
    void OnValueChanged() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void SetEnabled(bool enabled) override;
    void OnLeftClickHook(const RCPtr<LMouseButtonParam>& p) override;
    bool ContainsPoint(const PointT<int>& point) override;
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    void ProcessIdle() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    String GetToolTipText() const override;

    virtual QFRESULT SetAutoValueSet(bool on);
    virtual QFRESULT SetRadio(bool on);
    virtual bool SetChecked(bool on);
    virtual QFRESULT UpdateLook();
    virtual void SimulateClick();

    // The button's own table first, then the control base's; the table's
    // result (0 when nobody handled it).
    NotificationHandlerResultCode HandleNotification(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnSimulateClick(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& notification);

    bool IsOn() const { return GetValue() >= 0.5; }
    bool IsRadio() const { return mIsRadio; }
    bool IsAutoValueSet() const { return mAutoValueSet; }
    bool IsClickActive() const { return mClickActive; }

    // Set directly by owning controls (scroll bars, sliders, up-downs).
    bool mAutoRepeat = false;
    bool mIsPassive = false;
    bool mRepeatRunning = false;
    bool mKeepPressedLook = false;

protected:
    RCPtr<LNotificationHandler<LButton>> mButtonHandlerRCPtr;
    bool mAutoValueSet = false;
    bool mIsRadio = false;
    double mRepeatInterval = 0.1;
    double mRepeatDelay = 0.3;
    double mLastRepeatTick = 0;
    double mRepeatTimeLeft = 0;
    double mClickDuration = 0.15;
    double mClickStartTime = 0;
    bool mClickActive = false;

    // The pressed look a simulated click shows while it runs.
    virtual void ShowSimulatedPress() { SelectLook(IsOn() ? 9 : 2); }

private:
    void HoldIdle(bool hold);
    void PerformClick();
    bool mHoldsIdle = false;
};

} // namespace QF
