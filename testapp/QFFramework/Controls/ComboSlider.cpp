#include "QFFramework/Controls/ComboSlider.h"

#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/ComboSlider.cpp";
}

LComboSlider::~LComboSlider()
{
    mDropDownPanelRCPtr = nullptr;
    mComboHandlerRCPtr = nullptr;
}

RCPtr<LSlider> LComboSlider::GetSlider() const
{
    if (!mDropDownPanelRCPtr)
        return nullptr;
    RCPtr<LControl> child = mDropDownPanelRCPtr->FindChildByName(String("slider"));
    return RCPtr<LSlider>(dynamic_cast<LSlider*>(child.Get()));
}

QFRESULT LComboSlider::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return QF_E_FAIL;
    mDropDownPanelRCPtr = RCPtr<LPanel>(dynamic_cast<LPanel*>(FindChildByName(String("dropDownPanel")).Get()));
    if (!mDropDownPanelRCPtr) {
        AssertionFailure(kFile, 31);
        return 0;
    }
    ShowDropDown(false);
    mComboHandlerRCPtr = new LNotificationHandler<LComboSlider>(this);
    RCPtr<LSlider> slider = GetSlider();
    if (!slider || mComboHandlerRCPtr->Subscribe(&LComboSlider::OnSliderValueChange,
                                                 RCPtr<LNotificationDistributor>(slider.Get()),
                                                 InternNotificationName("NID_VALUE_CHANGE")) < 0)
        AssertionFailure(kFile, 38);
    return 0;
}

double LComboSlider::SetValue(double normalized)
{
    if (RCPtr<LSlider> slider = GetSlider())
        slider->SetValue(normalized);
    return LDropDownControl::SetValue(normalized);
}

void LComboSlider::OnValueChanged()
{
    if (RCPtr<LSlider> slider = GetSlider())
        slider->SetValue(GetValue());
    const std::string format = "%0." + std::to_string(mDecimalPlaces) + "f";
    SetText(String::FormatString(format.c_str(), NormalizedToValue(GetValue())));
}

NotificationHandlerResultCode LComboSlider::OnSliderValueChange(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>&)
{
    if (RCPtr<LSlider> slider = GetSlider())
        SetValue(slider->GetValue());
    else
        AssertionFailure(kFile, 151);
    return 1;
}

void LComboSlider::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    LDropDownControl::OnConditionsChanged(p);
    const uint32_t c = GetConditions();
    const bool over = (c & (kCondHover | kCondHoverShown)) != 0;
    const bool focused = HasOrContainsFocus();
    int32_t look;
    if (!IsEnabled(true))
        look = 6;
    else if (IsDropDownOpen())
        look = over ? 5 : 4;
    else
        look = over ? (focused ? 3 : 2) : (focused ? 1 : 0);
    if (HasLook(look))
        SelectLook(look);
}

bool LComboSlider::IsDropDownOpen()
{
    if (!mDropDownPanelRCPtr) {
        AssertionFailure(kFile, 50);
        return false;
    }
    return mDropDownPanelRCPtr->IsVisible(false) && mDropDownPanelRCPtr->GetRect().width > 0 &&
           mDropDownPanelRCPtr->GetRect().height > 0;
}

QFRESULT LComboSlider::ShowDropDown(bool open)
{
    if (!mDropDownPanelRCPtr) {
        AssertionFailure(kFile, 106);
        return QF_E_FAIL;
    }
    // Shown first: a hidden panel has no size to keep inside.
    mDropDownPanelRCPtr->SetVisible(open);
    if (open) {
        // From the skin's own position, kept inside the top-level control.
        const RCPtr<LControlDescriptor>& d = mDropDownPanelRCPtr->GetDescriptor();
        double x = d && d->mLayoutRCPtr ? d->mLayoutRCPtr->mXPlacement.mPosition.mAbs : 0;
        RCPtr<LControl> top = GetTopLevelControl();
        const double origin = GetPositionInRoot().x - (top ? top->GetPositionInRoot().x : 0);
        const double width = mDropDownPanelRCPtr->GetRect().width;
        if (top && origin + x + width > top->GetRect().width)
            x = std::max(0.0, top->GetRect().width - width) - origin;
        EditAxisPlacement(*mDropDownPanelRCPtr, 0, [&](AxisPlacement& position, PlacementReference&) {
            position.mPosition.mAbs = x;
        });
    }
    return 0;
}

void LComboSlider::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mComboHandlerRCPtr && notification && mComboHandlerRCPtr->Handle(source, notification))
        return;
    LDropDownControl::ReceiveNotification(source, notification);
}

QFRESULT LComboSlider::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mComboHandlerRCPtr)
        mComboHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LDropDownControl::Unsubscribe(distributor, name);
}

} // namespace QF
