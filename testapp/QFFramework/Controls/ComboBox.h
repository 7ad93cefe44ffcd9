#pragma once

// The drop-down list: a closed box showing the selected item's text and a
// "listBox" child that opens below it (or above, where there is more room
// for it), as high as the window allows. Keys Down/Return open it, Escape
// closes it; an activated item becomes the selection.

#include "QFFramework/Controls/DropDownControl.h"
#include "QFFramework/Controls/ListBox.h"

namespace QF {

class LComboBox : public LDropDownControl
{
public:
    using LDropDownControl::LDropDownControl;
    ~LComboBox() override;

    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    bool SetText(const String& text) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    bool IsDropDownOpen() override;
    QFRESULT ShowDropDown(bool open) override;

    virtual QFRESULT SetItemCount(uint32_t count);
    // The new selected index: -1 for none or an index the list refused.
    virtual int32_t SetSelectedIndex(int32_t index);
    virtual QFRESULT UpdateLook();

    int32_t InsertItem(int32_t index, const RCPtr<LTaggableObject>& data);
    int32_t AddItem(const String& text);
    int32_t GetItemCount() const;
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    const RCPtr<LListBox>& GetListBox() const { return mListBoxRCPtr; }
    // Limits the skin leaves open: at least the box's width and one row high.
    QFRESULT ApplyListSizeDefaults();

    NotificationHandlerResultCode OnListVisibilityChange(const RCPtr<LNotificationDistributor>& source,
                                                         const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnListItemActivated(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& n);
    // The text box's notifications go on as the combo box's own; a validated
    // text selects its item; the text box taking the focus closes the list.
    NotificationHandlerResultCode OnTextBoxForward(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnTextBoxValidated(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnTextBoxFocusChange(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>& n);

protected:
    // The look for the state: 0 normal, 1 focused, 2/3 hover, 4/5 open, 6 disabled.
    int32_t ChooseLook();

    RCPtr<LNotificationHandler<LComboBox>> mComboHandlerRCPtr;
    RCPtr<LListBox> mListBoxRCPtr;
    int32_t mSelectedIndex = -1;
    int32_t mInitialSelectedIndex = 0;
    PointT<double> mPressPosition;
    bool mCaseSensitive = false;
};

} // namespace QF
