/*
 * Runs a push button: picks its look, toggles its value on clicks, keeps radio siblings exclusive,
 * repeats while held and plays a timed simulated click. Condition, value and enabled changes all
 * end in UpdateLook, which derives the look index from the current state. Simulated clicks and
 * auto-repeat advance in ProcessIdle and share one idle subscription through HoldIdle, so
 * whichever ends first must leave it in place for the other. SimulateClick only starts the press;
 * the click itself follows from ProcessIdle once the duration is over.
 */
#include "QFFramework/Controls/Button.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/Button.cpp";
constexpr int32_t kReturnKey = kKeyVirtual | (13 << 16);

double Now()
{
    // Scaled to match the repeat and click times, which are fractions such as 0.3 and 0.15.
    return GetAppTickCount() / 1000.0;
}
} // namespace

LButton::LButton(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

LButton::~LButton()
{
    mButtonHandlerRCPtr = nullptr;
}

QFRESULT LButton::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    // Only negative results are failures; after one, no handler is created, and the methods that
    // use it test for null.
    if (result < 0)
        return result;
    mButtonHandlerRCPtr = new LNotificationHandler<LButton>(this);
    const char* name = InternNotificationName("NID_SIMULATE_CLICK");
    if (!name) {
        AssertionFailure(kFile, 72);
        return result;
    }
    mButtonHandlerRCPtr->AddHandler(&LButton::OnSimulateClick, name);
    const RCPtr<LStringTable> params = mDescriptorRCPtr ? mDescriptorRCPtr->mCreateParamsRCPtr : nullptr;
    String value;
    // An absent identifier keeps the current setting; a present one switches it on only for "true"
    // in any letter case, and off for any other text.
    if (params && params->Lookup("AUTO_VALUE_SET", value))
        SetAutoValueSet(value.ToLower() == String("true"));
    if (params && params->Lookup("IS_RADIO", value))
        SetRadio(value.ToLower() == String("true"));
    return 0;
}

QFRESULT LButton::SetAutoValueSet(bool on)
{
    mAutoValueSet = on;
    return 0;
}

QFRESULT LButton::SetRadio(bool on)
{
    mIsRadio = on;
    return 0;
}

bool LButton::SetChecked(bool on)
{
    SetValue(on ? 1.0 : 0.0);
    // Read back after SetValue, so the caller learns the actual state and not the requested one.
    return IsOn();
}

QFRESULT LButton::UpdateLook()
{
    // While a simulated click runs, the look set by ShowSimulatedPress must stay; ProcessIdle
    // clears mClickActive before it calls this again.
    if (mIsPassive || mClickActive)
        return 0;
    const bool on = IsOn();
    if (!IsEnabled(true)) {
        SelectLook(on ? 13 : 6);
        return 0;
    }
    const uint32_t c = GetConditions();
    const bool over = (c & kCondHoverShown) != 0;
    const bool captured = (c & kCondCapture) != 0;
    const bool dragging = (c & kCondLeftDrag) != 0;
    enum
    {
        kNormal = 0,
        kHover = 1,
        kPressed = 2
    } state = kNormal;
    // Dragging off the button while it is held falls back to the hover look, unless
    // mKeepPressedLook is set.
    if (captured && dragging)
        state = over || mKeepPressedLook ? kPressed : kHover;
    else if (!captured && over)
        state = kHover;
    // Looks 0 to 2 are normal, hover and pressed, 3 to 5 the same with focus, 6 disabled; on adds
    // 7. Pressed, focused and on gives 2 + 3 + 7 = 12.
    int32_t look = state + (HasFocus() ? 3 : 0);
    if (on)
        look += 7;
    SelectLook(look);
    return 0;
}

void LButton::OnLeftClickHook(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    // A click can only switch a radio button on; it goes off when a sibling is chosen.
    if (mIsRadio)
        SetValue(1.0);
    else
        SetValue(IsOn() ? 0.0 : 1.0);
}

void LButton::OnValueChanged()
{
    // Only the button that went on clears its group. A sibling set to 0.0 is no longer on, so its
    // own pass through here does not walk the group again.
    if (mIsRadio && IsOn()) {
        if (RCPtr<LControl> parent = GetParent()) {
            for (int32_t i = parent->GetChildCount() - 1; i >= 0; --i) {
                RCPtr<LControl> child = parent->GetChild(i);
                auto* sibling = dynamic_cast<LButton*>(child.Get());
                if (sibling && sibling != this && sibling->mIsRadio)
                    sibling->SetValue(0.0);
            }
        } else {
            AssertionFailure(kFile, 118);
        }
    }
    UpdateLook();
}

void LButton::HoldIdle(bool hold)
{
    // The flag keeps subscribe and unsubscribe paired, however often callers ask for the same
    // state.
    if (hold == mHoldsIdle)
        return;
    mHoldsIdle = hold;
    hold ? SubscribeIdle() : UnsubscribeIdle();
}

void LButton::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (mAutoRepeat && p) {
        const uint32_t was = p->previousConditions, now = p->conditions;
        const bool pressedNow = (now & kCondLeftDown) && !(was & kCondLeftDown);
        if ((now & kCondHoverShown) && !(was & kCondHoverShown)) {
            mLastRepeatTick = Now(); // time spent outside while held does not count
        } else if (!pressedNow) {
            // Losing the capture ends the repeat, but a simulated click still running keeps the
            // idle subscription.
            if (!(now & kCondCapture) && (was & kCondCapture) && mRepeatRunning) {
                mRepeatRunning = false;
                if (!mClickActive)
                    HoldIdle(false);
            }
        } else if (IsEnabled(true)) {
            if (mRepeatRunning) {
                AssertionFailure(kFile, 90);
            } else {
                mRepeatRunning = true;
                HoldIdle(true);
                mLastRepeatTick = Now();
                // The first post goes out at once, the second after mRepeatDelay (0.3 by default),
                // later ones every mRepeatInterval (0.1).
                mRepeatTimeLeft = mRepeatDelay;
                PostNotification("NID_BUTTON_AUTOREPEAT");
            }
        }
    }
    UpdateLook();
}

void LButton::PerformClick()
{
    uint32_t buttons = 0;
    if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
        buttons = window->GetMouseButtons();
    OnLeftClick(LMouseButtonParam::Create(1, {0, 0}, 0, false, buttons, 0));
}

void LButton::SimulateClick()
{
    // Holds a reference so that a click handler dropping the button does not destroy it in
    // mid-call.
    RCPtr<LControl> self = Self();
    if (mClickActive) {
        // The running click completes now; its idle subscription serves the new one.
        if (mAutoRepeat)
            PostNotification("NID_BUTTON_AUTOREPEAT");
        PerformClick();
    }
    // Set before the focus changes, so that any UpdateLook from here on leaves the pressed look
    // alone.
    mClickActive = true;
    SetFocus(true);
    HoldIdle(true);
    mClickStartTime = Now();
    ShowSimulatedPress();
    Relayout();
}

void LButton::ProcessIdle()
{
    RCPtr<LControl> self = Self();
    if (mClickActive && Now() - mClickStartTime >= mClickDuration) {
        // State is settled before the notification and the click go out, so a handler that starts
        // another simulated click finds this one finished.
        mClickActive = false;
        if (!mRepeatRunning)
            HoldIdle(false);
        mClickStartTime = 0;
        UpdateLook();
        if (mAutoRepeat)
            PostNotification("NID_BUTTON_AUTOREPEAT");
        PerformClick();
    }
    // Tested after the click, whose handlers may have changed the state. Time counts down only
    // while the pointer is over an enabled button.
    if (mRepeatRunning && (GetConditions() & kCondHoverShown) && IsEnabled(true)) {
        const double now = Now();
        mRepeatTimeLeft -= now - mLastRepeatTick;
        mLastRepeatTick = now;
        if (mRepeatTimeLeft <= 0) {
            // Restarts the full interval and drops any overshoot: with 0.05 left and 0.25 elapsed,
            // one post goes out and the next is 0.1 away, with no burst to catch up.
            mRepeatTimeLeft = mRepeatInterval; // one post per tick at most
            PostNotification("NID_BUTTON_AUTOREPEAT");
        }
    }
}

QFRESULT LButton::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key && key->key.code == kReturnKey) {
        SimulateClick();
        return 0;
    }
    return 1;
}

NotificationHandlerResultCode LButton::OnSimulateClick(const RCPtr<LNotificationDistributor>&,
                                                       const ConstRCPtr<LNotification>&)
{
    if (IsEnabled(true))
        SimulateClick();
    // Nonzero even when disabled: the request counts as handled and HandleNotification does not
    // pass it to the base's table.
    return 1;
}

NotificationHandlerResultCode LButton::HandleNotification(const RCPtr<LNotificationDistributor>& source,
                                                          const ConstRCPtr<LNotification>& notification)
{
    if (!IsCreated() || !notification)
        return 0;
    if (mButtonHandlerRCPtr)
        if (const NotificationHandlerResultCode r = mButtonHandlerRCPtr->Handle(source, notification))
            return r;
    if (mNotificationHandlerRCPtr)
        return mNotificationHandlerRCPtr->Handle(source, notification);
    return 0;
}

void LButton::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                  const ConstRCPtr<LNotification>& notification)
{
    HandleNotification(source, notification);
}

QFRESULT LButton::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Handlers may sit in either table, so the name is removed from the button's own before the
    // base class does its part.
    if (mButtonHandlerRCPtr)
        mButtonHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

String LButton::GetToolTipText() const
{
    return const_cast<LButton*>(this)->CaptionOrToolTip();
}

bool LButton::ContainsPoint(const PointT<int>& point)
{
    // A passive button contains no point, so hit tests that ask here pass it by.
    return !mIsPassive && LControl::ContainsPoint(point);
}

void LButton::SetEnabled(bool enabled)
{
    LControl::SetEnabled(enabled);
    // The enabled state selects between the disabled looks and the others, so the look is chosen
    // again after the base has stored it.
    UpdateLook();
}

} // namespace QF
