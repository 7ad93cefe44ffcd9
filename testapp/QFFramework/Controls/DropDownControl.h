#pragma once

// The base of every control that opens a drop-down part when pressed: a
// press opens it, a press while it is open closes it, and losing the focus
// to a control outside closes it.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LDropDownControl : public LControl
{
public:
    LDropDownControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
    ~LDropDownControl() override;

    QFRESULT Initialize() override;
    QFRESULT KillFocus() override;
    QFRESULT SetFocus(bool forward) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    virtual bool IsDropDownOpen() = 0;
    virtual QFRESULT ShowDropDown(bool open) = 0;

    NotificationHandlerResultCode OnOwnMouseDown(const RCPtr<LNotificationDistributor>& source,
                                                 const ConstRCPtr<LNotification>& n);

protected:
    RCPtr<LNotificationHandler<LDropDownControl>> mDropDownHandlerRCPtr;
    bool mClosedOnFocus = false;
    bool mIgnoreNextPress = false;
    bool mFocusingDropDown = false; // set while the drop-down part itself takes the focus
};

} // namespace QF
