#pragma once

// Least form of the combo slider: a drop-down control whose drop-down is its
// "dropDownPanel" child. The slider link of the full control is not built yet.

#include "Controls/DropDownControl.h"
#include "Controls/Panel.h"
#include "ObjectBase/Assert.h"

namespace QF {

class LComboSlider : public LDropDownControl
{
public:
    using LDropDownControl::LDropDownControl;

    QFRESULT Initialize() override
    {
        if (LDropDownControl::Initialize() < 0)
            return QF_E_FAIL;
        mDropDownPanelRCPtr = RCPtr<LPanel>(dynamic_cast<LPanel*>(FindChildByName(String("dropDownPanel")).Get()));
        if (!mDropDownPanelRCPtr) {
            AssertionFailure("Controls/ComboSlider.cpp", 31);
            return 0;
        }
        mDropDownPanelRCPtr->SetVisible(false);
        return 0;
    }
    bool IsDropDownOpen() override { return mDropDownPanelRCPtr && mDropDownPanelRCPtr->IsVisible(false); }
    QFRESULT ShowDropDown(bool open) override
    {
        if (mDropDownPanelRCPtr)
            mDropDownPanelRCPtr->SetVisible(open);
        return 0;
    }

private:
    RCPtr<LPanel> mDropDownPanelRCPtr;
};

} // namespace QF
