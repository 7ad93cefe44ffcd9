#pragma once

// A combo box over a checked list: the list's check changes are posted again
// by the combo box, its looks 7 to 13 say that some item is checked, and an
// optional "checkBox" button shows the selected item's check.

#include "QFFramework/Controls/CheckedListBox.h"
#include "QFFramework/Controls/ComboBox.h"

namespace QF {

class LCheckedComboBox : public LComboBox
{
public:
    using LComboBox::LComboBox;
    ~LCheckedComboBox() override;

    QFRESULT Initialize() override;
    int32_t SetSelectedIndex(int32_t index) override;
    QFRESULT UpdateLook() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    const RCPtr<LCheckedListBox>& GetCheckedListBox() const { return mCheckedListBoxRCPtr; }
    NotificationHandlerResultCode OnItemCheckChange(const RCPtr<LNotificationDistributor>& source,
                                                    const ConstRCPtr<LNotification>& n);

private:
    void ShowSelectedCheck();

    RCPtr<LNotificationHandler<LCheckedComboBox>> mCheckedHandlerRCPtr;
    RCPtr<LCheckedListBox> mCheckedListBoxRCPtr;
};

} // namespace QF
