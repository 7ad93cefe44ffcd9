#pragma once

// Least form of the combo box over a checked list: its drop-down list seen
// as a checked list box (null when the skin gives another kind).

#include "Controls/CheckedListBox.h"
#include "Controls/ComboBox.h"

namespace QF {

class LCheckedComboBox : public LComboBox
{
public:
    using LComboBox::LComboBox;

    QFRESULT Initialize() override
    {
        mCheckedListBoxRCPtr = RCPtr<LCheckedListBox>(
            dynamic_cast<LCheckedListBox*>(FindChildByName(String("listBox")).Get()));
        return LComboBox::Initialize();
    }
    const RCPtr<LCheckedListBox>& GetCheckedListBox() const { return mCheckedListBoxRCPtr; }

private:
    RCPtr<LCheckedListBox> mCheckedListBoxRCPtr;
};

} // namespace QF
