/*
 * Turns presses and focus changes into calls of the subclass's ShowDropDown. A press on an open
 * part runs through three steps tied together by two flags: SetFocus closes the part and sets
 * mClosedOnFocus, OnOwnMouseDown turns that into mIgnoreNextPress, and OnConditionsChanged uses
 * the flag up instead of opening the part again. This works only if the calls come in that order.
 */
#include "QFFramework/Controls/DropDownControl.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/DropDownControl.cpp";
}

LDropDownControl::~LDropDownControl()
{
    mDropDownHandlerRCPtr = nullptr;
}

QFRESULT LDropDownControl::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    mDropDownHandlerRCPtr = new LNotificationHandler<LDropDownControl>(this);
    if (mDropDownHandlerRCPtr->Subscribe(&LDropDownControl::OnOwnMouseDown,
                                         RCPtr<LNotificationDistributor>(this),
                                         InternNotificationName("NID_MOUSE_DOWN")) < 0)
        AssertionFailure(kFile, 26);
    return result;
}

QFRESULT LDropDownControl::KillFocus()
{
    ShowDropDown(false);
    return LControl::KillFocus();
}

QFRESULT LDropDownControl::SetFocus(bool forward)
{
    const QFRESULT result = LControl::SetFocus(forward);
    // The drop-down part itself is taking the focus, so closing it here would undo the opening.
    if (mFocusingDropDown)
        return result;
    if (IsDropDownOpen()) {
        ShowDropDown(false);
        mClosedOnFocus = true;
    } else {
        mClosedOnFocus = false;
    }
    return result;
}

void LDropDownControl::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    // What counts is the change from up to down; further condition changes while the button stays
    // held do nothing.
    if (!p || !(p->conditions & kCondLeftDown) || (p->previousConditions & kCondLeftDown))
        return;
    if (!mIgnoreNextPress)
        ShowDropDown(true);
    else
        mIgnoreNextPress = false;
}

NotificationHandlerResultCode LDropDownControl::OnOwnMouseDown(const RCPtr<LNotificationDistributor>&,
                                                               const ConstRCPtr<LNotification>&)
{
    if (IsNotFocusable(true))
        AssertionFailure(kFile, 58);
    if (mClosedOnFocus)
        mIgnoreNextPress = true;
    return 0;
}

void LDropDownControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                           const ConstRCPtr<LNotification>& notification)
{
    // The own subscriptions come first; whatever they leave unhandled, or arrives before creation,
    // goes to the base.
    if (IsCreated() && mDropDownHandlerRCPtr && notification &&
        mDropDownHandlerRCPtr->Handle(source, notification))
        return;
    LControl::ReceiveNotification(source, notification);
}

QFRESULT LDropDownControl::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mDropDownHandlerRCPtr)
        mDropDownHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

} // namespace QF
