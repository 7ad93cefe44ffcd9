/*
 * Ties a combo box to a list whose items can be checked. Initialize finds the list and subscribes
 * to its check changes; each change refreshes the look and the selected item's check before the
 * combo box posts it on under its own name. Selecting another item also refreshes that check. The
 * list pointer is null until Initialize has run, so the refreshing methods test it.
 */
#include "QFFramework/Controls/CheckedComboBox.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

LCheckedComboBox::~LCheckedComboBox()
{
    mCheckedListBoxRCPtr = nullptr;
    mCheckedHandlerRCPtr = nullptr;
}

QFRESULT LCheckedComboBox::Initialize()
{
    // Known before the combo box initialises: its selection already shows the check.
    mCheckedListBoxRCPtr =
        RCPtr<LCheckedListBox>(dynamic_cast<LCheckedListBox*>(FindChildByName(String("listBox")).Get()));
    if (LComboBox::Initialize() < 0 || !mCheckedListBoxRCPtr)
        return QF_E_FAIL;
    mCheckedHandlerRCPtr = new LNotificationHandler<LCheckedComboBox>(this);
    if (mCheckedHandlerRCPtr->Subscribe(&LCheckedComboBox::OnItemCheckChange,
                                        RCPtr<LNotificationDistributor>(mCheckedListBoxRCPtr.Get()),
                                        InternNotificationName("NID_ITEM_CHECK_CHANGE")) < 0)
        AssertionFailure("Controls/CheckedComboBox.cpp", 40);
    // The base stores the initial index directly instead of calling SetSelectedIndex, so the check
    // must be shown here.
    ShowSelectedCheck();
    UpdateLook();
    return 0;
}

void LCheckedComboBox::ShowSelectedCheck()
{
    auto* box = dynamic_cast<LButton*>(FindChildByName(String("checkBox")).Get());
    if (!box || !mCheckedListBoxRCPtr)
        return;
    const int32_t i = GetSelectedIndex();
    // An index of -1 or one past the list's end shows an unchecked box, and IsItemChecked is not
    // asked.
    const bool exists = i >= 0 && i < mCheckedListBoxRCPtr->GetItemCount();
    box->SetValue(exists && mCheckedListBoxRCPtr->IsItemChecked(static_cast<uint32_t>(i)) ? 1.0 : 0.0);
}

int32_t LCheckedComboBox::SetSelectedIndex(int32_t index)
{
    const int32_t result = LComboBox::SetSelectedIndex(index);
    ShowSelectedCheck();
    return result;
}

QFRESULT LCheckedComboBox::UpdateLook()
{
    const bool anyChecked = mCheckedListBoxRCPtr && mCheckedListBoxRCPtr->GetCheckedCount() > 0;
    // ChooseLook gives 0 to 6, so a hovered, closed box without focus has look 2, and look 9 once
    // an item is checked. If the skin lacks that look, the current one stays.
    const int32_t look = ChooseLook() + (anyChecked ? 7 : 0);
    if (HasLook(look))
        SelectLook(look);
    return 0;
}

NotificationHandlerResultCode LCheckedComboBox::OnItemCheckChange(const RCPtr<LNotificationDistributor>&,
                                                                  const ConstRCPtr<LNotification>& n)
{
    UpdateLook();
    ShowSelectedCheck();
    PostNotification("NID_ITEM_CHECK_CHANGE", n->GetPayload());
    return 1;
}

void LCheckedComboBox::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                           const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mCheckedHandlerRCPtr && notification &&
        mCheckedHandlerRCPtr->Handle(source, notification))
        return;
    LComboBox::ReceiveNotification(source, notification);
}

QFRESULT LCheckedComboBox::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The subscription may sit in this class's table or in the base's, so both are told.
    if (mCheckedHandlerRCPtr)
        mCheckedHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LComboBox::Unsubscribe(distributor, name);
}

} // namespace QF
