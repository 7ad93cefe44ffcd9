#pragma once

// Least form of the combo box: a drop-down control whose drop-down is its
// "listBox" child, shown and hidden as the drop-down control asks. The
// selection, text and keys of the full control are not built yet.

#include "Controls/DropDownControl.h"
#include "Controls/ListBox.h"
#include "ObjectBase/Assert.h"

namespace QF {

class LComboBox : public LDropDownControl
{
public:
    using LDropDownControl::LDropDownControl;

    QFRESULT Initialize() override
    {
        const QFRESULT result = LDropDownControl::Initialize();
        mListBoxRCPtr = RCPtr<LListBox>(dynamic_cast<LListBox*>(FindChildByName(String("listBox")).Get()));
        if (!mListBoxRCPtr) {
            AssertionFailure("Controls/ComboBox.cpp", 26);
            return QF_E_FAIL;
        }
        mListBoxRCPtr->SetVisible(false);
        return result;
    }
    bool IsDropDownOpen() override { return mListBoxRCPtr && mListBoxRCPtr->IsVisible(false); }
    QFRESULT ShowDropDown(bool open) override
    {
        if (mListBoxRCPtr)
            mListBoxRCPtr->SetVisible(open);
        return 0;
    }
    const RCPtr<LListBox>& GetListBox() const { return mListBoxRCPtr; }

protected:
    RCPtr<LListBox> mListBoxRCPtr;
    int32_t mSelectedIndex = -1;
};

} // namespace QF
