#include "QFFramework/Controls/ComboMenu.h"

#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/ComboMenu.cpp";
}

LComboMenu::~LComboMenu()
{
    mComboHandlerRCPtr = nullptr;
}

RCPtr<LPopupMenu> LComboMenu::GetPopupMenu() const
{
    RCPtr<LControl> child = FindChildByName(String("popupMenu"));
    auto* menu = dynamic_cast<LPopupMenu*>(child.Get());
    if (!menu)
        AssertionFailure("Controls/ComboMenu.h", 81);
    return RCPtr<LPopupMenu>(menu);
}

QFRESULT LComboMenu::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return QF_E_FAIL;
    mComboHandlerRCPtr = new LNotificationHandler<LComboMenu>(this);
    RCPtr<LPopupMenu> menu = GetPopupMenu();
    if (!menu)
        return 0;
    const RCPtr<LNotificationDistributor> source(menu.Get());
    if (mComboHandlerRCPtr->Subscribe(&LComboMenu::OnPopupVisibility, source,
                                      InternNotificationName("NID_VISIBLITY_CONDITION_CHANGE")) < 0)
        AssertionFailure(kFile, 33);
    if (mComboHandlerRCPtr->Subscribe(&LComboMenu::OnPopupItemActivated, source,
                                      InternNotificationName("NID_ITEM_ACTIVATED")) < 0)
        AssertionFailure(kFile, 34);
    menu->SetTransient(false); // closing only hides it
    return 0;
}

QFRESULT LComboMenu::OnCreated()
{
    if (RCPtr<LPopupMenu> menu = GetPopupMenu()) {
        AxisPlacement position;
        bool docked = false;
        PlacementReference size;
        menu->GetAxisPlacement(0, position, docked, size);
        mPopupBaseX = position.mPosition.mAbs;
        if (menu->IsNotFocusable(false))
            AssertionFailure(kFile, 53);
    }
    return 0;
}

int32_t LComboMenu::OpenLook()
{
    return IsDropDownOpen() ? 2 : (GetConditions() & kCondHover) ? 1 : 0;
}

void LComboMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (!p)
        return;
    if (IsEnabled(true)) {
        SelectLook(OpenLook());
        const bool hoverChanged = ((p->previousConditions ^ p->conditions) & kCondHover) != 0;
        if (hoverChanged && (p->conditions & kCondHover)) {
            RCPtr<LControl> parent = GetParent();
            if (!parent) {
                AssertionFailure(kFile, 175);
            } else {
                RCPtr<LComboMenu> open;
                for (int32_t i = parent->GetChildCount() - 1; i >= 0 && !open; --i)
                    if (auto* sibling = dynamic_cast<LComboMenu*>(parent->GetChild(i).Get()))
                        if (sibling->IsDropDownOpen())
                            open = RCPtr<LComboMenu>(sibling);
                if (open && open.Get() != this) {
                    open->ShowDropDown(false);
                    ShowDropDown(true);
                }
            }
        }
    } else {
        SelectLook(3);
    }
    if ((p->conditions & kCondLeftDown) && !(p->previousConditions & kCondLeftDown)) {
        mPressPoint = p->pointerPosition;
        if (RCPtr<LPopupMenu> menu = GetPopupMenu()) {
            mPressPoint.x -= menu->GetRect().x;
            mPressPoint.y -= menu->GetRect().y;
        }
    }
    LDropDownControl::OnConditionsChanged(p);
}

bool LComboMenu::IsDropDownOpen()
{
    RCPtr<LControl> child = FindChildByName(String("popupMenu"));
    return child && child->IsVisible(false) && child->GetRect().width > 0 && child->GetRect().height > 0;
}

QFRESULT LComboMenu::ShowDropDown(bool open)
{
    RCPtr<LPopupMenu> menu = GetPopupMenu();
    if (!menu) {
        AssertionFailure(kFile, 123);
        return 0;
    }
    // Shown first: a hidden menu has no size to keep inside.
    menu->SetVisible(open);
    if (open) {
        RCPtr<LControl> top = GetTopLevelControl();
        const double topWidth = top ? top->GetRect().width : 0;
        const double origin = GetPositionInRoot().x - (top ? top->GetPositionInRoot().x : 0);
        double x = mPopupBaseX;
        if (top && origin + x + menu->GetRect().width > topWidth)
            x = std::max(0.0, topWidth - menu->GetRect().width) - origin;
        EditAxisPlacement(*menu, 0, [&](AxisPlacement& position, PlacementReference&) {
            position.mPosition.mAbs = x;
        });
    }
    if (open)
        menu->SetFocus(true);
    SelectLook(open ? 2 : (GetConditions() & kCondHover) ? 1 : 0);
    if (open && mLeftDown)
        menu->SetCapture(1, {RoundToInt(mPressPoint.x), RoundToInt(mPressPoint.y)});
    return 0;
}

NotificationHandlerResultCode LComboMenu::OnPopupVisibility(const RCPtr<LNotificationDistributor>&,
                                                            const ConstRCPtr<LNotification>&)
{
    SelectLook(OpenLook());
    return 0;
}

NotificationHandlerResultCode LComboMenu::OnPopupItemActivated(const RCPtr<LNotificationDistributor>&,
                                                               const ConstRCPtr<LNotification>&)
{
    ShowDropDown(false);
    return 1;
}

void LComboMenu::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mComboHandlerRCPtr && notification && mComboHandlerRCPtr->Handle(source, notification))
        return;
    LDropDownControl::ReceiveNotification(source, notification);
}

QFRESULT LComboMenu::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mComboHandlerRCPtr)
        mComboHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LDropDownControl::Unsubscribe(distributor, name);
}

} // namespace QF
