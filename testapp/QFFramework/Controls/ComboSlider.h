#pragma once

// A drop-down control that shows its value as text and drops down its
// "dropDownPanel" holding a "slider": the two always hold the same
// normalized value, whichever of them is set.

#include "QFFramework/Controls/DropDownControl.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/Slider.h"

namespace QF {

class LComboSlider : public LDropDownControl
{
public:
    using LDropDownControl::LDropDownControl;
    ~LComboSlider() override;

    QFRESULT Initialize() override;
    double SetValue(double normalized) override;
    void OnValueChanged() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    bool IsDropDownOpen() override;
    QFRESULT ShowDropDown(bool open) override;

    RCPtr<LSlider> GetSlider() const;
    NotificationHandlerResultCode OnSliderValueChange(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& n);

private:
    RCPtr<LNotificationHandler<LComboSlider>> mComboHandlerRCPtr;
    RCPtr<LPanel> mDropDownPanelRCPtr;
    int32_t mDecimalPlaces = 0;
};

} // namespace QF
