#pragma once

// A drop-down control whose drop-down is its "popupMenu" child: pressing it
// shows the menu under the skin's placement, kept inside the top-level
// control, and an activated item closes it. Menus never remove this
// drop-down; they only hide it.

#include "QFFramework/Controls/DropDownControl.h"
#include "QFFramework/Controls/PopupMenu.h"

namespace QF {

class LComboMenu : public LDropDownControl
{
public:
    LComboMenu(const RCPtr<LControl>& parent, const String& name) : LDropDownControl(parent, name) {}
    ~LComboMenu() override;

    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    bool IsDropDownOpen() override;
    QFRESULT ShowDropDown(bool open) override;

    RCPtr<LPopupMenu> GetPopupMenu() const;

    NotificationHandlerResultCode OnPopupVisibility(const RCPtr<LNotificationDistributor>& source,
                                                    const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnPopupItemActivated(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>& n);

private:
    int32_t OpenLook();

    RCPtr<LNotificationHandler<LComboMenu>> mComboHandlerRCPtr;
    double mPopupBaseX = 0;
    PointT<double> mPressPoint;
};

} // namespace QF
